// The wizard window as Win32 built it: the windows themselves, asked through
// the Windows API, not the description they were made from.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Runtime.h"
#include "platform/win32/Controls.h"
#include "settings/BuildSettings.h"
#include "tests/windows/LoadedWindow.h"
#include "ui/WizardForm.h"

namespace {

// One row for each control that the tests look up by Name. ExpectedParent uses Parent when it is
// given and Page only when it is null, so 标签1 is expected under 分组框1, not directly under page 0.
// Visible is the control's own WS_VISIBLE bit, while Shown also needs every ancestor to be
// visible: 进度条 on page 1 has the bit but is not on the screen while page 0 is current.
struct ExpectedControl {
    const char* Name;
    const wchar_t* Class;
    const char* Parent;  // null: the page, or the client area when on no page
    int Page;            // page of 选择夹1 the control lies on; -1: none
    RECT Place;          // left, top, right, bottom in the parent's client area
    bool Visible;        // its own state, after the creation step
    bool Shown;          // on the screen, with the welcome page current
    bool Enabled;
    const wchar_t* Text;  // null: the build's update address
};

// Turns a position and size into the edges that a RECT holds: Place(-15, 0, 527, 400) gives left
// -15, top 0, right 512, bottom 400.
constexpr RECT Place(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// The line breaks count too: the whole text is compared character by character, so each "\r\n"
// must match what the control holds.
const wchar_t WelcomeText[] =
    L"本程序将帮助您将Brelvo升级到最新版本。\r\n\r\n如果您想退出此升级程序，请点击退出！\r\n\r\n\r\n\r\n\r\n"
    L"需要升级，请点击：“下一步”...\r\n\r\n暂不升级，请点击：“退出”";
const wchar_t PatienceNotice[] =
    L"根据服务器及网络的繁忙状况，这需要十几秒到几分钟不等的时间，请耐心等候...\r\n\r\n\r\n\r\n"
    L"下载/更新过程中，请您千万不要关闭本程序。\r\n\r\n否则Brelvo程序将被破坏，无法运行。";

// Places are relative to the direct parent, so a label inside a group box counts from that box and
// not from the page. 按钮1 and 按钮2 have the same place on purpose: only one of them has its visible
// bit set at a time. A control added to the wizard needs a row here to be covered by the tests
// that walk this table.
const ExpectedControl ExpectedControls[] = {
    {"选择夹1", L"BrelvoPages", nullptr, -1, Place(-15, 0, 527, 400), true, true, true, L""},
    {"分组框1", L"Button", nullptr, 0, Place(17, -3, 485, 269), true, true, true, L""},
    {"标签1", L"Static", "分组框1", 0, Place(91, 16, 390, 56), true, true, true, L""},
    {"标签2", L"Static", "分组框1", 0, Place(86, 15, 296, 40), true, true, true, L"欢迎使用Brelvo在线升级程序"},
    {"透明标签1", L"Static", "分组框1", 0, Place(104, 104, 366, 131), true, true, true, WelcomeText},
    {"选择列表框_垃圾文件列表", L"SysListView32", "分组框1", 0, Place(8, 70, 86, 20), false, false, true, L""},
    {"选择框", L"Button", "分组框1", 0, Place(14, 227, 80, 24), false, false, true, L"Brelvo"},
    {"删除按钮1", L"Button", nullptr, 0, Place(104, 278, 90, 31), true, true, false, L"上一步 (&B)"},
    {"删除按钮", L"Button", nullptr, 0, Place(219, 278, 90, 31), true, true, true, L"下一步 (&N)"},
    {"退出按钮", L"Button", nullptr, 0, Place(336, 278, 90, 31), true, true, true, L"退出"},
    {"分组框2", L"Button", nullptr, 1, Place(17, -3, 485, 269), true, false, true, L""},
    {"透明标签2", L"Static", "分组框2", 1, Place(62, 51, 368, 144), true, false, true, PatienceNotice},
    {"进度条", L"msctls_progress32", "分组框2", 1, Place(72, 208, 350, 27), true, false, true, L""},
    {"透明标签", L"Static", "分组框2", 1, Place(238, 217, 60, 11), true, false, true, L""},
    {"按钮1", L"Button", nullptr, 1, Place(216, 278, 90, 31), true, false, true, L"开始下载"},
    {"按钮2", L"Button", nullptr, 1, Place(216, 278, 90, 31), false, false, true, L"下载/更新中"},
    {"编辑框1", L"Edit", nullptr, -1, Place(112, 248, 360, 20), false, false, true, nullptr},
};

std::wstring ClassOf(HWND window) {
    // The buffer starts as zeros, so a failed call gives an empty string, which matches no
    // expected class.
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

RECT PlaceInParent(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    // GetWindowRect answers in screen coordinates. A RECT is laid out as two POINTs, so a count of
    // 2 converts both corners at once into the parent's client area, the system that
    // ExpectedControl::Place uses.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// "window", a control's name, or "选择夹1 page N".
std::string ParentName(HWND window) {
    HWND parent = GetParent(window);
    if (parent == WizardWindowHandle()) {
        return "window";
    }
    // A control inside a group box has another control as its parent, and that one is named
    // directly.
    if (const Control* control = FindControl(parent)) {
        return Utf8(control->Name.c_str());
    }
    // A page is a plain window of the pages control and not a control with a name. So the search
    // goes one level further up and finds the page by its index in Pages: 删除按钮1 on the first page
    // gives "选择夹1 page 0".
    const Control* pages = FindControl(GetParent(parent));
    if (pages != nullptr) {
        for (std::size_t page = 0; page < pages->Pages.size(); ++page) {
            if (pages->Pages[page] == parent) {
                return Utf8(pages->Name.c_str()).append(" page ").append(std::to_string(page));
            }
        }
    }
    // No row of the table expects this word, so a window with a strange parent fails the
    // comparison.
    return "unknown";
}

// Must spell its answer exactly as ParentName does, since the two strings are compared. A null
// Parent with Page -1 gives "window"; with Page 1 it gives "选择夹1 page 1".
std::string ExpectedParent(const ExpectedControl& expected) {
    if (expected.Parent != nullptr) {
        return Utf8(expected.Parent);
    }
    return expected.Page < 0 ? std::string("window")
                             : Utf8("选择夹1").append(" page ").append(std::to_string(expected.Page));
}

// Whether upper lies above lower among their siblings.
bool IsAbove(HWND upper, HWND lower) {
    // GW_HWNDNEXT steps down the stacking order, so lower is found only when it comes after upper.
    // The answer is false when the two are the other way round, are the same window or have
    // different parents.
    for (HWND below = GetWindow(upper, GW_HWNDNEXT); below != nullptr; below = GetWindow(below, GW_HWNDNEXT)) {
        if (below == lower) {
            return true;
        }
    }
    return false;
}

LOGFONTW FontOf(HWND window) {
    // WM_GETFONT gives null for a control that was never given a font. GetObjectW then fills
    // nothing in, and the zeros set here are returned.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// Adds nothing to LoadedWindow; it gives these tests a suite name of their own.
class WindowAsBuilt : public LoadedWindow {};

TEST_F(WindowAsBuilt, EveryControlHasItsClassParentPlaceStateAndText) {
    // The table as built, for people to read beside the screenshots.
    std::FILE* table = std::fopen(ARTIFACT_DIRECTORY "/windows-controls.txt", "w");
    ASSERT_NE(table, nullptr);
    std::fprintf(table, "%-24s %-18s %-16s %-22s %-8s %-6s %-8s %s\n", "control", "class", "parent", "place",
                 "visible", "shown", "enabled", "text");
    for (const ExpectedControl& expected : ExpectedControls) {
        // Adds the control's name to each failure below, as the checks themselves show only
        // values.
        SCOPED_TRACE(Utf8(expected.Name));
        HWND window = Find(expected.Name);
        ASSERT_NE(window, nullptr);
        const RECT place = PlaceInParent(window);
        std::wstring text = WindowText(window);
        const std::string parent = ParentName(window);
        // One line of the table: "|" for each line break.
        std::string oneLine;
        // Going byte by byte does not harm the Chinese text: in UTF-8 each byte of a multi-byte
        // character is 0x80 or above and so never equals '\r' or '\n'. "A\r\n\r\nB" becomes
        // "A||B", which keeps one control on one line of the table.
        for (const char character : Utf8(text)) {
            if (character != '\r') {
                oneLine.push_back(character == '\n' ? '|' : character);
            }
        }
        // The row is written before the checks, and these do not stop the test when they fail, so
        // the table also shows the values of a control that is wrong.
        std::fprintf(table, "%-24s %-18s %-16s %4ld,%4ld %4ldx%-4ld   %-8d %-6d %-8d %s\n",
                     Utf8(expected.Name).c_str(), Utf8(ClassOf(window)).c_str(), parent.c_str(), place.left,
                     place.top, place.right - place.left, place.bottom - place.top,
                     (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0, IsWindowVisible(window) != 0,
                     IsWindowEnabled(window) != 0, oneLine.c_str());

        EXPECT_EQ(ClassOf(window), expected.Class);
        EXPECT_EQ(parent, ExpectedParent(expected));
        EXPECT_EQ(place.left, expected.Place.left);
        EXPECT_EQ(place.top, expected.Place.top);
        EXPECT_EQ(place.right, expected.Place.right);
        EXPECT_EQ(place.bottom, expected.Place.bottom);
        EXPECT_EQ((GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0, expected.Visible);
        EXPECT_EQ(IsWindowVisible(window) != 0, expected.Shown);
        EXPECT_EQ(IsWindowEnabled(window) != 0, expected.Enabled);
        // The address is ASCII, and so the same in UTF-16.
        const std::wstring expectedText =
            expected.Text != nullptr ? expected.Text : std::wstring(UpdateUrl, UpdateUrl + std::strlen(UpdateUrl));
        // Printed once more as UTF-8, because a failed comparison of wide strings can show Chinese
        // characters as escapes.
        EXPECT_EQ(text, expectedText) << Utf8(text);
    }
    std::fclose(table);
}

TEST_F(WindowAsBuilt, TheWindowHasItsTitleSizeFrameAndIcon) {
    HWND window = WizardWindowHandle();
    EXPECT_EQ(WindowText(window), L"Brelvo在线升级程序V1.3");
    EXPECT_EQ(ClassOf(window), L"BrelvoWizard");
    RECT client{};
    // A client rectangle starts at 0,0, so its right and bottom are the width and height without
    // frame and title bar.
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 488);
    EXPECT_EQ(client.bottom, 326);
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 50);
    EXPECT_EQ(outer.top, 50);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0) << "no maximise box";
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "the layout has one size";
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    // The answer is an icon handle, and zero means that the window has no icon of that kind. The
    // big and the small icon are set apart from each other, so both are asked for.
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(WindowAsBuilt, TheIconResourceHoldsEverySizeWindowsAsksFor) {
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
        auto* icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"BRELVO_UPGRADE", IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO information{};
        // GetIconInfo makes new copies of both bitmaps, which belong to the caller. They are
        // deleted below along with the icon, which was loaded without LR_SHARED and is therefore
        // owned here too.
        ASSERT_TRUE(GetIconInfo(icon, &information));
        BITMAP colour{};
        GetObjectW(information.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmBitsPixel, 32) << "colour with alpha";
        DeleteObject(information.hbmColor);
        DeleteObject(information.hbmMask);
        DestroyIcon(icon);
    }
}

// The large drawings of the icon are PNG, the small ones bitmaps that every
// Windows reads: as bitmaps, the large ones made most of the executable's
// resources.
TEST(IconResource, StoresItsLargeSizesAsPng) {
    HMODULE program = GetModuleHandleW(nullptr);
    HRSRC group = FindResourceW(program, L"BRELVO_UPGRADE", RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    auto* directory = static_cast<PBYTE>(LockResource(LoadResource(program, group)));
    ASSERT_NE(directory, nullptr);
    for (const auto& [size, png] : {std::pair{16, false}, std::pair{48, false}, std::pair{64, true},
                                    std::pair{256, true}}) {
        const int identifier = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(identifier, 0) << size;
        HRSRC drawing = FindResourceW(program, MAKEINTRESOURCEW(identifier), RT_ICON);
        ASSERT_NE(drawing, nullptr) << size;
        const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(program, drawing)));
        ASSERT_NE(bytes, nullptr) << size;
        const bool isPng = SizeofResource(program, drawing) > 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
        EXPECT_EQ(isPng, png) << size << " pixels";
    }
}

// Windows refuses to start an executable whose manifest names another
// processor than its own; Wine does not check.
TEST_F(WindowAsBuilt, TheManifestNamesTheProcessorOfTheBuild) {
    // A null module means the running executable, and a process takes its manifest from the
    // resource with the number 1.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const char* manifest = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    // Resource data has no closing zero, so the length has to come from SizeofResource.
    const std::string text(manifest, SizeofResource(nullptr, found));
    // A dependency can name a processor of its own, which would satisfy the search below in place
    // of the program's. Only the part before the first dependency is kept; without one, find gives
    // npos and the whole text stays.
    const std::string identity = text.substr(0, text.find("<dependency>"));
    // The size of a pointer tells the build: 4 bytes is x86, and otherwise amd64 is expected.
    const std::string processor = sizeof(void*) == 4 ? "x86" : "amd64";
    EXPECT_NE(identity.find("processorArchitecture=\"" + processor + "\""), std::string::npos) << identity;
}

// Windows 10 gives the window the DPI of its monitor and tells it of a new
// one; Windows 7 and 8 read the older setting as system awareness. Wine has
// one DPI for every monitor and does not read these settings.
TEST(Manifest, AsksForTheDpiOfEachMonitor) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const char* manifest = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    const std::string text(manifest, SizeofResource(nullptr, found));
    EXPECT_NE(text.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << text;
    EXPECT_NE(text.find(">true/pm</dpiAware>"), std::string::npos) << text;
}

// What Windows sends when the window moves to a monitor of another scale: the
// layout made anew from the 96-dpi design, fonts included, in the outer
// rectangle Windows suggests; and back at 96 dpi, the layout of the start.
TEST_F(WindowAsBuilt, ANewDpiLaysTheWindowOutAgainFromTheDesign) {
    HWND wizard = WizardWindowHandle();
    RECT start{};
    GetWindowRect(wizard, &start);
    for (const int dpi : {144, 192, 120, 96}) {
        SCOPED_TRACE(dpi);
        const auto scaled = [dpi](LONG pixels) { return static_cast<LONG>(MulDiv(pixels, dpi, 96)); };
        const RECT suggested = {start.left + 7, start.top + 5, start.left + 7 + scaled(start.right - start.left),
                                start.top + 5 + scaled(start.bottom - start.top)};
        SendMessageW(wizard, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT now{};
        GetWindowRect(wizard, &now);
        EXPECT_TRUE(EqualRect(&now, &suggested));
        for (const ExpectedControl& expected : ExpectedControls) {
            SCOPED_TRACE(Utf8(expected.Name));
            const RECT place = PlaceInParent(Find(expected.Name));
            EXPECT_EQ(place.left, scaled(expected.Place.left));
            EXPECT_EQ(place.top, scaled(expected.Place.top));
            EXPECT_EQ(place.right - place.left, scaled(expected.Place.right - expected.Place.left));
            EXPECT_EQ(place.bottom - place.top, scaled(expected.Place.bottom - expected.Place.top));
        }
        EXPECT_EQ(FontOf(Find("标签2")).lfHeight, -scaled(19));
        EXPECT_EQ(FontOf(Find("透明标签2")).lfHeight, -scaled(15));
        EXPECT_EQ(FontOf(Find("删除按钮")).lfHeight, -scaled(11));
        // The pages fill the page holder.
        RECT holder{};
        GetClientRect(Find("选择夹1"), &holder);
        RECT page{};
        GetClientRect(GetParent(Find("分组框1")), &page);
        EXPECT_TRUE(EqualRect(&holder, &page));
    }
    // The texts still show where they are.
    EXPECT_EQ(WindowText(Find("透明标签2")).substr(0, 4), L"根据服务");
}

TEST_F(WindowAsBuilt, LaterControlsLieAboveTheEarlierOnesTheyOverlap) {
    // Both lie in 分组框1 and overlap: 标签2 covers 86 to 382 across and 15 to 55 down, 标签1 covers 91
    // to 481 and 16 to 72. With the order reversed the empty label could paint over the banner.
    EXPECT_TRUE(IsAbove(Find("标签2"), Find("标签1"))) << "the banner lies above the empty label";
    // The label covers 238 to 298 across and 217 to 228 down, wholly within the bar's 72 to 422
    // and 208 to 235, so below the bar it would be hidden.
    EXPECT_TRUE(IsAbove(Find("透明标签"), Find("进度条"))) << "the percentage lies on the bar";
    EXPECT_TRUE(IsAbove(Find("按钮2"), Find("按钮1")));
    // The others keep the order of the description, their tab order.
    EXPECT_TRUE(IsAbove(Find("删除按钮1"), Find("删除按钮")));
    EXPECT_TRUE(IsAbove(Find("删除按钮"), Find("退出按钮")));
}

TEST_F(WindowAsBuilt, TransparentLabelsShowWhatLiesBeneathAndBreakLongLines) {
    for (const char* name : {"透明标签", "透明标签1", "透明标签2"}) {
        HWND label = Find(name);
        // This style has the siblings beneath painted before the label, so that they can show
        // through it.
        EXPECT_NE(GetWindowLongPtrW(label, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0) << Utf8(name);
        // The type of a static control is a number in the low bits and not a flag, and SS_LEFT is
        // 0, so the bits are masked and compared. SS_LEFT wraps long lines; SS_LEFTNOWORDWRAP,
        // expected of the two labels below, cuts them off.
        EXPECT_EQ(GetWindowLongPtrW(label, GWL_STYLE) & SS_TYPEMASK, SS_LEFT) << Utf8(name);
    }
    for (const char* name : {"标签1", "标签2"}) {
        EXPECT_EQ(GetWindowLongPtrW(Find(name), GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP) << Utf8(name);
        EXPECT_EQ(GetWindowLongPtrW(Find(name), GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0) << Utf8(name);
    }
}

TEST_F(WindowAsBuilt, OnlyTheButtonsTakeTheFocus) {
    for (const ExpectedControl& expected : ExpectedControls) {
        HWND window = Find(expected.Name);
        // Group boxes have the window class Button as well, so the class alone would count 分组框1
        // and 分组框2 as buttons. Their type in the low style bits sets them apart.
        const bool button = std::wstring(expected.Class) == L"Button" &&
                            (GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX;
        // Checked both ways: a button without the tab stop fails, and so does a label, list, bar
        // or edit field that has it, hidden or not.
        EXPECT_EQ((GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0, button) << Utf8(expected.Name);
    }
}

TEST_F(WindowAsBuilt, FontsAreSongTiWhereDescribedAndTheDefaultElsewhere) {
    // A negative height is the height of the characters in pixels, without the leading inside the
    // line. At 96 dots per inch -11 is about 8 points, as 8 * 96 / 72 is 10.67. A weight of 400 is
    // normal and 700 is bold.
    const struct {
        const char* Name;
        const wchar_t* Face;  // null: the default control font's
        LONG Height;
        LONG Weight;
        BYTE Charset;  // DEFAULT_CHARSET: any
    } cases[] = {
        {"标签2", L"宋体", -19, 700, GB2312_CHARSET},
        {"透明标签2", L"宋体", -15, 400, GB2312_CHARSET},
        {"标签1", nullptr, -11, 400, DEFAULT_CHARSET},
        {"透明标签1", nullptr, -11, 400, DEFAULT_CHARSET},
        {"透明标签", nullptr, -11, 400, DEFAULT_CHARSET},
        {"删除按钮", nullptr, -11, 400, DEFAULT_CHARSET},
        {"按钮2", nullptr, -11, 400, DEFAULT_CHARSET},
    };
    LOGFONTW defaultFont{};
    // The face of the stock font depends on the system, so it is asked for here and not written
    // into the cases.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof defaultFont, &defaultFont);
    for (const auto& expected : cases) {
        SCOPED_TRACE(Utf8(expected.Name));
        const LOGFONTW font = FontOf(Find(expected.Name));
        EXPECT_EQ(std::wstring(font.lfFaceName), expected.Face != nullptr ? expected.Face : defaultFont.lfFaceName);
        EXPECT_EQ(font.lfHeight, expected.Height);
        EXPECT_EQ(font.lfWeight, expected.Weight);
        // For the default font the character set follows the system, so it is left unchecked.
        if (expected.Charset != DEFAULT_CHARSET) {
            EXPECT_EQ(font.lfCharSet, expected.Charset);
        }
    }
}

TEST_F(WindowAsBuilt, TheSongTiTextsHaveAGlyphForEveryCharacter) {
    for (const char* name : {"标签2", "透明标签2"}) {
        HWND label = Find(name);
        const std::wstring text = WindowText(label);
        HDC dc = GetDC(label);
        // Glyphs are looked up in the font selected into the device context. A context from GetDC
        // does not start with the control's font, so without this step another font would be
        // tested.
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        // wchar_t has 16 bits on Windows, as WORD has, so a wide string of the text's length
        // serves as the array of glyph numbers.
        std::wstring glyphs(text.size(), L'\0');
        GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), reinterpret_cast<WORD*>(glyphs.data()),
                         GGI_MARK_NONEXISTING_GLYPHS);
        // The control still uses its font, so the font is taken out of the context before that is
        // released.
        SelectObject(dc, previous);
        ReleaseDC(label, dc);
        for (std::size_t index = 0; index < text.size(); ++index) {
            // Line breaks are not drawn and need no glyph. For other characters the flag above
            // marks a missing glyph as 0xffff.
            if (text[index] != L'\r' && text[index] != L'\n') {
                EXPECT_NE(glyphs[index], L'\xffff') << Utf8(name) << ": no glyph at " << index;
            }
        }
    }
}

TEST_F(WindowAsBuilt, TheHiddenListHoldsTheOldFileWithACheckBox) {
    HWND list = Find("选择列表框_垃圾文件列表");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_NE(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES, 0);
    wchar_t text[64] = {};
    // The zeros matter: iSubItem 0 asks for the first column. The list copies the text into the
    // buffer named here, at most 64 characters with the closing zero, and the message's own
    // parameter 0 picks the first row.
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(text), L"Brelvo.exe");
}

TEST_F(WindowAsBuilt, TheProgressBarStandsAtZeroOfAHundred) {
    HWND bar = Find("进度条");
    // TRUE asks for the lower limit and FALSE for the upper one.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
}

}  // namespace

namespace {

// Refuses the creation of the wizard's own window, as a hook may.
LRESULT CALLBACK RefuseWizardWindow(int code, WPARAM wParam, LPARAM lParam) {
    wchar_t name[64] = {};
    if (code == HCBT_CREATEWND && GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64) > 0 &&
        std::wstring(name) == L"BrelvoWizard") {
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// A creation that fails without an error of its own is told as such, not
// with the error an earlier call left behind.
TEST(RefusedWizardWindow, IsToldWithoutAnEarlierCallsError) {
    HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseWizardWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    testing::internal::CaptureStderr();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    LoadWindow(WizardWindow);
    const std::string said = testing::internal::GetCapturedStderr();
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(WizardWindowHandle(), nullptr);
    EXPECT_NE(said.find("brelvo-upgrade: cannot create the wizard window: Windows gave no reason\n"), std::string::npos)
        << said;
}
