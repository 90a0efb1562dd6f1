// The drawing's conversions through the host (current settings, buffers), mvutPrintf with the
// host's %q conversion, and the insertion-units names.
#include "host_fixture.h"

#include <host/mvhost.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace morvane {
namespace {

using hosttest::HostTest;

// The host's angles are in radians, so values written in degrees are turned into radians with
// this.
constexpr double kPi = std::numbers::pi;

class ConsoleTest : public HostTest {};

// Folds the status and the buffer into one value, so a failed conversion shows up in a comparison
// as "<error>" and not as leftover text.
std::wstring rtos(double value, int units, int precision) {
    wchar_t buffer[41];
    return mvdbRToS(value, units, precision, buffer) == MVRT_NORM ? buffer : L"<error>";
}

std::wstring angtos(double angle, int units, int precision) {
    wchar_t buffer[41];
    return mvdbAngToS(angle, units, precision, buffer) == MVRT_NORM ? buffer : L"<error>";
}

// Units and precision fall back separately: each -1 is replaced by the drawing's setting, while a
// value given beside it still counts. The settings are changed between calls to show that they are
// read at each call.
TEST_F(ConsoleTest, MinusOneMeansTheDrawingsCurrentSettings) {
    EXPECT_EQ(rtos(15.5, -1, -1), L"15.5000");
    ShareMVSysVar::setLUNITS(4);
    EXPECT_EQ(rtos(15.5, -1, -1), L"1'-3 1/2\"");
    EXPECT_EQ(rtos(15.5, 2, -1), L"15.5000");
    // Precision 0 rounds 15.5 inches to 16, which is one foot and four inches.
    EXPECT_EQ(rtos(15.5, -1, 0), L"1'-4\"");
    // With UNITMODE 1 the dash moves from behind the feet to between the whole inches and the
    // fraction.
    setVariableFromText(L"UNITMODE", L"1");
    EXPECT_EQ(rtos(15.5, -1, -1), L"1'3-1/2\"");

    // The fraction 0.50416667 of a degree is 30.25 minutes, which is 30 minutes and 15 seconds.
    // With a new drawing's AUPREC of 0 the same angle rounds to 46.
    const double angle = 45.50416667 * kPi / 180.0;
    EXPECT_EQ(angtos(angle, -1, -1), L"46");
    ShareMVSysVar::setAUNITS(1);
    ShareMVSysVar::setAUPREC(4);
    EXPECT_EQ(angtos(angle, -1, -1), L"45d30'15\"");
    EXPECT_EQ(angtos(angle, 0, -1), L"45.5042");
    // Angles are written relative to ANGBASE: with the base at 90 degrees, 90 is written as 0 and
    // 180 as 90.
    ShareMVSysVar::setANGBASE(kPi / 2);
    EXPECT_EQ(angtos(kPi / 2, 0, 0), L"0");
    EXPECT_EQ(angtos(kPi, 0, 0), L"90");
}

// The size passed in counts the terminator. A text that is too long is not cut: the call fails and
// leaves an empty string, and nothing at or past the given size may be touched.
TEST_F(ConsoleTest, ATextThatDoesNotFitLeavesAnEmptyBufferAndAnError) {
    wchar_t buffer[12];
    auto fill = [&] { std::fill(std::begin(buffer), std::end(buffer), L'X'); };
    fill();
    EXPECT_EQ(mvdbRToS(15.5, 2, 4, buffer, 7), MVRT_ERROR);  // "15.5000" needs 8 with the terminator
    EXPECT_EQ(buffer[0], L'\0');
    // Entries 1 to 6 lie within the given size of 7 and may hold anything after the failure. From
    // entry 7 on the filler must still be there.
    for (int i = 1; i < 12; ++i) {
        EXPECT_TRUE(i < 7 || buffer[i] == L'X') << i;
    }
    fill();
    EXPECT_EQ(mvdbRToS(15.5, 2, 4, buffer, 8), MVRT_NORM);
    EXPECT_EQ(std::wstring(buffer), L"15.5000");
    EXPECT_EQ(buffer[8], L'X');

    fill();
    // "45.0000" has seven characters and needs eight with the terminator, so 7 fails and 8 is just
    // enough.
    EXPECT_EQ(mvdbAngToS(kPi / 4, 0, 4, buffer, 7), MVRT_ERROR);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[7], L'X');
    EXPECT_EQ(mvdbAngToS(kPi / 4, 0, 4, buffer, 8), MVRT_NORM);
    EXPECT_EQ(std::wstring(buffer), L"45.0000");

