// The build's bounds on a whole update: this test program's build allows 4 s
// and 300 KiB, the fixture's payload exactly, and wants a response's headers
// within 1 s.
#include <QDir>
#include <chrono>

#include "FaultServerTest.h"
#include "TestEvents.h"
#include "transfer/Transfer.h"

namespace {

using std::chrono::steady_clock;

struct DripCase {
    const char* Name;
    const char* Path;
    // Whether each attempt fails when its headers are late: then retried.
    bool HeadersLate;
};

void PrintTo(const DripCase& testCase, std::ostream* stream) { *stream << testCase.Path; }

class Drip : public FaultServerTest, public ::testing::WithParamInterface<DripCase> {};

// 1100 bytes every 400 ms passes a stall timeout of 1 s on every attempt,
// and would go on for a minute.
TEST_P(Drip, EndsAtTheDeadline) {
    TestDownload download(Server->Url(GetParam().Path), Folder.path());
    download.Settings.Number36 = 1000;  // stall timeout
    download.Settings.Number20 = 10;    // retries, more than the deadline leaves time for
    const steady_clock::time_point started = steady_clock::now();
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    const steady_clock::duration took = steady_clock::now() - started;
    EXPECT_EQ(download.LastCode(), Failed);
    EXPECT_EQ(download.LastValue(), FailureDeadline);
    EXPECT_GE(took, std::chrono::seconds(4));
    EXPECT_LT(took, std::chrono::seconds(40));
    ExpectOldFileUntouched();
    // Never failed as a stall; with late headers, failed and retried.
    const qsizetype requests = Server->Requests().filter(QString("GET ") + GetParam().Path + " ").size();
    if (GetParam().HeadersLate) {
        EXPECT_GE(requests, 2) << Server->Requests().join('\n').toStdString();
        EXPECT_LE(requests, 5) << Server->Requests().join('\n').toStdString();
    } else {
        EXPECT_EQ(requests, 1) << Server->Requests().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Transfer, Drip,
                         ::testing::Values(DripCase{"Body", "/drip/Brelvo.exe", false},
                                           DripCase{"Headers", "/drip-headers/Brelvo.exe", true},
                                           // The headers due are the final response's.
                                           DripCase{"HeadersAfterAnInterimResponse",
                                                    "/drip-headers-after-hints/Brelvo.exe", true}),
                         [](const ::testing::TestParamInfo<DripCase>& info) { return info.param.Name; });

TEST_F(FaultServerTest, InstallsAFileOfTheLargestSize) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(download.WaitForEnd());
    ASSERT_EQ(download.LastCode(), Finished);
    ExpectInstalled();
}

// One byte more than the build allows: refused before its body when its size
// is announced, once it grows past the largest size when it is not.
TEST_F(FaultServerTest, RefusesAFileLargerThanTheLargestSize) {
    ASSERT_TRUE(QDir(Served.path()).mkdir("larger"));
    const QString larger = Served.filePath("larger/Brelvo.exe");
    WriteFile(larger, Payload + "x");
    Sign(larger);
    FaultServer server(larger, Served.filePath("larger.log"));
    ASSERT_NE(server.Port(), 0);
    for (const char* path : {"/ok/Brelvo.exe", "/unsized/Brelvo.exe"}) {
        SCOPED_TRACE(path);
        TestDownload download(server.Url(path), Folder.path());
        ASSERT_EQ(download.Start(), 0);
        ASSERT_TRUE(download.WaitForEnd());
        // No SizeKnown either way: the announced size was refused at once.
        const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{Failed, FailureRefused}};
        EXPECT_EQ(CodesAndValues(download.Events()), expected);
        EXPECT_LE(GetReceivedBytes(&download.Task), Payload.size());
        ExpectOldFileUntouched();
    }
}

}  // namespace
