// The Drawing Units dialog as it opens: every list filled from the catalogue and the host and
// selected from the drawing, the saved settings, the order of OnInitDialog, and the Help button.
#include "units_dialog_fixture.h"

#include <win32/window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace {

static_assert(std::is_base_of_v<CMvUiDialog, CUnitsDialog>);
// The types decide what Cancel can restore: a bool keeps no more of ANGDIR than whether it was 1,
// while a signed 32-bit value keeps a lighting setting such as -4.
static_assert(std::is_same_v<decltype(SavedUnitsSettings::ANGDIR), bool> &&
              std::is_same_v<decltype(SavedUnitsSettings::LIGHTINGUNITS), std::int32_t>);

// Reaches into the dialog: its saved settings, its controls, and a look at each step.
class ProbedUnitsDialog : public CUnitsDialog {
  public:
    using CUnitsDialog::m_angularUnitsCombo;
    using CUnitsDialog::m_initialized;
    using CUnitsDialog::m_lightingUnitsCombo;
    using CUnitsDialog::m_sampleText;
    using CUnitsDialog::m_saved;

    // These two read protected members of the dialog base class, so a test can check the template
    // without opening a window.
    HINSTANCE templateInstance() const { return m_hTemplateInstance; }
    UINT templateId() const { return m_nIDTemplate; }

    // Runs once the controls are bound, before OnInitDialog fills them.
    std::function<void(ProbedUnitsDialog&)> afterBinding;
    int helpCalls = 0;

    // Counts the call and passes it on, so the real help output is still produced.
    void OnDialogHelp() override {
        ++helpCalls;
        CUnitsDialog::OnDialogHelp();
    }

  protected:
    void DoDataExchange(CDataExchange* pDX) override {
        // The base class binds the controls first; the callback uses the combo and text members,
        // which have no window before that.
        CUnitsDialog::DoDataExchange(pDX);
        if (afterBinding) {
            // The exchange empties the member before the call. Data exchange may run again later,
            // and the callback must not run a second time.
            std::exchange(afterBinding, nullptr)(*this);
        }
    }
};

std::wstring sampleOf(HWND dialog) {
    return win32::windowText(::GetDlgItem(dialog, IDC_SAMPLE));
}

// In a dump line sel is the row index, and the number after = is the item data. The two need not
// agree: LUNITS 2 shows as sel=1, because Decimal is the second row of the sorted list.
TEST_F(UnitsDialogTest, DefaultDrawingOpensWithEveryListFilledAndSelected) {
    const auto lines = openAndDump();
    EXPECT_EQ(lines.at(1002),
              L"1002 COMBOBOX enabled sel=1 "
              L"[Architectural=4|Decimal=2|Engineering=3|Fractional=5|Scientific=1]");
    // The linear precision rows carry no item data; here the row index itself is the precision, so
    // LUPREC 4 is row 4.
    EXPECT_EQ(lines.at(1004),
              L"1004 COMBOBOX enabled sel=4 [0|0.0|0.00|0.000|0.0000|0.00000|0.000000|0.0000000|0.00000000]");
    EXPECT_EQ(lines.at(1007),
              L"1007 COMBOBOX enabled sel=0 "
              L"[Decimal Degrees=0|Deg/Min/Sec=1|Grads=2|Radians=3|Surveyor's Units=4]");
    EXPECT_EQ(lines.at(1009),
              L"1009 COMBOBOX enabled sel=0 [0=0|0.0=1|0.00=2|0.000=3|0.0000=4|0.00000=5|"
              L"0.000000=6|0.0000000=7|0.00000000=8]");
    EXPECT_EQ(lines.at(1010), L"1010 BUTTON enabled checked=0 \"Clockwise\"");
    EXPECT_EQ(
        lines.at(1012),
        L"1012 COMBOBOX enabled sel=4 [Unitless=0|Inches=1|Feet=2|Miles=3|Millimeters=4|Centimeters=5|"
        L"Meters=6|Kilometers=7|Microinches=8|Mils=9|Yards=10|Angstroms=11|Nanometers=12|Microns=13|"
        L"Decimeters=14|Dekameters=15|Hectometers=16|Gigameters=17|Astronomical Units=18|Light Years=19|"
        L"Parsecs=20]");
    EXPECT_EQ(lines.at(1014), L"1014 STATIC enabled \"1.5000,2.0039,0.0000\\r\\n3.0000<45,0.0000\"");
    // Lighting rows run from 2 down to 0, so sel=0 means the value 2.
    EXPECT_EQ(lines.at(1102), L"1102 COMBOBOX enabled sel=0 [International=2|American=1|Generic=0]");
    // Opening writes nothing; the only writes are Cancel's seven saved values.
    EXPECT_EQ(morvane::journal().size(), 7u);
    // runAndInspect ends by cancelling, and ANGDIR is the first value that Cancel writes back.
    EXPECT_EQ(morvane::journal().front().name, L"ANGDIR");
}

