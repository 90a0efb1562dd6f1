/*
 * Checks the conversions between numbers and drawing text in both directions, for lengths held in
 * inches and angles held in radians. Tables of value, units, precision, mode and expected text go
 * through small wrappers that take plain integers for the units and turn a refusal into visible
 * text. Other tests compare two routes to one result: the fast formatter and parser against the
 * exact ones, and a format, read, format round trip that must end in the text it began with.
 * Lengths use units 1 to 5 and angles 0 to 4, and numbers outside those ranges must be refused.
 */
#include <morvane/conversions.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The tables give units types as the drawing stores them, numbers that need not name a type.
std::optional<std::wstring> formatLength(double value, int units, int precision, int unitMode) {
    return morvane::formatLength(value, static_cast<LinearUnitsType>(units), precision, unitMode);
}
std::optional<std::wstring> formatAngle(double radians, int units, int precision, int unitMode,
                                        double angBase) {
    return morvane::formatAngle(radians, static_cast<AngularUnitsType>(units), precision, unitMode, angBase);
}
std::optional<double> parseAngle(std::wstring_view text, int units, double angBase) {
    return morvane::parseAngle(text, static_cast<AngularUnitsType>(units), angBase);
}

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tables are written in degrees while the library takes radians, so values pass through here
// first. The product is rounded, which is why parsed angles are compared with a tolerance.
double rad(double degrees) {
    return degrees * kPi / 180.0;
}

// Gives a refusal a text of its own, so a row that is unexpectedly refused fails with a readable
// message instead of dereferencing an empty optional.
std::wstring show(const std::optional<std::wstring>& s) {
    return s ? *s : L"<nullopt>";
}

// One row: a length in inches and the text it must give. The mode changes only the joints in feet
// and fraction texts: 15.5 in units 4 is 1'-3 1/2" in mode 0 and 1'3-1/2" in mode 1.
struct LengthCase {
    double value;
    int units;
    int precision;
    int unitMode;
    const wchar_t* expected;
};

// Uses EXPECT so that one bad row does not hide the rest. All rows fail at the same source line,
// so the streamed fields are what tells them apart.
void expectLengths(const std::vector<LengthCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(show(formatLength(c.value, c.units, c.precision, c.unitMode)), c.expected)
            << "value " << c.value << " units " << c.units << " precision " << c.precision << " mode "
            << c.unitMode;
    }
}

// One row for angles. The degrees are those to be shown, counted from the base, not the raw angle
// handed to the formatter.
struct AngleCase {
    double degrees;
    int units;
    int precision;
    int unitMode;
    const wchar_t* expected;
};

// Adds the base (in radians) to the angle before formatting, and the formatter takes it off again,
// so a row keeps its expected text whatever the base. With a base of 30 degrees, the row for 45
// passes in 75 and expects 45.00.
void expectAngles(const std::vector<AngleCase>& cases, double angBase = 0.0) {
    for (const auto& c : cases) {
        EXPECT_EQ(show(formatAngle(rad(c.degrees) + angBase, c.units, c.precision, c.unitMode, angBase)),
                  c.expected)
            << "degrees " << c.degrees << " units " << c.units << " precision " << c.precision << " mode "
            << c.unitMode << " base " << angBase;
    }
}

}  // namespace

TEST(FormatLength, DesignTable) {
    // In the fractional units precision is a power of two: 4 means sixteenths, 8 means 256ths. So
    // 2.00390625, which is 2 + 1/256, shows its fraction at precision 8 but becomes plain 2 at
    // precision 4. 11.99 is 191.84 sixteenths, rounds to 192, and so becomes a whole foot.
    expectLengths({
        {15.5, 1, 4, 0, L"1.5500E+01"},
        {15.5, 1, 4, 1, L"1.5500E+01"},
        {2.00390625, 1, 8, 0, L"2.00390625E+00"},
        {0.0, 1, 4, 0, L"0.0000E+00"},
        {15.5, 2, 4, 0, L"15.5000"},
        {15.5, 2, 4, 1, L"15.5000"},
        {2.00390625, 2, 8, 0, L"2.00390625"},
        {0.0, 2, 4, 0, L"0.0000"},
        {15.5, 3, 4, 0, L"1'-3.5000\""},
        {15.5, 3, 4, 1, L"1'3.5000\""},
        {2.00390625, 3, 8, 0, L"0'-2.00390625\""},
        {0.0, 3, 4, 0, L"0'-0.0000\""},
        {15.5, 4, 4, 0, L"1'-3 1/2\""},
        {15.5, 4, 4, 1, L"1'3-1/2\""},
        {2.00390625, 4, 8, 0, L"0'-2 1/256\""},
        {0.0, 4, 4, 0, L"0'-0\""},
        {15.5, 5, 4, 0, L"15 1/2"},
        {15.5, 5, 4, 1, L"15-1/2"},
        {2.00390625, 5, 8, 0, L"2 1/256"},
        {0.0, 5, 4, 0, L"0"},
        {0.5, 4, 4, 0, L"0'-0 1/2\""},
        {11.99, 4, 4, 0, L"1'-0\""},
        {-15.5, 4, 4, 0, L"-1'-3 1/2\""},
        {2.00390625, 5, 4, 0, L"2"},
        {15.5, 2, 0, 0, L"16"},
    });
}

