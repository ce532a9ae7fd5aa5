#include "download/ProgressDisplay.h"

#include <cmath>
#include <cstdint>

#include "download/AppState.h"
#include "platform/Runtime.h"
#include "platform/Text.h"
#include "transfer/Transfer.h"

namespace {

// A size at or below this counts as not yet known.
constexpr double ProgressThreshold = 1e-7;
constexpr double PercentageFactor = 100.0;

double ReceivedPercentage() {
    const double received = static_cast<double>(GetReceivedBytes(AppState.Task));
    // Division first, then the factor: each step rounded to a double.
    const double fraction = received / AppState.TotalSize;
    return fraction * PercentageFactor;
}

}  // namespace

void ProgressTick() {
    if (ReadProperty("按钮1", Property::Disabled) != 1) {
        return;
    }
    const bool sizeKnown = std::fabs(AppState.TotalSize) > ProgressThreshold;

    if (sizeKnown) {
        const Text number = FormatNumber(ReceivedPercentage(), 0, false);
        const Text caption = Text::Concatenate(number.Get(), "%");
        WriteProperty("透明标签", Property::Caption, caption.Get());
    } else {
        WriteProperty("透明标签", Property::Caption, "");
    }

    std::int32_t position = 0;
    if (sizeKnown) {
        const double rounded = RoundNumber(ReceivedPercentage(), 0);
        // Truncation toward zero to 64 bits, of which the low 32 bits are kept.
        position = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded)));
    }
    WriteProperty("进度条", Property::Position, position);
}
