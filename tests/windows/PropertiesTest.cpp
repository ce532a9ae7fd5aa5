// Reading and writing the controls' properties by name, and the clicks that
// reach the wizard's handlers, on the window Win32 built.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Runtime.h"
#include "platform/win32/Controls.h"
#include "settings/BuildSettings.h"
#include "tests/runtime/CapturedStderr.h"
#include "tests/runtime/PageSwitchWindow.h"
#include "tests/windows/LoadedWindow.h"

namespace {

class Properties : public LoadedWindow {};

TEST_F(Properties, VisibleAndDisabledReadBackAsExactlyOneOrZero) {
    HWND busy = Find("按钮2");
    // A 7 tells a normalised flag from a stored number: it must read back as 1.
    WriteProperty("按钮2", Property::Visible, 7);
    EXPECT_EQ(ReadProperty("按钮2", Property::Visible), 1);
    // The window's own style bit is tested, since IsWindowVisible would also depend on the windows
    // it lies in.
    EXPECT_NE(GetWindowLongPtrW(busy, GWL_STYLE) & WS_VISIBLE, 0);
    WriteProperty("按钮2", Property::Visible, 0);
    EXPECT_EQ(ReadProperty("按钮2", Property::Visible), 0);
    EXPECT_EQ(GetWindowLongPtrW(busy, GWL_STYLE) & WS_VISIBLE, 0);

    HWND start = Find("按钮1");
    EXPECT_EQ(ReadProperty("按钮1", Property::Disabled), 0);
    WriteProperty("按钮1", Property::Disabled, 1);
    EXPECT_EQ(ReadProperty("按钮1", Property::Disabled), 1);
    EXPECT_FALSE(IsWindowEnabled(start));
    // A control on the page that is not current is visible all the same.
    EXPECT_EQ(ReadProperty("按钮1", Property::Visible), 1);
    // Nothing here has written this property: the control is disabled from its description.
    EXPECT_EQ(ReadProperty("删除按钮1", Property::Disabled), 1);
}

TEST_F(Properties, CaptionsAndContentAreGbkOnBothSides) {
    WriteProperty("按钮2", Property::Caption, "运行");
    // The window's text is compared as UTF-16 and the property as GBK bytes, so a conversion
    // missing on either side shows, even if a round trip would hide it.
    EXPECT_EQ(WindowText(Find("按钮2")), L"运行");
    EXPECT_EQ(std::string(ReadTextProperty("按钮2", Property::Caption).OrEmpty()), "运行");

    WriteProperty("透明标签", Property::Caption, "37%");
    EXPECT_EQ(WindowText(Find("透明标签")), L"37%");
    EXPECT_STREQ(ReadTextProperty("透明标签", Property::Caption).OrEmpty(), "37%");
    // An empty caption reads back as the empty text.
    WriteProperty("透明标签", Property::Caption, nullptr);
    EXPECT_STREQ(ReadTextProperty("透明标签", Property::Caption).OrEmpty(), "");

    // Lines keep their CR LF.
    const char* lines = "第一行\r\n\r\n第三行";
    WriteProperty("透明标签1", Property::Caption, lines);
    EXPECT_EQ(WindowText(Find("透明标签1")), L"第一行\r\n\r\n第三行");
    EXPECT_EQ(std::string(ReadTextProperty("透明标签1", Property::Caption).OrEmpty()), lines);

    // The edit box holds the address from the settings before anything is written to it.
    EXPECT_STREQ(ReadTextProperty("编辑框1", Property::Content).OrEmpty(), UpdateUrl);
}

TEST_F(Properties, APositionOutsideTheRangeIsShownClampedAndReadBackAsWritten) {
    HWND bar = Find("进度条");
    const struct {
        int Written;
        int Shown;
    } cases[] = {{37, 37}, {150, 100}, {-5, 0}, {100, 100}, {0, 0}};
    // The written number and the bar's own are checked apart: 150 reads back as 150 while
    // PBM_GETPOS gives 100, and -5 reads back as -5 over a bar at 0.
    for (const auto& position : cases) {
        WriteProperty("进度条", Property::Position, position.Written);
        EXPECT_EQ(ReadProperty("进度条", Property::Position), position.Written);
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), position.Shown) << position.Written;
    }
}

