// A program on the run time alone, ended in the way its one argument names;
// it writes what happened on stdout for the test that runs it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/Runtime.h"
#include "tests/runtime/DriverWindowSystem.h"

namespace {

std::string_view Mode;

void Say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Stands in for a download: a thread that keeps handing work to the
// user-interface thread until the shutdown routine stops and joins it. It
// hands a piece each tick, and where posted work does not hold the timers
// back, one every millisecond besides, so that work is still on its way as
// the program ends. Where it does, a thread that posted without pause would
// keep a loaded user-interface thread's queue full, and no tick would come.
std::mutex WorkerLock;
std::condition_variable WorkerWoken;
bool WorkerRunning = false;
bool WorkerMayPost = false;
std::thread Worker;

void StartWorker() {
    WorkerRunning = true;
    Worker = std::thread([] {
        const auto woken = [] { return WorkerMayPost || !WorkerRunning; };
        std::unique_lock lock(WorkerLock);
        while (true) {
            if (PostedWorkHoldsTimersBack) {
                WorkerWoken.wait(lock, woken);
            } else {
                WorkerWoken.wait_for(lock, std::chrono::milliseconds(1), woken);
            }
            if (!WorkerRunning) {
                return;
            }
            WorkerMayPost = false;
            lock.unlock();
            PostToUserInterfaceThread([] { WriteProperty("bar", Property::Position, 1); });
            lock.lock();
        }
    });
}

void LetWorkerPost() {
    {
        const std::lock_guard lock(WorkerLock);
        WorkerMayPost = true;
    }
    WorkerWoken.notify_one();
}

void Shutdown() {
    Say("shutdown");
    {
        const std::lock_guard lock(WorkerLock);
        WorkerRunning = false;
    }
    WorkerWoken.notify_one();
    if (Worker.joinable()) {
        Worker.join();
    }
    if (Mode == "shutdown-ends-again") {
        EndProgram(3);
    }
}

void Tick() {
    LetWorkerPost();
    if (Mode == "end-from-handler") {
        EndProgram(7);
    }
    if (Mode == "session-ends") {
        if (EndTheSession()) {
            // The process should be gone by now.
            Say("the session's end returned");
            Mode = "window-destroyed";
        } else {
            Mode = "until-signalled";
        }
    }
    if (Mode == "window-closed") {
        CloseFromTheFrame();
    }
    // In the last mode the entry's own EndProgram(5) runs the shutdown
    // routine, which ends the program once more.
    if (Mode == "window-destroyed" || Mode == "shutdown-ends-again") {
        DestroyWizardWindow();
    }
}

const ControlDescription Controls[] = {
    {.Kind = ControlKind::TransparentLabel, .Name = "text", .Left = 10, .Top = 40, .Width = 180, .Height = 20,
     .Text = "\xCF\xC2\xD4\xD8"},  // 下载 in GB18030, drawn in a Chinese font
    {.Kind = ControlKind::ProgressBar, .Name = "bar", .Left = 10, .Top = 10, .Width = 100, .Height = 20},
    {.Kind = ControlKind::Timer, .Name = "timer", .Visible = false, .Interval = 50, .Tick = Tick},
};

const WindowDescription Window = {
    .Title = "driver",
    .Left = 0,
    .Top = 0,
    .Width = 206,
    .Height = 129,
    .IconName = "brelvo-upgrade",
    .Created = nullptr,
    .Controls = Controls,
    .ControlCount = 3,
};

void Entry() {
    Say("entry");
    RegisterShutdownRoutine(Shutdown);
    if (Mode == "entry-returns") {
        return;
    }
    StartWorker();
    LoadWindow(Window);
    RunMessageLoop();
    Say("loop returned");
    EndProgram(Mode == "shutdown-ends-again" ? 5 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        Mode = argv[1];
    }
    return RunProgramEntry(argc, argv, Entry);
}
