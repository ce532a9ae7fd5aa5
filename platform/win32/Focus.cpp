#include <windows.h>

#include "platform/win32/Controls.h"

namespace {

// The control that had the focus when the wizard was last deactivated.
HWND SavedFocus = nullptr;

// Shown and enabled, itself and every window it lies in, up to the wizard.
bool IsReachable(HWND window) {
    HWND wizard = WizardWindowHandle();
    if (window == nullptr || wizard == nullptr || !IsChild(wizard, window) || !IsWindowVisible(window)) {
        return false;
    }
    for (HWND step = window; step != wizard; step = GetParent(step)) {
        if (!IsWindowEnabled(step)) {
            return false;
        }
    }
    return true;
}

// A control the keyboard can reach: one of the tab stops, the buttons.
bool TakesFocus(HWND window) {
    return IsReachable(window) && FindControl(window) != nullptr &&
           (GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0;
}

// The first control, in tab order, that can take the focus; null when none can.
HWND FirstFocusable() {
    for (const auto& control : ControlsInOrder()) {
        if (control->Window != nullptr && TakesFocus(control->Window)) {
            return control->Window;
        }
    }
    return nullptr;
}

}  // namespace

void KeepFocusReachable(bool toFirst) {
    HWND wizard = WizardWindowHandle();
    if (wizard == nullptr) {
        return;
    }
    // An inactive window gets the focus back when it is activated again.
    if (GetActiveWindow() != wizard) {
        if (toFirst || !TakesFocus(SavedFocus)) {
            SavedFocus = FirstFocusable();
        }
        return;
    }
    if (!toFirst && TakesFocus(GetFocus())) {
        return;
    }
    HWND next = FirstFocusable();
    SetFocus(next != nullptr ? next : wizard);
}

void SaveFocus() {
    HWND focus = GetFocus();
    SavedFocus = TakesFocus(focus) ? focus : nullptr;
}

void RestoreFocus() {
    HWND target = TakesFocus(SavedFocus) ? SavedFocus : FirstFocusable();
    SetFocus(target != nullptr ? target : WizardWindowHandle());
}

void ForgetFocus() { SavedFocus = nullptr; }

bool IsUnreachableTarget(const MSG& message) {
    HWND wizard = WizardWindowHandle();
    if (wizard == nullptr || message.hwnd == wizard || !IsChild(wizard, message.hwnd)) {
        return false;
    }
    const Control* control = FindControl(message.hwnd);
    return !IsReachable(message.hwnd) ||
           (control != nullptr && control->Kind == ControlKind::Button && !TakesFocus(message.hwnd));
}

void PressFocusedButton() {
    HWND focus = GetFocus();
    const Control* control = FindControl(focus);
    if (control == nullptr || control->Kind != ControlKind::Button || !TakesFocus(focus)) {
        return;
    }
    SendMessageW(GetParent(focus), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->Identifier), BN_CLICKED),
                 reinterpret_cast<LPARAM>(focus));
}