// Yellow pixels in the window's place on the screen, read back from the
// window's own device context.
int YellowPixels(HWND window) {
    RECT area{};
    // A client area starts at 0, 0, so right and bottom are its width and height.
    GetClientRect(window, &area);
    HDC source = GetDC(window);
    HDC copy = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, area.right, area.bottom);
    HGDIOBJ previous = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, area.right, area.bottom, source, 0, 0, SRCCOPY);
    // GetDIBits needs a bitmap that is selected into no device context, and DeleteObject fails on
    // one that still is.
    SelectObject(copy, previous);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = area.right;
    // A negative height asks for the rows from the top down.
    format.bmiHeader.biHeight = -area.bottom;
    format.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel the rows need no padding, so width times height RGBQUADs hold the whole
    // picture exactly.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> pixels(static_cast<std::size_t>(area.right) * static_cast<std::size_t>(area.bottom));
    GetDIBits(copy, bitmap, 0, static_cast<UINT>(area.bottom), pixels.data(), &format, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(window, source);
    int yellow = 0;
    for (const RGBQUAD& pixel : pixels) {
        // The comparison adds 1 or 0. The limits leave room for blended letter edges: 255, 255, 0
        // counts, while white fails on its blue and a pure green on its red.
        yellow += pixel.rgbRed > 180 && pixel.rgbGreen > 180 && pixel.rgbBlue < 120;
    }
    return yellow;
}

TEST_F(Properties, ThePercentageShowsOnTheBarAsEachTickWritesThem) {
    // The label and the bar must be on the page shown, or there would be nothing of them on the
    // screen to count.
    WriteProperty("选择夹1", Property::CurrentPage, 1);
    DeliverMessages();
    HWND label = Find("透明标签");
    for (const int percent : {10, 50, 90}) {
        // As the progress display writes them: the text, then the bar.
        WriteProperty("透明标签", Property::Caption, (std::to_string(percent) + "%").c_str());
        // The order matters: the bar is drawn after the text and could paint over it.
        WriteProperty("进度条", Property::Position, percent);
        // No messages are delivered between the writes and this count, so the percentage has to be
        // on the screen by the time WriteProperty returns.
        EXPECT_GT(YellowPixels(label), 10) << percent << "%: the bar hides the percentage";
    }
    WriteProperty("透明标签", Property::Caption, "");
    // Zero also needs the bar itself to have no pixel that counts as yellow in the label's place.
    EXPECT_EQ(YellowPixels(label), 0) << "the old percentage stays";
}

TEST_F(Properties, TheCurrentPageShowsItsControlsOnly) {
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 0);
    WriteProperty("选择夹1", Property::CurrentPage, 1);
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
    EXPECT_TRUE(IsWindowVisible(Find("按钮1")));
    EXPECT_TRUE(IsWindowVisible(Find("进度条")));
    EXPECT_FALSE(IsWindowVisible(Find("删除按钮")));
    EXPECT_FALSE(IsWindowVisible(Find("透明标签1")));

    // Made only now, so that it gathers just what the two refused writes say.
    CapturedStderr errors;
    WriteProperty("选择夹1", Property::CurrentPage, 2);
    WriteProperty("选择夹1", Property::CurrentPage, -1);
    EXPECT_NE(errors.Finish().find("has no page 2"), std::string::npos);
    // Pages count from 0. Neither 2 nor -1 may move the wizard off page 1 or hide that page's
    // controls.
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
    EXPECT_TRUE(IsWindowVisible(Find("按钮1")));
}

TEST_F(Properties, TheListItemReadsBackByIndex) {
    EXPECT_STREQ(GetListItemText("选择列表框_垃圾文件列表", 0).OrEmpty(), "Brelvo.exe");
    CapturedStderr errors;
    // The list has one item, so index 1 is the first past its end. A refused read gives null,
    // which a caller can tell from an item with empty text.
    EXPECT_TRUE(GetListItemText("选择列表框_垃圾文件列表", 1).IsNull());
    EXPECT_TRUE(GetListItemText("选择列表框_垃圾文件列表", -1).IsNull());
    EXPECT_TRUE(GetListItemText("按钮1", 0).IsNull());
    const std::string said = errors.Finish();
    EXPECT_NE(said.find("has no item 1"), std::string::npos) << said;
    EXPECT_NE(said.find("has no item -1"), std::string::npos) << said;
    EXPECT_NE(said.find("is not a list"), std::string::npos) << said;
}

