#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/qt/Encoding.h"
#include "platform/Runtime.h"
#include "platform/runtime/HeldStart.h"
#include "platform/runtime/ProgramPlace.h"

extern char** environ;

namespace {

// The folder of the wizard's executable, by its bytes: in Qt's strings a
// name that is not UTF-8 holds U+FFFD in place of its bytes, and names a
// folder that does not exist.
std::filesystem::path BaseFolderBytes(std::error_code& error) {
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

QString Readable(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

QString ErrorText(int number) { return QString::fromStdString(std::generic_category().message(number)); }

// Starts the program in its own folder, with the wizard's environment and
// standard streams and no other descriptor (no connection or file of the
// wizard's, whoever opened it), without a shell. SIGPIPE, which the wizard
// ignores, is the program's default again. Returns 0 or the error number.
int Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments, pid_t& child) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    int failure = posix_spawn_file_actions_init(&actions);
    if (failure != 0) {
        return failure;
    }
    posix_spawnattr_t attributes;
    failure = posix_spawnattr_init(&attributes);
    if (failure == 0) {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        failure = posix_spawn_file_actions_addchdir_np(&actions, program.parent_path().c_str());
        if (failure == 0) {
            failure = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        }
        if (failure == 0) {
            failure = posix_spawnattr_setsigdefault(&attributes, &defaults);
        }
        if (failure == 0) {
            failure = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        }
        if (failure == 0) {
            failure = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
        }
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
    return failure;
}

// Waits for the child to end and collects it.
void Reap(pid_t child, const std::filesystem::path& program) {
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != child) {
        const int failure = errno;
        ReportFault(QStringLiteral("cannot wait for %1: %2").arg(Readable(program), ErrorText(failure)));
    }
}

}  // namespace

Text GetBaseDirectory() {
    if (QCoreApplication::instance() == nullptr) {
        ReportFault(QStringLiteral("the base folder is unknown before the run time has started"));
        return {};
    }
    std::error_code error;
    const std::filesystem::path bytes = BaseFolderBytes(error);
    if (error) {
        ReportFault(QStringLiteral("the base folder is unknown: %1").arg(QString::fromStdString(error.message())));
        return {};
    }
    // A name that is not UTF-8 arrives with U+FFFD in it, which the download
    // refuses for the folder's name; Qt itself gives no folder at all there.
    QString folder = Readable(bytes);
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return EncodeText(folder);
}

Text PrepareUrlText(const char* text) { return EncodeText(DecodeText(text).trimmed()); }

void RunProgram(const char* commandLine, bool wait) {
    if (QCoreApplication::instance() == nullptr) {
        ReportFault(QStringLiteral("no program is started before the run time has started"));
        return;
    }
    const QStringList words = QProcess::splitCommand(DecodeText(commandLine));
    if (words.isEmpty()) {
        ReportFault(QStringLiteral("there is no program to start in an empty command line"));
        return;
    }
    std::error_code error;
    const std::filesystem::path base = BaseFolderBytes(error);
    if (error) {
        ReportFault(QStringLiteral("%1 is not started: the wizard's own folder is unknown: %2")
                        .arg(words.first(), QString::fromStdString(error.message())));
        return;
    }
    const std::filesystem::path name = QFile::encodeName(words.first()).toStdString();
    const std::filesystem::path program = PlaceProgram(base, name, name.is_absolute()).Program.lexically_normal();
    std::vector<std::string> arguments{program.string()};
    for (qsizetype index = 1; index < words.size(); ++index) {
        arguments.push_back(QFile::encodeName(words[index]).toStdString());
    }
    pid_t child = 0;
    // A file still open for writing somewhere cannot be run (ETXTBSY) until
    // it is closed; refused access is the file's mode, and stays.
    const int failure = StartUnlessHeldLonger([&] { return Spawn(program, arguments, child); },
                                              [](int error) { return error == ETXTBSY; });
    if (failure != 0) {
        ReportFault(QStringLiteral("%1 is not started: %2").arg(Readable(program), ErrorText(failure)));
        return;
    }
    if (!wait) {
        // Collected once it ends, so that it leaves no zombie behind while
        // the wizard lives on.
        std::thread(Reap, child, program).detach();
        return;
    }
    Reap(child, program);
}