TEST(FormatLength, PrecisionsZeroFourEightBothModes) {
    // 27.3046875 inches = 2'-3 39/128".
    expectLengths({
        {27.3046875, 1, 0, 0, L"3E+01"},
        {27.3046875, 1, 8, 1, L"2.73046875E+01"},
        {27.3046875, 2, 0, 1, L"27"},
        {27.3046875, 2, 8, 0, L"27.30468750"},
        {27.3046875, 3, 0, 0, L"2'-3\""},
        {27.3046875, 3, 0, 1, L"2'3\""},
        {27.3046875, 3, 4, 0, L"2'-3.3047\""},
        {27.3046875, 3, 8, 1, L"2'3.30468750\""},
        {27.3046875, 4, 0, 0, L"2'-3\""},
        {27.3046875, 4, 0, 1, L"2'3\""},
        {27.3046875, 4, 4, 0, L"2'-3 5/16\""},
        {27.3046875, 4, 4, 1, L"2'3-5/16\""},
        {27.3046875, 4, 8, 0, L"2'-3 39/128\""},
        {27.3046875, 5, 0, 1, L"27"},
        {27.3046875, 5, 4, 0, L"27 5/16"},
        {27.3046875, 5, 8, 1, L"27-39/128"},
        // Fractions are reduced; a zero whole number is still shown.
        {0.5, 5, 4, 0, L"0 1/2"},
        {0.5, 5, 4, 1, L"0-1/2"},
        {0.75, 5, 8, 0, L"0 3/4"},
        {0.5, 4, 8, 1, L"0'0-1/2\""},
        {24.0, 4, 8, 0, L"2'-0\""},
        // Above 8 counts as 8.
        {2.00390625, 5, 9, 0, L"2 1/256"},
        {1.0 / 3.0, 2, 100, 0, L"0.33333333"},
    });
}

TEST(FormatLength, RoundsHalfAwayFromZeroWithCarries) {
    // Rounding has to come before the split into feet, inches and fraction. 11.99999 at four
    // decimals is 12.0000 and must carry to 1'-0.0000", where splitting first would leave twelve
    // inches beside zero feet. The same holds for 15.97, which is 255.52 sixteenths and rounds to
    // 256, a whole 16, and for the exponent, as 9.99996 becomes 1.0000E+01.
    expectLengths({
        {2.5, 2, 0, 0, L"3"},
        {0.125, 2, 2, 0, L"0.13"},
        {2.675, 2, 2, 0, L"2.68"},  // as typed, though the double is a little below
        {9.99995, 2, 4, 0, L"10.0000"},
        {0.00004, 2, 4, 0, L"0.0000"},
        {0.00005, 2, 4, 0, L"0.0001"},
        {0.000004, 2, 4, 0, L"0.0000"},
        {999.96, 2, 1, 0, L"1000.0"},
        {9.99996, 1, 4, 0, L"1.0000E+01"},
        {0.99999, 1, 2, 0, L"1.00E+00"},
        {0.000123456, 1, 2, 0, L"1.23E-04"},
        {11.99999, 3, 4, 0, L"1'-0.0000\""},
        {143.99999, 3, 4, 1, L"12'0.0000\""},
        {11.5, 3, 0, 0, L"1'-0\""},
        {15.97, 5, 4, 0, L"16"},
        {15.97, 4, 4, 0, L"1'-4\""},
        {11.97, 4, 4, 1, L"1'0\""},
        {1.03125, 5, 4, 0, L"1 1/16"},  // exactly 1 1/32: half a sixteenth, up
        {1.09375, 5, 4, 0, L"1 1/8"},   // exactly 1 3/32: up to 2/16, reduced
        {0.25, 4, 1, 0, L"0'-0 1/2\""},
        {0.2, 4, 1, 0, L"0'-0\""},
    });
}

TEST(FormatLength, NegativeValues) {
    // The sign belongs to the whole text and is decided after rounding. -0.5 keeps its minus
    // although its whole part is 0, because a half remains; -0.01 is -0.16 sixteenths, rounds to
    // nothing and loses it.
    expectLengths({
        {-15.5, 1, 4, 0, L"-1.5500E+01"},
        {-15.5, 2, 4, 0, L"-15.5000"},
        {-15.5, 3, 4, 0, L"-1'-3.5000\""},
        {-15.5, 5, 4, 1, L"-15-1/2"},
        {-2.5, 2, 0, 0, L"-3"},
        {-0.5, 5, 4, 0, L"-0 1/2"},
        // Nothing left after rounding: no minus sign.
        {-0.0, 1, 4, 0, L"0.0000E+00"},
        {-0.0, 2, 4, 0, L"0.0000"},
        {-0.00001, 2, 4, 0, L"0.0000"},
        {-0.00001, 3, 4, 0, L"0'-0.0000\""},
        {-0.01, 4, 4, 0, L"0'-0\""},
        {-0.01, 5, 4, 0, L"0"},
    });
}

