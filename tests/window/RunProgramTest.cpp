/*
 * Starts small shell scripts through RunProgram and learns what became of them from marker files
 * that they write. The scripts lie in the folder of this test program, where a bare name is looked
 * up, and the markers in a temporary folder. A test that passes false does not wait for the
 * program, so it polls for the marker; one that passes true can read it straight away. Command
 * lines are put together as QStrings and encoded to GB18030 just before the call. The tests that
 * change the working directory, PATH or the SIGPIPE action put them back, since the whole process
 * shares them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/Runtime.h"
#include "tests/runtime/CapturedStderr.h"

namespace {

// Writes each of its arguments after the first on a line of its own into the
// file named by the first, all at once.
const char* const RecordArguments =
    "#!/bin/sh\n"
    "marker=\"$1\"\n"
    "shift\n"
    "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"$marker.part\"\n"
    "mv \"$marker.part\" \"$marker\"\n";

// Waits up to ten seconds for the file named by its second argument, then
// writes whether it came, and its process id, into the file named by the first.
const char* const WaitForGo =
    "#!/bin/sh\n"
    "for attempt in $(seq 200); do\n"
    "  if [ -e \"$2\" ]; then echo go $$ > \"$1.part\"; mv \"$1.part\" \"$1\"; exit 0; fi\n"
    "  sleep 0.05\n"
    "done\n"
    "echo timeout > \"$1\"\n";

void WriteScript(const QString& path, const char* content, bool executable = true) {
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly)) << path.toStdString();
    script.write(content);
    // The script must be closed before it is run: Linux refuses to execute a file that is open for
    // writing.
    script.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    // Without the owner's execute permission the file exists but cannot be started, which is what
    // the test of rejected programs needs.
    if (executable) {
        permissions |= QFile::ExeOwner;
    }
    script.setPermissions(permissions);
}

bool WaitForFile(const QString& path) {
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// A file that cannot be opened reads as an empty string, so a missing marker shows up as a failed
// comparison.
QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// GB18030 can encode all of Unicode, so paths with Korean letters or emoji survive. The string
// returned lives until the end of the full expression, which is long enough for c_str() passed
// directly to RunProgram.
std::string Gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    return bytes.toStdString();
}

// Scripts in the base folder (the folder of this test program), named for
// this process so that runs side by side do not meet.
class RunProgramTest : public ::testing::Test {
protected:
    // Creates no file: it notes the full path for TearDown to delete and returns only the bare
    // name. For process 42 the stem "record-held" gives "record-held-42.sh".
    QString BaseScript(const QString& stem) {
        const QString name = QStringLiteral("%1-%2.sh").arg(stem).arg(QCoreApplication::applicationPid());
        Made.append(QDir(QCoreApplication::applicationDirPath()).filePath(name));
        return name;
    }
    QString Marker(const QString& name) const { return Scratch.filePath(name); }

    // The scripts lie outside the temporary folder, so they have to be deleted one by one; Scratch
    // removes its own contents when the fixture is destroyed.
    void TearDown() override {
        for (const QString& path : Made) {
            QFile::remove(path);
        }
    }

    QTemporaryDir Scratch;
    QStringList Made;
};

TEST_F(RunProgramTest, BareNameStartsTheFileInTheBaseFolderWithItsArgumentsAndNoShell) {
    const QString name = BaseScript(QStringLiteral("record-arguments"));
    WriteScript(QDir(QCoreApplication::applicationDirPath()).filePath(name), RecordArguments);
    const QString marker = Marker(QStringLiteral("arguments"));

    // The quotes keep "two words" together as one argument. A shell would also split at the
    // semicolon, expand $HOME, run id and redirect the output, so finding these pieces unchanged
    // in the marker shows that no shell read the line.
    const QString commandLine = QStringLiteral("%1 %2 \"two words\" a;b $HOME `id` >out").arg(name, marker);
    RunProgram(Gb18030(commandLine).c_str(), false);

    ASSERT_TRUE(WaitForFile(marker));
    EXPECT_EQ(ReadFile(marker), QStringLiteral("two words\na;b\n$HOME\n`id`\n>out\n"));
}

TEST_F(RunProgramTest, ReturnsWithoutWaitingForTheProgram) {
    const QString name = BaseScript(QStringLiteral("wait-for-go"));
    WriteScript(QDir(QCoreApplication::applicationDirPath()).filePath(name), WaitForGo);
    const QString marker = Marker(QStringLiteral("result"));
    const QString go = Marker(QStringLiteral("go"));

    RunProgram(Gb18030(QStringLiteral("%1 %2 %3").arg(name, marker, go)).c_str(), false);
    // The script cannot write its marker before the go file exists, short of giving up after 200
    // waits of 0.05 seconds, which is ten seconds. A call that waited for the program would return
    // with the marker already there.
    EXPECT_FALSE(QFile::exists(marker)) << "the program ran to its end before RunProgram returned";

    QFile goFile(go);
    ASSERT_TRUE(goFile.open(QIODevice::WriteOnly));
    goFile.close();
    ASSERT_TRUE(WaitForFile(marker));
    // The script writes "go" and its process id, such as "go 1234", which splits into two parts;
    // "timeout" would give only one.
    const QStringList result = ReadFile(marker).split(QLatin1Char(' '));
    ASSERT_EQ(result.size(), 2) << ReadFile(marker).toStdString();
    EXPECT_EQ(result[0], QStringLiteral("go"));

    // Once ended, it is collected: a zombie would still take signals.
    const pid_t program = result[1].trimmed().toInt();
    // toInt() gives 0 for text that is no number, and kill() with 0 would address this process's
    // own group instead of the script.
    ASSERT_GT(program, 0);
    QDeadlineTimer deadline(10000);
    // Signal 0 sends nothing and only asks whether the process exists. The script may still be
    // ending, or not yet be collected, just after its marker appears, hence the repeated tries.
    while (kill(program, 0) == 0 && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    const int signalled = kill(program, 0);
    // errno is saved at once, since the checks that follow may make calls that change it.
    const int error = errno;
    EXPECT_EQ(signalled, -1) << "the ended program is left as a zombie";
    EXPECT_EQ(error, ESRCH);
}

TEST_F(RunProgramTest, WaitingReturnsOnceTheProgramHasEnded) {
    const QString name = BaseScript(QStringLiteral("record-waited"));
    WriteScript(QDir(QCoreApplication::applicationDirPath()).filePath(name), RecordArguments);
    const QString marker = Marker(QStringLiteral("waited"));

    RunProgram(Gb18030(QStringLiteral("%1 %2 done").arg(name, marker)).c_str(), true);

    // Read without polling: as the call was told to wait, the marker must be there the moment it
    // returns.
    EXPECT_EQ(ReadFile(marker), QStringLiteral("done\n"));
}

TEST_F(RunProgramTest, TheProgramStartsInItsOwnFolder) {
    const QString name = BaseScript(QStringLiteral("record-folder"));
    WriteScript(QDir(QCoreApplication::applicationDirPath()).filePath(name),
                "#!/bin/sh\npwd -P > \"$1.part\"\nmv \"$1.part\" \"$1\"\n");
    const QString marker = Marker(QStringLiteral("folder"));
    const QString savedDirectory = QDir::currentPath();
    // The working directory is moved away from the script's folder, so a program that merely
    // inherited it would record the temporary folder instead.
    QDir::setCurrent(Scratch.path());

    RunProgram(Gb18030(QStringLiteral("%1 %2").arg(name, marker)).c_str(), true);

    QDir::setCurrent(savedDirectory);
    // pwd -P prints the path with symbolic links resolved, so the expected folder is made
    // canonical as well.
    EXPECT_EQ(ReadFile(marker), QDir(QCoreApplication::applicationDirPath()).canonicalPath() + QLatin1Char('\n'));
}

// A program still open for writing somewhere (an install closing its file, a
// virus scanner) cannot run yet; it starts once it is let go.
TEST_F(RunProgramTest, AProgramHeldOpenForWritingStartsOnceLetGo) {
    const QString name = BaseScript(QStringLiteral("record-held"));
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    WriteScript(path, RecordArguments);
    const QString marker = Marker(QStringLiteral("held"));
    // O_APPEND opens the script without cutting its content, and O_CLOEXEC keeps the descriptor
    // from staying open in a program started meanwhile.
    const int writer = open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::thread letGo([writer] {
        // The file stays open for a second after the thread starts, so the first attempt to run it
        // is expected to meet a busy file. RunProgram has to get past that by itself and, as
        // checked below, without a message.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        close(writer);
    });

    CapturedStderr errors;
    RunProgram(Gb18030(QStringLiteral("%1 %2 started").arg(name, marker)).c_str(), true);
    const std::string said = errors.Finish();
    letGo.join();

    EXPECT_EQ(said, "");
    EXPECT_EQ(ReadFile(marker), QStringLiteral("started\n"));
}

// The wizard ignores SIGPIPE; a program it starts must not inherit that.
TEST_F(RunProgramTest, TheProgramStartsWithSigpipeAtItsDefault) {
    const QString name = BaseScript(QStringLiteral("record-ignored"));
    WriteScript(QDir(QCoreApplication::applicationDirPath()).filePath(name),
                "#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > \"$1\"\n");
    const QString marker = Marker(QStringLiteral("ignored"));
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, while a caught one goes back to its default.
    // Ignoring SIGPIPE here therefore sets up the state that would be passed on.
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &saved), 0);

    RunProgram(Gb18030(QStringLiteral("%1 %2").arg(name, marker)).c_str(), true);

    sigaction(SIGPIPE, &saved, nullptr);
    bool read = false;
    // SigIgn is a hexadecimal mask in which signal n has bit n - 1: SIGPIPE is 13 on Linux, so its
    // bit is 0x1000. The read flag tells an empty or missing marker from a mask of 0.
    const qulonglong ignored = ReadFile(marker).trimmed().toULongLong(&read, 16);
    ASSERT_TRUE(read) << ReadFile(marker).toStdString();
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U) << "SIGPIPE is ignored in the started program";
}

TEST_F(RunProgramTest, PathWithCharactersOutsideGbkIsFoundUnchanged) {
    const QString folder = Scratch.filePath(QStringLiteral(u"新版 ä한😀"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString script = QDir(folder).filePath(QStringLiteral(u"记录.sh"));
    WriteScript(script, RecordArguments);
    const QString marker = Marker(QStringLiteral("unicode"));

    // The folder name contains a space, so the program's path is quoted; unquoted, it would end at
    // the space.
    RunProgram(Gb18030(QStringLiteral("\"%1\" %2 \u00e4\u00ebn").arg(script, marker)).c_str(), false);

    ASSERT_TRUE(WaitForFile(marker));
    EXPECT_EQ(ReadFile(marker), QStringLiteral(u"äën\n"));
}

TEST_F(RunProgramTest, ProgramsThatCannotBeStartedAreReportedAndIgnored) {
    // One only in the working directory and on the search path, never in
    // the base folder; one that is not executable; one that does not exist.
    const QString elsewhere = QStringLiteral("elsewhere-%1.sh").arg(QCoreApplication::applicationPid());
    WriteScript(Scratch.filePath(elsewhere), RecordArguments);
    const QString plain = BaseScript(QStringLiteral("not-executable"));
    WriteScript(QDir(QCoreApplication::applicationDirPath()).filePath(plain), RecordArguments, false);

    const QString savedDirectory = QDir::currentPath();
    const QByteArray savedPath = qgetenv("PATH");
    QDir::setCurrent(Scratch.path());
    // The script is now reachable both from the working directory and through PATH, so it is
    // rejected only if RunProgram looks in neither.
    qputenv("PATH", Scratch.path().toUtf8() + ":" + savedPath);

    const QString rejected[] = {elsewhere, plain, QStringLiteral("no-such-program")};
    for (const QString& program : rejected) {
        const QString marker = Marker(QStringLiteral("rejected"));
        CapturedStderr errors;
        RunProgram(Gb18030(QStringLiteral("%1 %2").arg(program, marker)).c_str(), false);
        const std::string reported = errors.Finish();
        EXPECT_NE(reported.find("brelvo-upgrade: "), std::string::npos) << program.toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << program.toStdString();
    }
    CapturedStderr errors;
    // An empty line names no program at all and has its own message.
    RunProgram("", false);
    EXPECT_NE(errors.Finish().find("empty command line"), std::string::npos);

    QDir::setCurrent(savedDirectory);
    qputenv("PATH", savedPath);

    // Had any of them started, it would be done by the time this one is.
    const QString name = BaseScript(QStringLiteral("after-rejected"));
    WriteScript(QDir(QCoreApplication::applicationDirPath()).filePath(name), RecordArguments);
    const QString after = Marker(QStringLiteral("after"));
    // This start comes after the working directory and PATH are restored, and it must succeed,
    // which shows that the rejected programs left RunProgram usable.
    RunProgram(Gb18030(QStringLiteral("%1 %2").arg(name, after)).c_str(), false);
    ASSERT_TRUE(WaitForFile(after));
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("rejected"))));
}

}  // namespace
