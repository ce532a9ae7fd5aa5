// A stand-in for Brelvo on Windows: one window titled with the version that
// runs, so that a test sees at a glance which Brelvo the wizard started.
#include <windows.h>

// A named CALLBACK: a lambda has no stdcall, which 32-bit Windows calls with.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = L"BrelvoDemo";
    RegisterClassW(&windowClass);
    CreateWindowExW(0, L"BrelvoDemo", L"Brelvo " BRELVO_DEMO_VERSION, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120,
                    320, 160, nullptr, nullptr, instance, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
