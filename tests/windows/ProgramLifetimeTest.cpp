// The start and end of a program on the Win32 run time, each in a process of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

namespace {

struct DriverRun {
    DWORD ExitCode;
    std::string Output;
};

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
    DriverRun run{1, {}};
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
    GetExitCodeProcess(process.hProcess, &run.ExitCode);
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

struct EndCase {
    const char* Mode;
    DWORD ExitCode;
    const char* Output;
};

// The shutdown routine runs exactly once, whichever way the program ends,
// also with a thread still handing work to the user-interface thread. The
// driver's stdout is in text mode: CR LF ends each line.
const EndCase EndCases[] = {
    {"end-from-handler", 7, "entry\r\nshutdown\r\n"},
    {"window-closed", 0, "entry\r\nloop returned\r\nshutdown\r\n"},
    {"window-destroyed", 0, "entry\r\nloop returned\r\nshutdown\r\n"},
    {"shutdown-ends-again", 3, "entry\r\nloop returned\r\nshutdown\r\n"},
    {"entry-returns", 0, "entry\r\nshutdown\r\n"},
    {"session-ends", 0, "entry\r\nshutdown\r\n"},
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.Mode; }

class ProgramEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnd, RunsTheShutdownRoutineOnceAndExitsWithTheCode) {
    const EndCase& end = GetParam();
    const DriverRun run = RunDriver(end.Mode);
    EXPECT_EQ(run.ExitCode, end.ExitCode);
    EXPECT_EQ(run.Output, end.Output);
}

INSTANTIATE_TEST_SUITE_P(Runtime, ProgramEnd, ::testing::ValuesIn(EndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             std::string name = info.param.Mode;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