TEST(FormatLength, ExtremeMagnitudes) {
    // These rows reach past ordinary integer arithmetic: 1e20 does not fit in 64 bits, yet each
    // digit is expected. 123456789012.375 divides into exactly 10288065751 feet with 3/8 inch
    // left, so an error of one unit anywhere would show.
    expectLengths({
        {1e20, 2, 2, 0, L"100000000000000000000.00"},
        {1.2e20, 3, 0, 0, L"10000000000000000000'-0\""},
        {1e300, 1, 4, 0, L"1.0000E+300"},
        {1e-300, 1, 4, 0, L"1.0000E-300"},
        {4.9e-324, 2, 8, 0, L"0.00000000"},
        {18014398509481988.0, 5, 8, 0, L"18014398509481988"},
        {123456789012.375, 4, 3, 0, L"10288065751'-0 3/8\""},
    });
    // The largest double has 309 digits before the point. With a sign, the point and eight
    // decimals that makes 319 characters in decimal units, so 330 leaves a little room for feet
    // and inch marks.
    const double huge = std::numeric_limits<double>::max();
    for (int units = 1; units <= 5; ++units) {
        const auto text = formatLength(-huge, units, 8, 0);
        ASSERT_TRUE(text) << units;
        EXPECT_EQ(text->front(), L'-');
        EXPECT_LT(text->size(), 330u);
    }
    EXPECT_EQ(formatLength(huge, 2, 0, 0)->size(), 309u);
    EXPECT_EQ(formatLength(huge, 2, 0, 0)->substr(0, 6), L"179769");
}

// The integer fast path gives the text of the exact path for every value it takes: random
// doubles of every magnitude, everyday lengths, and values on and a few ulps around the ties
// of each precision, where the two could part.
TEST(FormatLength, FastPathWritesWhatTheExactPathWrites) {
    // The fixed seed makes a reported difference come back on the next run with the same standard
    // library.
    std::mt19937_64 rng(24);
    std::vector<double> values;
    for (int i = 0; i < 120000; ++i) {
        // Raw random bits reach every exponent, subnormals included, and now and then give NaN or
        // infinity, for which the two paths must agree as well.
        values.push_back(std::bit_cast<double>(rng()));
        values.push_back(std::uniform_real_distribution<double>(-2e4, 2e4)(rng));
        // A tie of precision p: a whole number of steps and a half, then its neighbours.
        const int p = static_cast<int>(rng() % 9);
        // With p = 2 and 267 drawn, this is 267.5 / 100 = 2.675. The division rounds, so the
        // double can land just under or just over the true tie, which is where a shortcut in the
        // rounding would go wrong.
        const double tie = (static_cast<double>(rng() % 20000000) + 0.5) / std::pow(10.0, p);
        // A factor from 0.001 to 1000 moves the tie to another decimal place, so that the same
        // digits are also met at other precisions and magnitudes.
        const double scale = std::pow(10.0, static_cast<double>(rng() % 7) - 3.0);
        for (double v : {tie, tie * scale}) {
            values.push_back(v);
            // One step below the tie, then one and two steps above it. The values are positive and
            // far below 1e300, so stepping towards that bound moves up.
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, 1e300));
            values.push_back(std::nextafter(std::nextafter(v, 1e300), 1e300));
        }
    }
    // Values at the edges: both zeros, carries such as 99999.5 into a sixth digit, 2 to the 52nd,
    // from where doubles have no fraction, and magnitudes near both ends of the range.
    for (double v : {0.0, -0.0, 9.99995, 99999.5, 0.5, 1e15, 1e-15, 4503599627370496.0, 5e-324, 1e308}) {
        values.push_back(v);
    }
    // A text longer than 64 characters, such as 1e308 in decimal units, does not fit. The fast
    // call then gives length 0 and the exact one must do the same, so the two compare as equal
    // empty texts.
    std::array<wchar_t, 64> fast{};
    std::array<wchar_t, 64> exact{};
    std::size_t differences = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // Position picks the options, as trying all eighteen for over a million values would take
        // too long. Indexes 0 to 8 get precisions 0 to 8 in mode 0, 9 to 17 the same in mode 1,
        // and then the pattern repeats.
        const int p = static_cast<int>(i % 9);
        const int mode = static_cast<int>((i / 9) % 2);
        // Only the units that write decimals are compared here; the two fractional ones are
        // covered by the tables.
        for (auto units :
             {LinearUnitsType::Scientific, LinearUnitsType::Decimal, LinearUnitsType::FeetDecimalInches}) {
            const std::size_t n = morvane::formatLengthInto(fast, v, units, p, mode);
            const std::size_t m = morvane::detail::formatLengthExactInto(exact, v, units, p, mode);
            // The views must be cut to the returned lengths: no terminator is written, and the
            // reused buffers still hold the characters of earlier, longer texts.
            const std::wstring_view a(fast.data(), n);
            const std::wstring_view b(exact.data(), m);
            // The counter moves only on a mismatch, and on each one, so the final check sees the
            // true total while the log stops at ten entries.
            if (a != b && differences++ < 10) {
                ADD_FAILURE() << "value " << testing::PrintToString(v) << " units " << static_cast<int>(units)
                              << " p " << p << ": fast " << testing::PrintToString(std::wstring(a))
                              << ", exact " << testing::PrintToString(std::wstring(b));
            }
        }
    }
    EXPECT_EQ(differences, 0u);
}

