// brelvo-release: the maker's side of an update, on the wizard's own
// transfer library and without a window system.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/release/Release.h"

int main(int argc, char** argv) {
    // A write to a pipe or socket whose reader is gone (a closed pager, a TLS
    // peer that hung up) fails with EPIPE instead of ending the tool.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (argc == 4 && command == "sign") {
        return SignRelease(argv[2], argv[3]);
    }
    if ((argc == 4 || argc == 5) && command == "check") {
        return CheckRelease(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    }
    if (argc >= 3 && command == "compress") {
        return CompressRelease(argv[2], std::vector<const char*>(argv + 3, argv + argc));
    }
    if (argc == 2 && command == "--version") {
        std::fputs("brelvo-release " BRELVO_VERSION "\n", stdout);
        return 0;
    }
    // Asked for, the usage goes to stdout and is no failure.
    const bool asked = argc == 2 && (command == "--help" || command == "-h");
    std::fputs("usage: brelvo-release sign SECRET_KEY Brelvo.exe\n"
               "       brelvo-release compress Brelvo.exe [RELEASED_Brelvo.exe...]\n"
               "       brelvo-release check PUBLIC_KEYS URL [INSTALLED_Brelvo.exe]\n"
               "       brelvo-release --help | --version\n"
               "PUBLIC_KEYS are the wizard's keys as BRELVO_UPDATE_PUBLIC_KEY holds them: up to three base64\n"
               "lines of minisign public keys, or their .pub files, separated by commas.\n",
               asked ? stdout : stderr);
    return asked ? 0 : 2;
}
