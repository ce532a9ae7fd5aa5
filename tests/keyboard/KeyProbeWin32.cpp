/*
 * A message hook on one thread spots F9 as it leaves the queue, runs the stored answer and blanks
 * the message. AnswerPingKey must be called on the thread that runs the message loop, because it
 * hooks the calling thread.
 */
#include <windows.h>

#include "platform/win32/Controls.h"
#include "tests/keyboard/KeyProbe.h"

namespace {

HHOOK Hook = nullptr;
void (*Answer)() = nullptr;

// Sees each message as the message loop takes it from the queue.
LRESULT CALLBACK WatchMessages(int code, WPARAM removed, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    // A message only peeked at stays queued and would come by again, so F9 counts once it is
    // removed.
    if (code == HC_ACTION && removed == PM_REMOVE && message->wParam == VK_F9 &&
        (message->message == WM_KEYDOWN || message->message == WM_KEYUP)) {
        if (message->message == WM_KEYDOWN) {
            Answer();
        }
        // This hook cannot drop a message, so it becomes WM_NULL, which does nothing.
        message->message = WM_NULL;
    }
    return CallNextHookEx(Hook, code, removed, lParam);
}

}  // namespace

void AnswerPingKey(void (*answer)()) {
    Answer = answer;
    Hook = SetWindowsHookExW(WH_GETMESSAGE, WatchMessages, nullptr, GetCurrentThreadId());
}

std::string FocusedControlName() {
    HWND focus = GetFocus();
    if (focus == nullptr) {
        return "";
    }
    if (focus == WizardWindowHandle()) {
        return "*";
    }
    const Control* control = FindControl(focus);
    return control != nullptr ? control->Name : "?";
}
