#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/Fault.h"
#include "platform/Runtime.h"
#include "platform/runtime/ShutdownOnce.h"
#include "platform/win32/Controls.h"
#include "platform/win32/Elevation.h"
#include "platform/win32/ProgramStartHook.h"
#include "platform/win32/Win32Text.h"

namespace {

constexpr wchar_t PostedClass[] = L"BrelvoPostedWork";
// lParam: a std::function<void()> made by PostToUserInterfaceThread.
constexpr UINT PostedWork = WM_APP + 2;

std::atomic<DWORD> InterfaceThread = 0;
// The message-only window that runs posted work; made before any other thread.
std::atomic<HWND> PostedWindow = nullptr;

LRESULT CALLBACK PostedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != PostedWork) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lParam));
    (*work)();
    return 0;
}

bool StartWindowSystem() {
    // A screen reader's request for the window's accessible objects is
    // answered through COM, in this thread's apartment.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        return false;
    }
    const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX),
                                           ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    if (!InitCommonControlsEx(&controls)) {
        return false;
    }
    WNDCLASSEXW postedClass{};
    postedClass.cbSize = sizeof postedClass;
    postedClass.hInstance = GetModuleHandleW(nullptr);
    postedClass.lpfnWndProc = PostedProcedure;
    postedClass.lpszClassName = PostedClass;
    if (RegisterClassExW(&postedClass) == 0) {
        return false;
    }
    PostedWindow = CreateWindowExW(0, PostedClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    return PostedWindow != nullptr;
}

}  // namespace

DWORD UserInterfaceThreadId() { return InterfaceThread; }

int RunProgramEntry(int argc, char** argv, Handler entry) {
    SetProgramStartHook(HandProgramStartBack);
    if (!ElevateWhereTheFolderNeedsIt(argc, argv)) {
        EndProgram(0);
    }
    if (!StartWindowSystem()) {
        std::fprintf(stderr, "brelvo-upgrade: cannot open the window system (%s); the wizard did not start\n",
                     SystemMessage(GetLastError()).c_str());
        return EXIT_FAILURE;
    }
    InterfaceThread = GetCurrentThreadId();
    entry();
    ReportFault("the program entry returned instead of ending the program");
    EndProgram(0);
}

void RunMessageLoop() {
    if (UserInterfaceThreadId() == 0) {
        ReportFault("there is no message loop before the run time has started");
        return;
    }
    // The window posts the quit message as the last thing it does.
    if (WizardWindowHandle() == nullptr) {
        return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        HWND wizard = WizardWindowHandle();
        if (wizard != nullptr && message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST &&
            (message.hwnd == wizard || IsChild(wizard, message.hwnd))) {
            // IsDialogMessageW looks for an access key by walking the shown,
            // enabled controls from the focus until it is back there: from a
            // hidden or disabled one it never is, and spins for good.
            if (IsUnreachableTarget(message)) {
                KeepFocusReachable(false);
                continue;
            }
            // Enter presses the focused button, once however long it is held.
            if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
                if ((message.lParam & (1L << 30)) == 0) {
                    PressFocusedButton();
                }
                continue;
            }
        }
        // Tab between the buttons, and their access keys.
        if (wizard != nullptr && IsDialogMessageW(wizard, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void EndProgram(int exitCode) {
    RunShutdownRoutineOnce();
    std::exit(ProcessExitCode(exitCode));
}

void PostToUserInterfaceThread(std::function<void()> work) {
    HWND window = PostedWindow;
    if (window == nullptr) {
        std::fputs("brelvo-upgrade: no user-interface thread to deliver to\n", stderr);
        return;
    }
    auto* posted = new std::function<void()>(std::move(work));
    if (!PostMessageW(window, PostedWork, 0, reinterpret_cast<LPARAM>(posted))) {
        const DWORD error = GetLastError();
        delete posted;
        ReportFault("cannot deliver work to the user-interface thread: " + SystemMessage(error));
    }
}
