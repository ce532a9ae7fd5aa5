/*
 * Judges whether a running request must end and, if not, how long to wait before the next look.
 * Start resets the record, Add notes what arrives, and WatchRequest sets Mark against the limits.
 * Start comes first, as Mark gives its time until StallBytes have arrived.
 */
#include "transfer/fetch/TimeRules.h"

#include <algorithm>

void Arrivals::Start(FetchClock::time_point now) {
    Recent.clear();
    RecentBytes = 0;
    Begun = now;
}

void Arrivals::Add(std::size_t bytes, FetchClock::time_point now) {
    Recent.push_back({now, bytes});
    RecentBytes += bytes;
    // An arrival goes once the later ones alone reach StallBytes: of 600, 500 and 600 bytes the
    // first goes, as 1100 remain. The newest always stays.
    while (RecentBytes - Recent.front().Bytes >= StallBytes) {
        RecentBytes -= Recent.front().Bytes;
        Recent.pop_front();
    }
}

FetchClock::time_point Arrivals::Mark() const { return RecentBytes >= StallBytes ? Recent.front().Time : Begun; }

RequestWatch WatchRequest(const RequestTimes& times, const Arrivals& arrived, bool awaitingHeaders, bool bodyStarted,
                          FetchClock::time_point now) {
    if (now >= times.Deadline) {
        return {RequestWatch::PastDeadline, {}};
    }
    const FetchClock::duration slow = now - arrived.Mark();
    if (slow >= times.StallTimeout) {
        return {RequestWatch::Stalled, {}};
    }
    const FetchClock::time_point headersDue = times.Begun + times.HeaderTimeout;
    if (awaitingHeaders && now >= headersDue) {
        return {RequestWatch::HeadersLate, {}};
    }
    // Each limit was checked above, so every term is above zero.
    FetchClock::duration left = std::min<FetchClock::duration>(times.StallTimeout - slow, times.Deadline - now);
    if (awaitingHeaders) {
        left = std::min(left, headersDue - now);
    }
    if (bodyStarted) {
        left = std::min<FetchClock::duration>(left, SettleInterval);
    }
    return {RequestWatch::Running, std::chrono::ceil<std::chrono::milliseconds>(left)};
}
