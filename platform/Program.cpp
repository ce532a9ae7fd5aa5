#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/Encoding.h"
#include "platform/Runtime.h"
#include "platform/WindowBuilder.h"

namespace {

Handler ShutdownRoutine = nullptr;
std::atomic<bool> ShutdownRan = false;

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

}  // namespace

int RunProgramEntry(int argc, char** argv, Handler entry) {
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

    entry();
    ReportFault(QStringLiteral("the program entry returned instead of ending the program"));
    EndProgram(0);
}

void RegisterShutdownRoutine(Handler routine) { ShutdownRoutine = routine; }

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
    if (!ShutdownRan.exchange(true) && ShutdownRoutine != nullptr) {
        ShutdownRoutine();
    }
    // Nothing returns to the event loop from here, so the window system is
    // taken down now, before the process ends.
    DeleteWizardWindowNow();
    delete Application;
    Application = nullptr;
    std::exit(exitCode);
}
