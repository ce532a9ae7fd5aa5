/*
 * Holds one routine and runs it at most once.
 */
#include "platform/runtime/ShutdownOnce.h"

#include <atomic>

#include "platform/Runtime.h"

namespace {

Handler ShutdownRoutine = nullptr;
std::atomic<bool> ShutdownRan = false;

}  // namespace

void RegisterShutdownRoutine(Handler routine) { ShutdownRoutine = routine; }

void RunShutdownRoutineOnce() {
    // Register before the first call: the flag is set even without a routine.
    if (!ShutdownRan.exchange(true) && ShutdownRoutine != nullptr) {
        ShutdownRoutine();
    }
}
