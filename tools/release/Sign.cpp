#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/release/Release.h"
#include "transfer/trust/ReleaseStamp.h"
#include "transfer/trust/Signature.h"

extern char** environ;

namespace {

// The name the wizard installs and starts; a signature names the file it was
// made for, and the wizard refuses one made for any other name.
constexpr const char* ProgramName = "Brelvo.exe";

// Runs minisign with arguments, no shell between; its exit status, or -1
// when it could not be started.
int RunMinisign(const char* secretKey, const char* file) {
    // No -t: minisign's default trusted comment holds timestamp: and file:.
    const char* arguments[] = {"minisign", "-S", "-s", secretKey, "-m", file, nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, "minisign", nullptr, nullptr, const_cast<char* const*>(arguments), environ);
    if (spawned != 0) {
        std::fprintf(stderr, "brelvo-release: cannot run minisign: %s\n", std::strerror(spawned));
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "brelvo-release: lost minisign: %s\n", std::strerror(errno));
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int SignRelease(const char* secretKey, const char* file) {
    if (std::filesystem::path(file).filename() != ProgramName) {
        std::fprintf(stderr, "brelvo-release: the wizard installs only %s; a signature for %s would be refused\n",
                     ProgramName, file);
        return 2;
    }
    if (RunMinisign(secretKey, file) != 0) {
        std::fprintf(stderr, "brelvo-release: minisign did not sign %s\n", file);
        return 1;
    }

    const std::string signaturePath = std::string(file) + ".minisig";
    std::ifstream stream(signaturePath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const std::optional<Signature> signature = ReadSignature(text);
    if (!signature) {
        std::fprintf(stderr, "brelvo-release: %s is not a prehashed minisign signature\n", signaturePath.c_str());
        return 1;
    }
    // Another minisign may write another default comment, and a wrong clock
    // a timestamp that the wizard installs once but never takes as a floor.
    const std::optional<ReleaseStamp> stamp = ReadReleaseStamp(signature->TrustedComment);
    const char* refusal = nullptr;
    if (!stamp || RefuseRelease(*stamp, ProgramName, std::nullopt)) {
        refusal = "the wizard refuses the trusted comment that minisign wrote";
    } else if (IsAheadOfTheClock(stamp->Timestamp)) {
        refusal = "minisign dated the signature more than a day ahead of this computer's clock; set the clock right";
    }
    if (refusal != nullptr) {
        std::error_code ignored;
        std::filesystem::remove(signaturePath, ignored);
        std::fprintf(stderr, "brelvo-release: %s, and the signature was removed: %s\n", refusal,
                     signature->TrustedComment.c_str());
        return 1;
    }
    std::printf("signed %s into %s, trusted comment: %s\n", file, signaturePath.c_str(),
                signature->TrustedComment.c_str());
    return 0;
}