// Into a caller's buffer: the text without a terminator when it fits, nothing when it does
// not, and the long texts of huge values through the same buffer.
TEST(FormatLength, IntoTheCallersBuffer) {
    std::array<wchar_t, 8> small{};
    // 15.5000 takes seven characters: it fits in eight places, and the six-place span below
    // refuses it. A return of 0 stands for both a lack of room and a value that cannot be shown,
    // as with NaN.
    EXPECT_EQ(morvane::formatLengthInto(small, 15.5, LinearUnitsType::Decimal, 4, 0), 7u);
    EXPECT_EQ(std::wstring_view(small.data(), 7), L"15.5000");
    EXPECT_EQ(morvane::formatLengthInto(std::span(small).first(6), 15.5, LinearUnitsType::Decimal, 4, 0), 0u);
    EXPECT_EQ(morvane::formatLengthInto(small, kNaN, LinearUnitsType::Decimal, 4, 0), 0u);
    std::array<wchar_t, morvane::kMaxFormattedLength> big{};
    // Feet make the number about a twelfth as large, which still leaves over 300 digits, so this
    // text needs the full-size buffer.
    const std::size_t n = morvane::formatLengthInto(big, 1e308, LinearUnitsType::FeetFractionalInches, 8, 0);
    EXPECT_EQ(std::wstring_view(big.data(), n), show(formatLength(1e308, 4, 8, 0)));
    EXPECT_GT(n, 300u);
    std::array<wchar_t, 24> angle{};
    const std::size_t k =
        morvane::formatAngleInto(angle, rad(315.5), AngularUnitsType::SurveyorBearing, 8, 0, 0.0);
    EXPECT_EQ(std::wstring_view(angle.data(), k), L"S 45d30'00.0000\" E");
    EXPECT_EQ(morvane::formatAngleInto(std::span(angle).first(4), 1.0, AngularUnitsType::Radians, 4, 0, 0.0),
              0u);
}

TEST(FormatLength, RefusesWhatItCannotShow) {
    for (double v : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(formatLength(v, 2, 4, 0));
    }
    for (int units : {-1, 0, 6, 1000}) {
        EXPECT_FALSE(formatLength(1.0, units, 4, 0)) << units;
    }
    // The two ends of the precision range differ: a negative precision is refused, while one above
    // 8 is accepted and treated as 8.
    EXPECT_FALSE(formatLength(1.0, 2, -1, 0));
    EXPECT_FALSE(formatLength(1.0, 4, -100, 0));
}

TEST(FormatAngle, DesignTable) {
    // This angle is 45d30'15" with a trace left over. As a bearing it is counted from north, 90 -
    // 45.504 = 44.496 degrees, hence 44d29'45" and, at precision 0, 44d where the plain angle
    // rounds up to 46.
    const double a = 45.50416667;
    expectAngles({
        {a, 0, 4, 0, L"45.5042"},
        {a, 0, 0, 0, L"46"},
        {a, 1, 4, 0, L"45d30'15\""},
        {a, 1, 0, 0, L"46d"},
        {a, 2, 4, 0, L"50.5602g"},
        {a, 2, 0, 0, L"51g"},
        {a, 3, 4, 0, L"0.7942r"},
        {a, 3, 0, 0, L"1r"},
        {a, 4, 4, 0, L"N 44d29'45\" E"},
        {a, 4, 0, 0, L"N 44d E"},
        {a, 4, 4, 1, L"N44d29'45\"E"},
        {a, 4, 0, 1, L"N44dE"},
    });
}

TEST(FormatAngle, DegMinSecPrecisionSteps) {
    // For these units precision picks the smallest part shown: 0 gives degrees, 1 and 2 minutes, 3
    // and 4 seconds, and 5 to 8 seconds with one to four decimals. The angle is rounded at that
    // part and not cut off, so the bearing 44d29'45" becomes 44d30' when minutes come last.
    const double a = 45.50416667;  // 45d30'15.000012"
    const wchar_t* dms[] = {L"46d",           L"45d30'",         L"45d30'",
                            L"45d30'15\"",    L"45d30'15\"",     L"45d30'15.0\"",
                            L"45d30'15.00\"", L"45d30'15.000\"", L"45d30'15.0000\""};
    const wchar_t* bearing[] = {L"N44dE",           L"N44d30'E",         L"N44d30'E",
                                L"N44d29'45\"E",    L"N44d29'45\"E",     L"N44d29'45.0\"E",
                                L"N44d29'45.00\"E", L"N44d29'45.000\"E", L"N44d29'45.0000\"E"};
    for (int p = 0; p <= 8; ++p) {
        EXPECT_EQ(show(formatAngle(rad(a), 1, p, 0, 0.0)), dms[p]) << p;
        EXPECT_EQ(show(formatAngle(rad(a), 4, p, 1, 0.0)), bearing[p]) << p;
    }
    // Minutes and seconds are padded to two digits and degrees are not, as 1d02'03.5000" shows.
    expectAngles({
        {1.0 + 2.0 / 60 + 3.5 / 3600, 1, 8, 0, L"1d02'03.5000\""},
        {0.0, 1, 4, 0, L"0d00'00\""},
        {0.0, 0, 8, 0, L"0.00000000"},
        {10.25, 3, 8, 0, L"0.17889625r"},
    });
}

