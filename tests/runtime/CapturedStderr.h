#pragma once

#include <cstdio>
#include <string>

// Collects what the process writes to stderr while it lives.
class CapturedStderr {
public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Stops collecting and gives what was written.
    std::string Finish();

private:
    int SavedDescriptor = -1;
    std::FILE* File = nullptr;
};
