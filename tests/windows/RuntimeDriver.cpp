// A program on the run time alone, ended in the way its one argument names;
// it writes what happened on stdout for the test that runs it.
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>

#include "platform/Runtime.h"

namespace {

const char* Mode = "";

void Say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Stands in for a download: a thread that keeps handing work to the
// user-interface thread until the shutdown routine stops and joins it. It
// hands one piece per tick: a thread that posts without pause would keep a
// loaded user-interface thread's queue full, and Windows makes a timer's
// message only when no posted one is waiting, so no tick would come.
std::mutex WorkerLock;
std::condition_variable WorkerWoken;
bool WorkerRunning = false;
bool WorkerMayPost = false;
std::thread Worker;

void StartWorker() {
    WorkerRunning = true;
    Worker = std::thread([] {
        std::unique_lock lock(WorkerLock);
        while (true) {
            WorkerWoken.wait(lock, [] { return WorkerMayPost || !WorkerRunning; });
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
    if (std::strcmp(Mode, "shutdown-ends-again") == 0) {
        EndProgram(3);
    }
}

// Keeps the first wizard window, then stops. A named CALLBACK: a lambda has
// no stdcall, which 32-bit Windows calls with.
BOOL CALLBACK KeepWizardWindow(HWND window, LPARAM result) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wcscmp(name, L"BrelvoWizard") != 0) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// The wizard window of this process, not one of another program.
HWND OwnWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), KeepWizardWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void Tick() {
    LetWorkerPost();
    if (std::strcmp(Mode, "end-from-handler") == 0) {
        EndProgram(7);
    }
    // Log-off or shut-down: Windows ends the process after this message.
    if (std::strcmp(Mode, "session-ends") == 0) {
        SendMessageW(OwnWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        // The process should be gone by now.
        Say("the session's end returned");
        Mode = "window-destroyed";
    }
    // As the window's frame closes it.
    if (std::strcmp(Mode, "window-closed") == 0) {
        PostMessageW(OwnWindow(), WM_CLOSE, 0, 0);
    }
    // In the last mode the entry's own EndProgram(5) runs the shutdown
    // routine, which ends the program once more.
    if (std::strcmp(Mode, "window-destroyed") == 0 || std::strcmp(Mode, "shutdown-ends-again") == 0) {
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
    if (std::strcmp(Mode, "entry-returns") == 0) {
        return;
    }
    StartWorker();
    LoadWindow(Window);
    RunMessageLoop();
    Say("loop returned");
    EndProgram(std::strcmp(Mode, "shutdown-ends-again") == 0 ? 5 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        Mode = argv[1];
    }
    return RunProgramEntry(argc, argv, Entry);
}
