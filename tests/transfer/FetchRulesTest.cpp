// The rules a fetch applies to each request, told the time and curl's
// answers instead of waiting for a server: the server tests run the same
// rules over real connections.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "transfer/fetch/FetchStep.h"
#include "transfer/fetch/HeaderRules.h"
#include "transfer/fetch/TimeRules.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// An arbitrary start; every time below is after it.
const FetchClock::time_point Start = FetchClock::time_point{} + std::chrono::hours(1);

// At is an offset from Start, not from the arrival before it. The rows list arrivals in time
// order, as they are fed to Arrivals one by one.
struct Arrived {
    microseconds At;
    std::size_t Bytes;
};

// Each row replays its arrivals, then asks WatchRequest once for its verdict at Now. The stall
// window begins at the arrival where the last 1024 bytes began, or at the request's start while
// fewer have come. So 500 bytes at 100 ms and 524 at 600 ms put the stall at 1100 ms, which leaves
// 100 ms at 1000 ms; with 523 instead, the window still begins at 0 and the request has stalled at
// 1000 ms.
TEST(WatchRequest, EndsAStalledLateOrOverdueRequestAndOtherwiseWaitsNoLongerThanItsTimeLeft) {
    const struct {
        const char* Name;
        std::vector<Arrived> Arrivals;
        microseconds Now;
        // Only a request still awaiting its headers is held to HeaderTimeout: 2048 bytes at 900 ms
        // end as HeadersLate at 1000 ms with this set, while without it the request may run until
        // its stall at 5900 ms.
        bool AwaitingHeaders = false;
        // A body under way also caps the wait at SettleInterval: with 4096 bytes at 50 ms and a
        // stall timeout of 5000 ms, 4950 ms would otherwise be left at 100 ms.
        bool BodyStarted = false;
        milliseconds StallTimeout{1000};
        seconds HeaderTimeout{60};
        microseconds Deadline = seconds(10);
        // Where the stall and the deadline fall due at the same moment, 1000 ms, PastDeadline is
        // expected to win over Stalled.
        RequestWatch::Verdict Ending;
        // Time left to the nearest limit, compared only for Running, so the other rows leave it at
        // zero. It is rounded up: at 999.5 ms of 1000, half a millisecond is left and 1 ms is
        // expected, as 0 would be no wait at all.
        milliseconds Wait{};
    } cases[] = {
        {"nothing yet, within the stall timeout", {}, milliseconds(400), true, false, milliseconds(1000),
         seconds(60), seconds(10), RequestWatch::Running, milliseconds(600)},
        {"nothing in the whole stall timeout", {}, milliseconds(1000), true, false, milliseconds(1000), seconds(60),
         seconds(10), RequestWatch::Stalled},
        {"a trickle one byte short of the stall bytes",
         {{milliseconds(100), 500}, {milliseconds(600), 523}}, milliseconds(1000), false, true, milliseconds(1000),
         seconds(60), seconds(10), RequestWatch::Stalled},
        {"the stall bytes, begun within the stall timeout",
         {{milliseconds(100), 500}, {milliseconds(600), 524}}, milliseconds(1000), false, true, milliseconds(1000),
         seconds(60), seconds(10), RequestWatch::Running, milliseconds(100)},
        {"the stall bytes, begun a stall timeout ago",
         {{milliseconds(100), 500}, {milliseconds(600), 524}}, milliseconds(1100), false, true, milliseconds(1000),
         seconds(60), seconds(10), RequestWatch::Stalled},
        {"only the last stall bytes count",
         {{milliseconds(100), 1024}, {milliseconds(800), 1024}}, milliseconds(1500), false, false,
         milliseconds(1000), seconds(60), seconds(10), RequestWatch::Running, milliseconds(300)},
        {"the last stall bytes began with the arrival before the last",
         {{milliseconds(100), 600}, {milliseconds(500), 600}, {milliseconds(900), 600}}, milliseconds(1450), false,
         false, milliseconds(1000), seconds(60), seconds(10), RequestWatch::Running, milliseconds(50)},
        {"the deadline before the stall", {}, milliseconds(1000), false, false, milliseconds(1000), seconds(60),
         milliseconds(1000), RequestWatch::PastDeadline},
        {"the deadline while bytes flow", {{milliseconds(700), 4096}}, milliseconds(800), false, true,
         milliseconds(1000), seconds(60), milliseconds(800), RequestWatch::PastDeadline},
        {"the wait ends at the deadline", {}, milliseconds(100), false, false, milliseconds(1000), seconds(60),
         milliseconds(300), RequestWatch::Running, milliseconds(200)},
        {"headers not complete in their time, bytes flowing", {{milliseconds(900), 2048}}, milliseconds(1000), true,
         false, milliseconds(5000), seconds(1), seconds(10), RequestWatch::HeadersLate},
        {"the same once the headers are complete", {{milliseconds(900), 2048}}, milliseconds(1000), false, false,
         milliseconds(5000), seconds(1), seconds(10), RequestWatch::Running, milliseconds(4900)},
        {"the wait ends when the headers are due", {}, milliseconds(400), true, false, milliseconds(5000),
         seconds(1), seconds(10), RequestWatch::Running, milliseconds(600)},
        {"a body on its way wakes to settle", {{milliseconds(50), 4096}}, milliseconds(100), false, true,
         milliseconds(5000), seconds(60), seconds(10), RequestWatch::Running, SettleInterval},
        {"a wait under a millisecond is one, not none", {}, microseconds(999500), false, false, milliseconds(1000),
         seconds(60), seconds(10), RequestWatch::Running, milliseconds(1)},
    };
    for (const auto& row : cases) {
        Arrivals arrivals;
        // Has to come before the first Add: it sets the point the stall window counts from until
        // 1024 bytes have arrived.
        arrivals.Start(Start);
        for (const Arrived& arrived : row.Arrivals) {
            arrivals.Add(arrived.Bytes, Start + arrived.At);
        }
        // The two timeouts go in as durations but the deadline as a point on the clock, so the
        // row's offset needs Start added.
        const RequestTimes times{row.StallTimeout, row.HeaderTimeout, Start + row.Deadline, Start};
        const RequestWatch watch = WatchRequest(times, arrivals, row.AwaitingHeaders, row.BodyStarted, Start + row.Now);
        EXPECT_EQ(watch.Ending, row.Ending) << row.Name;
        if (row.Ending == RequestWatch::Running) {
            EXPECT_EQ(watch.Wait, row.Wait) << row.Name;
        }
    }
}

