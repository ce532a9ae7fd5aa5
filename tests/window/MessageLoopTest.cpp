// Loading windows, and the message loop that ends once the window is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/Runtime.h"
#include "tests/runtime/CapturedStderr.h"
#include "tests/window/LoadedWindow.h"
#include "ui/WizardForm.h"

namespace {

using namespace std::string_literals;

// Created and Ticked are plain functions without a context argument, so what they record goes into
// this one list. The test that uses them clears it before loading its window.
std::vector<std::string> Events;

// Reads the button's Visible before writing it, so the entry holds the value from the description:
// .Visible = false gives "created: button 0".
void Created() {
    Events.push_back("created: button " + std::to_string(ReadProperty("button", Property::Visible)));
    WriteProperty("button", Property::Visible, 1);
}

void Ticked() {
    Events.push_back("tick");
    // Only "tick" entries count, so the "created" entry does not shorten the run. The third tick
    // destroys the window; a tick after that would add a fourth entry and fail the comparison in
    // the test.
    if (std::count(Events.begin(), Events.end(), "tick") == 3) {
        DestroyWizardWindow();
    }
}

// The negative position must reach the widget unchanged. With an interval of 0 the timer is due at
// once, which puts the order of creation step and first tick to the test.
const ControlDescription SmallControls[] = {
    {.Kind = ControlKind::Button, .Name = "button", .Left = -20, .Top = -30, .Width = 90, .Height = 31,
     .Visible = false, .Text = "按钮"},
    {.Kind = ControlKind::Timer, .Name = "timer", .Visible = false, .Interval = 0, .Tick = Ticked},
};

const WindowDescription SmallWindow = {
    .Title = "small",
    .Left = 10,
    .Top = 10,
    .Width = 206,
    .Height = 129,
    .IconName = "brelvo-upgrade",
    .Created = Created,
    .Controls = SmallControls,
    .ControlCount = 2,
};

// Returns null when no top-level widget has the title, so callers check the result before using
// it.
QWidget* FindWindowTitled(const char16_t* title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QString::fromUtf16(title)) {
            return widget;
        }
    }
    return nullptr;
}

TEST(MessageLoop, CreationStepComesBeforeTheFirstTickAndTheLoopEndsWithTheWindow) {
    Events.clear();
    LoadWindow(SmallWindow);
    // A QPointer turns null when its widget is deleted, so isNull() after the loop proves the
    // window was destroyed and not just hidden.
    QPointer<QWidget> window = FindWindowTitled(u"small");
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("button"))->geometry(), QRect(-20, -30, 90, 31));

    RunMessageLoop();

    EXPECT_EQ(Events, (std::vector<std::string>{"created: button 0", "tick", "tick", "tick"}));
    EXPECT_TRUE(window.isNull());
    CapturedStderr errors;
    // With the window gone its control names lead nowhere: the read gives 0 and says so on stderr.
    EXPECT_EQ(ReadProperty("button", Property::Visible), 0);
    EXPECT_NE(errors.Finish().find("no control button"), std::string::npos);
}

TEST(MessageLoop, EndsWhenTheWindowIsClosedFromItsFrame) {
    LoadWindow(WizardWindow);
    QPointer<QWidget> window = FindWizardWindow();
    ASSERT_FALSE(window.isNull());
    // The close is queued and runs only once RunMessageLoop handles events, so the loop is already
    // running when its window goes.
    QTimer::singleShot(0, window, [window] { window->close(); });

    RunMessageLoop();

    EXPECT_TRUE(window.isNull());
}

TEST(MessageLoop, GoesOnWhileTheWindowIsOnlyHidden) {
    LoadWindow(WizardWindow);
    QPointer<QWidget> window = FindWizardWindow();
    bool destroyed = false;
    QTimer::singleShot(0, [] { HideWizardWindow(); });
    // If hiding ended the loop, this later callback would not run before RunMessageLoop returned,
    // and destroyed would still be false below. It also has to destroy the window, or the loop
    // would have no reason to end.
    QTimer::singleShot(200, [&destroyed, window] {
        EXPECT_FALSE(window.isNull());
        EXPECT_FALSE(window->isVisible());
        destroyed = true;
        DestroyWizardWindow();
    });

    RunMessageLoop();

    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(window.isNull());
}

TEST(MessageLoop, ReturnsAtOnceWithoutAWindow) {
    CapturedStderr errors;
    // No window is loaded here, so both calls must return by themselves; a loop that waited for a
    // window to close would hang the test.
    DestroyWizardWindow();
    RunMessageLoop();
    EXPECT_NE(errors.Finish().find("no wizard window"), std::string::npos);
}

