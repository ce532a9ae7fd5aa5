// Starts a program and prints the milliseconds from just before its start to
// the moment its first top-level window is mapped on the X display, then
// ends it. Under a bare X server (no window manager) a map request is carried
// out at once, so MapNotify marks when the program asked to show its window.
// It gives up, ending the program too, when the display or the program does
// not answer in time: opening the display can wait for ever on a server that
// accepts the connection and says nothing.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int TimeoutMilliseconds = 10000;
// Everything else, the display's first answers included, within this.
constexpr unsigned WholeRunSeconds = TimeoutMilliseconds / 1000 + 5;

volatile sig_atomic_t Child = 0;

void GiveUp(int) {
    if (Child > 0) {
        kill(Child, SIGKILL);
    }
    constexpr char Message[] = "first_window: no answer from the display or the program in time\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, Message, sizeof Message - 1);
    _exit(1);
}

double Milliseconds(const timespec& time) { return time.tv_sec * 1e3 + time.tv_nsec / 1e6; }

double Now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return Milliseconds(time);
}

void End(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    struct sigaction giveUp {};
    giveUp.sa_handler = GiveUp;
    sigaction(SIGALRM, &giveUp, nullptr);
    alarm(WholeRunSeconds);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_window: cannot open the display\n");
        return 2;
    }
    const int connection = ConnectionNumber(display);
    fcntl(connection, F_SETFD, FD_CLOEXEC);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    // Held off until the child is known, so that giving up ends it too.
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarmOnly, nullptr);
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }
    Child = child;
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);

    while (Now() - start < TimeoutMilliseconds) {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            // Menus and tooltips bypass the window manager; the window does not.
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                const double mapped = Now();
                End(child);
                std::printf("%.3f\n", mapped - start);
                return 0;
            }
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "first_window: %s ended before it showed a window\n", argv[1]);
            return 1;
        }
        pollfd ready{connection, POLLIN, 0};
        poll(&ready, 1, 50);
    }
    End(child);
    std::fprintf(stderr, "first_window: %s showed no window within %d ms\n", argv[1], TimeoutMilliseconds);
    return 1;
}
