// A program on the run time alone, ended in the way its one argument names;
// it writes what happened on stdout for the test that runs it.
#include <QApplication>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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
// user-interface thread until the shutdown routine stops and joins it.
std::atomic<bool> WorkerRunning = false;
std::thread Worker;

void StartWorker() {
    WorkerRunning = true;
    Worker = std::thread([] {
        while (WorkerRunning) {
            PostToUserInterfaceThread([] { WriteProperty("bar", Property::Position, 1); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

void Shutdown() {
    Say("shutdown");
    WorkerRunning = false;
    if (Worker.joinable()) {
        Worker.join();
    }
    if (std::strcmp(Mode, "shutdown-ends-again") == 0) {
        EndProgram(3);
    }
}

void Tick() {
    if (std::strcmp(Mode, "end-from-handler") == 0) {
        EndProgram(7);
    }
    if (std::strcmp(Mode, "window-closed") == 0) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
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
