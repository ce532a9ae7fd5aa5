/*
 * Redirects the process's stderr into a temporary file from construction until Finish, which
 * restores the old descriptor and returns the text, or an empty string when called again.
 */
#include "tests/windows/CapturedStderr.h"

#include <io.h>

#include <cstdlib>

CapturedStderr::CapturedStderr() {
    std::fflush(stderr);
    File = std::tmpfile();
    if (File == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    SavedDescriptor = _dup(2);
    _dup2(_fileno(File), 2);
}

CapturedStderr::~CapturedStderr() { Finish(); }

std::string CapturedStderr::Finish() {
    if (SavedDescriptor < 0) {
        return {};
    }
    // Flushed while descriptor 2 still leads to the file; later, buffered text would reach the
    // real stderr.
    std::fflush(stderr);
    _dup2(SavedDescriptor, 2);
    _close(SavedDescriptor);
    SavedDescriptor = -1;

    std::string written;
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
