#include <QLocale>
#include <algorithm>
#include <cmath>

#include "platform/Encoding.h"
#include "platform/Runtime.h"

namespace {

// From this magnitude on a double holds no fraction, so it is already round.
constexpr double NoFraction = 4503599627370496.0;  // 2^52
// Powers of ten beyond this leave a double nothing to round.
constexpr std::int32_t MostDecimals = 308;

}  // namespace

double RoundNumber(double value, std::int32_t decimalPlaces) {
    if (!std::isfinite(value)) {
        return value;
    }
    const std::int32_t places = std::clamp(decimalPlaces, -MostDecimals, MostDecimals);
    double rounded = value;
    if (places >= 0) {
        const double scale = std::pow(10.0, places);
        const double scaled = value * scale;
        if (std::isfinite(scaled) && std::fabs(scaled) < NoFraction) {
            rounded = std::round(scaled) / scale;
        }
    } else {
        const double unit = std::pow(10.0, -places);
        rounded = std::round(value / unit) * unit;
    }
    // A value that rounds to nothing is plain zero, never -0.
    return rounded == 0.0 ? 0.0 : rounded;
}

Text FormatNumber(double value, std::int32_t decimals, bool thousandsSeparators) {
    QLocale locale = QLocale::c();
    locale.setNumberOptions(thousandsSeparators ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // Rounded first, so that a half goes away from zero as in RoundNumber and
    // the text shows the very value the progress bar is given.
    return EncodeText(locale.toString(RoundNumber(value, decimals), 'f', std::clamp(decimals, 0, MostDecimals)));
}