    fill();
    // With a size of 0 there is no room even for the terminator, so the buffer keeps its filler.
    // This is the one failure here that does not empty a buffer.
    EXPECT_EQ(mvdbRToS(1.0, 2, 4, buffer, 0), MVRT_ERROR);
    EXPECT_EQ(buffer[0], L'X');
    EXPECT_EQ(mvdbRToS(1.0, 2, 4, nullptr, 10), MVRT_ERROR);
    EXPECT_EQ(mvdbAngToS(1.0, 0, 4, nullptr, 10), MVRT_ERROR);
}

// Each buffer starts out as "old", so an empty first character shows that the failing call cleared
// it.
TEST_F(ConsoleTest, UnknownUnitsAndPrecisionsAreErrorsWithEmptyText) {
    struct Case {
        int lunits;  // the drawing's, for -1
        int units;
        int precision;
    };
    // Only -1 stands for the drawing's setting, so -2 is an error like 0 and 6. In the fourth case
    // the bad value comes from the drawing itself: LUNITS accepts 9, and the conversion is what
    // refuses it.
    for (const Case& c : {Case{2, 0, 4}, Case{2, 6, 4}, Case{2, -2, 4}, Case{9, -1, 4}, Case{2, 2, -3}}) {
        ShareMVSysVar::setLUNITS(c.lunits);
        wchar_t buffer[41] = L"old";
        EXPECT_EQ(mvdbRToS(1.0, c.units, c.precision, buffer), MVRT_ERROR) << c.units << " " << c.precision;
        EXPECT_EQ(buffer[0], L'\0');
    }
    for (int units : {5, -2, 100}) {
        wchar_t buffer[41] = L"old";
        EXPECT_EQ(mvdbAngToS(1.0, units, 2, buffer), MVRT_ERROR) << units;
        EXPECT_EQ(buffer[0], L'\0');
    }
    wchar_t buffer[41] = L"old";
    EXPECT_EQ(mvdbRToS(std::nan(""), 2, 2, buffer), MVRT_ERROR);
    EXPECT_EQ(buffer[0], L'\0');
}

// The result is written only on success. Setting it to 123.0 before each bad text shows that a
// failure leaves the caller's value alone.
TEST_F(ConsoleTest, AngToFReadsInTheGivenOrCurrentUnitsAndLeavesTheResultOnFailure) {
    double angle = 123.0;
    EXPECT_EQ(mvdbAngToF(L"45", -1, &angle), MVRT_NORM);
    EXPECT_DOUBLE_EQ(angle, kPi / 4);
    // The "g" marks grads, 400 to the full turn, so 50 of them are an eighth of a turn, or pi/4.
    EXPECT_EQ(mvdbAngToF(L"50g", 2, &angle), MVRT_NORM);
    EXPECT_DOUBLE_EQ(angle, kPi / 4);
    // AUNITS 3 reads a plain number as radians, so "1" gives 1 and the base of 0.5 brings it to
    // 1.5.
    ShareMVSysVar::setAUNITS(3);
    ShareMVSysVar::setANGBASE(0.5);
    EXPECT_EQ(mvdbAngToF(L"1", -1, &angle), MVRT_NORM);
    EXPECT_DOUBLE_EQ(angle, 1.5);  // plus ANGBASE

    for (const wchar_t* bad : {L"abc", L"", L"45x", L"1,2"}) {
        angle = 123.0;
        EXPECT_EQ(mvdbAngToF(bad, -1, &angle), MVRT_ERROR) << bad;
        EXPECT_EQ(angle, 123.0);
    }
    EXPECT_EQ(mvdbAngToF(nullptr, -1, &angle), MVRT_ERROR);
    EXPECT_EQ(mvdbAngToF(L"45", 9, &angle), MVRT_ERROR);
    EXPECT_EQ(angle, 123.0);
    EXPECT_EQ(mvdbAngToF(L"45", 0, nullptr), MVRT_ERROR);
}

