#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <uxtheme.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Fault.h"
#include "platform/runtime/Layout.h"
#include "platform/runtime/WindowCore.h"
#include "platform/win32/Accessible.h"
#include "platform/win32/Win32Text.h"
#include "platform/win32/Win32WindowSystem.h"

namespace {

constexpr wchar_t WindowClass[] = L"BrelvoWizard";
constexpr wchar_t PagesClass[] = L"BrelvoPages";
constexpr wchar_t PageClass[] = L"BrelvoPage";

// Destroys the window once the handler that asked for it has returned.
constexpr UINT DestroyLater = WM_APP + 1;
// Numbers from 1000 up stay clear of IDOK and IDCANCEL, which dialog handling sends as commands
// for Enter and Escape; those find no control. WM_COMMAND carries the number in 16 bits, so it
// must stay below 65536.
constexpr UINT_PTR FirstIdentifier = 1000;

// Fonts made by MakeFont, to be deleted with the window; a stock font is not entered here.
std::vector<HFONT> Fonts;
// Pixels per inch of the screen; at 96 Scale changes nothing.
int Dpi = 96;

// MulDiv rounds to the nearest pixel: at 120 DPI, 10 becomes 12.5 and so 13, and at 144 DPI it
// becomes 15.
int Scale(int pixels) { return MulDiv(pixels, Dpi, 96); }

// A COLORREF has red in its lowest byte, so 0x112233 becomes 0x332211.
COLORREF ColourOf(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

// The DPI of the window (GetDpiForWindow, Windows 10), or 0 where Windows
// has none: there the system's DPI is every window's.
int DpiOfWindow(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return dpiForWindow != nullptr ? static_cast<int>(dpiForWindow(window)) : 0;
}

// The outer size of a client area at the DPI (AdjustWindowRectExForDpi,
// Windows 10; before it, at the system's DPI, the only one there is).
RECT OuterRectangle(int clientWidth, int clientHeight, DWORD style, DWORD extendedStyle, int dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT outer = {0, 0, clientWidth, clientHeight};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&outer, style, FALSE, extendedStyle, static_cast<UINT>(dpi));
    } else {
        AdjustWindowRectEx(&outer, style, FALSE, extendedStyle);
    }
    return outer;
}

HFONT MakeFont(const FontDescription& description) {
    LOGFONTW font{};
    // Starts from the default font, so whatever the description leaves open, such as the family,
    // has a usable value.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    // A negative height means the height of the characters without the leading above them. At 144
    // DPI, 12 pixels become -18.
    font.lfHeight = -Scale(description.PixelHeight > 0 ? description.PixelHeight : DefaultPixelHeight);
    font.lfWidth = 0;
    font.lfWeight = description.Weight;
    font.lfQuality = DEFAULT_QUALITY;
    if (description.Family != nullptr) {
        const std::wstring family = DecodeText(description.Family);
        // LF_FACESIZE counts the closing null, so a name of 32 characters is already too long and
        // 31 still fit.
        if (family.size() >= LF_FACESIZE) {
            ReportFault("the font family " + Utf8(family) + " has too long a name; the default font is used");
        } else {
            family.copy(font.lfFaceName, family.size());
            font.lfFaceName[family.size()] = L'\0';
        }
    }
    if (description.Gb2312Charset) {
        font.lfCharSet = GB2312_CHARSET;
    }
    HFONT made = CreateFontIndirectW(&font);
    if (made == nullptr) {
        ReportFault("cannot make the font " + Utf8(font.lfFaceName) + ": " + SystemMessage(GetLastError()));
        // The stock font belongs to the system; it stays out of Fonts so that WM_NCDESTROY does
        // not delete it.
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    Fonts.push_back(made);
    return made;
}

// The parent area a control covers, in the parent's coordinates.
RECT AreaInParent(HWND control) {
    RECT area{};
    GetWindowRect(control, &area);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// Controls that merely touch do not overlap: 0 to 10 and 10 to 20 have no pixel in common. Both
// must have the same parent for their coordinates to be comparable.
bool Overlap(HWND first, HWND second) {
    RECT a = AreaInParent(first);
    RECT b = AreaInParent(second);
    RECT both{};
    return IntersectRect(&both, &a, &b) != 0;
}

// A control lies above the earlier ones it overlaps, so the empty label
// stays behind the banner and the percentage lies on the bar; the others
// keep the order of the description, which is also their tab order.
void Stack(HWND control) {
    for (const auto& earlier : ControlsInOrder()) {
        if (earlier->Window != nullptr && earlier->Window != control && GetParent(earlier->Window) == GetParent(control) &&
            Overlap(earlier->Window, control)) {
            SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return;
        }
    }
}

// Answers the messages that the controls send to the window they lie in:
// clicks, and the colours of the static ones. False for any other message.
bool AnswerChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        // A number without a record is ignored, but the message still counts as answered.
        if (Control* control = FindControl(static_cast<UINT_PTR>(LOWORD(wParam)))) {
            TheWindowCore().Press(control);
        }
        result = 0;
        return true;
    }
    // Disabled edit boxes send this message too and get the same grey as the labels.
    if (message == WM_CTLCOLORSTATIC) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        const Control* control = FindControl(reinterpret_cast<HWND>(lParam));
        if (control != nullptr && control->HasTextColour) {
            SetTextColor(dc, control->TextColour);
        }
        if (control != nullptr && control->Kind == ControlKind::TransparentLabel) {
            // With no background of its own and an empty brush, the label leaves the pixels
            // beneath it alone. Its old text therefore stays until the parent and the siblings
            // below are painted again.
            SetBkMode(dc, TRANSPARENT);
            result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        } else {
            // The text background has to match the brush, or a differently coloured strip would
            // show behind the letters. The brush belongs to the system and is not to be deleted.
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return true;
    }
    return false;
}