TEST_F(Properties, WrongAccessesAreReportedAndChangeNothing) {
    const struct {
        const char* Control;
        Property Kind;
        const char* Said;
    } cases[] = {
        {"没有这个", Property::Visible, "has no control"},
        {"时钟", Property::Visible, "has no visible property"},
        {"进度条", Property::Caption, "has no caption property"},
        {"按钮1", Property::Position, "has no position property"},
        {"编辑框1", Property::CurrentPage, "has no current page property"},
    };
    for (const auto& access : cases) {
        // A fresh capture for each row keeps one row's message from satisfying the next. The read
        // and the write share it, so the text is found if either of them reports it.
        CapturedStderr errors;
        EXPECT_EQ(ReadProperty(access.Control, access.Kind), 0);
        WriteProperty(access.Control, access.Kind, 1);
        EXPECT_NE(errors.Finish().find(access.Said), std::string::npos) << access.Said;
    }
    CapturedStderr errors;
    // Here the property exists but is used as the wrong type: a text read of an integer, then an
    // integer written to a text. Each has its own message, and the caption must stay as it was.
    EXPECT_TRUE(ReadTextProperty("按钮1", Property::Visible).IsNull());
    WriteProperty("按钮1", Property::Caption, 3);
    const std::string said = errors.Finish();
    EXPECT_NE(said.find("is an integer, not a text"), std::string::npos) << said;
    EXPECT_NE(said.find("is a text, not an integer"), std::string::npos) << said;
    EXPECT_EQ(WindowText(Find("按钮1")), L"开始下载");
}

TEST_F(Properties, OtherThreadsCannotTouchTheControls) {
    std::string said;
    std::thread([&] {
        CapturedStderr errors;
        WriteProperty("按钮1", Property::Visible, 0);
        // The text is handed out through a variable that the test reads only after the join, so
        // the two threads never use it at once.
        said = errors.Finish();
    }).join();
    EXPECT_NE(said.find("outside the user-interface thread"), std::string::npos) << said;
    // Read on the interface thread, where access is allowed: the other thread's 0 was not taken
    // over.
    EXPECT_EQ(ReadProperty("按钮1", Property::Visible), 1);
}

TEST_F(Properties, ClicksAndAccessKeysReachTheWizardsHandlers) {
    // Next turns to the download page, through the wizard's own handler.
    SendMessageW(Find("删除按钮"), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
    // Back to the first page, so that the access key has a page to turn and cannot pass on the
    // click's result.
    WriteProperty("选择夹1", Property::CurrentPage, 0);

    // Alt+N, as the message loop hands it over.
    MSG key = {WizardWindowHandle(), WM_SYSCHAR, L'n', 0, 0, {}};
    // IsDialogMessageW looks for the control whose caption marks this letter as its access key;
    // the messages are delivered afterwards in case the click was only posted.
    EXPECT_TRUE(IsDialogMessageW(WizardWindowHandle(), &key));
    DeliverMessages();
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
}

TEST_F(Properties, TheTimerTicksOnceASecondFromCreation) {
    // Taken off the queue here, so that the wizard's handler does not run.
    int ticks = 0;
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps round to 0. In 3.5 seconds
    // three ticks are due, or a fourth when the time since the window's creation brings the first
    // one forward.
    while (GetTickCount() - start < 3500) {
        MSG message;
        // Windows keeps no more than one waiting WM_TIMER for a timer, so the queue is emptied
        // every 20 ms; looking once at the end would count a single tick.
        while (PeekMessageW(&message, WizardWindowHandle(), WM_TIMER, WM_TIMER, PM_REMOVE)) {
            ++ticks;
        }
        Sleep(20);
    }
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, 4);
}

