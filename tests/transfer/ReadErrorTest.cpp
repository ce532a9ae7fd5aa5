// A downloaded file that cannot be read back is a disk fault, not a signature
// that does not match: the kernel fails every pread of this process.
#include <sys/syscall.h>

#include "FailingCalls.h"
#include "FaultServerTest.h"
#include "transfer/Transfer.h"

namespace {

TEST_F(FaultServerTest, AFileThatCannotBeReadBackIsADiskFault) {
    if (!FailSystemCalls({__NR_pread64})) {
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
