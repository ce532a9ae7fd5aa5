/*
 * Hands events to the user-interface thread in closures that own the channel, and checks Open
 * under Delivery before each call of the routine.
 */
#include "transfer/EventChannel.h"

#include "platform/UserInterfaceThread.h"

void EventChannel::Post(std::int32_t code, std::int32_t value) {
    if (Routine == nullptr) {
        return;
    }
    PostToUserInterfaceThread([channel = shared_from_this(), code, value] {
        std::lock_guard lock(channel->Delivery);
        if (channel->Open) {
            channel->Routine(code, 0, value, 0, 0);
        }
    });
}

void EventChannel::Close() {
    std::lock_guard lock(Delivery);
    Open = false;
}
