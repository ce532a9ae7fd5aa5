#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/Fault.h"
#include "platform/Runtime.h"
#include "platform/runtime/HeldStart.h"
#include "platform/runtime/ProgramPlace.h"
#include "platform/win32/BaseFolder.h"
#include "platform/win32/ProgramStartHook.h"
#include "platform/win32/Win32Text.h"
#include "platform/windows/LongPath.h"

namespace {

// White space as Unicode has it, the ideographic space included.
constexpr std::wstring_view Spaces =
    L" \t\n\v\f\r\u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    L"\u2028\u2029\u202f\u205f\u3000";

bool IsSeparator(wchar_t character) { return character == L'\\' || character == L'/'; }

// "C:\\...", "\\\\server\\..." and "//server/...": names that need no folder.
bool IsAbsolute(std::wstring_view name) {
    // "C:tool.exe" does not count, for want of a separator after the colon, nor does "\\tool.exe"
    // with its single one.
    return (name.size() >= 3 && name[1] == L':' && IsSeparator(name[2])) ||
           (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]));
}

std::atomic<ProgramStartHook> StartHook = nullptr;

}  // namespace

void SetProgramStartHook(ProgramStartHook hook) { StartHook = hook; }

Text GetBaseDirectory() {
    const std::wstring folder = BaseFolder();
    if (folder.empty()) {
        return {};
    }
    // The folder of the wizard's own files: the staging file, the receipt
    // and the new Brelvo.exe.
    return EncodeText(LongPathFolder(folder));
}

Text PrepareUrlText(const char* text) {
    const std::wstring address = DecodeText(text);
    const std::size_t first = address.find_first_not_of(Spaces);
    if (first == std::wstring::npos) {
        return EncodeText(L"");
    }
    // As a first character was found, a last one exists: for "  ab " they are at 2 and 3, which
    // gives a length of 2.
    return EncodeText(std::wstring_view(address).substr(first, address.find_last_not_of(Spaces) - first + 1));
}

void RunProgram(const char* commandLine, bool wait) {
    const std::wstring line = DecodeText(commandLine);
    // The program is the first word, or the first quoted part; the rest are
    // its arguments, passed on as they are.
    const std::size_t start = line.find_first_not_of(L" \t");
    if (start == std::wstring::npos) {
        ReportFault("there is no program to start in an empty command line");
        return;
    }
    const ProgramStartHook hook = StartHook;
    if (hook != nullptr && hook(line)) {
        return;
    }
    std::size_t end = 0;
    std::wstring name;
    if (line[start] == L'"') {
        end = line.find(L'"', start + 1);
        name = line.substr(start + 1, end == std::wstring::npos ? std::wstring::npos : end - start - 1);
        end = end == std::wstring::npos ? line.size() : end + 1;
    } else {
        end = std::min(line.find_first_of(L" \t", start), line.size());
        name = line.substr(start, end - start);
    }
    if (name.empty()) {
        ReportFault("there is no program to start in the command line " + Utf8(line));
        return;
    }
    const std::wstring base = BaseFolder();
    if (base.empty()) {
        return;
    }
    const ProgramPlace place = PlaceProgram(base, name, IsAbsolute(name));
    const std::wstring& program = place.Program.native();
    std::wstring arguments = L"\"" + program + L"\"" + line.substr(end);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A new Brelvo.exe that a virus scanner (or anyone) holds for a moment
    // without sharing it starts once it is free. A new process that died
    // while it was being set up, before any of its code ran, is reported as
    // an internal error (seen under Wine on a loaded machine): also tried again.
    const DWORD failure = StartUnlessHeldLonger(
        [&]() -> DWORD {
            return CreateProcessW(program.c_str(), arguments.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  place.Folder.c_str(), &startup, &process)
                       ? ERROR_SUCCESS
                       : GetLastError();
        },
        [](DWORD error) {
            return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_INTERNAL_ERROR;
        });
    if (failure != ERROR_SUCCESS) {
        ReportFault(Utf8(program) + " is not started: " + SystemMessage(failure));
        return;
    }
    CloseHandle(process.hThread);
    if (wait) {
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
}
