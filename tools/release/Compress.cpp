/*
 * Makes the compressed forms of a release by running zstd as a child process and keeps only output
 * that the wizard's own decoder turns back into the same file. CompressRelease hashes the new
 * release once, and each output is then checked against that hash: Make runs zstd, reads the
 * result back and has Rebuilds decode it. Output that fails this check is deleted. A released file
 * that cannot be used costs its own patch and the exit code, but the remaining patches are still
 * tried.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/release/Release.h"
#include "transfer/Bounds.h"
#include "transfer/files/InstalledFile.h"
#include "transfer/trust/Crypto.h"
#include "transfer/trust/InstalledRelease.h"
#include "transfer/unpack/FrameDecoder.h"

extern char** environ;

namespace {

// Runs zstd with arguments, no shell between; its exit status, or -1 when it
// could not be started.
int RunZstd(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // argv wants writable char pointers, so the program name lives in an array and not in a
    // literal. The other pointers borrow from arguments, which must stay unchanged until the spawn
    // returns.
    static char program[] = "zstd";
    argv.push_back(program);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns the error number itself, so the message below uses spawned and not
    // errno.
    const int spawned = posix_spawnp(&child, "zstd", nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        std::fprintf(stderr, "brelvo-release: cannot run zstd: %s\n", std::strerror(spawned));
        return -1;
    }
    int status = 0;
    // A signal may interrupt the wait while zstd still runs, so EINTR only waits again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "brelvo-release: lost zstd: %s\n", std::strerror(errno));
            return -1;
        }
    }
    // A zstd ended by a signal has no exit status and gives -1, which Make treats like any other
    // nonzero result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether frame, decoded as the wizard decodes it against base, is the file
// whose hash is expected.
bool Rebuilds(const std::string& frame, const std::string& base, const FileHash& expected) {
    FrameDecoder decoder(base, LargestUpdate);
    Blake2b512 hash;
    // The decoded bytes go straight into the hash, piece by piece, so the rebuilt file is never
    // gathered here.
    const FrameDecoder::Outcome outcome =
        decoder.Decode(frame.data(), frame.size(), [&hash](const char* data, std::size_t size) {
            hash.Update(std::span(reinterpret_cast<const unsigned char*>(data), size));
            return true;
        });
    const std::optional<Blake2b512Digest> digest = hash.Finish();
    // Decoded only says that the bytes given were valid so far; Complete also rules out a frame
    // that was cut short.
    return outcome == FrameDecoder::Decoded && decoder.Complete() && digest && *digest == expected;
}

// Makes output from file with zstd (against base where one is given), and
// keeps it only when the wizard would rebuild file from it.
bool Make(const std::string& file, const FileHash& hash, const std::string& output, const std::string* basePath,
          const std::string& base) {
    // With -f an output left by an earlier run is overwritten instead of making zstd ask or
    // refuse.
    std::vector<std::string> arguments{"-q", "-f", "-19", file, "-o", output};
    if (basePath != nullptr) {
        arguments.insert(arguments.begin(), "--patch-from=" + *basePath);
    }
    if (RunZstd(arguments) != 0) {
        std::fprintf(stderr, "brelvo-release: zstd did not make %s\n", output.c_str());
        return false;
    }
    const std::optional<std::string> frame = ReadInstalledFile(output, LargestUpdate);
    std::error_code ignored;
    if (!frame) {
        std::fprintf(stderr, "brelvo-release: %s is larger than the largest update the wizard takes, %lld bytes\n",
                     output.c_str(), static_cast<long long>(LargestUpdate));
        std::filesystem::remove(output, ignored);
        return false;
    }
    if (!Rebuilds(*frame, base, hash)) {
        std::fprintf(stderr, "brelvo-release: the wizard would not make %s from %s; it was removed\n", file.c_str(),
                     output.c_str());
        std::filesystem::remove(output, ignored);
        return false;
    }
    std::printf("wrote %s: %zu bytes\n", output.c_str(), frame->size());
    return true;
}

}  // namespace

int CompressRelease(const char* file, const std::vector<const char*>& released) {
    if (!CryptoStarts()) {
        return 1;
    }
    const std::optional<std::string> content = ReadInstalledFile(file, LargestUpdate);
    const std::optional<FileHash> hash = content ? HashOf(*content) : std::nullopt;
    if (!hash) {
        std::fprintf(stderr, "brelvo-release: cannot read %s, or it is larger than the largest update, %lld bytes\n",
                     file, static_cast<long long>(LargestUpdate));
        return 1;
    }
    // The plain form has no base, so it is decoded against an empty one, as the download does for
    // ".zst".
    bool made = Make(file, *hash, std::string(file) + ".zst", nullptr, {});
    for (const char* old : released) {
        const std::optional<std::string> base = ReadInstalledFile(old, LargestUpdate);
        const std::optional<FileHash> baseHash = base ? HashOf(*base) : std::nullopt;
        if (!baseHash) {
            std::fprintf(stderr, "brelvo-release: cannot read the released %s, or it is too large\n", old);
            made = false;
            continue;
        }
        // Content decides here, not the path: a copy under another name is skipped too, and the
        // exit code stays as it was.
        if (*baseHash == *hash) {
            std::fprintf(stderr, "brelvo-release: %s is the new release itself; no patch from it\n", old);
            continue;
        }
        const std::string oldPath = old;
        // Make stands left of && so that it runs even after an earlier failure. With three
        // released files and the second unreadable, the first and third patches are still made,
        // and the result is 1.
        made = Make(file, *hash, std::string(file) + ".from-" + PatchBaseDigits(*baseHash) + ".zst", &oldPath,
                    *base) &&
               made;
    }
    return made ? 0 : 1;
}
