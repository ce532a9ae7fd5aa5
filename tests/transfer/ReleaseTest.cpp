// Releasing a task stops it at once and silences it.
#include <QTest>
#include <chrono>
#include <thread>

#include "FaultServerTest.h"
#include "transfer/Transfer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Far below the timeouts and delays these tests set, so that a release that
// waited for one of them shows.
constexpr auto Promptly = 1s;

// Waits for the first bytes, so that the release meets an open transfer and its staging file.
TEST_F(FaultServerTest, ReleaseMidTransferStopsAndRemovesTheStagingFile) {
    TestDownload download(Server->Url("/stall/Brelvo.exe"), Folder.path());
    download.Settings.Number36 = 120000;  // stall timeout
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return GetReceivedBytes(&download.Task) > 0; }, 30000));
    // Compared again after the event loop has run, so an event still queued at the release would
    // show as a higher count.
    const std::size_t delivered = download.Events().size();

    const Clock::time_point start = Clock::now();
    download.Release();
    EXPECT_LT(Clock::now() - start, Promptly);
    EXPECT_EQ(download.Task, 0);
    ExpectOldFileUntouched();
    TestDownload::RunEventsFor(300ms);
    EXPECT_EQ(download.Events().size(), delivered);
}

// The delay of two minutes keeps the task waiting between attempts when it is released.
TEST_F(FaultServerTest, ReleaseDuringARetryDelayStopsAtOnce) {
    TestDownload download(Server->Url("/reset-always/Brelvo.exe"), Folder.path());
    download.Settings.Number40 = 120000;  // retry delay
    ASSERT_EQ(download.Start(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Server->Requests().filter("/reset-always/Brelvo.exe ").isEmpty(); },
                                30000));
    // The request is logged before the client has dealt with the reset; this leaves it time to
    // enter the delay.
    TestDownload::RunEventsFor(200ms);

    const Clock::time_point start = Clock::now();
    download.Release();
    EXPECT_LT(Clock::now() - start, Promptly);
    ExpectOldFileUntouched();
    TestDownload::RunEventsFor(300ms);
    // A reset that is still to be retried is not reported as a failure, and neither is the
    // release.
    EXPECT_NE(download.LastCode(), Failed);
}

TEST_F(FaultServerTest, NoEventIsDeliveredAfterRelease) {
    TestDownload download(Server->Url("/ok/Brelvo.exe"), Folder.path());
    ASSERT_EQ(download.Start(), 0);
    // Without running the user-interface thread, so that the events stay queued.
    const Clock::time_point deadline = Clock::now() + 30s;
    // Watches the file, since no event can tell of the end here. A plain sleep is needed:
    // QTest::qWait would run the event loop and deliver the very events that have to stay queued.
    while (ReadFile(FilePath()) != Payload && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(ReadFile(FilePath()), Payload);
    download.Release();
    TestDownload::RunEventsFor(300ms);
    EXPECT_TRUE(download.Events().empty());
}

// A refused Start also queues its failure as an event, and the release has to discard that too.
TEST_F(FaultServerTest, NoEventIsDeliveredAfterReleaseOfARefusedStart) {
    TestDownload download("", Folder.path());
    ASSERT_EQ(download.Start(), -1);
    download.Release();
    TestDownload::RunEventsFor(300ms);
    EXPECT_TRUE(download.Events().empty());
}

// A slot of 0 means no task: it has received nothing, and releasing it leaves it at 0.
TEST(ReleaseDownloadTask, AcceptsASlotNeverStarted) {
    DownloadTask task = 0;
    EXPECT_EQ(GetReceivedBytes(&task), 0);
    ReleaseDownloadTask(&task);
    EXPECT_EQ(task, 0);
}

}  // namespace
