/*
 * Points the stderr descriptor at a temporary file, then restores it and reads the file back.
 * Finish does the work once; a later call, such as the destructor's, finds the descriptor at -1
 * and gives an empty string.
 */
#include "tests/runtime/CapturedStderr.h"

#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

CapturedStderr::CapturedStderr() {
    std::fflush(stderr);
    // Removed as it is closed, or at the latest as the process ends.
    File = std::tmpfile();
    if (File == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    SavedDescriptor = dup(fileno(stderr));
    dup2(fileno(File), fileno(stderr));
}

CapturedStderr::~CapturedStderr() { Finish(); }

std::string CapturedStderr::Finish() {
    if (SavedDescriptor < 0) {
        return {};
    }
    // Text still buffered must reach the file before the descriptor is switched back.
    std::fflush(stderr);
    dup2(SavedDescriptor, fileno(stderr));
    close(SavedDescriptor);
    SavedDescriptor = -1;

    std::string written;
    // The duplicated descriptor shares the file's position, which the writes left at the end.
    std::rewind(File);
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, File)) > 0) {
        written.append(buffer, count);
    }
    std::fclose(File);
    File = nullptr;
    return written;
}
