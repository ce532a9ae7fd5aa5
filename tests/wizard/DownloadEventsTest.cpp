#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "download/AppState.h"
#include "download/DownloadEvents.h"
#include "download/ProgressDisplay.h"
#include "platform/Runtime.h"
#include "tests/wizard/WizardFixture.h"
#include "tools/release/Release.h"
#include "transfer/Transfer.h"

namespace {

// Only the beginning of the notice, enough to tell that it is still in place.
const char* const PatienceNoticeStart = "根据服务器及网络的繁忙状况";
const char* const NetworkFailureNotice =
    "更新失败：未能下载或验证新版本，Brelvo未被改动。\r\n"
    "原因：无法连接到升级服务器，或连接中断\r\n"
    "\r\n"
    "请点击“运行”启动原有版本，稍后再试。";

struct EventCase {
    const char* Name;
    std::int32_t Code;
    std::int32_t Value;
    double TotalSize;
    const char* Caption;
    std::int32_t StartDisabled;
    bool FailureNoticeShown;
    // Whether the keyboard reaches the button place again: only 运行.
    std::int32_t PlaceTabStop;
};

// Without this the test library would print the bytes of the structure as the parameter.
void PrintTo(const EventCase& c, std::ostream* out) { *out << c.Name; }


const EventCase EventCases[] = {
    {"SizeKnown", SizeKnown, 123456, 123456.0, "下载/更新中", 0, false, 0},
    {"SizeKnownZero", SizeKnown, 0, 0.0, "下载/更新中", 0, false, 0},
    {"SizeKnownNegative", SizeKnown, -1, -1.0, "下载/更新中", 0, false, 0},
    {"SizeKnownLargest", SizeKnown, INT_MAX, 2147483647.0, "下载/更新中", 0, false, 0},
    {"Finished", Finished, 0, 0.0, "运行", 1, false, 1},
    {"Failed", Failed, FailureNetwork, 0.0, "运行", 1, true, 1},
    {"OtherCode", 7, 99, 0.0, "下载/更新中", 0, false, 0},
};

class DownloadEventTest : public WizardWindowTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(DownloadEventTest, EveryEventShowsTheBusyButtonAndTheCodeDoesTheRest) {
    const EventCase& event = GetParam();
    // From the Start state, as the creation step left it.
    ASSERT_EQ(ReadProperty("按钮1", Property::Visible), 1);
    ASSERT_EQ(ReadProperty("按钮2", Property::Visible), 0);
    // As the Start step leaves it.
    WriteProperty("按钮2", Property::TabStop, 0);

    EXPECT_EQ(DownloadEventHandler(event.Code, 11, event.Value, 22, 33), 0);

    EXPECT_EQ(ReadProperty("按钮1", Property::Visible), 0);
    EXPECT_EQ(ReadProperty("按钮2", Property::Visible), 1);
    EXPECT_EQ(AppState.TotalSize, event.TotalSize);
    EXPECT_EQ(ReadText("按钮2", Property::Caption), event.Caption);
    EXPECT_EQ(ReadProperty("按钮1", Property::Disabled), event.StartDisabled);
    EXPECT_EQ(ReadProperty("按钮2", Property::TabStop), event.PlaceTabStop);
    const std::string notice = ReadText("透明标签2", Property::Caption);
    if (event.FailureNoticeShown) {
        EXPECT_EQ(notice, NetworkFailureNotice);
    } else {
        EXPECT_EQ(notice.rfind(PatienceNoticeStart, 0), 0u) << "the patience notice was replaced";
    }
}

// The name of each case becomes part of the test's name, so it must be unique and hold no spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Codes, DownloadEventTest, ::testing::ValuesIn(EventCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct ReasonCase {
    const char* Name;
    std::int32_t Failure;
    const char* Reason;
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.Name; }

const ReasonCase ReasonCases[] = {
    {"Refused", FailureRefused, "原因：这次升级不被本程序允许"},
    {"Network", FailureNetwork, "原因：无法连接到升级服务器，或连接中断"},
    {"ServerStatus", FailureServerStatus, "原因：升级服务器未能提供新版本"},
    {"Incomplete", FailureIncomplete, "原因：下载的文件不完整或大小不符"},
    {"Verification", FailureVerification, "原因：新版本的签名缺失或无效"},
    {"Disk", FailureDisk, "原因：无法写入Brelvo的文件夹，或Brelvo正在运行"},
    {"Deadline", FailureDeadline, "原因：下载用时过长，已停止"},
    {"OlderRelease", FailureOlderRelease, "原因：服务器提供的版本比已安装的版本旧"},
    {"Receipt", FailureReceipt, "原因：无法读取Brelvo文件夹中的Brelvo.exe.minisig"},
    {"Unexpected", FailureUnexpected, "原因：下载时出现了意外的问题"},
    {"NotElevated", FailureNotElevated, "原因：没有获得修改Brelvo文件夹的权限"},
    {"FolderName", FailureFolderName, "原因：Brelvo所在文件夹的名称含有无法使用的字符"},
    {"Running", FailureRunning, "原因：Brelvo正在运行，请先关闭Brelvo，再重新启动升级程序"},
    {"Unknown", 99, "原因：下载时出现了意外的问题"},
};

