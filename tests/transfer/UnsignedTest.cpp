// A build without an update key that allows unsigned updates.
#include "FaultServerTest.h"
#include "transfer/Transfer.h"

namespace {

TEST_F(FaultServerTest, ABuildThatAllowsUnsignedUpdatesFetchesNoSignature) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Finished);
    EXPECT_EQ(ReadFile(FilePath()), Payload);
    EXPECT_EQ(Server->Requests(), QStringList{"GET /ok/Brelvo.exe Range=-"});
}

// Without a signature, the size announced is all that tells the whole file
// from a splice: here the resumed part ends half way.
TEST_F(FaultServerTest, ABuildThatAllowsUnsignedUpdatesRefusesAShortSplice) {
    TestDownload download(Server->Url("/reset-then-short/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureIncomplete);
    ExpectOldFileUntouched();
}

}  // namespace
