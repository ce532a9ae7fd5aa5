// The desktop test's eyes and hands under Wine, for what X cannot show:
//
//   desktop-probe.exe run-shows
//       exits 0 when the wizard's window shows the button 运行, 1 otherwise;
//   desktop-probe.exe answers
//       exits 0 when the wizard's window answers a message within a second,
//       1 when it does not (its thread is busy), 2 when there is none;
//   desktop-probe.exe hold FILE MARKER RELEASE
//       opens FILE without sharing it, as a virus scanner may hold a new
//       executable, writes MARKER once it holds it, and closes it once the
//       file RELEASE exists (exit 0); exit 1 when FILE cannot be opened.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t WizardTitle[] = L"Brelvo\u5728\u7ebf\u5347\u7ea7\u7a0b\u5e8fV1.3";
constexpr wchar_t RunCaption[] = L"\u8fd0\u884c";

BOOL CALLBACK FindRunButton(HWND control, LPARAM found) {
    wchar_t text[16] = {};
    if (IsWindowVisible(control) && GetWindowTextW(control, text, 16) > 0 && std::wstring(text) == RunCaption) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

int RunShows() {
    HWND wizard = FindWindowW(nullptr, WizardTitle);
    bool found = false;
    if (wizard != nullptr) {
        EnumChildWindows(wizard, FindRunButton, reinterpret_cast<LPARAM>(&found));
    }
    return found ? 0 : 1;
}

int Answers() {
    HWND wizard = FindWindowW(nullptr, WizardTitle);
    if (wizard == nullptr) {
        return 2;
    }
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(wizard, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0 ? 0 : 1;
}

int Hold(const wchar_t* file, const wchar_t* marker, const wchar_t* release) {
    HANDLE held = CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return 1;
    }
    HANDLE note = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note != INVALID_HANDLE_VALUE) {
        CloseHandle(note);
    }
    while (GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES) {
        Sleep(20);
    }
    CloseHandle(held);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"run-shows") {
        return RunShows();
    }
    if (argc == 2 && std::wstring(argv[1]) == L"answers") {
        return Answers();
    }
    if (argc == 5 && std::wstring(argv[1]) == L"hold") {
        return Hold(argv[2], argv[3], argv[4]);
    }
    return 2;
}
