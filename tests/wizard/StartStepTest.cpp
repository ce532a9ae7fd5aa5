#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QWidget>
#include <string>

#include "download/AppState.h"
#include "download/DownloadEvents.h"
#include "platform/Runtime.h"
#include "tests/wizard/RecordExpectations.h"
#include "tests/wizard/WizardFixture.h"

namespace {

using StartStepTest = WizardWindowTest;

// The address goes in first, because the Start step takes it from the edit field when 按钮1 is
// clicked. 按钮1 lies on the second page, so 删除按钮 has to be clicked before it.
void PressStart(const char* address) {
    WriteProperty("编辑框1", Property::Content, address);
    ClickButton(u"删除按钮");
    ClickButton(u"按钮1");
}

TEST_F(StartStepTest, FillsTheRecordStartsTheDownloadAndShowsTheBusyButton) {
    // Nothing listens on the discard port: the download fails on its own.
    PressStart(" \t http://127.0.0.1:9/files/Update/Tandrel/Brelvo.exe \r\n");

    // Only these fields change; the others keep their start-up values.
    ExpectedRecord expected = ExpectedStartUpRecord();
    expected.Number0 = 4096;
    expected.Url = "http://127.0.0.1:9/files/Update/Tandrel/Brelvo.exe";
    expected.TargetDirectory = std::string(GetBaseDirectory().OrEmpty()) + "\\";
    expected.Number20 = 9;
    expected.Number28 = 5000;
    expected.Number32 = 5001;
    expected.Number36 = 10000;
    expected.Number40 = 1000;
    expected.Number44 = 1024;
    expected.EventRoutine = DownloadEventHandler;
    ExpectRecord(*AppState.Settings, expected);
    EXPECT_NE(*AppState.Task, 0) << "no download was started";

    EXPECT_EQ(ReadProperty("按钮1", Property::Visible), 0);
    EXPECT_EQ(ReadProperty("按钮1", Property::Disabled), 1);
    EXPECT_EQ(ReadProperty("按钮2", Property::Visible), 1);
    EXPECT_EQ(ReadText("按钮2", Property::Caption), "下载/更新中");
    // A key pressed again would start the old Brelvo and drop the download.
    EXPECT_EQ(ReadProperty("按钮2", Property::TabStop), 0);
}

TEST_F(StartStepTest, AnEmptyAddressIsHandedOnAndEndsAsAFailure) {
    // The pointer itself is kept, to tell later whether the block was replaced and not only
    // whether the text is equal.
    const char* const emptyTextBefore = AppState.Settings->Text60;
    PressStart("");

    const DownloadSettings& settings = *AppState.Settings;
    ASSERT_NE(settings.Url, nullptr);
    EXPECT_STREQ(settings.Url, "");
    // Replacing Url freed only its own block.
    EXPECT_EQ(settings.Text60, emptyTextBefore);
    EXPECT_STREQ(settings.Text60, "");
    // Both texts are empty, yet they must be separate blocks, because replacing one field frees
    // the block it held.
    EXPECT_NE(settings.Url, settings.Text60);

    // Lets the failure arrive before the notice is read. The assertion stops the test if it never
    // does, as the checks below would then look at the wrong state.
    ASSERT_TRUE(WaitUntil([] { return ReadText("按钮2", Property::Caption) == "运行"; }));
    EXPECT_EQ(ReadText("透明标签2", Property::Caption).rfind("更新失败", 0), 0u);
    EXPECT_EQ(ReadProperty("按钮1", Property::Disabled), 1);
}

// A double click at the Start button's place: the first click starts the
// download, the second lands on the busy button that has taken its place,
// which lets it pass rather than start the old Brelvo and end the wizard.
TEST_F(StartStepTest, TheStartButtonWorksOnceAndADoubleClickKeepsTheWizard) {
    WriteProperty("编辑框1", Property::Content, "http://127.0.0.1:9/Brelvo.exe");
    ClickButton(u"删除按钮");
    auto* start = qobject_cast<QAbstractButton*>(FindControl(u"按钮1"));
    auto* busy = qobject_cast<QAbstractButton*>(FindControl(u"按钮2"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(busy, nullptr);
    int startClicks = 0;
    int busyClicks = 0;
    // Counts the clicks that reach each button, whatever the wizard's own handler does with them.
    // This is how a second click that is let pass can be told from one that missed.
    QObject::connect(start, &QAbstractButton::clicked, [&] { ++startClicks; });
    QObject::connect(busy, &QAbstractButton::clicked, [&] { ++busyClicks; });

    DoubleClickAt(u"按钮1");
    // Handles events still waiting after the double click, so that a wizard about to close would
    // be gone before the checks.
    QCoreApplication::processEvents();

    EXPECT_EQ(startClicks, 1) << "the Start step ran more than once";
    EXPECT_EQ(busyClicks, 1) << "the second click missed the busy button";
    EXPECT_NE(*AppState.Task, 0) << "no download was started";
    EXPECT_TRUE(busy->isVisible()) << "the wizard window went";
}

}  // namespace
