// Keeps the Wine session's desktop open while the tests run. Wine closes the
// desktop, and its explorer, a second after the last program on it ends, and
// the next program must start a new one: a window made while that explorer
// is not ready yet fails ("no driver could be loaded") without any error of
// its own. Started once before the tests, this program stays on the desktop
// until the session ends. It says "ready" on its standard output once a
// window of its own has been made, that is once the desktop can take windows.
#include <windows.h>

#include <cstdio>

int wmain() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.hInstance = instance;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"BrelvoTestDesktopHolder";
    if (RegisterClassExW(&windowClass) == 0) {
        std::fprintf(stderr, "desktop-holder: cannot register its window class (%lu)\n", GetLastError());
        return 1;
    }
    // Never shown: it only proves that the desktop takes windows.
    SetLastError(0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"desktop holder", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "desktop-holder: the desktop takes no window (%lu)\n", GetLastError());
        return 1;
    }
    DestroyWindow(window);
    std::printf("ready\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