class FailureReasonTest : public WizardWindowTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(FailureReasonTest, TheNoticeNamesTheReasonOnItsSecondLine) {
    DownloadEventHandler(Failed, 0, GetParam().Failure, 0, 0);

    EXPECT_EQ(ReadText("透明标签2", Property::Caption),
              std::string("更新失败：未能下载或验证新版本，Brelvo未被改动。\r\n") + GetParam().Reason +
                  "\r\n\r\n请点击“运行”启动原有版本，稍后再试。");
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureReasonTest, ::testing::ValuesIn(ReasonCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Whether value is a failure's; a failure added without its case here stops
// the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
bool IsTransferFailure(std::int32_t value) {
    switch (static_cast<TransferFailure>(value)) {
    case FailureUnexpected:
    case FailureRefused:
    case FailureNetwork:
    case FailureServerStatus:
    case FailureIncomplete:
    case FailureVerification:
    case FailureDisk:
    case FailureDeadline:
    case FailureOlderRelease:
    case FailureReceipt:
    case FailureNotElevated:
    case FailureFolderName:
    case FailureRunning:
        return true;
    }
    return false;
}
#pragma GCC diagnostic pop

// Each failure is told in words of its own, not as an unexpected problem,
// by the wizard and by the maker's release tool alike.
TEST_F(WizardWindowTest, EveryFailureHasItsOwnWordsInTheWizardAndTheReleaseTool) {
    DownloadEventHandler(Failed, 0, FailureUnexpected, 0, 0);
    const std::string unexpected = ReadText("透明标签2", Property::Caption);
    for (std::int32_t value = FailureUnexpected + 1; value <= std::numeric_limits<std::uint8_t>::max(); ++value) {
        if (!IsTransferFailure(value)) {
            continue;
        }
        DownloadEventHandler(Failed, 0, value, 0, 0);
        EXPECT_NE(ReadText("透明标签2", Property::Caption), unexpected) << "the wizard's reason of " << value;
        EXPECT_STRNE(DescribeFailure(value), DescribeFailure(FailureUnexpected)) << "the release tool's of " << value;
    }
}

// A signature that fails after the whole file arrived must not leave a full
// bar under the failure notice.
TEST_F(WizardWindowTest, AfterAFailureTheBarIsEmptyAndStaysSo) {
    ClickButton(u"删除按钮");
    // ProgressTick takes a disabled 按钮1 as the sign that the download has started; without it the
    // tick below would leave label and bar alone and prove nothing.
    WriteProperty("按钮1", Property::Disabled, 1);
    DownloadEventHandler(SizeKnown, 0, 300, 0, 0);
    WriteProperty("透明标签", Property::Caption, "100%");
    WriteProperty("进度条", Property::Position, 100);

    DownloadEventHandler(Failed, 0, FailureVerification, 0, 0);
    EXPECT_EQ(ReadText("透明标签", Property::Caption), "");
    EXPECT_EQ(ReadProperty("进度条", Property::Position), 0);

    // If the size of 300 still counted, this tick would write "0%", as it does for a known size
    // with nothing received. An empty label shows that the failure ended the count as well.
    ProgressTick();
    EXPECT_EQ(ReadText("透明标签", Property::Caption), "");
    EXPECT_EQ(ReadProperty("进度条", Property::Position), 0);
}

TEST_F(WizardWindowTest, LaterEventsKeepTheRunStateAndOverwriteTheSize) {
    DownloadEventHandler(SizeKnown, 0, 100, 0, 0);
    DownloadEventHandler(Finished, 0, 0, 0, 0);
    // A size that arrives after the end still replaces the 100 with 250, but it must not turn the
    // caption back from "运行".
    DownloadEventHandler(SizeKnown, 0, 250, 0, 0);
    DownloadEventHandler(Finished, 0, 0, 0, 0);

    EXPECT_EQ(AppState.TotalSize, 250.0);
    EXPECT_EQ(ReadText("按钮2", Property::Caption), "运行");
    EXPECT_EQ(ReadProperty("按钮1", Property::Visible), 0);
    EXPECT_EQ(ReadProperty("按钮1", Property::Disabled), 1);
    EXPECT_EQ(ReadProperty("按钮2", Property::Visible), 1);
    EXPECT_EQ(ReadProperty("按钮2", Property::Disabled), 0);
}

}  // namespace
