// Hashes one file through the transfer library's hasher, as a download
// hashes what it has written, and prints the BLAKE2b-512 hash in hex as
// b2sum does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "transfer/trust/FileHasher.h"

namespace {

// The file as the hasher reads a download back.
class DescriptorReader final : public FileReader {
public:
    explicit DescriptorReader(int descriptor) : Descriptor(descriptor) {}
    std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length) const override {
        ssize_t read = -1;
        do {
            read = pread(Descriptor, buffer, length, offset);
        } while (read < 0 && errno == EINTR);
        if (read < 0) {
            std::perror("read");
        }
        return read;
    }

private:
    const int Descriptor;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const std::atomic<bool> stopping = false;
    std::optional<FileHash> hash;
    {
        const DescriptorReader reader(file);
        FileHasher hasher(reader, stopping);
        hasher.Extend(status.st_size);
        hash = hasher.Finish(status.st_size);
    }
    close(file);
    if (!hash) {
        return 1;
    }
    for (const unsigned char byte : *hash) {
        std::printf("%02x", byte);
    }
    std::printf("  %s\n", argv[1]);
    return 0;
}