// A faulty description: every fault is reported and the rest of the window
// is built as described.
const char* const OnePage[] = {"1", nullptr};
// OnePage gives "pages" a single page, number 0, so Page = 1 is out of range. The other faults are
// an unknown parent, a page number without a tab control, a timer used as a parent and a name used
// twice.
const ControlDescription FaultyControls[] = {
    {.Kind = ControlKind::TabControl, .Name = "pages", .Left = -15, .Width = 200, .Height = 100, .Items = OnePage},
    {.Kind = ControlKind::Label, .Name = "on missing page", .Parent = "pages", .Page = 1, .Text = "x"},
    {.Kind = ControlKind::Label, .Name = "orphan", .Parent = "nobody", .Text = "x"},
    {.Kind = ControlKind::Label, .Name = "page without pages", .Page = 0, .Left = -5, .Top = -6,
     .Width = 50, .Height = 20, .Text = "x"},
    {.Kind = ControlKind::Timer, .Name = "timer", .Parent = "pages", .Page = 0, .Visible = false, .Interval = 1000},
    {.Kind = ControlKind::Label, .Name = "in timer", .Parent = "timer", .Text = "x"},
    {.Kind = ControlKind::Label, .Name = "well placed", .Parent = "pages", .Page = 0, .Left = -7, .Top = -8,
     .Width = 30, .Height = 12, .Text = "y"},
    {.Kind = ControlKind::Label, .Name = "well placed", .Left = 1, .Top = 1, .Width = 5, .Height = 5, .Text = "z"},
};
// Controls is a bare pointer, so ControlCount has to be kept equal to the number of entries in
// FaultyControls.
const WindowDescription FaultyWindow = {
    .Title = "faulty",
    .Left = 0,
    .Top = 0,
    .Width = 206,
    .Height = 129,
    // Its folder holds one drawing, which is not of its size (tests/window/CMakeLists.txt).
    .IconName = "unreadable",
    .Created = nullptr,
    .Controls = FaultyControls,
    .ControlCount = 8,
};

TEST(LoadWindow, ReportsFaultsOfTheDescriptionAndBuildsTheRest) {
    CapturedStderr errors;
    LoadWindow(FaultyWindow);
    const std::string reported = errors.Finish();
    QPointer<QWidget> window = FindWindowTitled(u"faulty");
    ASSERT_FALSE(window.isNull());

    for (const std::string& fault : {"on missing page is left out"s, "orphan is left out"s, "page without pages"s,
                                     "in timer is left out"s, "well placed is left out: the name is taken"s,
                                     "cannot read :/icons/unreadable/16.rgba"s,
                                     "the window icon :/icons/unreadable cannot be drawn"s}) {
        EXPECT_NE(reported.find(fault), std::string::npos) << fault << " in\n" << reported;
    }
    // The second "well placed" cannot be checked this way, because its name finds the first one;
    // the position check further down tells the two apart.
    for (const char16_t* missing : {u"on missing page", u"orphan", u"in timer"}) {
        EXPECT_EQ(window->findChild<QWidget*>(QString::fromUtf16(missing)), nullptr);
    }
    auto* unpaged = window->findChild<QLabel*>(QStringLiteral("page without pages"));
    ASSERT_NE(unpaged, nullptr);
    // This label is reported but kept: its page number is dropped and it sits directly on the
    // window at the position described.
    EXPECT_EQ(unpaged->parentWidget(), window.data());
    EXPECT_EQ(unpaged->geometry(), QRect(-5, -6, 50, 20));
    auto* placed = window->findChild<QLabel*>(QStringLiteral("well placed"));
    ASSERT_NE(placed, nullptr);
    // The label's offset adds to that of its tab control: -15 + -7 = -22 across and 0 + -8 = -8
    // down. The rejected duplicate would be at (1, 1), so this also shows that the first entry
    // won.
    EXPECT_EQ(placed->mapTo(window, QPoint(0, 0)), QPoint(-22, -8));

    // A second load while a window exists is refused with a message and leaves no wizard window
    // behind.
    CapturedStderr second;
    LoadWindow(WizardWindow);
    EXPECT_NE(second.Finish().find("loaded already"), std::string::npos);
    EXPECT_EQ(FindWizardWindow(), nullptr);

    // The pointer is checked only after the loop has returned, so it does not matter whether the
    // window is deleted at once or from the loop.
    DestroyWizardWindow();
    RunMessageLoop();
    EXPECT_TRUE(window.isNull());
}

}  // namespace
