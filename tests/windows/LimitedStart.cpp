// Starts a program with the limited token linked to this process's own, as
// Windows starts a user's programs, waits for it and ends with its exit code:
// under Wine every process otherwise runs elevated.
//
//   limited-start.exe PROGRAM
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: limited-start PROGRAM\n", stderr);
        return 2;
    }
    HANDLE own = nullptr;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) ||
        !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
        std::fprintf(stderr, "limited-start: no limited token: error %lu\n", GetLastError());
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // By its whole name, as the shell starts a program.
    wchar_t program[MAX_PATH];
    if (GetFullPathNameW(argv[1], MAX_PATH, program, nullptr) - 1 >= MAX_PATH - 1) {
        std::fprintf(stderr, "limited-start: no such program name: error %lu\n", GetLastError());
        return 2;
    }
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    if (!CreateProcessAsUserW(linked.LinkedToken, program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process)) {
        std::fprintf(stderr, "limited-start: cannot start the program: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 2;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return static_cast<int>(exitCode);
}
