// How the Win32 build's tests run the runtime driver, and the end of a
// program that only Windows has; the ends of every backend are in
// tests/runtime/ProgramEndTest.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/runtime/ProgramEnd.h"

// Runs the driver with its mode, its stdout through a pipe.
DriverRun RunDriver(const char* mode) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    EXPECT_TRUE(CreatePipe(&reading, &writing, &inherited, 1 << 16));
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writing;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string commandLine = std::string("\"" RUNTIME_DRIVER "\" ") + mode;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(RUNTIME_DRIVER, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writing);
    EXPECT_TRUE(started) << mode;
    DriverRun run{1, {}, {}};
    if (!started) {
        CloseHandle(reading);
        return run;
    }
    // Read once the driver has ended, not up to the pipe's end: another
    // process of the Wine session may hold the pipe open after it.
    const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    run.ExitCode = static_cast<int>(exitCode);
    DWORD available = 0;
    while (PeekNamedPipe(reading, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::string part(available, '\0');
        DWORD count = 0;
        if (!ReadFile(reading, part.data(), available, &count, nullptr)) {
            break;
        }
        run.Output.append(part, 0, count);
    }
    // What it wrote says how far it came: its entry, its loop, its shutdown.
    EXPECT_TRUE(ended) << "the driver did not end within 60 s: " << mode << "; it wrote \"" << run.Output << "\"";
    CloseHandle(reading);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// The driver's stdout is in text mode.
const char DriverLineEnd[] = "\r\n";

// Log-off or shut-down: the run time ends the program as the window is told,
// before the loop returns, since Windows ends the process after that.
const EndCase SessionEnd[] = {{"session-ends", 0, "entry\nshutdown\n"}};

std::span<const EndCase> BackendEnds() { return SessionEnd; }