// Mark is where the stall window begins, read here directly. Were the first request's 4096 bytes
// kept across the second Start, the next 1000 would be topped up from them and the mark would fall
// at Start + 100 ms, before the new request began.
TEST(Arrivals, ANewRequestCountsFromItsOwnStart) {
    Arrivals arrivals;
    arrivals.Start(Start);
    arrivals.Add(4096, Start + milliseconds(100));
    const FetchClock::time_point next = Start + seconds(5);
    arrivals.Start(next);
    EXPECT_EQ(arrivals.Mark(), next);
    // What the earlier request received counts for nothing now.
    arrivals.Add(1000, next + milliseconds(10));
    // 1000 bytes are 24 short of the 1024 that move the mark, so it stays at the start.
    EXPECT_EQ(arrivals.Mark(), next);
    arrivals.Add(24, next + milliseconds(20));
    // 1000 + 24 make exactly 1024, and the mark moves to the arrival that began them, at 10 ms,
    // not to the one that completed them, at 20 ms.
    EXPECT_EQ(arrivals.Mark(), next + milliseconds(10));
}

// Code and status count together. CURLE_OK alone is no success, as 302 and 100 over HTTP show, and
// CURLE_HTTP_RETURNED_ERROR means FailureServerStatus for 404 and 503 but FailureNetwork for 407,
// which is a proxy's answer.
TEST(StepAfterCurl, TellsRetriesFromFailuresAndTheirReasons) {
    const struct {
        CURLcode Code;
        long Status;
        // False in the FTP rows, whose 226, 530 and 550 are FTP reply codes.
        bool Http;
        // Restart is expected where resuming was not possible, Retry where the connection failed,
        // broke off or timed out.
        FetchStep::Ending Kind;
        // A filler in the Done rows, where the loop does not compare it.
        TransferFailure Failure;
    } cases[] = {
        {CURLE_OK, 200, true, FetchStep::Done, FailureNetwork},
        {CURLE_OK, 206, true, FetchStep::Done, FailureNetwork},
        {CURLE_OK, 226, false, FetchStep::Done, FailureNetwork},
        // A redirect without a target, or an interim answer, is no file.
        {CURLE_OK, 302, true, FetchStep::Fail, FailureServerStatus},
        {CURLE_OK, 100, true, FetchStep::Fail, FailureServerStatus},
        {CURLE_HTTP_RETURNED_ERROR, 404, true, FetchStep::Fail, FailureServerStatus},
        {CURLE_HTTP_RETURNED_ERROR, 503, true, FetchStep::Fail, FailureServerStatus},
        {CURLE_HTTP_RETURNED_ERROR, 407, true, FetchStep::Fail, FailureNetwork},
        {CURLE_REMOTE_FILE_NOT_FOUND, 550, false, FetchStep::Fail, FailureServerStatus},
        {CURLE_LOGIN_DENIED, 530, false, FetchStep::Fail, FailureServerStatus},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, true, FetchStep::Fail, FailureServerStatus},
        {CURLE_FILESIZE_EXCEEDED, 200, true, FetchStep::Fail, FailureRefused},
        {CURLE_RANGE_ERROR, 200, true, FetchStep::Restart, FailureNetwork},
        {CURLE_FTP_COULDNT_USE_REST, 0, false, FetchStep::Restart, FailureNetwork},
        {CURLE_PARTIAL_FILE, 200, true, FetchStep::Retry, FailureIncomplete},
        {CURLE_RECV_ERROR, 200, true, FetchStep::Retry, FailureNetwork},
        {CURLE_GOT_NOTHING, 0, true, FetchStep::Retry, FailureNetwork},
        {CURLE_OPERATION_TIMEDOUT, 0, true, FetchStep::Retry, FailureNetwork},
        {CURLE_COULDNT_CONNECT, 0, true, FetchStep::Retry, FailureNetwork},
        // Neither a refused certificate nor a fault of the sink is retried.
        {CURLE_PEER_FAILED_VERIFICATION, 0, true, FetchStep::Fail, FailureNetwork},
        {CURLE_SSL_CONNECT_ERROR, 0, true, FetchStep::Fail, FailureNetwork},
        {CURLE_WRITE_ERROR, 200, true, FetchStep::Fail, FailureNetwork},
    };
    for (const auto& row : cases) {
        const FetchStep step = StepAfterCurl(row.Code, row.Status, row.Http);
        EXPECT_EQ(step.Kind, row.Kind) << "curl code " << row.Code << ", status " << row.Status;
        if (step.Kind != FetchStep::Done) {
            EXPECT_EQ(step.Failure, row.Failure) << "curl code " << row.Code << ", status " << row.Status;
        }
    }
}

