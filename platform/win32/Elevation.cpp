#include "platform/win32/Elevation.h"

#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Fault.h"
#include "platform/Runtime.h"
#include "platform/win32/BaseFolder.h"
#include "platform/win32/Win32Text.h"
#include "platform/windows/FolderProbe.h"
#include "platform/windows/LongPath.h"

namespace {

std::atomic<bool> ElevatedInstance = false;
std::atomic<bool> BrelvoHandedBack = false;

bool TokenIsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        ReportFault("cannot tell whether the wizard has raised rights: " + SystemMessage(GetLastError()));
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!known) {
        ReportFault("cannot tell whether the wizard has raised rights: " + SystemMessage(error));
        return false;
    }
    return elevation.TokenIsElevated != 0;
}

// Waits for process, still handling this thread's messages (COM's among them).
DWORD WaitForEnd(HANDLE process) {
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode)) {
        ReportFault("the elevated wizard's end is unknown: " + SystemMessage(GetLastError()));
    }
    return exitCode;
}

// 0 once the elevated instance ran, with its end in exitCode.
DWORD RunElevated(const std::wstring& folder, DWORD& exitCode) {
    const std::wstring program = ProgramPath();
    if (program.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // The shell may hand the start to its extensions, which need COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW request = ElevatedStartRequest(program, folder);
    DWORD error = 0;
    if (!ShellExecuteExW(&request)) {
        error = GetLastError();
    } else if (request.hProcess == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else {
        // Its window may come to the front although this process has none.
        AllowSetForegroundWindow(GetProcessId(request.hProcess));
        exitCode = WaitForEnd(request.hProcess);
        CloseHandle(request.hProcess);
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return error;
}

// The name of the mark of a wait on folder, the same for every spelling of
// its letters' case.
std::wstring ElevationWaitName(const std::wstring& folder) {
    std::vector<wchar_t> upper(folder.begin(), folder.end());
    if (!upper.empty()) {
        CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    }
    std::uint64_t hash = 14695981039346656037ULL;
    for (const wchar_t letter : upper) {
        hash = (hash ^ static_cast<std::uint16_t>(letter)) * 1099511628211ULL;
    }
    wchar_t digits[17] = {};
    std::swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return L"Local\\brelvo-upgrade-elevation-" + std::wstring(digits);
}

bool IsBrelvo(std::wstring commandLine) {
    const std::size_t first = commandLine.find_first_not_of(L" \t");
    const std::size_t last = commandLine.find_last_not_of(L" \t");
    if (first == std::wstring::npos) {
        return false;
    }
    commandLine = commandLine.substr(first, last - first + 1);
    if (commandLine.size() >= 2 && commandLine.front() == L'"' && commandLine.back() == L'"') {
        commandLine = commandLine.substr(1, commandLine.size() - 2);
    }
    const std::wstring brelvo = DecodeText(BrelvoCommandLine);
    return commandLine.size() == brelvo.size() &&
           CompareStringOrdinal(commandLine.c_str(), static_cast<int>(commandLine.size()), brelvo.c_str(),
                                static_cast<int>(brelvo.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

StartRole ChooseStartRole(DWORD folderProbe, bool elevated, bool awaited) {
    // Asked once already, never again; and the wizard that waits starts
    // Brelvo, with the rights it has without raising them.
    if (awaited) {
        return StartRole::Elevated;
    }
    // Only missing rights are what raised rights mend; a full disk, a
    // write-protected medium or raised rights that do not reach are not.
    return folderProbe == ERROR_ACCESS_DENIED && !elevated ? StartRole::AskForElevation : StartRole::Alone;
}

AfterElevation ChooseAfterElevation(DWORD startError, DWORD exitCode) {
    if (startError != 0) {
        return AfterElevation::ShowWindow;
    }
    return exitCode == StartBrelvoExitCode ? AfterElevation::StartBrelvo : AfterElevation::End;
}

SHELLEXECUTEINFOW ElevatedStartRequest(const std::wstring& program, const std::wstring& folder) {
    static const std::wstring marker = DecodeText(ElevatedMarker);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    // The process to wait for; the start done before the call returns; the
    // failure (a declined prompt among them) told to this program, not shown.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"runas";
    request.lpFile = program.c_str();
    request.lpParameters = marker.c_str();
    request.lpDirectory = folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    return request;
}

HANDLE ClaimElevationWait(const std::wstring& folder) {
    HANDLE mark = CreateMutexW(nullptr, FALSE, ElevationWaitName(folder).c_str());
    if (mark != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mark);
        return nullptr;
    }
    if (mark == nullptr) {
        // Without the mark a second wizard may ask too: no reason to ask none.
        ReportFault("cannot mark the wait for raised rights: " + SystemMessage(GetLastError()));
        return INVALID_HANDLE_VALUE;
    }
    return mark;
}

bool ElevationAwaited(const std::wstring& folder) {
    HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, ElevationWaitName(folder).c_str());
    if (mark == nullptr) {
        return false;
    }
    CloseHandle(mark);
    return true;
}

bool ElevateWhereTheFolderNeedsIt(int argc, char** argv) {
    const bool marked = argc == 2 && std::strcmp(argv[1], ElevatedMarker) == 0;
    const std::wstring folder = BaseFolder();
    if (folder.empty()) {
        return true;
    }
    const bool elevated = TokenIsElevated();
    const bool awaited = marked && ElevationAwaited(folder);
    switch (ChooseStartRole(awaited ? 0 : ProbeFolderChange(LongPathFolder(folder)), elevated, awaited)) {
    case StartRole::Alone:
        return true;
    case StartRole::Elevated:
        ElevatedInstance = true;
        return true;
    case StartRole::AskForElevation:
        break;
    }
    const HANDLE wait = ClaimElevationWait(folder);
    if (wait == nullptr) {
        ReportFault("another wizard already asks for the rights to change " + Utf8(folder));
        return false;
    }
    DWORD exitCode = 0;
    const DWORD startError = RunElevated(folder, exitCode);
    if (wait != INVALID_HANDLE_VALUE) {
        CloseHandle(wait);
    }
    switch (ChooseAfterElevation(startError, exitCode)) {
    case AfterElevation::ShowWindow:
        ReportFault("the rights to change " + Utf8(folder) + " were not granted: " + SystemMessage(startError));
        return true;
    case AfterElevation::StartBrelvo:
        RunProgram(BrelvoCommandLine, false);
        return false;
    case AfterElevation::End:
        return false;
    }
    return false;
}

bool HandProgramStartBack(const std::wstring& commandLine) {
    if (!ElevatedInstance) {
        return false;
    }
    if (IsBrelvo(commandLine)) {
        BrelvoHandedBack = true;
    } else {
        ReportFault(Utf8(commandLine) + " is not started: the wizard starts nothing with raised rights");
    }
    return true;
}

int ProcessExitCode(int exitCode) {
    return ElevatedInstance && BrelvoHandedBack ? static_cast<int>(StartBrelvoExitCode) : exitCode;
}