TEST(FormatAngle, CarriesAndFullTurn) {
    // Rounding can carry through every part, and an angle that reaches a full turn must show as
    // zero: 359.6 at precision 0 gives 0, not 360. In radians the rounded number is held against 2
    // pi itself. 6.2832 and 6.28319 lie above 6.2831853 and become zero; 6.283185 lies below it
    // and stays.
    expectAngles({
        {45.9999999, 1, 3, 0, L"46d00'00\""},
        {30.9999999, 1, 1, 0, L"31d00'"},
        {10.0 + 59.9999 / 60, 1, 2, 0, L"11d00'"},
        {10.0 + 20.0 / 60 + 59.996 / 3600, 1, 6, 0, L"10d21'00.00\""},
        {359.99999, 0, 4, 0, L"0.0000"},
        {359.99999, 1, 4, 0, L"0d00'00\""},
        {359.6, 0, 0, 0, L"0"},
        {359.4, 0, 0, 0, L"359"},
        {359.99999, 2, 4, 0, L"0.0000g"},
        {359.99999, 3, 4, 0, L"0.0000r"},
        {359.9999, 3, 4, 0, L"0.0000r"},  // 6.2831836 shows as a full turn would
        {359.99, 3, 4, 0, L"6.2830r"},
        // Radians that round to just below a turn are not one: 2 pi is 6.28318...
        {330.0, 3, 0, 0, L"6r"},
        {359.8, 3, 2, 0, L"6.28r"},
        {359.99, 3, 3, 0, L"6.283r"},
        {359.9999, 3, 6, 0, L"6.283184r"},
        {359.99999999, 3, 6, 0, L"6.283185r"},
        {359.99999999, 3, 5, 0, L"0.00000r"},
        {0.5, 0, 0, 0, L"1"},
    });
}

TEST(FormatAngle, BringsAnglesIntoOneTurn) {
    // Any number of turns is taken off, in either direction: 3645 is ten turns and 45 degrees, and
    // -720.5 becomes 359.5. A tiny negative angle first wraps to just under 360, then rounds to a
    // full turn, and so has to end as 0.0000.
    expectAngles({
        {-90.0, 0, 2, 0, L"270.00"},
        {450.0, 0, 2, 0, L"90.00"},
        {3645.0, 1, 0, 0, L"45d"},
        {-720.5, 0, 1, 0, L"359.5"},
        {-0.000001, 0, 4, 0, L"0.0000"},
        {1e7 * 360.0 + 12.5, 0, 1, 0, L"12.5"},
    });
    // The angle shown is the angle minus the base.
    expectAngles({{45.0, 0, 2, 0, L"45.00"}, {-100.0, 1, 0, 0, L"260d"}, {315.0, 4, 0, 0, L"S 45d E"}},
                 rad(30.0));
    // This base is in radians and is more than one turn below zero; the difference must still come
    // out at 0 and 90 degrees.
    expectAngles({{0.0, 0, 4, 0, L"0.0000"}, {90.0, 4, 3, 0, L"N"}}, -7.5);
    EXPECT_EQ(show(formatAngle(0.0, 0, 2, 0, kPi / 2)), L"270.00");
    // Both inputs are finite, but their difference is 2e308, beyond the largest double, so the
    // result is refused. The next line shows that 1e308 by itself is accepted.
    EXPECT_EQ(show(formatAngle(1e308, 0, 2, 0, -1e308)), L"<nullopt>");
    EXPECT_TRUE(formatAngle(1e308, 0, 2, 0, 0.0));
}

TEST(FormatAngle, BearingQuadrantsAndCompassPoints) {
    // Angles run counterclockwise from east, while a bearing is counted from the nearer of north
    // and south towards east or west. So 100.5 is 10d30' from north towards west, and 260.25 is
    // 270 - 260.25 = 9d45' from south towards west. The choice of a lone letter follows the
    // rounded bearing: 90.4 in whole degrees is 0 from north and gives N, but 179.4 is 89 and
    // stays written out.
    expectAngles({
        {135.0, 4, 0, 0, L"N 45d W"},
        {225.0, 4, 0, 0, L"S 45d W"},
        {315.0, 4, 0, 0, L"S 45d E"},
        {100.5, 4, 1, 0, L"N 10d30' W"},
        {260.25, 4, 3, 1, L"S9d45'00\"W"},
        {280.0 + 1.0 / 3600, 4, 4, 0, L"S 10d00'01\" E"},
        {0.0, 4, 4, 0, L"E"},
        {90.0, 4, 4, 0, L"N"},
        {180.0, 4, 8, 1, L"W"},
        {270.0, 4, 0, 1, L"S"},
        {360.0, 4, 0, 0, L"E"},
        // The rounded bearing reaches 0 or 90 degrees: the compass letter alone.
        {89.99999, 4, 0, 0, L"N"},
        {0.00001, 4, 0, 0, L"E"},
        {90.4, 4, 0, 0, L"N"},
        {179.9999, 4, 3, 0, L"W"},
        {269.99999999, 4, 8, 0, L"S"},
        {359.99999, 4, 4, 0, L"E"},
        {179.4, 4, 0, 0, L"N 89d W"},
    });
}

TEST(FormatAngle, RefusesWhatItCannotShow) {
    // A value that is not finite is refused in either place, as the angle or as the base.
    for (double v : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(formatAngle(v, 0, 4, 0, 0.0));
        EXPECT_FALSE(formatAngle(1.0, 0, 4, 0, v));
    }
    for (int units : {-1, 5, 100}) {
        EXPECT_FALSE(formatAngle(1.0, units, 4, 0, 0.0)) << units;
    }
    EXPECT_FALSE(formatAngle(1.0, 1, -1, 0, 0.0));
    EXPECT_EQ(show(formatAngle(rad(45.50416667), 0, 12, 0, 0.0)), L"45.50416667");
}

