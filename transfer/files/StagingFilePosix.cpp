#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Fault.h"
#include "transfer/files/StagingFile.h"

struct StagingFile::Handles {
    int Folder;
    int File;
};

namespace {

// Written data is sent on to the disk in steps of this size as it arrives, so
// that the flush at the end, which nothing can interrupt, is short. Small
// enough that a file of a few MiB, as most updates are, is mostly written by
// the time it is complete; larger steps save nothing measurable on big files.
constexpr std::int64_t WriteBackStep = 1 << 20;

void ReportError(const char* action, const std::string& name) {
    ReportFault(std::string("cannot ") + action + " " + name + ": " + std::strerror(errno));
}

// When the process started, in nanoseconds since the epoch, as /proc tells;
// empty where it does not.
std::optional<std::int64_t> ProcessStart(pid_t process) {
    bool missing = false;
    std::string error;
    const std::optional<std::string> stat =
        ReadFileStart("/proc/" + std::to_string(process) + "/stat", 4096, missing, error);
    const std::optional<std::string> system = ReadFileStart("/proc/stat", 1 << 16, missing, error);
    // The name in parentheses may hold spaces and parentheses of its own.
    const std::size_t nameEnd = stat ? stat->rfind(')') : std::string::npos;
    const std::size_t bootLine = system ? system->find("\nbtime ") : std::string::npos;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (nameEnd == std::string::npos || bootLine == std::string::npos || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    // The start time is the 22nd field, the 20th after the name.
    std::istringstream fields(stat->substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field < 22; ++field) {
        fields >> skipped;
    }
    long long ticks = -1;
    long long bootSeconds = -1;
    fields >> ticks;
    std::istringstream(system->substr(bootLine + 7)) >> bootSeconds;
    if (ticks < 0 || bootSeconds < 0) {
        return std::nullopt;
    }
    // The boot time is whole seconds, cut: a start never seems later than it was.
    return bootSeconds * 1'000'000'000LL + ticks * (1'000'000'000LL / ticksPerSecond);
}

// Whether the staging file called entry may still belong to process: it
// runs, and did not start after the file was last written. A process id is
// used again once its process has ended. The start is told against a boot
// time that moves with the clock, so a start is taken for later only by more
// than a clock step would make of it; a last write further ahead of the
// clock than that was no running process's, and tells of none.
bool MayBeOwnedBy(int folder, const char* entry, pid_t process) {
    if (process == getpid()) {
        return StagingName::IsHeld(entry);
    }
    if (kill(process, 0) != 0 && errno == ESRCH) {
        return false;
    }
    struct stat file {};
    const std::optional<std::int64_t> started = ProcessStart(process);
    if (!started || fstatat(folder, entry, &file, AT_SYMLINK_NOFOLLOW) != 0) {
        return true;
    }
    constexpr std::int64_t ClockSteps = 10 * 1'000'000'000LL;
    const std::int64_t written = file.st_mtim.tv_sec * 1'000'000'000LL + file.st_mtim.tv_nsec;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) == 0 && written > now.tv_sec * 1'000'000'000LL + now.tv_nsec + ClockSteps) {
        return false;
    }
    return *started <= written + ClockSteps;
}

