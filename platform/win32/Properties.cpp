#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/win32/Win32Text.h"
#include "platform/win32/Win32WindowSystem.h"

namespace {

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
    // The new page first, so that nothing flickers through between them.
    ShowWindow(pages.Pages[static_cast<std::size_t>(page)], SW_SHOW);
    for (std::size_t index = 0; index < pages.Pages.size(); ++index) {
        if (static_cast<int>(index) != page) {
            ShowWindow(pages.Pages[index], SW_HIDE);
        }
    }
    pages.CurrentPage = page;
}

}  // namespace

bool WindowSystem::Started() const { return UserInterfaceThreadId() != 0; }

bool WindowSystem::OnInterfaceThread() const {
    return UserInterfaceThreadId() != 0 && GetCurrentThreadId() == UserInterfaceThreadId();
}

std::string WindowSystem::MessageText(const char* text) const { return Utf8(text); }

std::chrono::milliseconds WindowSystem::DoubleClickInterval() const {
    return std::chrono::milliseconds(GetDoubleClickTime());
}

std::int32_t WindowSystem::ReadNative(NativeControl control, Property property) {
    const Control* target = ControlOf(control);
    const LONG_PTR style = GetWindowLongPtrW(target->Window, GWL_STYLE);
    switch (property) {
        case Property::Visible: return (style & WS_VISIBLE) != 0 ? 1 : 0;
        case Property::Disabled: return (style & WS_DISABLED) != 0 ? 1 : 0;
        case Property::CurrentPage: return target->CurrentPage;
        case Property::Position:
        case Property::Caption:
        case Property::Content:
            break;
    }
    return 0;
}

void WindowSystem::WriteNative(NativeControl control, ControlKind, Property property, std::int32_t value) {
    Control* target = ControlOf(control);
    switch (property) {
        case Property::Visible: ::ShowWindow(target->Window, value != 0 ? SW_SHOWNA : SW_HIDE); break;
        case Property::Disabled: EnableWindow(target->Window, value == 0); break;
        case Property::Position:
            SendMessageW(target->Window, PBM_SETPOS, value, 0);
            // The bar paints over whatever lies on it.
            RepaintPlace(target->Window);
            break;
        case Property::CurrentPage: ShowPage(*target, value); break;
        case Property::Caption:
        case Property::Content:
            break;
    }
}

Text WindowSystem::ReadNativeText(NativeControl control, ControlKind, Property) {
    HWND window = ControlOf(control)->Window;
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return EncodeText(text);
}

void WindowSystem::WriteNativeText(NativeControl control, ControlKind kind, Property, const char* text) {
    HWND window = ControlOf(control)->Window;
    SetWindowTextW(window, DecodeText(text).c_str());
    if (kind == ControlKind::TransparentLabel) {
        RepaintPlace(window);
    }
}

Text WindowSystem::ListItemText(NativeControl list, std::int32_t index) {
    // The list answers with as much of the text as fits.
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(SendMessageW(
            ControlOf(list)->Window, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < text.size()) {
            text.resize(length);
            return EncodeText(text);
        }
        text.resize(text.size() * 2);
    }
}
