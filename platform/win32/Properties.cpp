#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "platform/Fault.h"
#include "platform/Runtime.h"
#include "platform/win32/Controls.h"
#include "platform/win32/Win32Text.h"

namespace {

const char* PropertyName(Property property) {
    switch (property) {
        case Property::Visible: return "visible";
        case Property::Disabled: return "disabled";
        case Property::Caption: return "caption";
        case Property::Content: return "content";
        case Property::Position: return "position";
        case Property::CurrentPage: return "current page";
    }
    return "unknown property";
}

bool IsTextProperty(Property property) { return property == Property::Caption || property == Property::Content; }

bool HasProperty(ControlKind kind, Property property) {
    switch (property) {
        case Property::Visible:
        case Property::Disabled:
            return kind != ControlKind::Timer;
        case Property::Caption:
            return kind == ControlKind::Button || kind == ControlKind::Label || kind == ControlKind::TransparentLabel ||
                   kind == ControlKind::CheckBox;
        case Property::Content: return kind == ControlKind::EditBox;
        case Property::Position: return kind == ControlKind::ProgressBar;
        case Property::CurrentPage: return kind == ControlKind::TabControl;
    }
    return false;
}

// The control of that name, or null after reporting why there is none.
Control* Find(const char* name) {
    if (UserInterfaceThreadId() == 0 || GetCurrentThreadId() != UserInterfaceThreadId()) {
        ReportFault("control " + Utf8(name) + " is touched outside the user-interface thread");
        return nullptr;
    }
    Control* control = FindControl(std::string(name != nullptr ? name : ""));
    if (control == nullptr) {
        ReportFault("the wizard window has no control " + Utf8(name));
    }
    return control;
}

// The control behind a property access, or null after reporting why there is
// none: the name, the thread, the kind of control or the kind of value is wrong.
Control* Target(const char* name, Property property, bool text) {
    Control* control = Find(name);
    if (control == nullptr) {
        return nullptr;
    }
    if (!HasProperty(control->Kind, property)) {
        ReportFault("control " + Utf8(name) + " has no " + PropertyName(property) + " property");
        return nullptr;
    }
    if (IsTextProperty(property) != text) {
        ReportFault(std::string("the ") + PropertyName(property) + " property of " + Utf8(name) + " is " +
                    (text ? "an integer, not a text" : "a text, not an integer"));
        return nullptr;
    }
    return control;
}

// Repaints the control's place from the bottom up: the parent, then each
// sibling there in z-order. A transparent label thus drops its old text and
// shows over the bar beneath it, which paints over it whenever it changes.
void RepaintPlace(HWND control) {
    HWND parent = GetParent(control);
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
    RedrawWindow(parent, &place, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
    for (HWND sibling = GetWindow(control, GW_HWNDLAST); sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDPREV)) {
        RECT area{};
        GetWindowRect(sibling, &area);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
        RECT common{};
        if (!IsWindowVisible(sibling) || !IntersectRect(&common, &area, &place)) {
            continue;
        }
        MapWindowPoints(parent, sibling, reinterpret_cast<POINT*>(&common), 2);
        RedrawWindow(sibling, &common, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

void ShowPage(Control& pages, int page) {
    if (page < 0 || page >= static_cast<int>(pages.Pages.size())) {
        ReportFault("control " + Utf8(pages.Name.c_str()) + " has no page " + std::to_string(page));
        return;
    }
    // The new page first, so that nothing flickers through between them.
    ShowWindow(pages.Pages[static_cast<std::size_t>(page)], SW_SHOW);
    for (std::size_t index = 0; index < pages.Pages.size(); ++index) {
        if (static_cast<int>(index) != page) {
            ShowWindow(pages.Pages[index], SW_HIDE);
        }
    }
    pages.CurrentPage = page;
    KeepFocusReachable(true);
}

}  // namespace

std::int32_t ReadProperty(const char* control, Property property) {
    const Control* target = Target(control, property, false);
    if (target == nullptr) {
        return 0;
    }
    const LONG_PTR style = GetWindowLongPtrW(target->Window, GWL_STYLE);
    switch (property) {
        case Property::Visible: return (style & WS_VISIBLE) != 0 ? 1 : 0;
        case Property::Disabled: return (style & WS_DISABLED) != 0 ? 1 : 0;
        case Property::Position: return target->WrittenPosition;
        case Property::CurrentPage: return target->CurrentPage;
        case Property::Caption:
        case Property::Content:
            break;
    }
    return 0;
}

Text ReadTextProperty(const char* control, Property property) {
    const Control* target = Target(control, property, true);
    if (target == nullptr) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(target->Window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(target->Window, text.data(), static_cast<int>(text.size()))));
    return EncodeText(text);
}

void WriteProperty(const char* control, Property property, std::int32_t value) {
    Control* target = Target(control, property, false);
    if (target == nullptr) {
        return;
    }
    switch (property) {
        case Property::Visible:
            if (value != 0 && target->Kind == ControlKind::Button &&
                (GetWindowLongPtrW(target->Window, GWL_STYLE) & WS_VISIBLE) == 0) {
                // The second click of a double click on the button this one
                // replaces would otherwise land here.
                target->ClicksIgnoredUntil = GetTickCount64() + GetDoubleClickTime();
            }
            ShowWindow(target->Window, value != 0 ? SW_SHOWNA : SW_HIDE);
            // Windows leaves the focus on a control it hides.
            KeepFocusReachable(false);
            break;
        case Property::Disabled:
            EnableWindow(target->Window, value == 0);
            KeepFocusReachable(false);
            break;
        case Property::Position: {
            target->WrittenPosition = value;
            const int lowest = static_cast<int>(SendMessageW(target->Window, PBM_GETRANGE, TRUE, 0));
            const int highest = static_cast<int>(SendMessageW(target->Window, PBM_GETRANGE, FALSE, 0));
            SendMessageW(target->Window, PBM_SETPOS, std::clamp(value, lowest, highest), 0);
            // The bar paints over whatever lies on it.
            RepaintPlace(target->Window);
            break;
        }
        case Property::CurrentPage:
            ShowPage(*target, value);
            break;
        case Property::Caption:
        case Property::Content:
            break;
    }
}

void WriteProperty(const char* control, Property property, const char* text) {
    const Control* target = Target(control, property, true);
    if (target == nullptr) {
        return;
    }
    SetWindowTextW(target->Window, DecodeText(text).c_str());
    if (target->Kind == ControlKind::TransparentLabel) {
        RepaintPlace(target->Window);
    }
}

Text GetListItemText(const char* control, std::int32_t index) {
    const Control* list = Find(control);
    if (list == nullptr) {
        return {};
    }
    if (list->Kind != ControlKind::CheckListBox) {
        ReportFault("control " + Utf8(control) + " is not a list");
        return {};
    }
    if (index < 0 || index >= static_cast<int>(SendMessageW(list->Window, LVM_GETITEMCOUNT, 0, 0))) {
        ReportFault("list " + Utf8(control) + " has no item " + std::to_string(index));
        return {};
    }
    // The list answers with as much of the text as fits.
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(
            SendMessageW(list->Window, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < text.size()) {
            text.resize(length);
            return EncodeText(text);
        }
        text.resize(text.size() * 2);
    }
}
