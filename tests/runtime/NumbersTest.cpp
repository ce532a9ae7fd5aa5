/*
 * Checks FormatNumber and RoundNumber against tables of expected results, with halves going away
 * from zero. The whole-number table runs through both functions, so that a text and a number made
 * from one value cannot differ unnoticed. The other tests cover decimals, separators, negative
 * places, extreme place counts, infinities and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "platform/Runtime.h"

namespace {

// The table holds values where adding 0.5 and cutting off goes wrong: 4503599627370497 is 2^52 +
// 1, where doubles are 1 apart, so the sum would itself round to the even 4503599627370498.
struct WholeNumberCase {
    double Value;
    const char* Formatted;
    double Rounded;
};

// The percentage label and the bar are made from the same value with 0
// decimals; they must agree, ties included.
const WholeNumberCase WholeNumberCases[] = {
    {0.0, "0", 0.0},
    {0.4, "0", 0.0},
    {0.5, "1", 1.0},
    {1.5, "2", 2.0},
    {2.5, "3", 3.0},
    {2.4999999999, "2", 2.0},
    {100.0 / 3.0, "33", 33.0},
    {200.0 / 3.0, "67", 67.0},
    {99.5, "100", 100.0},
    {150.0, "150", 150.0},
    {-0.4, "0", 0.0},
    {-0.0, "0", 0.0},
    {-0.5, "-1", -1.0},
    {-2.5, "-3", -3.0},
    {-37.2, "-37", -37.0},
    {2147483647.5, "2147483648", 2147483648.0},
    {1e15 + 0.5, "1000000000000001", 1e15 + 1.0},
    {4503599627370497.0, "4503599627370497", 4503599627370497.0},
    {1e20, "100000000000000000000", 1e20},
};

// GoogleTest finds this by its name and shows the value in place of the struct's raw bytes.
void PrintTo(const WholeNumberCase& number, std::ostream* out) { *out << number.Value; }

class WholeNumbers : public ::testing::TestWithParam<WholeNumberCase> {};

TEST_P(WholeNumbers, FormatAndRoundHalvesAwayFromZero) {
    const WholeNumberCase& number = GetParam();
    const Text formatted = FormatNumber(number.Value, 0, false);
    ASSERT_FALSE(formatted.IsNull());
    EXPECT_STREQ(formatted.Get(), number.Formatted) << "value " << number.Value;

    const double rounded = RoundNumber(number.Value, 0);
    EXPECT_EQ(rounded, number.Rounded) << "value " << number.Value;
    // -0.0 equals 0.0 in the comparison above, so only the sign bit tells that -0.4 gave a plain
    // zero.
    EXPECT_FALSE(std::signbit(rounded) && rounded == 0.0) << "-0 from " << number.Value;
}

INSTANTIATE_TEST_SUITE_P(Numbers, WholeNumbers, ::testing::ValuesIn(WholeNumberCases));

// 0.125 is exact in binary, so it is a true tie at two decimals and becomes 0.13. -0.001 rounds to
// zero and must lose its sign.
TEST(Numbers, DecimalsAndThousandsSeparators) {
    const struct {
        double Value;
        int Decimals;
        bool Separators;
        const char* Expected;
    } cases[] = {
        {1234567.891, 2, true, "1,234,567.89"},
        {1234567.891, 2, false, "1234567.89"},
        {1234567.0, 0, true, "1,234,567"},
        {0.125, 2, false, "0.13"},
        {-0.125, 2, false, "-0.13"},
        {-0.001, 2, false, "0.00"},
        {7.0, 3, false, "7.000"},
    };
    for (const auto& number : cases) {
        EXPECT_STREQ(FormatNumber(number.Value, number.Decimals, number.Separators).Get(), number.Expected)
            << number.Value << " with " << number.Decimals << " decimals";
    }
}

TEST(Numbers, RoundingToOtherPlaces) {
    EXPECT_EQ(RoundNumber(0.125, 2), 0.13);
    // Negative places round left of the point: 1250 is 12.5 hundreds, which goes to 13, hence
    // 1300.
    EXPECT_EQ(RoundNumber(1250.0, -2), 1300.0);
    EXPECT_EQ(RoundNumber(-1250.0, -2), -1300.0);
    // Places beyond what a double holds leave the value, or nothing, behind.
    EXPECT_EQ(RoundNumber(1.5, 400), 1.5);
    EXPECT_EQ(RoundNumber(123.0, -400), 0.0);
    // The smallest int32 has no positive counterpart, so negating the places in that type would
    // overflow.
    EXPECT_EQ(RoundNumber(1.5, std::numeric_limits<std::int32_t>::min()), 0.0);
}

TEST(Numbers, ValuesThatAreNoNumbersStayAsTheyAre) {
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RoundNumber(infinity, 0), infinity);
    EXPECT_EQ(RoundNumber(-infinity, 0), -infinity);
    EXPECT_TRUE(std::isnan(RoundNumber(std::nan(""), 0)));
    EXPECT_STREQ(FormatNumber(infinity, 0, false).Get(), "inf");
}

}  // namespace
