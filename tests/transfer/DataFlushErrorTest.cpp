// A file whose data cannot be flushed while its hash is finished is never put
// in place, even though the fsync after it succeeds: an fsync need not report
// again a write-back error that an fdatasync already reported. The kernel
// fails every fdatasync of this process.
#include <sys/syscall.h>

#include <QTemporaryDir>

#include "FailingCalls.h"
#include "TestDownload.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "transfer/Transfer.h"

namespace {

TEST_F(TransferTest, AFileWhoseDataCannotBeFlushedIsADiskFault) {
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    // Several MiB, as a file whose data is flushed apart is.
    WriteFile(served.filePath("Brelvo.exe"), RandomContent((3 << 20) + 12345));
    Sign(served.filePath("Brelvo.exe"));
    StaticServer server(served.path());
    ASSERT_NE(server.Port(), 0);
    if (!FailSystemCalls({__NR_fdatasync})) {
        GTEST_SKIP() << "this system does not let a process filter its own system calls";
    }
    TestDownload download(server.Url("/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureDisk);
    ExpectOldFileUntouched();
}

}  // namespace
