// A build without an update key that allows unsigned updates.
#include "FaultServerTest.h"
#include "platform/Transfer.h"

namespace {

TEST_F(FaultServerTest, ABuildThatAllowsUnsignedUpdatesFetchesNoSignature) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(ReadFile(FilePath()), Payload);
    EXPECT_EQ(Server->Requests(), QStringList{"GET /ok/Brelvo.exe Range=-"});
}

}  // namespace
