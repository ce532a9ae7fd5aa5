#pragma once

// The time rules of one request: the stall rule (Arrivals), the header
// timeout and the update's deadline (WatchRequest). Each is told the time,
// so that it reads no clock of its own.

#include <chrono>
#include <cstddef>
#include <deque>

using FetchClock = std::chrono::steady_clock;

// Less than this in a stall timeout is a stall, so that a trickle fails too.
constexpr std::size_t StallBytes = 1024;
// How often a body on its way lets the sink settle, at the least.
constexpr std::chrono::milliseconds SettleInterval{500};

// When the last StallBytes of a request began to arrive, headers included;
// its start while fewer have arrived.
class Arrivals {
public:
    void Start(FetchClock::time_point now);
    void Add(std::size_t bytes, FetchClock::time_point now);
    FetchClock::time_point Mark() const;

private:
    struct Arrival {
        FetchClock::time_point Time;
        std::size_t Bytes;
    };
    // Every arrival but the first adds up to less than StallBytes.
    std::deque<Arrival> Recent;
    std::size_t RecentBytes = 0;
    FetchClock::time_point Begun;
};

// What the times of a request still running call for.
struct RequestWatch {
    enum Verdict {
        Running,       // wait for Wait at most, then look again
        PastDeadline,  // the update's deadline has come
        Stalled,       // less than StallBytes in the stall timeout
        HeadersLate,   // the response's headers are not complete in time
    };
    Verdict Ending = Running;
    std::chrono::milliseconds Wait{};
};

struct RequestTimes {
    std::chrono::milliseconds StallTimeout{};
    std::chrono::seconds HeaderTimeout{};
    FetchClock::time_point Deadline;
    // When the request began.
    FetchClock::time_point Begun;
};

// At now, of a request whose headers are still awaited or not (http only)
// and whose body has begun or not. The wait is rounded up to whole
// milliseconds, so that a request never wakes before its time is up.
RequestWatch WatchRequest(const RequestTimes& times, const Arrivals& arrived, bool awaitingHeaders, bool bodyStarted,
                          FetchClock::time_point now);