void RemoveLeftoversIn(int folder, const std::string& finalName) {
    // Not handed on to a program started meanwhile.
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* directory = listing >= 0 ? fdopendir(listing) : nullptr;
    if (directory == nullptr) {
        if (listing >= 0) {
            close(listing);
        }
        ReportError("list the folder of", finalName);
        return;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::uint64_t owner = StagingName::OwnerOf(entry->d_name, finalName);
        if (owner == 0 || owner > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
            continue;
        }
        // A folder of such a name is none of a download's, and stays.
        struct stat kind {};
        if (fstatat(folder, entry->d_name, &kind, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(kind.st_mode)) {
            continue;
        }
        if (MayBeOwnedBy(folder, entry->d_name, static_cast<pid_t>(owner))) {
            continue;
        }
        if (unlinkat(folder, entry->d_name, 0) != 0 && errno != ENOENT) {
            ReportError("remove the leftover", entry->d_name);
        }
    }
    closedir(directory);
}

// Whether entry in folder, not followed if a link, is the open file.
bool NameHoldsFile(int folder, const char* entry, int file) {
    struct stat named {};
    struct stat open {};
    return fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(file, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

bool IsAbsoluteFolder(const std::string& folder) { return folder.starts_with('/'); }

bool IsNameTheSystemKeeps(const std::string&) { return true; }

bool HoldsLostCharacters(const std::string& folder) { return folder.find("\xEF\xBF\xBD") != std::string::npos; }

bool IsFolder(const std::string& path) {
    struct stat target {};
    return lstat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

bool ReadFilePieces(const std::string& path, const std::function<bool(const char*, std::size_t)>& take, bool& missing,
                    std::string& error) {
    missing = false;
    // Neither a FIFO's writer nor a link is waited for or followed.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (file < 0) {
        missing = errno == ENOENT;
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode)    ? "it is a folder"
                : S_ISFIFO(status.st_mode) ? "it is a FIFO"
                                           : "it is not a regular file";
        close(file);
        return false;
    }
    std::vector<char> piece(64 << 10);
    for (;;) {
        const ssize_t read = ::read(file, piece.data(), piece.size());
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            error = std::strerror(errno);
            close(file);
            return false;
        }
        if (read == 0 || !take(piece.data(), static_cast<std::size_t>(read))) {
            break;
        }
    }
    close(file);
    return true;
}

std::unique_ptr<StagingFile> StagingFile::Create(const std::string& folder, const std::string& name) {
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) {
        ReportError("open the folder", folder);
        return nullptr;
    }
    for (int tries = 0; tries < 8; ++tries) {
        std::string staging = StagingName::Make(name, static_cast<std::uint64_t>(getpid()));
        // Held before it exists, so that no other task of this process takes it for a leftover.
        StagingName::Hold(staging);
        const int file =
            openat(folderDescriptor, staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            return std::unique_ptr<StagingFile>(
                new StagingFile(std::make_unique<Handles>(Handles{folderDescriptor, file}), std::move(staging), name));
        }
        const int error = errno;
        StagingName::Release(staging);
        if (error != EEXIST) {
            errno = error;
            ReportError("create a file beside", name);
            break;
        }
    }
    close(folderDescriptor);
    return nullptr;
}

std::unique_ptr<StagingFile> StagingFile::OpenKept(const std::string& folder, const std::string& name) {
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) {
        ReportError("open the folder", folder);
        return nullptr;
    }
    const std::string kept = StagingName::Kept(name);
    // Neither a link nor a FIFO's writer is followed or waited for.
    const int file = openat(folderDescriptor, kept.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        if (file >= 0) {
            errno = EPERM;
        }
        ReportError("open", kept);
        if (file >= 0) {
            close(file);
        }
        close(folderDescriptor);
        return nullptr;
    }
    // A second download into the folder at the same time gets a staging
    // file of its own; the lock goes with the process, however it ends.
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        ReportError("lock", kept);
        close(file);
        close(folderDescriptor);
        return nullptr;
    }
    std::unique_ptr<StagingFile> staging(
        new StagingFile(std::make_unique<Handles>(Handles{folderDescriptor, file}), kept, name));
    staging->WrittenSize = status.st_size;
    staging->WrittenBack = status.st_size;
    staging->Keep = true;
    return staging;
}

void StagingFile::Remove(const std::string& folder, const std::string& name) {
    if (unlink((folder + "/" + name).c_str()) != 0 && errno != ENOENT) {
        ReportError("remove", name);
    }
}

void StagingFile::RemoveLeftovers(const std::string& folder, const std::string& name) {
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) {
        ReportError("open the folder", folder);
        return;
    }
    RemoveLeftoversIn(folderDescriptor, name);
    close(folderDescriptor);
}

// A rename replaces a file that runs or is open as well.
StagingFile::Keeper StagingFile::WhatKeeps(const std::string&, const std::string&) { return Keeper::Nothing; }

// A folder this user may not write fails with FailureDisk, as any other.
bool StagingFile::MayChangeFolder(const std::string&) { return true; }

std::size_t StagingFile::LongestName() {
    return NAME_MAX - StagingName::Extra(std::numeric_limits<pid_t>::digits10 + 1);
}

StagingFile::StagingFile(std::unique_ptr<Handles> handles, std::string name, std::string finalName)
    : System(std::move(handles)), Name(std::move(name)), FinalName(std::move(finalName)) {}

StagingFile::~StagingFile() {
    close(System->File);
    if (!Installed && !Keep && unlinkat(System->Folder, Name.c_str(), 0) != 0) {
        ReportError("remove", Name);
    }
    StagingName::Release(Name);
    close(System->Folder);
}

bool StagingFile::Append(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = pwrite(System->File, data, size, WrittenSize);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ReportError("write", Name);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        WrittenSize += written;
    }
    if (WrittenSize - WrittenBack >= WriteBackStep) {
        // Only starts the writing; a failure shows in Flush.
        sync_file_range(System->File, WrittenBack, WrittenSize - WrittenBack, SYNC_FILE_RANGE_WRITE);
        WrittenBack = WrittenSize;
    }
    return true;
}

