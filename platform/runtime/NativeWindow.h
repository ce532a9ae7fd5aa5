#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Runtime.h"

// What a window system supplies to the shared half of the run time
// (WindowCore): it makes the window and its controls, reads and writes their
// native state, and keeps the keyboard focus. The shared half has checked
// every call before it comes here: the thread, the name, that the control
// has the property, that a page or a list item exists; positions arrive
// clamped to the bar's range.

// A control as the window system made it: the backend's own record of it.
using NativeControl = void*;

class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // Whether the window system has been started, and whether the caller is
    // on its thread.
    virtual bool Started() const = 0;
    virtual bool OnInterfaceThread() const = 0;
    // A text of the wizard (GB18030) in UTF-8, for a message.
    virtual std::string MessageText(const char* text) const = 0;
    // The time within which a second click makes a double click.
    virtual std::chrono::milliseconds DoubleClickInterval() const = 0;

    // Whether the wizard window exists (it may be hidden, or going).
    virtual bool WindowExists() const = 0;
    // Makes the window, not yet shown; false after a report.
    virtual bool MakeWindow(const WindowDescription& window) = 0;
    // Makes a control, shown or hidden as described, or a timer that does not
    // tick yet; null after a report. It goes into the client area (parent
    // null), into parent, or into that page of parent, a tab control. A tab
    // control's start page is -1 when the description names none of its pages.
    virtual NativeControl MakeControl(const ControlDescription& control, NativeControl parent, int page) = 0;
    virtual void ShowWindow() = 0;
    virtual void StartTimer(NativeControl timer) = 0;
    virtual void KeepFocusReachable(bool toFirst) = 0;

    // The control's own flags, whatever the windows it lies in.
    virtual bool IsShown(NativeControl control) = 0;
    virtual bool IsDisabled(NativeControl control) = 0;
    virtual void Show(NativeControl control, bool shown) = 0;
    virtual void Disable(NativeControl control, bool disabled) = 0;
    // Whether a button is one of the controls the keyboard reaches.
    virtual bool IsTabStop(NativeControl button) = 0;
    virtual void SetTabStop(NativeControl button, bool tabStop) = 0;
    // A progress bar's position, within its range.
    virtual void ShowPosition(NativeControl bar, std::int32_t position) = 0;
    // A tab control's page: the one shown (-1: none), and one to show.
    virtual int CurrentPage(NativeControl tabControl) = 0;
    virtual void ShowPage(NativeControl tabControl, int page) = 0;
    // Caption and Content.
    virtual Text ReadNativeText(NativeControl control, ControlKind kind, Property property) = 0;
    virtual void WriteNativeText(NativeControl control, ControlKind kind, Property property, const char* text) = 0;
    virtual Text ListItemText(NativeControl list, std::int32_t index) = 0;
};