// A rejected value gives no range at all. The form is strict: a plus sign, a trailing space, a
// missing unit or a missing last byte each reject it.
TEST(ParseContentRange, ReadsWhereARangeStartsAndItsFilesSize) {
    const struct {
        std::string_view Value;
        // Empty for a value that has to be rejected, whose Total is then not compared. The row
        // starting at 5000000000 lies past 4294967295, so a 32-bit start or total would fail it.
        std::optional<std::int64_t> Start;
        std::int64_t Total;
    } cases[] = {
        {"bytes 100-199/200", 100, 200},
        {"bytes 0-0/1", 0, 1},
        {"bytes 5000000000-5000000001/5000000002", 5000000000, 5000000002},
        // A total the server does not know cannot be checked against the file.
        {"bytes 100-199/*", std::nullopt, 0},
        {"bytes */200", std::nullopt, 0},
        {"100-199/200", std::nullopt, 0},
        {"items 100-199/200", std::nullopt, 0},
        {"bytes 100/200", std::nullopt, 0},
        {"bytes +100-199/200", std::nullopt, 0},
        {"bytes 100-199/200 ", std::nullopt, 0},
        {"bytes 100-199/-200", std::nullopt, 0},
    };
    for (const auto& row : cases) {
        const std::optional<ContentRange> range = ParseContentRange(row.Value);
        // ASSERT, not EXPECT: a range parsed from a value that should be rejected would otherwise
        // go on to dereference an empty row.Start.
        ASSERT_EQ(range.has_value(), row.Start.has_value()) << row.Value;
        if (range) {
            EXPECT_EQ(range->Start, *row.Start) << row.Value;
            EXPECT_EQ(range->Total, row.Total) << row.Value;
        }
    }
}

}  // namespace
