/*
 * Writes a download under a temporary name in the target folder and renames it into place. Create
 * opens the folder and a fresh file and gives both descriptors to the object; Append and Clear
 * change the content, Install publishes it, and the destructor deletes whatever was not installed.
 * Later steps work relative to the folder descriptor, so they keep to the same folder even if its
 * path changes. RemoveLeftovers reads the process id back out of the names that Create builds, so
 * the two must agree on the format.
 */
#include "platform/transfer/StagingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "platform/Fault.h"

namespace {

constexpr std::string_view Suffix = ".brelvo-part";
// Written data is sent on to the disk in steps of this size as it arrives, so
// that the flush at the end, which nothing can interrupt, is short.
constexpr std::int64_t WriteBackStep = 8 << 20;
constexpr int RandomDigits = 8;

void ReportError(const char* action, const std::string& name) {
    ReportFault(std::string("cannot ") + action + " " + name + ": " + std::strerror(errno));
}

// ".<final name>.", shared by every staging file of that name.
std::string Prefix(const std::string& finalName) { return "." + finalName + "."; }

// The process that made a staging file of finalName called entry, or 0 when
// entry is no such file.
pid_t OwnerOf(std::string_view entry, const std::string& finalName) {
    // For "a.zip" and process 1234 a match looks like ".a.zip.1234-0f3c9a71.brelvo-part"; the
    // middle is then "1234-0f3c9a71", with the dash at index 4.
    const std::string prefix = Prefix(finalName);
    if (!entry.starts_with(prefix) || !entry.ends_with(Suffix)) {
        return 0;
    }
    const std::string_view middle = entry.substr(prefix.size(), entry.size() - prefix.size() - Suffix.size());
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || middle.size() - dash - 1 != RandomDigits) {
        return 0;
    }
    pid_t owner = 0;
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, owner);
    // The number must run right up to the dash, so "12x-" is no match. Zero and negative values
    // are refused because kill would take them for process groups.
    if (error != std::errc() || end != middle.data() + dash || owner <= 0) {
        return 0;
    }
    return owner;
}

void RemoveLeftoversIn(int folder, const std::string& finalName) {
    // closedir also closes the descriptor that fdopendir took, so the listing gets a duplicate and
    // folder stays open for unlinkat and the caller.
    const int listing = dup(folder);
    DIR* directory = listing >= 0 ? fdopendir(listing) : nullptr;
    if (directory == nullptr) {
        if (listing >= 0) {
            close(listing);
        }
        ReportError("list the folder of", finalName);
        return;
    }
    while (const dirent* entry = readdir(directory)) {
        const pid_t owner = OwnerOf(entry->d_name, finalName);
        // Signal 0 only asks whether the process exists. A failure other than ESRCH, such as EPERM
        // for another user's process, still means it may be alive, so its file stays. A reused
        // process id also keeps a leftover until a later run.
        if (owner == 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        // ENOENT means the file went away since it was listed, which is the wanted result.
        if (unlinkat(folder, entry->d_name, 0) != 0 && errno != ENOENT) {
            ReportError("remove the leftover", entry->d_name);
        }
    }
    closedir(directory);
}

std::string RandomDigitsText() {
    static constexpr char Digits[] = "0123456789abcdef";
    std::random_device source;
    std::string text(RandomDigits, '0');
    for (char& digit : text) {
        digit = Digits[source() % 16];
    }
    return text;
}

}  // namespace

std::unique_ptr<StagingFile> StagingFile::Create(const std::string& folder, const std::string& name) {
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) {
        ReportError("open the folder", folder);
        return nullptr;
    }
    // Only a name collision is worth another try with new digits; other errors would come back the
    // same.
    for (int tries = 0; tries < 8; ++tries) {
        std::string staging = Prefix(name) + std::to_string(getpid()) + "-" + RandomDigitsText() + std::string(Suffix);
        // O_EXCL makes sure the file is new and never one that another run is writing. Mode 0600
        // keeps it private to the user until Install sets the final permissions.
        const int file =
            openat(folderDescriptor, staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            return std::unique_ptr<StagingFile>(new StagingFile(folderDescriptor, file, std::move(staging), name));
        }
        if (errno != EEXIST) {
            ReportError("create a file beside", name);
            break;
        }
    }
    close(folderDescriptor);
    return nullptr;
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

