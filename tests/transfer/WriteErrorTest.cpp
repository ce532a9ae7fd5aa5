// A staging file that cannot be written is a disk fault, whether its block
// is written while the body arrives or once the body is complete: the kernel
// fails every pwrite of this process.
#include <sys/syscall.h>

#include <QDir>

#include "FailingCalls.h"
#include "FaultServerTest.h"
#include "transfer/Transfer.h"

namespace {

TEST_F(FaultServerTest, AFileThatCannotBeWrittenIsADiskFault) {
    // The payload is smaller than a block; this one is larger.
    ASSERT_TRUE(QDir(Served.path()).mkdir("larger"));
    const QString larger = Served.filePath("larger/Brelvo.exe");
    WriteFile(larger, RandomContent((3 << 20) + 12345));
    Sign(larger);
    FaultServer largerServer(larger, Served.filePath("larger.log"));
    ASSERT_NE(largerServer.Port(), 0);
    if (!FailSystemCalls({__NR_pwrite64})) {
        GTEST_SKIP() << "this system does not let a process filter its own system calls";
    }
    for (const QString& url : {Server->Url("/ok/Brelvo.exe"), largerServer.Url("/ok/Brelvo.exe")}) {
        SCOPED_TRACE(url.toStdString());
        TestDownload download(url, Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        EXPECT_EQ(download.LastCode(), Failed);
        EXPECT_EQ(download.LastValue(), FailureDisk);
        ExpectOldFileUntouched();
    }
}

}  // namespace
