/*
 * Finds the program's own path and cuts it down to its folder. BaseFolder builds on ProgramPath
 * and passes its empty result on without a second report.
 */
#include "platform/win32/BaseFolder.h"

#include <windows.h>

#include "platform/Fault.h"
#include "platform/win32/Win32Text.h"

namespace {

bool IsPathSeparator(wchar_t character) { return character == L'\\' || character == L'/'; }

}  // namespace

std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            ReportFault("the program's own file name is unknown: " + SystemMessage(GetLastError()));
            return {};
        }
        // A path that does not fit is cut off and fills the buffer, so only a shorter length is
        // complete: 300 characters fail at 260 and fit at 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring BaseFolder() {
    std::wstring path = ProgramPath();
    if (path.empty()) {
        return {};
    }
    std::size_t end = path.find_last_of(L"\\/");
    if (end == std::wstring::npos) {
        ReportFault("the program's own file name " + Utf8(path) + " has no folder");
        return {};
    }
    // Drops repeated separators as well: C:\Wizard\\a.exe gives C:\Wizard.
    while (end > 0 && IsPathSeparator(path[end - 1])) {
        --end;
    }
    path.resize(end);
    return path;
}
