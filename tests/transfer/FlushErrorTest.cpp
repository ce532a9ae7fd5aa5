// A staging file that cannot be flushed to disk is never put in place: the
// kernel fails every fsync and fdatasync of this process.
#include <sys/syscall.h>

#include "FailingCalls.h"
#include "FaultServerTest.h"
#include "transfer/Transfer.h"

namespace {

TEST_F(FaultServerTest, AFileThatCannotBeFlushedIsADiskFault) {
    if (!FailSystemCalls({__NR_fsync, __NR_fdatasync})) {
        GTEST_SKIP() << "this system does not let a process filter its own system calls";
    }
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureDisk);
    ExpectOldFileUntouched();
}

}  // namespace
