#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "app/AppState.h"
#include "download/DownloadEvents.h"
#include "platform/Runtime.h"
#include "platform/Transfer.h"
#include "tests/wizard/WizardFixture.h"

namespace {

const char* const PatienceNoticeStart = "根据服务器及网络的繁忙状况";
const char* const FailureNotice =
    "更新失败：未能下载或验证新版本，Brelvo未被改动。\r\n"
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
};

void PrintTo(const EventCase& c, std::ostream* out) { *out << c.Name; }


const EventCase EventCases[] = {
    {"SizeKnown", SizeKnown, 123456, 123456.0, "下载/更新中", 0, false},
    {"SizeKnownZero", SizeKnown, 0, 0.0, "下载/更新中", 0, false},
    {"SizeKnownNegative", SizeKnown, -1, -1.0, "下载/更新中", 0, false},
    {"SizeKnownLargest", SizeKnown, INT_MAX, 2147483647.0, "下载/更新中", 0, false},
    {"Finished", Finished, 0, 0.0, "运行", 1, false},
    {"Failed", Failed, FailureNetwork, 0.0, "运行", 1, true},
    {"OtherCode", 7, 99, 0.0, "下载/更新中", 0, false},
};

class DownloadEventTest : public WizardWindowTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(DownloadEventTest, EveryEventShowsTheBusyButtonAndTheCodeDoesTheRest) {
    const EventCase& event = GetParam();
    // From the Start state, as the creation step left it.
    ASSERT_EQ(ReadProperty("按钮1", Property::Visible), 1);
    ASSERT_EQ(ReadProperty("按钮2", Property::Visible), 0);

    EXPECT_EQ(DownloadEventHandler(event.Code, 11, event.Value, 22, 33), 0);

    EXPECT_EQ(ReadProperty("按钮1", Property::Visible), 0);
    EXPECT_EQ(ReadProperty("按钮2", Property::Visible), 1);
    EXPECT_EQ(AppState.TotalSize, event.TotalSize);
    EXPECT_EQ(ReadText("按钮2", Property::Caption), event.Caption);
    EXPECT_EQ(ReadProperty("按钮1", Property::Disabled), event.StartDisabled);
    const std::string notice = ReadText("透明标签2", Property::Caption);
    if (event.FailureNoticeShown) {
        EXPECT_EQ(notice, FailureNotice);
    } else {
        EXPECT_EQ(notice.rfind(PatienceNoticeStart, 0), 0u) << "the patience notice was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, DownloadEventTest, ::testing::ValuesIn(EventCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WizardWindowTest, LaterEventsKeepTheRunStateAndOverwriteTheSize) {
    DownloadEventHandler(SizeKnown, 0, 100, 0, 0);
    DownloadEventHandler(Finished, 0, 0, 0, 0);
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
