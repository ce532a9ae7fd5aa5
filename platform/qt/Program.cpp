#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/Encoding.h"
#include "platform/Runtime.h"
#include "platform/runtime/ShutdownOnce.h"
#include "platform/qt/WindowBuilder.h"

namespace {


// Made by RunProgramEntry, deleted by EndProgram. QApplication keeps a
// reference to the argument count, so it must outlive the call.
QApplication* Application = nullptr;
int ArgumentCount = 0;
QtMessageHandler QtMessages = nullptr;

bool DisplayConfigured() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// Qt's own words while it opens the display; when it cannot, it stops with a
// fatal message, which ends the program here without a crash report.
void StartUpMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtMessages(type, context, message);
    if (type == QtFatalMsg) {
        std::fputs("brelvo-upgrade: cannot open the display; the wizard did not start\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

// The pipe through which a signal reaches the user-interface thread.
int SignalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
extern "C" void NoteSignal(int) {
    const int savedError = errno;
    const char note = 1;
    // A full pipe holds a note already, which is all the loop needs.
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &note, 1);
    errno = savedError;
}

// SIGTERM, SIGHUP and SIGINT (log-out, shut-down, a closed terminal) end the
// program as a close from the window's frame does: the window goes, the loop
// returns and the entry ends the program through the shutdown routine.
void EndOnSignals() {
    if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ReportFault(QStringLiteral("cannot watch for signals: %1").arg(QString::fromUtf8(std::strerror(errno))));
        return;
    }
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, Application);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char notes[16];
        while (read(SignalPipe[0], notes, sizeof notes) > 0) {
        }
        if (WizardWindowExists()) {
            DestroyWizardWindow();
        }
    });
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction inherited {};
        // A signal that whoever started the wizard ignores (nohup) stays ignored.
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        if (sigaction(signal, &action, nullptr) != 0) {
            ReportFault(QStringLiteral("cannot handle signal %1: %2")
                            .arg(signal)
                            .arg(QString::fromUtf8(std::strerror(errno))));
        }
    }
}

// Xlib types WM_NAME by the C library's character type: in one that is not
// UTF-8, the UTF-8 title from Qt arrives as Latin-1. Qt sets the locale from
// the environment as it starts, so the choice is made after that, before
// any window exists.
void ChooseUtf8CharacterType() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        return;
    }
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        ReportFault(QStringLiteral("the C library has no C.UTF-8 character type; window titles may be garbled"));
    }
}

}  // namespace

int RunProgramEntry(int argc, char** argv, Handler entry) {
    // A write to a pipe or socket whose reader is gone (stderr into a pipe
    // that ended, a TLS peer that hung up) fails with EPIPE instead of ending
    // the program; curl is told to leave signals alone.
    std::signal(SIGPIPE, SIG_IGN);
    if (!DisplayConfigured()) {
        std::fputs("brelvo-upgrade: no display to show the wizard on: neither DISPLAY nor WAYLAND_DISPLAY "
                   "(nor QT_QPA_PLATFORM) is set\n",
                   stderr);
        return EXIT_FAILURE;
    }
    ArgumentCount = argc;
    QtMessages = qInstallMessageHandler(StartUpMessages);
    Application = new QApplication(ArgumentCount, argv);
    qInstallMessageHandler(QtMessages);
    ChooseUtf8CharacterType();
    EndOnSignals();

    entry();
    ReportFault(QStringLiteral("the program entry returned instead of ending the program"));
    EndProgram(0);
}

void RunMessageLoop() {
    if (QCoreApplication::instance() == nullptr) {
        ReportFault(QStringLiteral("there is no message loop before the run time has started"));
        return;
    }
    if (WizardWindowExists()) {
        QApplication::exec();
    }
}

void EndProgram(int exitCode) {
    RunShutdownRoutineOnce();
    // Nothing returns to the event loop from here, so the window system is
    // taken down now, before the process ends.
    DeleteWizardWindowNow();
    delete Application;
    Application = nullptr;
    std::exit(exitCode);
}
