// Reading and writing the named controls' properties through the run time.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QApplication>
#include <QPointer>
#include <limits>
#include <string>
#include <thread>

#include "platform/Runtime.h"
#include "tests/runtime/CapturedStderr.h"
#include "tests/runtime/PageSwitchWindow.h"
#include "tests/window/LoadedWindow.h"

namespace {

// Adds only a suite name to the fixture. As the window is loaded anew for each test, a property
// written in one test does not carry over to the next.
class Properties : public LoadedWindow {};

TEST_F(Properties, TrueReadsBackAsExactlyOne) {
    // Any nonzero value counts as true and is stored as 1, so 5, -1 and 7 all read back as 1.
    const struct {
        Property Kind;
        std::int32_t Written;
        std::int32_t ReadBack;
    } cases[] = {
        {Property::Visible, 0, 0},  {Property::Visible, 5, 1},  {Property::Visible, -1, 1},
        {Property::Visible, 1, 1},  {Property::Disabled, 7, 1}, {Property::Disabled, 0, 0},
        {Property::Disabled, 1, 1},
    };
    auto* button = Find<QPushButton>(u"按钮1");
    for (const auto& write : cases) {
        WriteProperty("按钮1", write.Kind, write.Written);
        EXPECT_EQ(ReadProperty("按钮1", write.Kind), write.ReadBack) << write.Written;
        // isHidden() looks at the button's own flag. isVisible() would also be false whenever the
        // page that holds the button is not the current one, whatever was written.
        if (write.Kind == Property::Visible) {
            EXPECT_EQ(button->isHidden(), write.ReadBack == 0);
        } else {
            // Disabled is the reverse of Qt's enabled state: 7 reads back as 1 and leaves the
            // button not enabled.
            EXPECT_EQ(button->isEnabled(), write.ReadBack == 0);
        }
    }
}

// The value written and the value drawn are separate: 150 reads back as 150 while the bar stands
// at 100. QProgressBar ignores a value outside its range, so without clamping first, the -3
// written after 150 would leave the bar at 100 instead of 0.
TEST_F(Properties, PositionReadsBackAsWrittenAndShowsWithinTheRange) {
    const struct {
        std::int32_t Written;
        int Shown;
    } cases[] = {
        {37, 37}, {100, 100}, {150, 100}, {-3, 0}, {0, 0},
        {std::numeric_limits<std::int32_t>::max(), 100}, {std::numeric_limits<std::int32_t>::min(), 0},
    };
    auto* bar = Find<QProgressBar>(u"进度条");
    for (const auto& write : cases) {
        WriteProperty("进度条", Property::Position, write.Written);
        EXPECT_EQ(ReadProperty("进度条", Property::Position), write.Written);
        EXPECT_EQ(bar->value(), write.Shown) << write.Written;
    }
}

TEST_F(Properties, CurrentPageSwitchesOnlyToPagesThatExist) {
    WriteProperty("选择夹1", Property::CurrentPage, 1);
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
    // isVisible() is right here, since it takes the page into account: a control on a page that is
    // not current is not visible even when its own flag is set.
    EXPECT_TRUE(Find(u"按钮1")->isVisible());
    EXPECT_FALSE(Find(u"删除按钮")->isVisible());

    // Pages count from 0, so 2 is one past the last page and -1 lies before the first. Both are
    // reported, and page 1 stays current.
    for (const std::int32_t missing : {2, -1}) {
        CapturedStderr errors;
        WriteProperty("选择夹1", Property::CurrentPage, missing);
        EXPECT_NE(errors.Finish().find("brelvo-upgrade: "), std::string::npos) << missing;
        EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1);
    }
}

