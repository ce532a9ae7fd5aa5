#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "transfer/TransferRecord.h"

// Carries a task's events to its routine on the user-interface thread, until
// it is closed.
class EventChannel : public std::enable_shared_from_this<EventChannel> {
public:
    explicit EventChannel(DownloadEventRoutine routine) : Routine(routine) {}

    // Queues (code, 0, value, 0, 0) for the user-interface thread; from any
    // thread, delivered in the order posted.
    void Post(std::int32_t code, std::int32_t value);

    // No event is delivered once this returns, also one already queued or
    // being delivered on another thread at the time.
    void Close();

private:
    const DownloadEventRoutine Routine;
    // Held while an event is delivered, so that Close waits for it; recursive,
    // so that the routine itself may close the channel.
    std::recursive_mutex Delivery;
    bool Open = true;
};
