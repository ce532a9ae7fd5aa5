/*
 * Reads a whole regular file into memory through one descriptor, so that the checks and the reads
 * concern the same file even when the path is given to another meanwhile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Fault.h"
#include "transfer/files/InstalledFile.h"

std::optional<std::string> ReadInstalledFile(const std::string& path, std::int64_t limit) {
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOFOLLOW makes it fail on
    // a final link.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (file < 0) {
        if (errno != ENOENT) {
            ReportFault("cannot read the installed file " + path + ": " + std::strerror(errno));
        }
        return std::nullopt;
    }
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limit) {
        close(file);
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t size = 0;
    // A read may give less than asked. Bytes added after fstat are left out, and an empty file
    // gives an empty string, not nullopt.
    while (size < content.size()) {
        const ssize_t read = ::read(file, content.data() + size, content.size() - size);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            ReportFault("cannot read the installed file " + path + ": " +
                        (read < 0 ? std::strerror(errno) : "it became shorter"));
            close(file);
            return std::nullopt;
        }
        size += static_cast<std::size_t>(read);
    }
    close(file);
    return content;
}