TEST(ParseAngle, ReadsEveryFormWithBlanks) {
    struct Case {
        const wchar_t* text;
        int units;
        double degrees;
    };
    // The units decide only how a bare number is read: 50 in units 2 is grads, so 45 degrees. Text
    // with marks or compass letters means the same in all units. A plain angle keeps its turns, so
    // 400d stays 400, but a bearing comes back within one turn: S 90d E counts 270 + 90 = 360 and
    // must read as 0. N 44.5 E is 90 - 44.5 = 45.5.
    const Case cases[] = {
        {L"45.5", 0, 45.5},
        {L"  45.5\t", 1, 45.5},
        {L"-45.5", 4, -45.5},
        {L"+4.55e1", 0, 45.5},
        {L"4.55E+1", 0, 45.5},
        {L".5", 0, 0.5},
        {L"5.", 0, 5.0},
        {L"50", 2, 45.0},
        {L"0.7853981633974483", 3, 45.0},
        {L"45d30'15\"", 0, 45.50416666666667},
        {L" 45 d 30 ' 15 \" ", 2, 45.50416666666667},
        {L"45D30'15.5\"", 3, 45.5043055555555},
        {L"45d", 3, 45.0},
        {L"45d30'", 0, 45.5},
        {L"45d30.5'", 0, 45.50833333333333},
        {L"-10d", 0, -10.0},
        {L"-10d30'", 0, -10.5},
        {L"400d", 0, 400.0},
        {L"50g", 0, 45.0},
        {L"50 G", 3, 45.0},
        {L"0.79r", 0, 0.79 * 180.0 / kPi},
        {L"-0.5R", 2, -0.5 * 180.0 / kPi},
        {L"N 45d E", 0, 45.0},
        {L"N45d30'E", 4, 44.5},
        {L"n 45d w", 0, 135.0},
        {L"S 45d W", 0, 225.0},
        {L"S45dE", 0, 315.0},
        {L"N 44d29'45\" E", 4, 45.50416666666667},
        {L"N 44.5 E", 4, 45.5},
        {L"  N 0d E ", 4, 90.0},
        {L"N 90d E", 4, 0.0},
        {L"S 90d E", 4, 0.0},
        {L"N", 4, 90.0},
        {L" e ", 0, 0.0},
        {L"W", 1, 180.0},
        {L"S", 2, 270.0},
    };
    for (const auto& c : cases) {
        const auto got = parseAngle(c.text, c.units, 0.0);
        // ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(got) << testing::PrintToString(std::wstring(c.text));
        EXPECT_NEAR(*got, rad(c.degrees), 1e-12) << testing::PrintToString(std::wstring(c.text));
    }
    // The result is the angle read plus the base.
    EXPECT_NEAR(*parseAngle(L"N", 4, 0.25), kPi / 2 + 0.25, 1e-15);
    // The base is in radians even when the text is in degrees.
    EXPECT_NEAR(*parseAngle(L"10", 0, -1.0), rad(10) - 1.0, 1e-15);
}

TEST(ParseAngle, RefusesGarbage) {
    // The rules behind these refusals: the whole text must be used up; minutes and seconds stay
    // below 60 and a bearing at or below 90; only the last part may have decimals; minutes need
    // degrees before them and each part needs its mark; a bearing takes no sign; and a number too
    // large for a double is an error, not infinity.
    const wchar_t* garbage[] = {
        L"",
        L"   ",
        L"abc",
        L"45x",
        L"1e999",
        L"-1e999",
        L"N 95d E",
        L"N 90.1 E",
        L"45d70'",
        L"45d30'60\"",
        L"--5",
        L"5..",
        L"N 45d",
        L"N 45d X",
        L"45 d garbage",
        L"45d30'15\" x",
        L".",
        L"-",
        L"+-5",
        L"- 5",
        L"45 30",
        L"45.5d30'",
        L"45d30.5'15\"",
        L"45d30",
        L"45d30'15",
        L"30'",
        L"15\"",
        L"d",
        L"45e",
        L"45e+",
        L"inf",
        L"nan",
        L"0x10",
        L"N -45d E",
        L"-N 45d E",
        L"E 5",
        L"NE",
        L"N 45d E W",
        L"45g30'",
        L"45r d",
        L"45dd",
        L"1,5",
        L"\x0661",
        L"45\x00b0",
        L"4 5",
        L"N 45d30' 15 E",
        L"5e1d 30'",
        L"N 1e999 E",
    };
    for (const wchar_t* text : garbage) {
        // Each text is tried in all five units, so that none slips through because one of them
        // reads it more loosely.
        for (int units = 0; units <= 4; ++units) {
            EXPECT_FALSE(parseAngle(text, units, 0.0))
                << testing::PrintToString(std::wstring(text)) << " units " << units;
        }
    }
    EXPECT_FALSE(parseAngle(L"45", -1, 0.0));
    EXPECT_FALSE(parseAngle(L"45", 5, 0.0));
    EXPECT_FALSE(parseAngle(L"45", 0, kNaN));
    // The number can be read by itself; it is the sum with the base that overflows.
    EXPECT_FALSE(parseAngle(L"1e308r", 0, 1e308));
    // Embedded NUL and very long input.
    EXPECT_FALSE(parseAngle(std::wstring_view(L"45\0", 3), 0, 0.0));
    // Length alone is no reason to refuse. Ten thousand nines fail because the number is too
    // large, while as many blanks before a single digit are skipped.
    EXPECT_FALSE(parseAngle(std::wstring(10000, L'9'), 0, 0.0));
    EXPECT_TRUE(parseAngle(std::wstring(10000, L' ') + L"9", 0, 0.0));
}

