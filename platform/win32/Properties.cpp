#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/win32/Accessible.h"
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
    // Two points are the two corners of the rectangle, moved here from screen to parent
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
    // RDW_UPDATENOW paints before the call returns, so the parent's background is finished before
    // the first sibling is drawn on it.
    RedrawWindow(parent, &place, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
    // GW_HWNDLAST is the bottom of the z-order and GW_HWNDPREV climbs from there; the control
    // itself is met on the way.
    for (HWND sibling = GetWindow(control, GW_HWNDLAST); sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDPREV)) {
        RECT area{};
        GetWindowRect(sibling, &area);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
        RECT common{};
        // Only the shared part is painted again: a place from 10 to 110 and a sibling from 60 to
        // 200 have 60 to 110 in common.
        if (!IsWindowVisible(sibling) || !IntersectRect(&common, &area, &place)) {
            continue;
        }
        // RedrawWindow expects the coordinates of the window it redraws, not those of its parent.
        MapWindowPoints(parent, sibling, reinterpret_cast<POINT*>(&common), 2);
        RedrawWindow(sibling, &common, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

}  // namespace

bool WindowSystem::Started() const { return UserInterfaceThreadId() != 0; }

// The thread number is 0 until the run time has started, and until then the answer is false on
// every thread.
bool WindowSystem::OnInterfaceThread() const {
    return UserInterfaceThreadId() != 0 && GetCurrentThreadId() == UserInterfaceThreadId();
}

std::string WindowSystem::MessageText(const char* text) const { return Utf8(text); }

std::chrono::milliseconds WindowSystem::DoubleClickInterval() const {
    return std::chrono::milliseconds(GetDoubleClickTime());
}

bool WindowSystem::IsShown(NativeControl control) {
    // Reads the control's own style bit. IsWindowVisible would also ask the parents, and call a
    // shown control on a hidden page hidden.
    return (GetWindowLongPtrW(ControlOf(control)->Window, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool WindowSystem::IsDisabled(NativeControl control) {
    return (GetWindowLongPtrW(ControlOf(control)->Window, GWL_STYLE) & WS_DISABLED) != 0;
}

void WindowSystem::Show(NativeControl control, bool shown) {
    ::ShowWindow(ControlOf(control)->Window, shown ? SW_SHOWNA : SW_HIDE);
}

void WindowSystem::Disable(NativeControl control, bool disabled) { EnableWindow(ControlOf(control)->Window, !disabled); }

bool WindowSystem::IsTabStop(NativeControl button) {
    return (GetWindowLongPtrW(ControlOf(button)->Window, GWL_STYLE) & WS_TABSTOP) != 0;
}

void WindowSystem::SetTabStop(NativeControl button, bool tabStop) {
    HWND window = ControlOf(button)->Window;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, tabStop ? style | WS_TABSTOP : style & ~LONG_PTR{WS_TABSTOP});
}

void WindowSystem::ShowPosition(NativeControl bar, std::int32_t position) {
    HWND window = ControlOf(bar)->Window;
    SendMessageW(window, PBM_SETPOS, position, 0);
    // The bar paints over whatever lies on it.
    RepaintPlace(window);
}

int WindowSystem::CurrentPage(NativeControl tabControl) { return ControlOf(tabControl)->CurrentPage; }

// The page must be an index into Pages; the -1 that stands for no page in a description is not
// accepted here.
void WindowSystem::ShowPage(NativeControl tabControl, int page) {
    Control& pages = *ControlOf(tabControl);
    // The new page first, so that nothing flickers through between them.
    ::ShowWindow(pages.Pages[static_cast<std::size_t>(page)], SW_SHOW);
    for (std::size_t index = 0; index < pages.Pages.size(); ++index) {
        if (static_cast<int>(index) != page) {
            ::ShowWindow(pages.Pages[index], SW_HIDE);
        }
    }
    pages.CurrentPage = page;
}

Text WindowSystem::ReadNativeText(NativeControl control, ControlKind, Property) {
    HWND window = ControlOf(control)->Window;
    // One more character for the closing null: "abc" has length 3, gets a buffer of 4, and is cut
    // back to the 3 characters copied.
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
    if (ControlOf(control)->Announced) {
        TellNewText(window);
    }
}

Text WindowSystem::ListItemText(NativeControl list, std::int32_t index) {
    // The list answers with as much of the text as fits.
    std::wstring text(256, L'\0');
    for (;;) {
        // Filled in anew on each round, because growing the string may move the buffer that
        // pszText points to.
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(SendMessageW(
            ControlOf(list)->Window, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
        // A text that fills the buffer may have been cut, so it is read again: 255 characters in
        // 256 fail the test, the buffer grows to 512, and 256 < 512 accepts them.
        if (length + 1 < text.size()) {
            text.resize(length);
            return EncodeText(text);
        }
        text.resize(text.size() * 2);
    }
}
