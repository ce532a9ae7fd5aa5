/*
 * Turns the signature file kept beside a download into a release floor, the signing time recorded
 * in it. The text passes through a bounded read, a parse, a check against the given key and only
 * then the reading of the time, so an unproven stamp never becomes a floor.
 */
#include "platform/transfer/Receipt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Fault.h"
#include "platform/transfer/ReleaseStamp.h"

namespace {

// The receipt's text, up to one byte more than a signature may hold; empty,
// with errno set, when it cannot be read.
std::optional<std::string> ReadText(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    // The spare byte lets ReadFloor tell an oversized file from one that just fits; without it a
    // long file would be cut to the limit and parsed.
    std::string text(SignatureSizeLimit + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t read = ::read(file, text.data() + size, text.size() - size);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            // close may change errno, and ReadFloor needs the read's own error.
            const int error = errno;
            close(file);
            errno = error;
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        size += static_cast<std::size_t>(read);
    }
    close(file);
    text.resize(size);
    return text;
}

}  // namespace

std::string ReceiptName(std::string_view fileName) { return std::string(fileName) + ".minisig"; }

// False means only that the receipt could not be read. A missing, malformed or foreign one gives
// true with floor empty, so callers must look at both.
bool ReadFloor(const std::string& folder, std::string_view fileName, const PublicKey& key,
               std::optional<std::int64_t>& floor) {
    floor.reset();
    const std::string name = ReceiptName(fileName);
    const std::optional<std::string> text = ReadText(folder + "/" + name);
    if (!text) {
        if (errno == ENOENT) {
            return true;
        }
        ReportFault("cannot read " + name + ": " + std::strerror(errno));
        return false;
    }
    const std::optional<Signature> receipt =
        text->size() <= SignatureSizeLimit ? ReadSignature(*text) : std::nullopt;
    if (!receipt || !IsMadeBy(*receipt, key)) {
        ReportFault(name + " is not a signature of the update key; no release floor");
        return true;
    }
    const std::optional<ReleaseStamp> stamp = ReadReleaseStamp(receipt->TrustedComment);
    if (!stamp) {
        ReportFault(name + " does not say when it was signed; no release floor");
        return true;
    }
    floor = stamp->Timestamp;
    return true;
}
