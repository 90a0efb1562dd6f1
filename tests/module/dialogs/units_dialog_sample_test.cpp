// The sample text of the Drawing Units dialog: a point and a distance at an angle, formatted by
// the host with the drawing's current settings.
#include "units_dialog_fixture.h"

#include <host/mvhost.h>
#include <win32/window.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Opens the Drawing Units dialog under a table of drawing settings and checks the sample text it
// shows. A row's settings are written to the drawing first. The expected text is then rebuilt from
// the host's own length and angle conversions, and the dialog is opened and its sample control
// read. Rows with a literal are checked against that too, which pins the text apart from the
// host's conversions. A separate test covers a length the host refuses to format.
struct SampleCase {
    const char* name;
    DrawingSettings settings;
    std::wstring expected;  // empty: only checked against the host's conversions
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing row prints its
// settings instead of the raw bytes of the struct.
void PrintTo(const SampleCase& c, std::ostream* out) {
    printSettings(c.settings, out);
}

class UnitsDialogSampleTest : public UnitsDialogTest, public ::testing::WithParamInterface<SampleCase> {
  protected:
    // The text is copied out inside the callback, while the dialog's window still exists; after
    // the run there is no control left to read.
    std::wstring openedSample() {
        CUnitsDialog dialog;
        std::wstring sample;
        runAndInspect(dialog,
                      [&](HWND window) { sample = win32::windowText(::GetDlgItem(window, IDC_SAMPLE)); });
        return sample;
    }
};

// The buffer starts zeroed, so a conversion that writes nothing yields an empty string. The -1
// arguments select the drawing's current units and precision.
std::wstring length(double value) {
    wchar_t text[64] = {};
    mvdbRToS(value, -1, -1, text);
    return text;
}

TEST_P(UnitsDialogSampleTest, Shows) {
    const SampleCase& c = GetParam();
    // These writes must come before both the conversions and the dialog, since each formats with
    // the settings in force at that moment.
    for (const auto& [name, value] : c.settings) {
        set(name, value);
    }
    wchar_t angle[64] = {};
    // The value is pi/4, a 45 degree angle: 45 by default, 50.00g in grads, 0.7854r in radians.
    // With a base angle of pi/2 it becomes 45 - 90 = -45, shown as 315.
    mvdbAngToS(0.7853981633974483, -1, -1, angle);
    // 2.00390625 is 2 + 1/256, so it shows the precision at work: 2.0039 at four decimals, 2
    // 1/256" in the finest architectural format, plain 2 in sixteenths.
    const std::wstring expected = length(1.5) + L"," + length(2.00390625) + L"," + length(0.0) + L"\r\n" +
                                  length(3.0) + L"<" + angle + L"," + length(0.0);
    const std::wstring sample = openedSample();
    EXPECT_EQ(sample, expected);
    if (!c.expected.empty()) {
        EXPECT_EQ(sample, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UnitsDialogSampleTest,
    ::testing::Values(
        SampleCase{"Default", {}, L"1.5000,2.0039,0.0000\r\n3.0000<45,0.0000"},
        SampleCase{"ScientificTwo",
                   {{L"LUNITS", L"1"}, {L"LUPREC", L"2"}},
                   L"1.50E+00,2.00E+00,0.00E+00\r\n3.00E+00<45,0.00E+00"},
        SampleCase{"ScientificEight", {{L"LUNITS", L"1"}, {L"LUPREC", L"8"}}, L""},
        SampleCase{"DecimalZero", {{L"LUPREC", L"0"}}, L"2,2,0\r\n3<45,0"},
        SampleCase{"DecimalEight",
                   {{L"LUPREC", L"8"}},
                   L"1.50000000,2.00390625,0.00000000\r\n3.00000000<45,0.00000000"},
        SampleCase{"Engineering", {{L"LUNITS", L"3"}, {L"LUPREC", L"2"}}, L""},
        SampleCase{"EngineeringJoined", {{L"LUNITS", L"3"}, {L"UNITMODE", L"1"}}, L""},
        SampleCase{"ArchitecturalFinest",
                   {{L"LUNITS", L"4"}, {L"LUPREC", L"8"}},
                   L"0'-1 1/2\",0'-2 1/256\",0'-0\"\r\n0'-3\"<45,0'-0\""},
        SampleCase{"ArchitecturalJoined", {{L"LUNITS", L"4"}, {L"LUPREC", L"3"}, {L"UNITMODE", L"1"}}, L""},
        SampleCase{"FractionalSixteenths", {{L"LUNITS", L"5"}}, L"1 1/2,2,0\r\n3<45,0"},
        SampleCase{"FractionalJoined", {{L"LUNITS", L"5"}, {L"LUPREC", L"8"}, {L"UNITMODE", L"1"}}, L""},
        SampleCase{
            "DecimalDegreesFour", {{L"AUPREC", L"4"}}, L"1.5000,2.0039,0.0000\r\n3.0000<45.0000,0.0000"},
        SampleCase{"DegreesMinutesSeconds", {{L"AUNITS", L"1"}, {L"AUPREC", L"4"}}, L""},
        SampleCase{
            "Grads", {{L"AUNITS", L"2"}, {L"AUPREC", L"2"}}, L"1.5000,2.0039,0.0000\r\n3.0000<50.00g,0.0000"},
        SampleCase{"Radians",
                   {{L"AUNITS", L"3"}, {L"AUPREC", L"4"}},
                   L"1.5000,2.0039,0.0000\r\n3.0000<0.7854r,0.0000"},
        SampleCase{"Surveyor",
                   {{L"AUNITS", L"4"}, {L"AUPREC", L"0"}},
                   L"1.5000,2.0039,0.0000\r\n3.0000<N 45d E,0.0000"},
        SampleCase{"SurveyorJoined", {{L"AUNITS", L"4"}, {L"AUPREC", L"8"}, {L"UNITMODE", L"1"}}, L""},
        // The angle is shown relative to the base angle; the direction does not change the text.
        SampleCase{"BaseAngleNorth",
                   {{L"ANGBASE", L"1.5707963267948966"}, {L"ANGDIR", L"1"}},
                   L"1.5000,2.0039,0.0000\r\n3.0000<315,0.0000"}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// A field that cannot be formatted is left empty while its separators stay, so the text keeps its
// two-line shape.
TEST_F(UnitsDialogTest, ValueTheHostCannotFormatShowsAsAnEmptyField) {
    // No linear units type: the host formats no length, the angle still shows.
    set(L"LUNITS", L"0");
    wchar_t text[64] = L"x";
    // Checks the precondition: if the host did format LUNITS 0, the expected text below would have
    // no basis, so the test stops here.
    ASSERT_NE(mvdbRToS(1.5, -1, -1, text), MVRT_NORM) << "the host formats LUNITS 0";
    CUnitsDialog dialog;
    std::wstring sample;
    runAndInspect(dialog, [&](HWND window) { sample = win32::windowText(::GetDlgItem(window, IDC_SAMPLE)); });
    EXPECT_EQ(sample, L",,\r\n<45,");
}

}  // namespace
