#pragma once

#include <span>
#include <string>

// What the test of the program's ends (ProgramEndTest.cpp) asks of each
// backend's test: how to run the runtime driver, and the ends only that
// backend has.

struct DriverRun {
    int ExitCode;
    std::string Output;
    std::string Errors;  // empty where the driver's stderr is the test's own
};

// Runs the runtime driver in the mode, in a process of its own, until it ends.
DriverRun RunDriver(const char* mode);

// How a line of the driver's stdout ends.
extern const char DriverLineEnd[];

struct EndCase {
    const char* Mode;
    int ExitCode;
    const char* Output;  // its lines ended with '\n'
};

// The ends that only this backend has, run after those of every backend.
std::span<const EndCase> BackendEnds();