TEST_F(Properties, TextsKeepTheirLineBreaksBothWays) {
    // Captions use \r\n on the run time's side and \n inside the label. The write turns one into
    // the other and the read turns it back, keeping the empty line in the middle.
    const char* lines = "第一行\r\n\r\n第三行，较长的一行";
    WriteProperty("透明标签2", Property::Caption, lines);
    EXPECT_EQ(Find<QLabel>(u"透明标签2")->text(), QStringLiteral(u"第一行\n\n第三行，较长的一行"));
    EXPECT_STREQ(ReadTextProperty("透明标签2", Property::Caption).Get(), lines);

    WriteProperty("按钮2", Property::Caption, "运行");
    EXPECT_EQ(Find<QPushButton>(u"按钮2")->text(), QStringLiteral(u"运行"));
    EXPECT_STREQ(ReadTextProperty("按钮2", Property::Caption).Get(), "运行");

    WriteProperty("透明标签", Property::Caption, "37%");
    EXPECT_EQ(Find<QLabel>(u"透明标签")->text(), QStringLiteral(u"37%"));
    WriteProperty("透明标签", Property::Caption, "");
    // EXPECT_STREQ treats a null pointer and "" as different, so OrEmpty() keeps this check from
    // depending on whether an empty caption comes back as a null text.
    EXPECT_STREQ(ReadTextProperty("透明标签", Property::Caption).OrEmpty(), "");

    WriteProperty("编辑框1", Property::Content, "http://127.0.0.1:8080/新版/Brelvo.exe");
    EXPECT_EQ(Find<QLineEdit>(u"编辑框1")->text(), QStringLiteral(u"http://127.0.0.1:8080/新版/Brelvo.exe"));
}

TEST_F(Properties, EveryReadIsAFreshTextOfItsOwn) {
    Text first = ReadTextProperty("按钮1", Property::Caption);
    const Text second = ReadTextProperty("按钮1", Property::Caption);
    ASSERT_FALSE(first.IsNull());
    ASSERT_FALSE(second.IsNull());
    // The addresses must differ, not just the contents: two reads may not share a buffer. Giving
    // up the first text then has to leave the second readable.
    EXPECT_NE(first.Get(), second.Get());
    first = Text();
    EXPECT_STREQ(second.Get(), "开始下载");
}

TEST_F(Properties, WrongControlsAndPropertiesAreReportedAndReadAsNothing) {
    // Each row pairs a control with a property it cannot serve as an integer. The read has to give
    // 0, and the write that follows must change nothing.
    const struct {
        const char* Control;
        Property Kind;
    } integerReads[] = {
        {"不存在的控件", Property::Visible},  // no such control
        {nullptr, Property::Visible},
        {"时钟", Property::Visible},          // a timer is never seen
        {"按钮1", Property::Position},
        {"进度条", Property::CurrentPage},
        {"按钮1", Property::Caption},          // a text, not an integer
    };
    for (const auto& read : integerReads) {
        CapturedStderr errors;
        EXPECT_EQ(ReadProperty(read.Control, read.Kind), 0);
        WriteProperty(read.Control, read.Kind, 1);
        // One row has a null name, which cannot be streamed or made into a std::string directly;
        // Decoded turns it into an empty string.
        EXPECT_NE(errors.Finish().find("brelvo-upgrade: "), std::string::npos) << Decoded(read.Control).toStdString();
    }
    // The same check for texts. Here the failed read gives a null Text, which a caller can tell
    // from an empty caption.
    const struct {
        const char* Control;
        Property Kind;
    } textReads[] = {
        {"不存在的控件", Property::Caption},
        {"编辑框1", Property::Caption},
        {"按钮1", Property::Content},
        {"按钮1", Property::Visible},  // an integer, not a text
    };
    for (const auto& read : textReads) {
        CapturedStderr errors;
        EXPECT_TRUE(ReadTextProperty(read.Control, read.Kind).IsNull());
        WriteProperty(read.Control, read.Kind, "x");
        EXPECT_NE(errors.Finish().find("brelvo-upgrade: "), std::string::npos) << Decoded(read.Control).toStdString();
    }
    // Index 1 lies past the end of the list and -1 before its start, while the button has no items
    // at all.
    const struct {
        const char* Control;
        std::int32_t Index;
    } itemReads[] = {
        {"选择列表框_垃圾文件列表", 1},
        {"选择列表框_垃圾文件列表", -1},
        {"按钮1", 0},
    };
    for (const auto& read : itemReads) {
        CapturedStderr errors;
        EXPECT_TRUE(GetListItemText(read.Control, read.Index).IsNull());
        EXPECT_NE(errors.Finish().find("brelvo-upgrade: "), std::string::npos) << read.Index;
    }
    // Nothing that was written by mistake reached a control.
    EXPECT_EQ(Find<QPushButton>(u"按钮1")->text(), QStringLiteral(u"开始下载"));
    // The loops above wrote 1 as a Position to a button and as a CurrentPage to the progress bar.
    // The real bar and the real page control must still be at 0.
    EXPECT_EQ(Find<QProgressBar>(u"进度条")->value(), 0);
    EXPECT_EQ(Find<QStackedWidget>(u"选择夹1")->currentIndex(), 0);
}

