#include <windows.h>

#include <cwchar>

#include "tests/runtime/DriverWindowSystem.h"

namespace {

// Keeps the first wizard window, then stops. A named CALLBACK: a lambda has
// no stdcall, which 32-bit Windows calls with.
BOOL CALLBACK KeepWizardWindow(HWND window, LPARAM result) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wcscmp(name, L"BrelvoWizard") != 0) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// The wizard window of this process, not one of another program.
HWND OwnWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), KeepWizardWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

void CloseFromTheFrame() { PostMessageW(OwnWindow(), WM_CLOSE, 0, 0); }

bool EndTheSession() {
    SendMessageW(OwnWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    return true;
}

const bool PostedWorkHoldsTimersBack = true;
