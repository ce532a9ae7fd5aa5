/*
 * Sets the label, the bar, the Start button and AppState.TotalSize by hand, runs one ProgressTick
 * and reads label and bar back.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "download/AppState.h"
#include "download/ProgressDisplay.h"
#include "platform/Runtime.h"
#include "tests/wizard/WizardFixture.h"

namespace {

// Started is applied as the disabled state of 按钮1, which is how the tick knows of a start. Label
// and Position are the values expected afterwards.
struct TickCase {
    const char* Name;
    bool Started;
    double TotalSize;
    const char* Label;
    std::int32_t Position;
};

void PrintTo(const TickCase& c, std::ostream* out) { *out << c.Name; }


// No task has run here, so nothing has been received.
const TickCase NothingReceivedCases[] = {
    {"BeforeStartLeavesBothAlone", false, 300.0, "untouched", 42},
    {"SizeNotYetKnown", true, 0.0, "", 0},
    {"SizeBelowThreshold", true, 1e-8, "", 0},
    {"NoneOfAKnownSize", true, 300.0, "0%", 0},
    {"NoneOfANegativeSize", true, -300.0, "0%", 0},
};

class NothingReceivedTickTest : public WizardWindowTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(NothingReceivedTickTest, ShowsLabelAndBar) {
    const TickCase& tick = GetParam();
    // Neither value is one that a tick with nothing received writes, so "untouched" and 42 survive
    // only if the tick did not write at all. That is expected before the start; a started tick
    // with size 0 must clear them to "" and 0.
    WriteProperty("透明标签", Property::Caption, "untouched");
    WriteProperty("进度条", Property::Position, 42);
    WriteProperty("按钮1", Property::Disabled, tick.Started ? 1 : 0);
    AppState.TotalSize = tick.TotalSize;

    ProgressTick();

    EXPECT_EQ(ReadText("透明标签", Property::Caption), tick.Label);
    EXPECT_EQ(ReadProperty("进度条", Property::Position), tick.Position);
}

INSTANTIATE_TEST_SUITE_P(Ticks, NothingReceivedTickTest, ::testing::ValuesIn(NothingReceivedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