// A conversion that %q cannot carry out is written as it stands in the format, and the rest of the
// format is still worked through.
TEST_F(ConsoleTest, PrintfWritesLengthsAsRToSDoesAndHostileFormatsAsText) {
    struct Case {
        const wchar_t* format;
        std::wstring expected;
    };
    ShareMVSysVar::setLUNITS(4);
    // All rows print 15.5 under LUNITS 4. The width pads with blanks on the left, or on the right
    // after a minus sign: "%9.1q2" puts five blanks before the four characters of "15.5".
    const Case cases[] = {
        {L"%.20q2", L"15.50000000"},  // precision above 8 counts as 8
        {L"%.0q2", L"16"},
        {L"%q2", L"15.5000"},    // no precision: LUPREC
        {L"%q", L"1'-3 1/2\""},  // no units digit: LUNITS
        {L"%.2q4:", L"1'-3 1/2\":"},
        {L"[%9.1q2]", L"[     15.5]"},
        {L"[%-6.0q2]", L"[16    ]"},
        {L"%.2q25", L"15.505"},  // one digit only: the 5 after it is text
        {L"%q0", L"%q0"},        // no such units: the conversion stays text
        {L"%.3q7", L"%.3q7"},
        {L"%lq2", L"%lq2"},
        {L"%n%q2", L"%n15.5000"},
    };
    for (const Case& c : cases) {
        ui.clearOutput();
        // The return value is the number of characters written, text left unconverted included.
        EXPECT_EQ(mvutPrintf(c.format, 15.5), static_cast<int>(c.expected.size())) << c.format;
        EXPECT_EQ(ui.output(), c.expected) << c.format;
    }

    ui.clearOutput();
    mvutPrintf(L"%q2 %q2 %d", 1.5);  // missing arguments are text
    EXPECT_EQ(ui.output(), L"1.5000 %q2 %d");
    ui.clearOutput();
    // The 7 is used up although its conversion stays text. Without that, %s would be given the 7
    // and every later argument would be off by one.
    mvutPrintf(L"%q2|%s|%d", 7, L"wide", 3);  // an integer is not a real for %q: used up as text
    EXPECT_EQ(ui.output(), L"%q2|wide|3");
    ui.clearOutput();
    // Both refused conversions use up their reals too, so %s still gets "next".
    mvutPrintf(L"%5.3lq2|%q9|%s", 1.0, 2.0, L"next");
    EXPECT_EQ(ui.output(), L"%5.3lq2|%q9|next");
    ui.clearOutput();
    mvutPrintf(L" %.20q2:", 0.0);
    EXPECT_EQ(ui.output(), L" 0.00000000:");
    ui.clearOutput();
    EXPECT_EQ(mvutPrintf(L"%s\n", L"plain"), 6);
    EXPECT_EQ(ui.output(), L"plain\n");
    // A null format writes nothing and counts as zero characters.
    EXPECT_EQ(mvutPrintfArgs(nullptr, {}), 0);
}

// These calls are accepted but write nothing to the interface, and a null text is accepted as well
// as an empty one.
TEST_F(ConsoleTest, TextScreenAndStatusAreasAreQuiet) {
    EXPECT_EQ(mvedTextScr(), MVRT_NORM);
    mvedGrText(-3, L"", 0);
    mvedGrText(-3, nullptr, 0);
    EXPECT_TRUE(ui.output().empty());
}

// The position in this list is the numeric value of the unit, so the order must stay that of
// MvDb::UnitsValue.
TEST(InsertionUnitsNames, AllTwentyOneAndNullOutside) {
    const wchar_t* expected[] = {L"Unitless",
                                 L"Inches",
                                 L"Feet",
                                 L"Miles",
                                 L"Millimeters",
                                 L"Centimeters",
                                 L"Meters",
                                 L"Kilometers",
                                 L"Microinches",
                                 L"Mils",
                                 L"Yards",
                                 L"Angstroms",
                                 L"Nanometers",
                                 L"Microns",
                                 L"Decimeters",
                                 L"Dekameters",
                                 L"Hectometers",
                                 L"Gigameters",
                                 L"Astronomical Units",
                                 L"Light Years",
                                 L"Parsecs"};
    for (int i = 0; i <= 20; ++i) {
        const MvString* name = mvedGetUnitsValueString(static_cast<MvDb::UnitsValue>(i));
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::wstring(name->kwszPtr()), expected[i]);
        // Asking twice must give the same pointer, not just an equal text.
        EXPECT_EQ(mvedGetUnitsValueString(static_cast<MvDb::UnitsValue>(i)), name);  // owned by the host
    }
    // 21 and -1 are the nearest values on either side of the valid range 0 to 20.
    EXPECT_EQ(mvedGetUnitsValueString(static_cast<MvDb::UnitsValue>(21)), nullptr);
    EXPECT_EQ(mvedGetUnitsValueString(static_cast<MvDb::UnitsValue>(-1)), nullptr);
}

}  // namespace
}  // namespace morvane
