/*
 * Builds the wizard window from its description and guards later access to its controls. Load asks
 * the NativeWindow for the window and then for each control, and records those that were made in
 * Controls, which the other methods search. Property calls go through Target, and through Find
 * within it, before they reach the native control; list items need only Find, and clicks arrive in
 * Press by handle. Bad input is reported through ReportFault and answered with zero, an empty text
 * or no action. The written position of a control and its click guard are kept here, not in the
 * window system.
 */
#include "platform/runtime/WindowCore.h"

#include <algorithm>

#include "platform/Fault.h"
#include "platform/runtime/ControlRules.h"

namespace {

// The list ends at its first null pointer, and a null list counts as empty: {"A", "B", nullptr}
// gives 2, so the valid indexes are 0 and 1.
int CountOf(const char* const* items) {
    int count = 0;
    for (const char* const* item = items; item != nullptr && *item != nullptr; ++item) {
        ++count;
    }
    return count;
}

}  // namespace

// A control that cannot be made costs only itself and those that need it as their parent; the rest
// of the window still loads. Only the two checks at the top and a failed MakeWindow end the whole
// load.
void WindowCore::Load(const WindowDescription& window) {
    if (!Native.Started()) {
        ReportFault("there is no window before the run time has started");
        return;
    }
    if (Native.WindowExists()) {
        ReportFault("the wizard window is loaded already");
        return;
    }
    if (!Native.MakeWindow(window)) {
        return;
    }
    // Entries of an earlier window would hold stale handles and block their names for the new one.
    Controls.clear();
    std::vector<NativeControl> timers;
    for (int index = 0; index < window.ControlCount; ++index) {
        // A copy, because the starting page may be corrected below and the description is const.
        ControlDescription control = window.Controls[index];
        const std::string name = Native.MessageText(control.Name);
        if (LookUp(control.Name) != nullptr) {
            ReportFault("control " + name + " is left out: the name is taken");
            continue;
        }
        const std::optional<Place> place = PlaceOf(control);
        if (!place) {
            continue;
        }
        const int items = CountOf(control.Items);
        // Pages count from 0: a tab control with three items accepts 0 to 2. A 3 is reported and
        // becomes -1, and the control is still made.
        if (control.Kind == ControlKind::TabControl && (control.CurrentPage < 0 || control.CurrentPage >= items)) {
            ReportFault("control " + name + " has no page " + std::to_string(control.CurrentPage) + " to start on");
            control.CurrentPage = -1;
        }
        NativeControl made = Native.MakeControl(control, place->Parent, place->Page);
        if (made == nullptr) {
            continue;
        }
        // Recorded only once it exists, so LookUp never finds a control that failed, and its name
        // stays free for a later one. The position is kept as described, even outside the range.
        Controls.push_back(Made{control.Name != nullptr ? control.Name : "", control.Kind, made, items,
                                control.RangeMinimum, control.RangeMaximum, control.Position, control.Click, {}});
        if (control.Kind == ControlKind::Timer) {
            timers.push_back(made);
        }
    }

    // Timers wait until the creation step has returned, so that no tick comes before what that
    // step sets up.
    Native.ShowWindow();
    if (window.Created != nullptr) {
        window.Created();
    }
    // The creation step may have hidden or disabled controls, so the focus is settled after it.
    Native.KeepFocusReachable(false);
    for (NativeControl timer : timers) {
        Native.StartTimer(timer);
    }
}

void WindowCore::Forget() { Controls.clear(); }

// The result points into Controls: it holds until Load adds a control or the list is cleared, and
// must not be stored.
WindowCore::Made* WindowCore::LookUp(const char* name) {
    const std::string_view wanted = name != nullptr ? name : "";
    const auto found =
        std::find_if(Controls.begin(), Controls.end(), [wanted](const Made& made) { return made.Name == wanted; });
    return found != Controls.end() ? &*found : nullptr;
}

// Where a control goes: the client area, a page of a tab control or another
// control. None, after a report, for a parent that cannot hold it.
std::optional<WindowCore::Place> WindowCore::PlaceOf(const ControlDescription& control) {
    const std::string name = Native.MessageText(control.Name);
    // A needless page is reported but does not cost the control its place; a wrong page on a tab
    // control does.
    if (control.Parent == nullptr) {
        if (control.Page != -1) {
            ReportFault("control " + name + " is on no tab control; its page is ignored");
        }
        return Place{};
    }
    const std::string parentName = Native.MessageText(control.Parent);
    // LookUp sees only what Load has recorded so far, so a parent must come earlier in the
    // description, and no control can contain itself.
    const Made* parent = LookUp(control.Parent);
    if (parent == nullptr || parent->Kind == ControlKind::Timer) {
        ReportFault("control " + name + " is left out: its parent " + parentName + " is no control made before it");
        return std::nullopt;
    }
    if (parent->Kind != ControlKind::TabControl) {
        if (control.Page != -1) {
            ReportFault("control " + name + " lies in " + parentName + ", which has no pages; its page is ignored");
        }
        return Place{parent->Native};
    }
    // A tab control holds others only on its pages, so -1, the value for no page, is refused here
    // as well.
    if (control.Page < 0 || control.Page >= parent->ItemCount) {
        ReportFault("control " + name + " is left out: " + parentName + " has no page " + std::to_string(control.Page));
        return std::nullopt;
    }
    return Place{parent->Native, control.Page};
}