TEST(ParseAngle, FormatReadFormatGivesTheSameText) {
    std::vector<double> degrees;
    // The sweep goes beyond one turn both ways, and the values added below sit near the quadrant
    // borders, where rounding changes the letters of a bearing.
    for (double d = -400.0; d <= 800.0; d += 7.31) {
        degrees.push_back(d);
    }
    for (double d : {0.0, 45.0, 90.0, 180.0, 270.0, 359.99999, 89.99999, 0.00001, 1e-9, 45.50416667}) {
        degrees.push_back(d);
        degrees.push_back(-d);
    }
    for (double base : {0.0, 1.2345, -3.0, 100.0}) {
        for (double d : degrees) {
            for (int units = 0; units <= 4; ++units) {
                for (int p = 0; p <= 8; ++p) {
                    for (int mode : {0, 1}) {
                        const auto first = formatAngle(rad(d), units, p, mode, base);
                        ASSERT_TRUE(first);
                        // The read adds the base and the format below subtracts it, so both need
                        // the same one. Texts are compared and not angles, as the first format has
                        // already rounded the angle away from its start.
                        const auto read = parseAngle(*first, units, base);
                        ASSERT_TRUE(read) << testing::PrintToString(*first);
                        const auto again = formatAngle(*read, units, p, mode, base);
                        ASSERT_EQ(show(again), *first)
                            << "degrees " << d << " units " << units << " p " << p << " base " << base;
                    }
                }
            }
        }
    }
}

TEST(ParseLength, ReadsEveryFormTheFormatterWritesWhateverTheUnits) {
    struct Case {
        const wchar_t* typed;
        double value;
    };
    // The reader gets no units and goes by the marks alone. A leading minus covers the whole
    // length, so -1'-3 1/2" is -(12 + 3.5) = -15.5, while a dash after the feet or before a
    // fraction is only a joint: 15-1/2 is 15.5.
    const Case cases[] = {
        {L"15.5", 15.5},
        {L"-15.5", -15.5},
        {L"+2", 2},
        {L".25", 0.25},
        {L"1.55E+01", 15.5},
        {L"1.55e1", 15.5},
        {L"-1.5E-03", -0.0015},
        {L"1'-3.5\"", 15.5},
        {L"1'3.5\"", 15.5},
        {L"1'-3 1/2\"", 15.5},
        {L"1'3-1/2\"", 15.5},
        {L"-1'-3 1/2\"", -15.5},
        {L"0'-0 1/2\"", 0.5},
        {L"2'", 24},
        {L"2'-0\"", 24},
        {L"3.5\"", 3.5},
        {L"15 1/2", 15.5},
        {L"15-1/2", 15.5},
        {L"-15 1/2", -15.5},
        {L"1/2", 0.5},
        {L"3/16\"", 0.1875},
        {L"  1' - 3 1/2\"  ", 15.5},
        {L"1'  3\"", 15},
        {L"100'", 1200},
    };
    for (const Case& c : cases) {
        const auto read = morvane::parseLength(c.typed);
        ASSERT_TRUE(read) << testing::PrintToString(std::wstring(c.typed));
        EXPECT_DOUBLE_EQ(*read, c.value) << testing::PrintToString(std::wstring(c.typed));
    }
    // Refused here are, among others, a zero denominator, a decimal in a fraction, a joint with
    // nothing after it, two numbers with no fraction, and an exponent after feet, although 1.55e1
    // alone is a valid length.
    for (const wchar_t* bad : {L"", L"-", L"abc", L"1/0", L"1.5/2", L"1'-", L"1''", L"1'2'", L"\"", L"1 2",
                               L"1 1/", L"--1", L"1e999", L"1'-3\"\"", L"15 1/2 3", L"1.5 1/2", L"1'1e2\""}) {
        EXPECT_FALSE(morvane::parseLength(bad)) << testing::PrintToString(std::wstring(bad));
    }
}

TEST(ParseLength, FormatReadFormatGivesTheSameText) {
    // Rounded text has to be a fixed point. 11.999 in sixteenths is written as 1'-0", read as 12,
    // and must be written as 1'-0" again. The large values check that long digit strings survive
    // the trip in all units.
    std::vector<double> values{0.0, 0.5, 1.0, 11.999, 12.0, 15.5, 1e-9, 123456.789, 1e15, 1e100, 1e308};
    for (double v = -500.0; v <= 500.0; v += 3.7071) {
        values.push_back(v);
    }
    for (double v : values) {
        for (int units = 1; units <= 5; ++units) {
            for (int p = 0; p <= 8; ++p) {
                for (int mode : {0, 1}) {
                    for (double value : {v, -v}) {
                        const auto first = formatLength(value, units, p, mode);
                        ASSERT_TRUE(first);
                        const auto read = morvane::parseLength(*first);
                        ASSERT_TRUE(read) << testing::PrintToString(*first);
                        ASSERT_EQ(show(formatLength(*read, units, p, mode)), *first)
                            << "value " << value << " units " << units << " p " << p << " mode " << mode;
                    }
                }
            }
        }
    }
}