TEST_F(Properties, ControlsAreTouchedOnlyFromTheUserInterfaceThread) {
    // Starts at -1, a value the read does not give, so the 0 below shows that the thread ran and
    // was refused. The button is in fact shown, so a read that went through would have given 1.
    std::int32_t visible = -1;
    CapturedStderr errors;
    std::thread other([&visible] {
        visible = ReadProperty("按钮1", Property::Visible);
        WriteProperty("按钮1", Property::Visible, 0);
    });
    // The join comes before visible is looked at, so the plain variable needs no lock.
    other.join();
    EXPECT_NE(errors.Finish().find("user-interface thread"), std::string::npos);
    EXPECT_EQ(visible, 0);
    EXPECT_FALSE(Find(u"按钮1")->isHidden());
}

// A button that is no tab stop gives the focus up and takes none, neither
// from Tab nor from a click, and a click still presses it.
TEST_F(Properties, AButtonThatIsNoTabStopTakesNoFocusButItsClick) {
    auto* start = Find<QPushButton>(u"删除按钮");
    start->setFocus();
    // focusWidget() is the child the window remembers as focused, which holds even when the window
    // is not the active one; hasFocus() would depend on activation.
    ASSERT_EQ(Window->focusWidget(), start);
    WriteProperty("删除按钮", Property::TabStop, 0);
    EXPECT_EQ(ReadProperty("删除按钮", Property::TabStop), 0);
    EXPECT_NE(Window->focusWidget(), start);
    EXPECT_EQ(start->focusPolicy(), Qt::NoFocus);
    // click() presses the button without a mouse event, so it works although the focus policy is
    // now NoFocus. The page switch checked next is the effect of the button's own handler.
    start->click();
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 1) << "the click did not reach 下一步";
    // The click has moved the window to page 1, where this button is not visible, yet its tab stop
    // can still be written; 5 is stored as 1.
    WriteProperty("删除按钮", Property::TabStop, 5);
    EXPECT_EQ(ReadProperty("删除按钮", Property::TabStop), 1);
    EXPECT_TRUE(start->focusPolicy() & Qt::TabFocus);
}

// The focus goes to the new page's first control on a page switch, also
// from a button that stays shown, outside the pages.
TEST(PageSwitch, HandsTheFocusToTheFirstControlAlsoFromAButtonThatStaysShown) {
    // This test needs another window than the fixture loads, so it loads, finds and destroys its
    // own.
    LoadWindow(PageSwitchWindow);
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("page switch")) {
            window = widget;
        }
    }
    ASSERT_NE(window, nullptr);
    // The plain pointer dangles once the window is destroyed; the guard turns null instead and can
    // be checked at the end.
    const QPointer<QWidget> guard(window);
    auto* outside = window->findChild<QPushButton*>(QStringLiteral("outside"));
    auto* second = window->findChild<QPushButton*>(QStringLiteral("second"));
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(second, nullptr);
    outside->setFocus();
    ASSERT_EQ(window->focusWidget(), outside);
    WriteProperty("pages", Property::CurrentPage, 1);
    EXPECT_EQ(window->focusWidget(), second);
    // The window has to be gone before the test ends, because LoadWindow refuses to load while
    // another one exists.
    DestroyWizardWindow();
    RunMessageLoop();
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