// The control of that name, or null after reporting why there is none.
WindowCore::Made* WindowCore::Find(const char* name) {
    // The thread is checked before the search because Controls has no lock.
    if (!Native.OnInterfaceThread()) {
        ReportFault("control " + Native.MessageText(name) + " is touched outside the user-interface thread");
        return nullptr;
    }
    Made* control = LookUp(name);
    if (control == nullptr) {
        ReportFault("the wizard window has no control " + Native.MessageText(name));
    }
    return control;
}

// The control behind a property access, or null after reporting why there is
// none: the name, the thread, the kind of control or the kind of value is wrong.
WindowCore::Made* WindowCore::Target(const char* name, Property property, bool text) {
    Made* control = Find(name);
    if (control == nullptr) {
        return nullptr;
    }
    // The flag text tells which pair of methods asks: false for Read and Write, true for ReadText
    // and WriteText.
    if (const std::optional<std::string> fault =
            PropertyAccessFault(Native.MessageText(name), control->Kind, property, text)) {
        ReportFault(*fault);
        return nullptr;
    }
    return control;
}

// A refused read also gives 0, which a caller cannot tell from a hidden control or position 0;
// only the report differs.
std::int32_t WindowCore::Read(const char* control, Property property) {
    const Made* target = Target(control, property, false);
    if (target == nullptr) {
        return 0;
    }
    switch (property) {
        case Property::Visible: return Native.IsShown(target->Native) ? 1 : 0;
        case Property::Disabled: return Native.IsDisabled(target->Native) ? 1 : 0;
        // The value as last written, not as shown: with a range of 0 to 100, writing 150 fills the
        // bar to 100 and reads back as 150.
        case Property::Position: return target->WrittenPosition;
        case Property::CurrentPage: return Native.CurrentPage(target->Native);
        case Property::TabStop: return Native.IsTabStop(target->Native) ? 1 : 0;
        case Property::Caption:
        case Property::Content:
            break;
    }
    return 0;
}

Text WindowCore::ReadText(const char* control, Property property) {
    const Made* target = Target(control, property, true);
    if (target == nullptr) {
        return {};
    }
    return Native.ReadNativeText(target->Native, target->Kind, property);
}

void WindowCore::Write(const char* control, Property property, std::int32_t value) {
    Made* target = Target(control, property, false);
    if (target == nullptr) {
        return;
    }
    switch (property) {
        case Property::Visible:
            // A button that appears under the pointer could take the second click of a double
            // click meant for what was there before. This must run before Show, after which the
            // button no longer counts as hidden; showing a visible button again starts no such
            // pause.
            if (value != 0 && target->Kind == ControlKind::Button && !Native.IsShown(target->Native)) {
                target->Guard.IgnoreClicksFor(Native.DoubleClickInterval());
            }
            Native.Show(target->Native, value != 0);
            // A hidden or disabled control cannot keep the focus.
            Native.KeepFocusReachable(false);
            break;
        case Property::Disabled:
            Native.Disable(target->Native, value != 0);
            Native.KeepFocusReachable(false);
            break;
        case Property::Position:
            target->WrittenPosition = value;
            Native.ShowPosition(target->Native, std::clamp(value, target->RangeMinimum, target->RangeMaximum));
            break;
        case Property::CurrentPage:
            // A page out of range is refused, not clamped: the current page and the focus stay as
            // they are.
            if (value < 0 || value >= target->ItemCount) {
                ReportFault("control " + Native.MessageText(control) + " has no page " + std::to_string(value));
                break;
            }
            Native.ShowPage(target->Native, value);
            Native.KeepFocusReachable(true);
            break;
        case Property::TabStop:
            Native.SetTabStop(target->Native, value != 0);
            // One that is no longer a tab stop gives the focus up; one that
            // becomes one takes it where nothing else has it.
            Native.KeepFocusReachable(false);
            break;
        case Property::Caption:
        case Property::Content:
            break;
    }
}

void WindowCore::WriteText(const char* control, Property property, const char* text) {
    const Made* target = Target(control, property, true);
    if (target == nullptr) {
        return;
    }
    Native.WriteNativeText(target->Native, target->Kind, property, text);
}

// No Property is involved, so this goes through Find and checks the kind of control itself.
Text WindowCore::ListItemText(const char* control, std::int32_t index) {
    const Made* list = Find(control);
    if (list == nullptr) {
        return {};
    }
    if (list->Kind != ControlKind::CheckListBox) {
        ReportFault("control " + Native.MessageText(control) + " is not a list");
        return {};
    }
    if (index < 0 || index >= list->ItemCount) {
        ReportFault("list " + Native.MessageText(control) + " has no item " + std::to_string(index));
        return {};
    }
    return Native.ListItemText(list->Native, index);
}

void WindowCore::Press(NativeControl button) {
    const auto found = std::find_if(Controls.begin(), Controls.end(),
                                    [button](const Made& made) { return made.Native == button; });
    // The guard is asked last, so only for a button that has a handler. A click that is turned
    // away is dropped without a report.
    if (found == Controls.end() || found->Kind != ControlKind::Button || found->Click == nullptr ||
        !found->Guard.AdmitsClick()) {
        return;
    }
    // The handler may change the controls; it is called on its own.
    const Handler click = found->Click;
    // After this call found may point to an entry that is gone, so nothing may use it from here
    // on.
    click();
}
