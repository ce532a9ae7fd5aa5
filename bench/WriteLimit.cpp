// Writes SIZE random bytes to a new FILE in blocks of 1 MiB and syncs it once
// at the end: the least a download of that size asks of the disk.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::size_t WriteLimitBlock = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
    long long size = -1;
    const std::string_view sizeText = argc == 3 ? argv[1] : "";
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (argc != 3 || error != std::errc() || end != sizeText.data() + sizeText.size() || size < 0) {
        std::fprintf(stderr, "usage: %s SIZE FILE\n", argv[0]);
        return 2;
    }
    // Random, as a download is: no layer below can make less of it.
    const auto block = std::make_unique<unsigned char[]>(WriteLimitBlock);
    for (std::size_t filled = 0; filled < WriteLimitBlock;) {
        const ssize_t got = getrandom(block.get() + filled, WriteLimitBlock - filled, 0);
        if (got < 0 && errno != EINTR) {
            std::perror("getrandom");
            return 1;
        }
        filled += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    const int file = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        std::perror(argv[2]);
        return 1;
    }
    for (long long left = size; left > 0;) {
        const auto length = static_cast<std::size_t>(std::min<long long>(left, WriteLimitBlock));
        const ssize_t written = write(file, block.get(), length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::perror("write");
            return 1;
        }
        left -= written;
    }
    if (fsync(file) != 0 || close(file) != 0) {
        std::perror("fsync");
        return 1;
    }
    return 0;
}
