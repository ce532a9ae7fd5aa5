// A build without an update key that does not allow unsigned updates.
#include "FaultServerTest.h"
#include "TestEvents.h"
#include "transfer/Transfer.h"

namespace {

TEST_F(FaultServerTest, ABuildWithoutAKeyRefusesEveryDownload) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    EXPECT_EQ(download.Start(), -1);
    ASSERT_TRUE(download.WaitForEnd());
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{Failed, FailureRefused}};
    EXPECT_EQ(CodesAndValues(download.Events()), expected);
    EXPECT_EQ(Server->Requests(), QStringList{});
    ExpectOldFileUntouched();
}

}  // namespace