TEST_F(Properties, AButtonJustShownIgnoresClicksForADoubleClickInterval) {
    // Next, hidden and shown again as the busy button is in Start's place.
    WriteProperty("删除按钮", Property::Visible, 0);
    // The change from hidden to shown starts the interval in which the button ignores clicks.
    WriteProperty("删除按钮", Property::Visible, 1);
    SendMessageW(Find("删除按钮"), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 0) << "the second click of a double click got through";
    // The 50 ms over the system's double-click time keep the second click clear of the interval's
    // edge.
    Sleep(GetDoubleClickTime() + 50);
    SendMessageW(Find("删除按钮"), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
}

TEST_F(Properties, WorkPostedFromOtherThreadsRunsOnTheInterfaceThreadInOrder) {
    std::vector<int> done;
    std::vector<DWORD> threads;
    std::thread([&] {
        for (int step = 0; step < 100; ++step) {
            // The step is captured by value, since the loop goes on before the work runs. The two
            // lists need no lock: only the posted work fills them, and it runs during
            // DeliverMessages below.
            PostToUserInterfaceThread([&, step] {
                done.push_back(step);
                threads.push_back(GetCurrentThreadId());
            });
        }
    }).join();
    // The posting thread has ended by now, so all 100 pieces are waiting and one pass must run
    // them.
    DeliverMessages();
    // An ASSERT, because the loop below indexes up to 99 and would read past the end of a shorter
    // list.
    ASSERT_EQ(done.size(), 100u);
    for (int step = 0; step < 100; ++step) {
        EXPECT_EQ(done[static_cast<std::size_t>(step)], step);
        EXPECT_EQ(threads[static_cast<std::size_t>(step)], GetCurrentThreadId());
    }
}

// A button that is no tab stop gives the focus up, and a key that reaches it
// all the same (a press of the mouse focuses any button) presses nothing;
// a click still does.
TEST_F(Properties, AButtonThatIsNoTabStopTakesNoKeyButItsClick) {
    HWND next = Find("删除按钮");
    SetFocus(next);
    ASSERT_EQ(GetFocus(), next);
    WriteProperty("删除按钮", Property::TabStop, 0);
    EXPECT_EQ(ReadProperty("删除按钮", Property::TabStop), 0);
    EXPECT_EQ(GetWindowLongPtrW(next, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_NE(GetFocus(), next);
    SetFocus(next);
    PostMessageW(next, WM_KEYDOWN, VK_SPACE, 0x00390001);
    PostMessageW(next, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001));
    PostMessageW(next, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    static std::int32_t pageAfterTheKeys = -1;
    PostToUserInterfaceThread([] {
        pageAfterTheKeys = ReadProperty("选择夹1", Property::CurrentPage);
        DestroyWizardWindow();
    });
    RunMessageLoop();
    EXPECT_EQ(WizardWindowHandle(), nullptr);
    EXPECT_EQ(pageAfterTheKeys, 0) << "a key pressed 下一步";
}

TEST_F(Properties, AClickStillPressesAButtonThatIsNoTabStop) {
    WriteProperty("删除按钮", Property::TabStop, 0);
    SendMessageW(Find("删除按钮"), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
    WriteProperty("删除按钮", Property::TabStop, 3);
    EXPECT_EQ(ReadProperty("删除按钮", Property::TabStop), 1);
}

class PageSwitch : public LoadedWindow {
protected:
    void SetUp() override {
        LoadWindow(PageSwitchWindow);
        ASSERT_NE(WizardWindowHandle(), nullptr);
        DeliverMessages();
    }
};

// The focus goes to the new page's first control on a page switch, also
// from a button that stays shown, outside the pages.
TEST_F(PageSwitch, HandsTheFocusToTheFirstControlAlsoFromAButtonThatStaysShown) {
    HWND outside = Find("outside");
    SetFocus(outside);
    ASSERT_EQ(GetFocus(), outside);
    WriteProperty("pages", Property::CurrentPage, 1);
    DeliverMessages();
    EXPECT_EQ(GetFocus(), Find("second"));
}

}  // namespace
