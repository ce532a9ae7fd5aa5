#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/Runtime.h"

namespace {

// From this magnitude on a double holds no fraction, so it is already round.
constexpr double NoFraction = 4503599627370496.0;  // 2^52
// Powers of ten beyond this leave a double nothing to round.
constexpr std::int32_t MostDecimals = 308;

// Digits of the whole part in groups of three, from the right.
void SeparateThousands(std::string& number) {
    const std::size_t start = (number.front() == '-') ? 1 : 0;
    std::size_t end = number.find('.');
    if (end == std::string::npos) {
        end = number.size();
    }
    for (std::size_t group = end; group > start + 3; group -= 3) {
        number.insert(group - 3, 1, ',');
    }
}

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
    // Rounded first, so that a half goes away from zero as in RoundNumber and
    // the text shows the very value the progress bar is given.
    const double rounded = RoundNumber(value, decimals);
    if (!std::isfinite(rounded)) {
        return Text::Copy(std::isnan(rounded) ? "nan" : (rounded < 0 ? "-inf" : "inf"));
    }
    // The largest double has 309 whole digits, and there are at most 308 decimals.
    char digits[1 + 309 + 1 + MostDecimals];
    const auto written = std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed,
                                       std::clamp(decimals, 0, MostDecimals));
    std::string number(digits, written.ptr);
    if (thousandsSeparators) {
        SeparateThousands(number);
    }
    // Digits, signs and separators are the same bytes in every code page of the run time.
    return Text::Copy(number.c_str());
}