std::size_t StagingFile::LongestName() {
    // ".", ".", the process id, "-" and the random digits, then the suffix.
    constexpr std::size_t extra = 2 + std::numeric_limits<pid_t>::digits10 + 1 + 1 + RandomDigits + Suffix.size();
    // With a 32-bit pid_t, digits10 is 9 and the added 1 makes room for ten digits: 2 + 10 + 1 + 8
    // + 12 = 33, which leaves 222 of a NAME_MAX of 255.
    return NAME_MAX - extra;
}

StagingFile::StagingFile(int folder, int file, std::string name, std::string finalName)
    : FolderDescriptor(folder), FileDescriptor(file), Name(std::move(name)), FinalName(std::move(finalName)) {}

// The folder is closed last because unlinkat still needs it. After an install the staging name is
// gone, so there is nothing to remove.
StagingFile::~StagingFile() {
    close(FileDescriptor);
    if (!Installed && unlinkat(FolderDescriptor, Name.c_str(), 0) != 0) {
        ReportError("remove", Name);
    }
    close(FolderDescriptor);
}

bool StagingFile::Append(const char* data, std::size_t size) {
    while (size > 0) {
        // The offset is explicit, so WrittenSize alone decides where data lands. A short write
        // moves all three values on and the loop sends the rest; after a failure WrittenSize still
        // counts what was written.
        const ssize_t written = pwrite(FileDescriptor, data, size, WrittenSize);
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
    // With appends of 3 MiB, the third reaches 9 MiB, passes the 8 MiB step and starts write-back
    // of the whole 9 MiB.
    if (WrittenSize - WrittenBack >= WriteBackStep) {
        // Only starts the writing; a failure shows in Flush.
        sync_file_range(FileDescriptor, WrittenBack, WrittenSize - WrittenBack, SYNC_FILE_RANGE_WRITE);
        WrittenBack = WrittenSize;
    }
    return true;
}

bool StagingFile::Clear() {
    if (ftruncate(FileDescriptor, 0) != 0) {
        ReportError("empty", Name);
        return false;
    }
    WrittenSize = 0;
    // Left at its old value, this would hold back early write-back until the new content had grown
    // past the old mark.
    WrittenBack = 0;
    return true;
}

bool StagingFile::Flush() {
    if (fsync(FileDescriptor) != 0) {
        ReportError("flush", Name);
        return false;
    }
    return true;
}

// The data reaches the disk before the rename, so a crash cannot leave the final name on a
// half-written file. A failure before the rename leaves the old file untouched and the staging
// file to the destructor.
bool StagingFile::Install(mode_t newMode) {
    if (!Flush()) {
        return false;
    }
    // The permission bits only: a set-user-id bit is not handed on to a
    // downloaded file.
    mode_t mode = newMode;
    struct stat old {};
    if (fstatat(FolderDescriptor, FinalName.c_str(), &old, 0) == 0) {
        mode = old.st_mode & 0777;
    } else if (errno != ENOENT) {
        ReportError("look at", FinalName);
        return false;
    }
    // fchmod ignores the umask, so the file gets exactly these bits.
    if (fchmod(FileDescriptor, mode) != 0) {
        ReportError("set the permissions of", Name);
        return false;
    }
    // Both names lie in one folder, so the rename replaces the old file in a single step.
    if (renameat(FolderDescriptor, Name.c_str(), FolderDescriptor, FinalName.c_str()) != 0) {
        ReportError("put in place", FinalName);
        return false;
    }
    Installed = true;
    // The file is in place either way; a folder that cannot be synced only
    // leaves the rename's durability to the system.
    if (fsync(FolderDescriptor) != 0) {
        ReportError("sync the folder of", FinalName);
    }
    return true;
}
