// The start and end of a program on the Qt run time, each in a process of its
// own; the ends of every backend are in tests/runtime/ProgramEndTest.cpp.
#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <fstream>
#include <string>

#include "tests/runtime/ProgramEnd.h"

namespace {

DriverRun RunDriver(const QString& mode, const QProcessEnvironment& environment) {
    QProcess driver;
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(RUNTIME_DRIVER), {mode});
    const bool finished = driver.waitForFinished(60000);
    EXPECT_TRUE(finished) << "the driver did not end: " << mode.toStdString();
    if (!finished) {
        driver.kill();
        driver.waitForFinished();
    }
    EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit) << mode.toStdString();
    return {driver.exitCode(), driver.readAllStandardOutput().toStdString(),
            driver.readAllStandardError().toStdString()};
}

QProcessEnvironment Offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Log-out, shut-down and a closed terminal end the program as a close from the
// window's frame does.
TEST(ProgramSignalled, EndsThroughTheLoopAndTheShutdownRoutineWithZero) {
    const struct {
        const char* Name;
        int Signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const auto& sent : cases) {
        SCOPED_TRACE(sent.Name);
        QProcess driver;
        driver.setProcessEnvironment(Offscreen());
        // A mode the driver has no end of its own for.
        driver.start(QStringLiteral(RUNTIME_DRIVER), {QStringLiteral("until-signalled")});
        ASSERT_TRUE(driver.waitForStarted());
        while (!driver.canReadLine() && driver.waitForReadyRead(10000)) {
        }
        ASSERT_EQ(driver.readLine(), "entry\n") << driver.readAllStandardError().toStdString();
        ASSERT_EQ(kill(static_cast<pid_t>(driver.processId()), sent.Signal), 0);
        const bool finished = driver.waitForFinished(10000);
        if (!finished) {
            driver.kill();
            driver.waitForFinished();
        }
        ASSERT_TRUE(finished) << "the driver outlived the signal";
        EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(driver.exitCode(), 0);
        EXPECT_EQ(driver.readAllStandardOutput().toStdString(), "loop returned\nshutdown\n")
            << driver.readAllStandardError().toStdString();
    }
}

// The signals that /proc says the process with that id ignores and catches.
struct SignalDispositions {
    unsigned long long Ignored = 0;
    unsigned long long Caught = 0;
    bool Has(unsigned long long mask, int signal) const { return (mask >> (signal - 1)) & 1; }
};

SignalDispositions ReadDispositions(qint64 process) {
    SignalDispositions dispositions;
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigIgn:")) {
            dispositions.Ignored = std::stoull(line.substr(7), nullptr, 16);
        } else if (line.starts_with("SigCgt:")) {
            dispositions.Caught = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    return dispositions;
}

// A broken pipe never ends the program; a hang-up ends it unless whoever
// started it ignores hang-ups, as nohup does.
TEST(ProgramSignals, BrokenPipesIgnoredAndAnIgnoredHangUpKept) {
    const struct {
        const char* Name;
        bool StartedUnderNohup;
    } cases[] = {{"started plainly", false}, {"started under nohup", true}};
    for (const auto& start : cases) {
        SCOPED_TRACE(start.Name);
        QProcess driver;
        driver.setProcessEnvironment(Offscreen());
        if (start.StartedUnderNohup) {
            driver.setChildProcessModifier([] { signal(SIGHUP, SIG_IGN); });
        }
        driver.start(QStringLiteral(RUNTIME_DRIVER), {QStringLiteral("until-signalled")});
        ASSERT_TRUE(driver.waitForStarted());
        while (!driver.canReadLine() && driver.waitForReadyRead(10000)) {
        }
        ASSERT_EQ(driver.readLine(), "entry\n") << driver.readAllStandardError().toStdString();
        const SignalDispositions dispositions = ReadDispositions(driver.processId());
        EXPECT_TRUE(dispositions.Has(dispositions.Ignored, SIGPIPE));
        EXPECT_EQ(dispositions.Has(dispositions.Ignored, SIGHUP), start.StartedUnderNohup);
        EXPECT_EQ(dispositions.Has(dispositions.Caught, SIGHUP), !start.StartedUnderNohup);
        EXPECT_TRUE(dispositions.Has(dispositions.Caught, SIGTERM));
        ASSERT_EQ(kill(static_cast<pid_t>(driver.processId()), SIGTERM), 0);
        ASSERT_TRUE(driver.waitForFinished(10000));
        EXPECT_EQ(driver.exitCode(), 0);
    }
}

TEST(ProgramStart, WithoutADisplayTheEntryNeverRunsAndTheExitCodeIsNotZero) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        noDisplay.remove(QString::fromLatin1(variable));
    }
    QProcessEnvironment unreachableDisplay = noDisplay;
    // A display number that no X server of this machine serves.
    unreachableDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":187"));

    const struct {
        const char* Name;
        QProcessEnvironment Environment;
        const char* Message;
    } cases[] = {
        {"no display set", noDisplay, "brelvo-upgrade: no display"},
        {"display unreachable", unreachableDisplay, "brelvo-upgrade: cannot open the display"},
    };
    for (const auto& start : cases) {
        const DriverRun run = RunDriver(QStringLiteral("window-closed"), start.Environment);
        EXPECT_NE(run.ExitCode, 0) << start.Name;
        EXPECT_EQ(run.Output, "") << start.Name;
        EXPECT_NE(run.Errors.find(start.Message), std::string::npos) << start.Name << ": " << run.Errors;
    }
}

}  // namespace

DriverRun RunDriver(const char* mode) { return RunDriver(QString::fromLatin1(mode), Offscreen()); }

const char DriverLineEnd[] = "\n";

// The end of the user's session, as the system ends it: a SIGTERM that the
// program sends itself from a tick.
const EndCase SessionEnd[] = {{"session-ends", 0, "entry\nloop returned\nshutdown\n"}};

std::span<const EndCase> BackendEnds() { return SessionEnd; }
