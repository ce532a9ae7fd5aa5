#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/WindowDescription.h"

// The wizard window's native controls, as the window builder made them,
// found by their window or identifier; the names are the run time's shared
// half's (platform/runtime/WindowCore.h), which finds a control by its name.

struct Control {
    std::string Name;  // GB18030, as in the description
    ControlKind Kind;
    HWND Window = nullptr;  // null for a timer
    HWND Parent = nullptr;  // the window it lies in; for a timer, the window that gets its ticks
    UINT_PTR Identifier = 0;  // the child window's identifier, or the timer's
    Handler Tick = nullptr;
    int Interval = 0;
    bool HasTextColour = false;
    COLORREF TextColour = 0;
    bool Announced = false;   // screen readers are told of each new text
    // The place and font of the description, made for 96 dpi: the window is
    // laid out from them again when its DPI changes.
    RECT Design{};
    FontDescription Font{};
    std::string FontFamily;  // what Font.Family names, kept here
    std::vector<HWND> Pages;  // of a tab control
    int CurrentPage = 0;  // -1: none shown
};

// The window LoadWindow made, until it is destroyed.
HWND WizardWindowHandle();
// The window builder's, as it makes the window and once it is gone (null).
void SetWizardWindowHandle(HWND window);

Control* FindControl(HWND window);
Control* FindControl(UINT_PTR identifier);
// Every control, in the description's order, which is also the tab order.
const std::vector<std::unique_ptr<Control>>& ControlsInOrder();
// The window builder's: the control it made, kept after the others, and
// returned; and all of them dropped once their windows are gone.
Control* KeepControl(std::unique_ptr<Control> control);
void ForgetControls();

// The keyboard focus stays on a shown, enabled button that is a tab stop (or
// on the window itself while there is none): after a write that hides or disables the
// focused control it moves on to the first one that can take it, and with
// toFirst (a page switch) it goes there whatever it was on. An inactive
// wizard gets it when it is activated.
void KeepFocusReachable(bool toFirst);
// On deactivation and activation of the wizard window.
void SaveFocus();
void RestoreFocus();
void ForgetFocus();
// Whether a message goes to a control of the wizard that is hidden or
// disabled, itself or a window it lies in, or to a button that is no tab
// stop (a press of the mouse gives it the focus all the same).
bool IsUnreachableTarget(const MSG& message);
// Clicks the focused button, if the focus is on one: the Enter key.
void PressFocusedButton();

// The thread that runs the window, set when the run time starts; 0 before.
DWORD UserInterfaceThreadId();