// Lays the window out again for a new DPI, from the description's 96-dpi
// places, with its fonts made anew, in the outer rectangle Windows suggests
// for it.
void LayOutAt(int dpi, const RECT& suggested);

void StopTimers() {
    for (const auto& control : ControlsInOrder()) {
        if (control->Kind == ControlKind::Timer) {
            KillTimer(control->Parent, control->Identifier);
        }
    }
}

LRESULT CALLBACK WizardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (AnswerChild(message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
        case WM_TIMER: {
            const Control* timer = FindControl(static_cast<UINT_PTR>(wParam));
            if (timer != nullptr && timer->Kind == ControlKind::Timer && timer->Tick != nullptr) {
                timer->Tick();
            }
            return 0;
        }
        case WM_ACTIVATE:
            // As a dialog does: the focus is kept while the wizard is
            // inactive, and goes back to a control, not to the window itself.
            if (LOWORD(wParam) == WA_INACTIVE) {
                SaveFocus();
            } else if (HIWORD(wParam) == 0) {
                RestoreFocus();
            }
            return 0;
        case DestroyLater:
            DestroyWindow(window);
            return 0;
        case WM_DPICHANGED:
            // Moved to a monitor of another scale, or the scale changed.
            if (lParam != 0) {
                LayOutAt(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            }
            return 0;
        case WM_ENDSESSION:
            // Windows ends the process once this returns: log-off or shut-down.
            if (wParam != FALSE) {
                EndProgram(0);
            }
            return 0;
        case WM_DESTROY:
            StopTimers();
            return 0;
        case WM_NCDESTROY:
            // The controls are gone by now, and with them the last use of the fonts.
            TheWindowCore().Forget();
            ForgetControls();
            ForgetFocus();
            for (HFONT font : Fonts) {
                DeleteObject(font);
            }
            Fonts.clear();
            SetWizardWindowHandle(nullptr);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The page holder, its pages, and the group boxes pass their children's
// messages on to AnswerChild.
LRESULT CALLBACK ContainerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (AnswerChild(message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Controls in a group box are children of the box and send their messages to it, so a plain button
// procedure would lose their clicks. What is not answered here goes on to that procedure.
LRESULT CALLBACK GroupBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    LRESULT result = 0;
    if (AnswerChild(message, wParam, lParam, result)) {
        return result;
    }
    if (message == WM_ERASEBKGND) {
        // A group box leaves its inside alone; the old text of a
        // transparent label in it would stay.
        RECT inside{};
        GetClientRect(window, &inside);
        FillRect(reinterpret_cast<HDC>(wParam), &inside, GetSysColorBrush(COLOR_BTNFACE));
        // Nonzero says that the background is done, so nothing else erases it.
        return 1;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

bool RegisterClasses(HINSTANCE instance) {
    // A class name can be registered only once in a process, so a later wizard window uses the
    // classes of the first.
    static bool registered = false;
    if (registered) {
        return true;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpfnWndProc = WizardProcedure;
    windowClass.lpszClassName = WindowClass;
    if (RegisterClassExW(&windowClass) == 0) {
        ReportFault("cannot register the wizard's window class: " + SystemMessage(GetLastError()));
        return false;
    }
    // The same structure serves again, so the pages share the wizard's cursor and grey background.
    windowClass.lpfnWndProc = ContainerProcedure;
    for (const wchar_t* name : {PagesClass, PageClass}) {
        windowClass.lpszClassName = name;
        if (RegisterClassExW(&windowClass) == 0) {
            ReportFault("cannot register a window class for pages: " + SystemMessage(GetLastError()));
            return false;
        }
    }
    registered = true;
    return true;
}

// "BRELVO_UPGRADE" for "brelvo-upgrade": the name of the executable's icon
// resource of the product's image (brelvo-upgrade.rc.in), in capitals with
// '_' for every other sign.
std::wstring IconResourceName(const char* iconName) {
    std::wstring name = DecodeText(iconName);
    for (wchar_t& character : name) {
        // The ranges cover ASCII letters and digits only, so the result does not depend on the
        // locale: "a.b9" becomes "A_B9".
        character = (character >= L'a' && character <= L'z') ? static_cast<wchar_t>(character - L'a' + L'A')
                    : ((character >= L'A' && character <= L'Z') || (character >= L'0' && character <= L'9'))
                        ? character
                        : L'_';
    }
    return name;
}

void SetIcon(HWND window, const char* iconName) {
    const std::wstring name = IconResourceName(iconName);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const auto& [size, which] : {std::pair{SM_CXICON, ICON_BIG}, std::pair{SM_CXSMICON, ICON_SMALL}}) {
        const int pixels = GetSystemMetrics(size);
        // LR_SHARED leaves the icon to the system, so it is not destroyed here.
        auto* icon = static_cast<HICON>(LoadImageW(instance, name.c_str(), IMAGE_ICON, pixels, pixels, LR_SHARED));
        if (icon == nullptr) {
            ReportFault("the window icon " + Utf8(name) + " is not among the program's resources");
            return;
        }
        SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    }
}

constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD WindowExtendedStyle = WS_EX_CONTROLPARENT;
// The client area of the description, made for 96 dpi.
SIZE DesignClientSize{};

// The window's outer size for its client area at the current DPI.
SIZE OuterSize() {
    const RECT outer = OuterRectangle(Scale(static_cast<int>(DesignClientSize.cx)),
                                      Scale(static_cast<int>(DesignClientSize.cy)), WindowStyle,
                                      WindowExtendedStyle, Dpi);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

HWND MakeWindow(const WindowDescription& description) {
    DesignClientSize = {ClientWidth(description), ClientHeight(description)};
    SIZE outer = OuterSize();
    // A creation refused by a hook, or by a desktop without a display
    // driver, sets no error: an earlier call's would be told instead.
    SetLastError(ERROR_SUCCESS);
    HWND window = CreateWindowExW(WindowExtendedStyle, WindowClass, DecodeText(description.Title).c_str(),
                                  WindowStyle, description.Left, description.Top, outer.cx, outer.cy, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        const DWORD error = GetLastError();
        ReportFault("cannot create the wizard window: " +
                    (error != ERROR_SUCCESS ? SystemMessage(error) : std::string("Windows gave no reason")));
        return nullptr;
    }
    // Aware of each monitor's DPI, the window takes that of the monitor it
    // opened on, which may not be the system's.
    const int windowDpi = DpiOfWindow(window);
    if (windowDpi != 0 && windowDpi != Dpi) {
        Dpi = windowDpi;
        outer = OuterSize();
        SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetIcon(window, description.IconName);
    // Named by its title.
    DescribeForScreenReaders(window, std::wstring(), ROLE_SYSTEM_DIALOG);
    return window;
}

void LayOutAt(int dpi, const RECT& suggested) {
    if (WizardWindowHandle() == nullptr || dpi <= 0) {
        return;
    }
    Dpi = dpi;
    std::vector<HFONT> oldFonts = std::move(Fonts);
    Fonts.clear();
    for (const auto& control : ControlsInOrder()) {
        if (control->Window == nullptr) {
            continue;
        }
        const RECT& design = control->Design;
        SetWindowPos(control->Window, nullptr, Scale(design.left), Scale(design.top),
                     Scale(design.right - design.left), Scale(design.bottom - design.top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        FontDescription font = control->Font;
        font.Family = control->FontFamily.empty() ? nullptr : control->FontFamily.c_str();
        SendMessageW(control->Window, WM_SETFONT, reinterpret_cast<WPARAM>(MakeFont(font)), FALSE);
        if (control->Kind == ControlKind::TabControl) {
            RECT area{};
            GetClientRect(control->Window, &area);
            for (HWND page : control->Pages) {
                SetWindowPos(page, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        } else if (control->Kind == ControlKind::CheckListBox) {
            SendMessageW(control->Window, LVM_SETCOLUMNWIDTH, 0, Scale(design.right - design.left));
        }
    }
    for (HFONT font : oldFonts) {
        DeleteObject(font);
    }
    SetWindowPos(WizardWindowHandle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(WizardWindowHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// What CreateWindowExW needs to know about a kind of control; the styles common to all kinds are
// added in MakeControl.
struct WindowKind {
    const wchar_t* Class;
    DWORD Style;
    DWORD ExtendedStyle;
};

WindowKind KindOf(const ControlDescription& control) {
    switch (control.Kind) {
        case ControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::Label: return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
        // Painted after the controls beneath it, and breaks its long lines.
        case ControlKind::TransparentLabel: return {L"STATIC", SS_LEFT | SS_NOPREFIX, WS_EX_TRANSPARENT};
        case ControlKind::GroupBox: return {L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT};
        // Pages without headers, and only code changes the page.
        case ControlKind::TabControl: return {PagesClass, 0, WS_EX_CONTROLPARENT};
        // Classic drawing: a themed bar animates on its own, over the percentage.
        case ControlKind::ProgressBar: return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
        case ControlKind::EditBox: return {L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case ControlKind::CheckListBox:
            return {WC_LISTVIEWW, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, WS_EX_CLIENTEDGE};
        case ControlKind::CheckBox: return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
        // MakeControl finishes a timer before it asks for a window kind, so the null class below
        // never reaches CreateWindowExW.
        case ControlKind::Timer: break;
    }
    return {nullptr, 0, 0};
}

std::vector<std::wstring> Items(const ControlDescription& control) {
    std::vector<std::wstring> items;
    // A null pointer ends the list, and a null list has no items. An empty string is an item like
    // the others.
    for (const char* const* item = control.Items; item != nullptr && *item != nullptr; ++item) {
        items.push_back(DecodeText(*item));
    }
    return items;
}

// What a control of its kind needs beyond its window.
void SetUp(Control& made, const ControlDescription& control) {
    HWND window = made.Window;
    switch (control.Kind) {
        case ControlKind::TabControl: {
            RECT area{};
            GetClientRect(window, &area);
            const char* const* name = control.PageNames;
            for (const std::wstring& caption : Items(control)) {
                HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, PageClass, caption.c_str(), WS_CHILD, 0, 0,
                                            area.right, area.bottom, window, nullptr, GetModuleHandleW(nullptr), nullptr);
                const bool named = name != nullptr && *name != nullptr;
                DescribeForScreenReaders(page, named ? DecodeText(*name) : std::wstring(), ROLE_SYSTEM_PROPERTYPAGE);
                name = named ? name + 1 : nullptr;
                made.Pages.push_back(page);
            }
            made.CurrentPage = control.CurrentPage;
            if (control.CurrentPage != -1) {
                ShowWindow(made.Pages[static_cast<std::size_t>(control.CurrentPage)], SW_SHOW);
            }
            break;
        }
        case ControlKind::GroupBox:
            SetWindowSubclass(window, GroupBoxProcedure, 0, 0);
            DescribeForScreenReaders(window, DecodeText(control.AccessibleName), ROLE_SYSTEM_GROUPING);
            break;
        case ControlKind::ProgressBar:
            DescribeForScreenReaders(window, DecodeText(control.AccessibleName), 0);
            SetWindowTheme(window, L" ", L" ");
            SendMessageW(window, PBM_SETBKCOLOR, 0, ColourOf(GrooveColour));
            SendMessageW(window, PBM_SETBARCOLOR, 0, ColourOf(BarColour));
            SendMessageW(window, PBM_SETRANGE32, control.RangeMinimum, control.RangeMaximum);
            SendMessageW(window, PBM_SETPOS, std::clamp(control.Position, control.RangeMinimum, control.RangeMaximum), 0);
            break;
        case ControlKind::CheckListBox: {
            SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
            LVCOLUMNW column{};
            column.mask = LVCF_WIDTH;
            column.cx = Scale(control.Width);
            SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
            std::vector<std::wstring> items = Items(control);
            for (std::size_t index = 0; index < items.size(); ++index) {
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = static_cast<int>(index);
                item.pszText = items[index].data();
                SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            }
            break;
        }
        case ControlKind::CheckBox:
            SendMessageW(window, BM_SETCHECK, control.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        default:
            break;
    }
}

Control* MakeControl(const ControlDescription& control, HWND parent, UINT_PTR identifier) {
    auto made = std::make_unique<Control>();
    made->Name = control.Name;
    made->Kind = control.Kind;
    made->Parent = parent;
    made->Identifier = identifier;
    made->Tick = control.Tick;
    made->Interval = control.Interval;
    made->HasTextColour = control.HasTextColour;
    made->TextColour = ColourOf(control.TextColour);
    made->Announced = control.Announced;
    made->Design = {control.Left, control.Top, control.Left + control.Width, control.Top + control.Height};
    made->Font = control.Font;
    made->FontFamily = control.Font.Family != nullptr ? control.Font.Family : "";
    if (control.Kind == ControlKind::Timer) {
        // The window gets every tick; the timer starts after the creation step.
        made->Parent = WizardWindowHandle();
        return KeepControl(std::move(made));
    }
    const WindowKind kind = KindOf(control);
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | kind.Style | (control.Visible ? WS_VISIBLE : 0) |
                        (control.Enabled ? 0 : WS_DISABLED);
    const std::wstring text = control.Kind == ControlKind::TabControl ? std::wstring() : DecodeText(control.Text);
    made->Window = CreateWindowExW(kind.ExtendedStyle, kind.Class, text.c_str(), style, Scale(control.Left),
                                   Scale(control.Top), Scale(control.Width), Scale(control.Height), parent,
                                   reinterpret_cast<HMENU>(identifier), GetModuleHandleW(nullptr), nullptr);
    if (made->Window == nullptr) {
        ReportFault("cannot create control " + Utf8(control.Name) + ": " + SystemMessage(GetLastError()));
        return nullptr;
    }
    SendMessageW(made->Window, WM_SETFONT, reinterpret_cast<WPARAM>(MakeFont(control.Font)), FALSE);
    Control* added = KeepControl(std::move(made));
    SetUp(*added, control);
    Stack(added->Window);
    return added;
}

}  // namespace

bool WindowSystem::WindowExists() const { return WizardWindowHandle() != nullptr; }

bool WindowSystem::MakeWindow(const WindowDescription& description) {
    if (!RegisterClasses(GetModuleHandleW(nullptr))) {
        return false;
    }
    HDC screen = GetDC(nullptr);
    Dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    SetWizardWindowHandle(::MakeWindow(description));
    return WizardWindowHandle() != nullptr;
}

NativeControl WindowSystem::MakeControl(const ControlDescription& control, NativeControl parent, int page) {
    HWND container = parent == nullptr ? WizardWindowHandle()
                     : page != -1      ? ControlOf(parent)->Pages[static_cast<std::size_t>(page)]
                                       : ControlOf(parent)->Window;
    return ::MakeControl(control, container, FirstIdentifier + static_cast<UINT_PTR>(ControlsInOrder().size()));
}

void WindowSystem::ShowWindow() {
    ::ShowWindow(WizardWindowHandle(), SW_SHOW);
    UpdateWindow(WizardWindowHandle());
}

void WindowSystem::StartTimer(NativeControl timer) {
    const Control* control = ControlOf(timer);
    if (SetTimer(WizardWindowHandle(), control->Identifier, control->Interval, nullptr) == 0) {
        ReportFault("cannot start the timer " + Utf8(control->Name.c_str()) + ": " + SystemMessage(GetLastError()));
    }
}

// The leading colons pick the free function; without them the method would call itself.
void WindowSystem::KeepFocusReachable(bool toFirst) { ::KeepFocusReachable(toFirst); }

void HideWizardWindow() {
    if (WizardWindowHandle() == nullptr) {
        ReportFault("there is no wizard window to hide");
        return;
    }
    ShowWindow(WizardWindowHandle(), SW_HIDE);
}

void DestroyWizardWindow() {
    if (WizardWindowHandle() == nullptr) {
        ReportFault("there is no wizard window to destroy");
        return;
    }
    // Gone from the screen, and silent, at once; destroyed once the handler
    // that asked for it, maybe a click of one of its buttons, has returned.
    StopTimers();
    ShowWindow(WizardWindowHandle(), SW_HIDE);
    PostMessageW(WizardWindowHandle(), DestroyLater, 0, 0);
}