// One drawing setup and the state expected of a single control. The name becomes the last part of
// the test's name.
struct OpeningCase {
    const char* name;
    DrawingSettings settings;
    int control;
    std::wstring expected;  // the control's dump line up to its rows
};

// GoogleTest finds this overload by argument type and prints the settings instead of the raw bytes
// of the struct.
void PrintTo(const OpeningCase& c, std::ostream* out) {
    printSettings(c.settings, out);
}

class UnitsDialogOpeningTest : public UnitsDialogTest, public ::testing::WithParamInterface<OpeningCase> {};

// The settings are applied before the dialog opens, so the result shows what OnInitDialog makes of
// them.
TEST_P(UnitsDialogOpeningTest, Selects) {
    const OpeningCase& c = GetParam();
    for (const auto& [name, value] : c.settings) {
        set(name, value);
    }
    const auto lines = openAndDump();
    const std::wstring line = lines.at(c.control);
    // Cuts the line at the row list. A line without one, such as the check box, has no match and
    // is compared whole.
    EXPECT_EQ(line.substr(0, line.find(L" [")), c.expected) << win32::toUtf8(line);
}

// The last case is the least obvious: for Deg/Min/Sec the rows carry 0, 1, 3 and so on, so AUPREC
// 4 has no row of its own and falls back to the 3 in row 2. A linear precision of 9 has no such
// fallback and selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Drawing, UnitsDialogOpeningTest,
    ::testing::Values(
        // The lighting list follows INSUNITS 0 (disabled) or any other value (enabled).
        OpeningCase{
            "InsUnitsZeroDisablesLighting", {{L"INSUNITS", L"0"}}, 1102, L"1102 COMBOBOX disabled sel=0"},
        OpeningCase{
            "InsUnitsOneEnablesLighting", {{L"INSUNITS", L"1"}}, 1102, L"1102 COMBOBOX enabled sel=0"},
        OpeningCase{"InsUnitsWithoutNameEnablesLighting",
                    {{L"INSUNITS", L"25"}},
                    1102,
                    L"1102 COMBOBOX enabled sel=0"},
        OpeningCase{
            "InsUnitsNegativeEnablesLighting", {{L"INSUNITS", L"-3"}}, 1102, L"1102 COMBOBOX enabled sel=0"},
        // Insertion units: the row of the value; none for a value the host has no name for.
        OpeningCase{
            "InsUnitsZeroSelectsUnitless", {{L"INSUNITS", L"0"}}, 1012, L"1012 COMBOBOX enabled sel=0"},
        OpeningCase{"InsUnitsTwenty", {{L"INSUNITS", L"20"}}, 1012, L"1012 COMBOBOX enabled sel=20"},
        OpeningCase{"InsUnitsWithoutNameSelectsNothing",
                    {{L"INSUNITS", L"25"}},
                    1012,
                    L"1012 COMBOBOX enabled sel=-1"},
        // Lighting units: by item data; outside 0..2 no selection.
        OpeningCase{"LightingGeneric", {{L"LIGHTINGUNITS", L"0"}}, 1102, L"1102 COMBOBOX enabled sel=2"},
        OpeningCase{"LightingAmerican", {{L"LIGHTINGUNITS", L"1"}}, 1102, L"1102 COMBOBOX enabled sel=1"},
        OpeningCase{"LightingThree", {{L"LIGHTINGUNITS", L"3"}}, 1102, L"1102 COMBOBOX enabled sel=-1"},
        OpeningCase{"LightingNegative", {{L"LIGHTINGUNITS", L"-1"}}, 1102, L"1102 COMBOBOX enabled sel=-1"},
        // Angle direction: checked only for exactly 1.
        OpeningCase{"AngDirOne", {{L"ANGDIR", L"1"}}, 1010, L"1010 BUTTON enabled checked=1 \"Clockwise\""},
        OpeningCase{"AngDirTwo", {{L"ANGDIR", L"2"}}, 1010, L"1010 BUTTON enabled checked=0 \"Clockwise\""},
        OpeningCase{
            "AngDirNegative", {{L"ANGDIR", L"-1"}}, 1010, L"1010 BUTTON enabled checked=0 \"Clockwise\""},
        // Type lists select by item data, whatever the row order.
        OpeningCase{"LinearScientific", {{L"LUNITS", L"1"}}, 1002, L"1002 COMBOBOX enabled sel=4"},
        OpeningCase{"LinearArchitectural", {{L"LUNITS", L"4"}}, 1002, L"1002 COMBOBOX enabled sel=0"},
        OpeningCase{"LinearUnknown", {{L"LUNITS", L"0"}}, 1002, L"1002 COMBOBOX enabled sel=-1"},
        OpeningCase{
            "LinearUnknownEmptiesPrecision", {{L"LUNITS", L"0"}}, 1004, L"1004 COMBOBOX enabled sel=-1"},
        OpeningCase{"AngularSurveyor", {{L"AUNITS", L"4"}}, 1007, L"1007 COMBOBOX enabled sel=4"},
        OpeningCase{"AngularUnknown", {{L"AUNITS", L"9"}}, 1007, L"1007 COMBOBOX enabled sel=-1"},
        // The precision lists come from the catalogue for the drawing's types and mode.
        OpeningCase{"LinearPrecisionRow",
                    {{L"LUNITS", L"5"}, {L"LUPREC", L"6"}},
                    1004,
                    L"1004 COMBOBOX enabled sel=6"},
        OpeningCase{"LinearPrecisionOutOfRange", {{L"LUPREC", L"9"}}, 1004, L"1004 COMBOBOX enabled sel=-1"},
        OpeningCase{"DmsPrecisionFallsBack",
                    {{L"AUNITS", L"1"}, {L"AUPREC", L"4"}},
                    1009,
                    L"1009 COMBOBOX enabled sel=2"}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// UNITMODE 1 changes the text of the rows, with a hyphen before the fraction, as in 0'0-1/2", and
// no blanks in the bearings.
TEST_F(UnitsDialogTest, PrecisionListsShowTheDrawingsModeAndTypes) {
    set(L"LUNITS", L"4");
    set(L"AUNITS", L"4");
    set(L"UNITMODE", L"1");
    const auto lines = openAndDump();
    EXPECT_EQ(lines.at(1004),
              L"1004 COMBOBOX enabled sel=4 [0'0\\\"|0'0-1/2\\\"|0'0-1/4\\\"|0'0-1/8\\\"|"
              L"0'0-1/16\\\"|0'0-1/32\\\"|0'0-1/64\\\"|0'0-1/128\\\"|0'0-1/256\\\"]");
    // Values 2 and 4 are missing from the item data, because seven rows cover the range 0 to 8.
    // Row index and AUPREC part ways from the third row on, which is why this list needs item
    // data.
    EXPECT_EQ(lines.at(1009),
              L"1009 COMBOBOX enabled sel=0 [N0dE=0|N0d00'E=1|N0d00'00\\\"E=3|N0d00'00.0\\\"E=5|"
              L"N0d00'00.00\\\"E=6|N0d00'00.000\\\"E=7|N0d00'00.0000\\\"E=8]");
}

// Uses values that no list row stands for, INSUNITS 25 and LIGHTINGUNITS -4. Their return
// unchanged shows that the settings are saved from the variables and not from the selections.
TEST_F(UnitsDialogTest, SavesTheSevenSettingsAsTheyWereWhenItOpened) {
    set(L"ANGDIR", L"1");
    set(L"AUNITS", L"3");
    set(L"AUPREC", L"5");
    set(L"INSUNITS", L"25");
    set(L"LUNITS", L"1");
    set(L"LUPREC", L"7");
    set(L"LIGHTINGUNITS", L"-4");
    // A dialog that has not been opened yet must not count as initialised.
    ProbedUnitsDialog dialog;
    EXPECT_FALSE(dialog.m_initialized);
    runAndInspect(dialog, [&](HWND) {
        EXPECT_TRUE(dialog.m_initialized);
        const SavedUnitsSettings& saved = dialog.m_saved;
        EXPECT_TRUE(saved.ANGDIR);
        EXPECT_EQ(saved.AUNITS, 3);
        EXPECT_EQ(saved.AUPREC, 5);
        EXPECT_EQ(saved.INSUNITS, 25);
        EXPECT_EQ(saved.LUNITS, 1);
        EXPECT_EQ(saved.LUPREC, 7);
        EXPECT_EQ(saved.LIGHTINGUNITS, -4);
    });

    // ANGDIR other than 1 is saved as false.
    set(L"ANGDIR", L"3");
    // A second dialog is needed because the settings are saved while a dialog opens, and the first
    // one has already closed.
    ProbedUnitsDialog second;
    runAndInspect(second, [&](HWND) { EXPECT_FALSE(second.m_saved.ANGDIR); });
}

// Nothing is opened here: template, instance and help names are in place once the dialog is
// constructed.
TEST_F(UnitsDialogTest, BuildsFromTemplate500OfTheResourceLibraryWithItsHelpTopic) {
    ProbedUnitsDialog dialog;
    EXPECT_EQ(dialog.templateId(), 500u);
    EXPECT_EQ(dialog.templateInstance(), resourceModule.dialogHandle);
    EXPECT_EQ(dialog.GetContextHelpPrefix(), L"UNIT");
    EXPECT_EQ(dialog.GetDialogName(), L"drawing_units_dialog");
}

// Plants a marker text in the sample and watches it while the last list fills. The marker has to
// survive an early UpdateSample and every row added, and be gone when the dialog is ready.
TEST_F(UnitsDialogTest, SampleIsSetOnceAfterEveryListIsFilled) {
    ProbedUnitsDialog dialog;
    std::vector<std::wstring> sampleWhileFillingLighting;
    dialog.afterBinding = [&](ProbedUnitsDialog& d) {
        EXPECT_FALSE(d.m_initialized);
        d.m_sampleText.SetWindowText(L"untouched");
        // Before OnInitDialog has filled the lists the sample stays as it is.
        d.UpdateSample();
        EXPECT_EQ(win32::windowText(d.m_sampleText.m_hWnd), L"untouched");
        // The lighting list is the last one filled: the sample must not have been set yet.
        win32::setComboAddRefusal(d.m_lightingUnitsCombo.m_hWnd, [&](const std::wstring&) {
            // The refusal hook serves as a probe: it runs for each row about to be added, records
            // the sample at that moment and returns false to let the row in.
            sampleWhileFillingLighting.push_back(win32::windowText(d.m_sampleText.m_hWnd));
            return false;
        });
    };
    std::wstring sample;
    runAndInspect(dialog, [&](HWND window) { sample = sampleOf(window); });
    // Three entries, one for each lighting row. Fewer would mean that the hook missed a row, and
    // another text that the sample was set too early.
    EXPECT_EQ(sampleWhileFillingLighting, std::vector<std::wstring>(3, L"untouched"));
    EXPECT_EQ(sample, L"1.5000,2.0039,0.0000\r\n3.0000<45,0.0000");
}

// Item data has to be attached to the row that was really added. Without Grads, Radians moves up
// to row 2 but must keep its 3; counting rows would shift every later value.
TEST_F(UnitsDialogTest, RowTheListRefusesGetsNoItemDataAndTheOthersKeepTheirs) {
    set(L"AUNITS", L"2");
    ProbedUnitsDialog dialog;
    dialog.afterBinding = [](ProbedUnitsDialog& d) {
        win32::setComboAddRefusal(d.m_angularUnitsCombo.m_hWnd,
                                  [](const std::wstring& text) { return text == L"Grads"; });
    };
    std::wstring line;
    runAndInspect(dialog, [&](HWND window) {
        const std::wstring dump = frontend::script::dumpDialog(window);
        const auto begin = dump.find(L"1007 ");
        // Takes the text from the control's id to the end of its line. If the id were absent,
        // substr would throw and the test would fail there.
        line = dump.substr(begin, dump.find(L'\n', begin) - begin);
    });
    // Grads is gone, so AUNITS 2 has no row.
    EXPECT_EQ(line,
              L"1007 COMBOBOX enabled sel=-1 [Decimal Degrees=0|Deg/Min/Sec=1|Radians=3|Surveyor's Units=4]");
}

// The click is queued before runAndInspect queues its inspection, so the inspection sees the
// dialog after Help has run.
TEST_F(UnitsDialogTest, HelpButtonShowsTheDialogsOwnHelpAndKeepsItOpen) {
    ProbedUnitsDialog dialog;
    ui_.click(ID_HELP, IDD_UNITS);
    bool stillOpen = false;
    // The second test matters because a dialog that has been told to end can still have a window.
    runAndInspect(dialog,
                  [&](HWND window) { stillOpen = ::IsWindow(window) && !win32::isDialogEnded(window); });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialog.helpCalls, 1);
    // The topic is the context prefix and the dialog name joined by a slash.
    EXPECT_THAT(ui_.output(), ::testing::HasSubstr(L"Help topic: UNIT/drawing_units_dialog"));
}

}  // namespace
