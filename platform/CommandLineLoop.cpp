/*
 * Runs posted work on one thread through a queue guarded by a mutex. Posting appends an item and
 * signals; the loop takes one item at a time and ends after the item that set the exit code,
 * leaving later items queued.
 */
#include "platform/CommandLineLoop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/UserInterfaceThread.h"

namespace {

struct Loop {
    std::mutex Lock;
    std::condition_variable Posted;
    std::deque<std::function<void()>> Work;  // guarded by Lock
    std::optional<int> ExitCode;             // the loop's thread's
};

Loop& TheLoop() {
    static Loop loop;
    return loop;
}

}  // namespace

void PostToUserInterfaceThread(std::function<void()> work) {
    Loop& loop = TheLoop();
    {
        std::lock_guard lock(loop.Lock);
        loop.Work.push_back(std::move(work));
    }
    loop.Posted.notify_one();
}

int RunCommandLineLoop() {
    Loop& loop = TheLoop();
    // Forgets an earlier run's code; a quit made before this call is lost too.
    loop.ExitCode.reset();
    while (!loop.ExitCode) {
        std::function<void()> work;
        {
            std::unique_lock lock(loop.Lock);
            // The condition also covers work posted before the wait began, and spurious wake-ups.
            loop.Posted.wait(lock, [&] { return !loop.Work.empty(); });
            work = std::move(loop.Work.front());
            loop.Work.pop_front();
        }
        // Runs with the lock released, so the work can itself post more without deadlock.
        work();
    }
    return *loop.ExitCode;
}

void QuitCommandLineLoop(int exitCode) { TheLoop().ExitCode = exitCode; }
