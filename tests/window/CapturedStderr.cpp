/*
 * Points descriptor 2 at an unlinked temporary file, so that output written past stdio is caught
 * too, until Finish() puts the old descriptor back and returns the bytes.
 */
#include "tests/window/CapturedStderr.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

CapturedStderr::CapturedStderr() {
    std::fflush(stderr);
    char path[] = "/tmp/brelvo-stderr-XXXXXX";
    FileDescriptor = mkstemp(path);
    if (FileDescriptor < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    unlink(path);
    SavedDescriptor = dup(STDERR_FILENO);
    dup2(FileDescriptor, STDERR_FILENO);
}

CapturedStderr::~CapturedStderr() { Finish(); }

std::string CapturedStderr::Finish() {
    // A second call, such as the destructor's after an explicit Finish(), finds -1 here and
    // returns an empty string.
    if (SavedDescriptor < 0) {
        return {};
    }
    std::fflush(stderr);
    dup2(SavedDescriptor, STDERR_FILENO);
    close(SavedDescriptor);
    SavedDescriptor = -1;

    std::string written;
    lseek(FileDescriptor, 0, SEEK_SET);
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(FileDescriptor, buffer, sizeof buffer)) > 0) {
        written.append(buffer, static_cast<std::size_t>(count));
    }
    close(FileDescriptor);
    FileDescriptor = -1;
    return written;
}