// The one-pass reading of the usual shapes answers exactly what the full grammar answers, for
// the texts the formatter writes and for texts made of the same pieces in any order: the same
// value to the bit, or a refusal by both.
TEST(ParseText, UsualShapesReadAsTheFullGrammarReadsThem) {
    std::mt19937_64 rng(31);
    // The pieces sit close to the limits of the grammar: 59 and 60 on either side of the bound for
    // minutes, marks and letters in both cases, and a long number that, joined to another, passes
    // what a double holds exactly. Up to nine are strung together, so a large share of the texts
    // should be refused by both readers.
    const std::array<std::wstring_view, 26> pieces = {
        L"4", L"45", L"0",  L"59",  L"60", L"123", L"1234567890123456",
        L".", L"d",  L"D",  L"'",   L"\"", L" ",   L"\t",
        L"-", L"+",  L"/",  L"N",   L"s",  L"E",   L"w",
        L"g", L"r",  L"e5", L"1/2", L"x"};
    std::vector<std::wstring> texts;
    for (int i = 0; i < 150000; ++i) {
        std::wstring t;
        const auto n = 1 + rng() % 9;
        for (std::size_t k = 0; k < n; ++k) {
            t += pieces[rng() % pieces.size()];
        }
        texts.push_back(t);
    }
    // The same random number serves as inches and as radians, where up to 10000 is many turns, so
    // these texts are ones the formatter really writes.
    for (int i = 0; i < 20000; ++i) {
        const double v = std::uniform_real_distribution<double>(-1e4, 1e4)(rng);
        const int p = static_cast<int>(rng() % 9);
        const int mode = static_cast<int>(rng() % 2);
        for (int units = 1; units <= 5; ++units) {
            texts.push_back(show(formatLength(v, units, p, mode)));
        }
        for (int units = 0; units <= 4; ++units) {
            texts.push_back(show(formatAngle(v, units, p, mode, 0.0)));
        }
    }
    // The shapes themselves, each part one of a few numbers and each joint with or without a
    // blank, a dash or a mark.
    const std::array<std::wstring_view, 8> numbers = {L"0",  L"3",   L"12", L"59",
                                                      L"60", L"3.5", L".5", L"90.25"};
    // The empty joint leaves parts touching, and the slash and tab put a fraction bar or a blank
    // where the usual shapes may not expect one.
    const std::array<std::wstring_view, 6> joints = {L"", L" ", L"-", L"  ", L"\t", L"/"};
    // Every call draws afresh, and both helpers capture the generator by reference, so they
    // advance the one shared sequence.
    auto part = [&] { return std::wstring(numbers[rng() % numbers.size()]); };
    auto joint = [&] { return std::wstring(joints[rng() % joints.size()]); };
    // Three shapes per round: feet, inches and a fraction; a bearing in degrees, minutes and
    // seconds; and a bearing around a bare number. The numbers include 0, which makes a zero
    // denominator, and 90.25, which is past the limit of a bearing.
    for (int i = 0; i < 40000; ++i) {
        texts.push_back(part() + L"'" + joint() + part() + joint() + part() + L"/" + part() +
                        (rng() % 2 != 0 ? L"\"" : L""));
        texts.push_back(std::wstring(rng() % 2 != 0 ? L"N" : L"s") + joint() + part() + L"d" + joint() +
                        part() + L"'" + joint() + part() + (rng() % 2 != 0 ? L"\"" : L"") + joint() +
                        (rng() % 2 != 0 ? L"E" : L"w"));
        texts.push_back(L"S" + joint() + part() + joint() + L"e");
    }
    std::size_t differences = 0;
    // Two readings differ if only one accepts the text, or if both do and the bits are not the
    // same. Comparing bits tells 0.0 from -0.0, which == would not. After a refusal by both the
    // numbers are not looked at.
    auto compare = [&](const std::wstring& text, const char* what, bool quickOk, double quick, bool fullOk,
                       double full) {
        if ((quickOk != fullOk ||
             (quickOk && std::bit_cast<std::uint64_t>(quick) != std::bit_cast<std::uint64_t>(full))) &&
            differences++ < 10) {
            ADD_FAILURE() << what << " " << testing::PrintToString(text) << ": " << quickOk << " " << quick
                          << ", full grammar " << fullOk << " " << full;
        }
    };
    for (const std::wstring& text : texts) {
        double quick = 0;
        double full = 0;
        compare(text, "length", morvane::parseLengthInto(quick, text), quick,
                morvane::detail::parseLengthFullInto(full, text), full);
        for (int units = 0; units <= 4; ++units) {
            const auto type = static_cast<AngularUnitsType>(units);
            compare(text, "angle", morvane::parseAngleInto(quick, text, type, 0.0), quick,
                    morvane::detail::parseAngleFullInto(full, text, type, 0.0), full);
        }
    }
    EXPECT_EQ(differences, 0u);
}
