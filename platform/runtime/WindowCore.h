#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/ClickGuard.h"
#include "platform/runtime/NativeWindow.h"

// The half of the wizard window that is the same on every window system: the
// controls by name, the order in which the window is built, the checks of
// every property access and the rules of the values kept here. What the
// window system does is asked of its NativeWindow.
class WindowCore {
public:
    explicit WindowCore(NativeWindow& native) : Native(native) {}

    // Name, parent, make each control in the description's order; then show
    // the window, run the creation step and start the timers.
    void Load(const WindowDescription& window);
    // The window is gone, and its controls with it.
    void Forget();

    std::int32_t Read(const char* control, Property property);
    Text ReadText(const char* control, Property property);
    void Write(const char* control, Property property, std::int32_t value);
    void WriteText(const char* control, Property property, const char* text);
    Text ListItemText(const char* control, std::int32_t index);

    // A click on a button made here, from the window system.
    void Press(NativeControl button);

private:
    struct Made {
        std::string Name;  // GB18030, as in the description
        ControlKind Kind;
        NativeControl Native;
        int ItemCount;  // a tab control's pages or a list's items
        int RangeMinimum;
        int RangeMaximum;
        std::int32_t WrittenPosition;  // a progress bar shows it clamped to its range
        Handler Click;
        ClickGuard Guard;
    };

    Made* LookUp(const char* name);
    Made* Find(const char* name);
    Made* Target(const char* name, Property property, bool text);
    // Where a control goes: into parent (null: the client area), on a page
    // of it or on none (-1).
    struct Place {
        NativeControl Parent = nullptr;
        int Page = -1;
    };
    std::optional<Place> PlaceOf(const ControlDescription& control);

    NativeWindow& Native;
    std::vector<Made> Controls;
};

// The wizard window of this program, over this build's WindowSystem.
WindowCore& TheWindowCore();
