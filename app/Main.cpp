#include <cstdio>
#include <cstring>

#include "app/Entry.h"
#include "platform/Runtime.h"

int main(int argc, char** argv) {
    // Answered before any window system is opened; any other command line
    // (the elevated start's marker among them) goes to the run time as it is.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs("usage: brelvo-upgrade\n"
                   "Opens the upgrade wizard, which fetches the signed Brelvo.exe from the address it was\n"
                   "built with and installs it beside itself. It takes no arguments.\n"
                   "       brelvo-upgrade --help | --version\n",
                   stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("brelvo-upgrade " BRELVO_VERSION "\n", stdout);
        return 0;
    }
    return RunProgramEntry(argc, argv, ProgramEntry);
}