bool StagingFile::Clear() {
    if (ftruncate(System->File, 0) != 0) {
        ReportError("empty", Name);
        return false;
    }
    WrittenSize = 0;
    WrittenBack = 0;
    return true;
}

std::int64_t StagingFile::ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length) const {
    ssize_t read = -1;
    do {
        read = pread(System->File, buffer, length, offset);
    } while (read < 0 && errno == EINTR);
    if (read < 0) {
        ReportError("read back", Name);
    }
    return read;
}

bool StagingFile::StartFlush() {
    // The data of a small file is quickly hashed: a sync of its own would
    // only add a journal commit to the one in Seal.
    if (WrittenSize < WriteBackStep) {
        sync_file_range(System->File, WrittenBack, WrittenSize - WrittenBack, SYNC_FILE_RANGE_WRITE);
    } else if (fdatasync(System->File) != 0) {
        ReportError("flush", Name);
        return false;
    }
    WrittenBack = WrittenSize;
    return true;
}

bool StagingFile::PrepareSeal(mode_t newMode) {
    // The permission bits are set before the flush, so that a crash after the
    // rename cannot leave the file without them; only those bits, as a
    // set-user-id bit is not handed on to a downloaded file.
    mode_t mode = newMode;
    struct stat old {};
    if (fstatat(System->Folder, FinalName.c_str(), &old, 0) == 0) {
        mode = old.st_mode & 0777;
    } else if (errno != ENOENT) {
        ReportError("look at", FinalName);
        return false;
    }
    if (fchmod(System->File, mode) != 0) {
        ReportError("set the permissions of", Name);
        return false;
    }
    // Only starts the writing; a failure shows in Seal. Its blocks are then
    // part of the journal's next commit, which another file's fsync makes.
    if (WrittenSize > WrittenBack) {
        sync_file_range(System->File, WrittenBack, WrittenSize - WrittenBack, SYNC_FILE_RANGE_WRITE);
        WrittenBack = WrittenSize;
    }
    Prepared = true;
    return true;
}

bool StagingFile::Seal(mode_t newMode) {
    // One fsync after the permission bits: each one also makes the disk flush
    // its cache.
    if (!Prepared && !PrepareSeal(newMode)) {
        return false;
    }
    if (fsync(System->File) != 0) {
        ReportError("flush", Name);
        return false;
    }
    return true;
}

bool StagingFile::HoldsItsName() const { return NameHoldsFile(System->Folder, Name.c_str(), System->File); }

StagingFile::Placement StagingFile::Install(const std::atomic<bool>&) {
    const int folder = System->Folder;
    if (!HoldsItsName()) {
        ReportFault(Name + " is not the file that was written and verified");
        return Placement::NotThisFile;
    }
    // Exchanged rather than renamed over, so that the old file stays under
    // the staging name until the final name is seen to hold this very file:
    // the staging name may have changed hands since it was looked at.
    int moved = renameat2(folder, Name.c_str(), folder, FinalName.c_str(), RENAME_EXCHANGE);
    const bool exchanged = moved == 0;
    if (!exchanged && (errno == ENOENT || errno == EINVAL)) {
        // No old file to keep, or a file system that exchanges none.
        moved = renameat(folder, Name.c_str(), folder, FinalName.c_str());
    }
    if (moved != 0) {
        ReportError("put in place", FinalName);
        return Placement::Failed;
    }
    const auto putBack = [&] {
        const int back = exchanged ? renameat2(folder, Name.c_str(), folder, FinalName.c_str(), RENAME_EXCHANGE)
                                   : renameat(folder, FinalName.c_str(), folder, Name.c_str());
        if (back != 0) {
            ReportError("put back what was in place of", FinalName);
        }
    };
    if (!NameHoldsFile(folder, FinalName.c_str(), System->File)) {
        putBack();
        ReportFault(Name + " was replaced while it was put in place; " + FinalName + " is as it was");
        return Placement::NotThisFile;
    }
    if (exchanged) {
        // A rename refuses to replace a folder; an exchange does not.
        struct stat old {};
        if (fstatat(folder, Name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
            putBack();
            errno = EISDIR;
            ReportError("put in place", FinalName);
            return Placement::Failed;
        }
        if (unlinkat(folder, Name.c_str(), 0) != 0 && errno != ENOENT) {
            ReportError("remove the file replaced by", FinalName);
        }
    }
    Installed = true;
    // The file is in place either way; a folder that cannot be synced only
    // leaves the rename's durability to the system.
    if (fsync(folder) != 0) {
        ReportError("sync the folder of", FinalName);
    }
    return Placement::Installed;
}
