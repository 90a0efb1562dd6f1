// The Direction Control dialog: recognising the base angle, the compass radios, typed and picked
// angles, Cancel, and ANGBASE coming back whatever happens around a conversion.
#include "dialogs/units_dir_dialog.h"

#include "handlers_fixture.h"
#include "units/units_catalogue.h"

#include <gmock/gmock.h>

#include <morvane/conversions.h>

#include <cmath>
#include <cstddef>
#include <cwchar>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Drives the Direction Control dialog through queued clicks, typing and prompt answers, and checks
// ANGBASE both while the dialog is open and after it closes. The dialog writes a chosen angle to
// ANGBASE at once, so Cancel has to write the opening value back and OK merely leaves the current
// one. Around a conversion ANGBASE is set to 0 and then put back, which is why many tests compare
// it exactly or read the journal of writes. Actions are queued on the user interface before the
// dialog runs, because the run is modal and consumes them in order.
class DirDialogTest : public DialogHandlersTest {
  protected:
    // Runs the dialog as the Drawing Units dialog does, inside the resource scope.
    template <class Dialog = CUnitsDirDialog>
    INT_PTR run(Dialog* dialog = nullptr) {
        // The scope must outlive the modal loop, so it is declared before either path calls
        // DoModal and ends on return or on an exception.
        const ResourceScope scope;
        if (dialog != nullptr) {
            return dialog->DoModal();
        }
        CUnitsDirDialog own(nullptr);
        const INT_PTR result = own.DoModal();
        // Copied out because this dialog is destroyed on return. A dialog passed in by the caller
        // does not touch cancelled_; the test can query that object itself.
        cancelled_ = own.EditorCommandCancelled();
        return result;
    }
    static double angBase() { return ShareMVSysVar::getANGBASE(); }
    // The base angle is passed as 0.0, so the result does not depend on ANGBASE at the time of the
    // call. A failed conversion gives "?", which shows up as a mismatch instead of an exception.
    static std::wstring absolute(double radians, int units, int precision) {
        return morvane::formatAngle(radians, static_cast<AngularUnitsType>(units), precision, 0, 0.0)
            .value_or(L"?");
    }
    // Seventeen significant digits identify a double exactly, and the journal's entries have the
    // same form: 0.3 appears there as 0.29999999999999999.
    static std::wstring g17(double value) {
        wchar_t buffer[40];
        std::swprintf(buffer, 40, L"%.17g", value);
        return buffer;
    }
    // Result of EditorCommandCancelled from the latest run that used the built-in dialog; 1 after
    // a pick whose cancel also ended the dialog.
    int cancelled_ = 0;
};

struct OpeningCase {
    const wchar_t* angBase;
    int checkedId;
};

TEST_F(DirDialogTest, OpensWithTheCompassDirectionWithinAHundredthOfARadian) {
    // The tolerance is strict: 0.0099 still counts as East, 0.01 does not. Whole turns are not
    // removed either, so 6.28, 7.8540 and -1.5708 open as Other although they point close to East,
    // North and South.
    const OpeningCase cases[] = {
        {L"1.5708", IDC_NORTH}, {L"-0.005", IDC_EAST},  {L"0.0099", IDC_EAST},   {L"3.1416", IDC_WEST},
        {L"4.7124", IDC_SOUTH}, {L"6.28", IDC_OTHER},   {L"0.02", IDC_OTHER},    {L"-0.01", IDC_OTHER},
        {L"0.01", IDC_OTHER},   {L"7.8540", IDC_OTHER}, {L"-1.5708", IDC_OTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.angBase));
        // Each row starts from a fresh host and its own user interface, so no setting or queued
        // action carries over from the row before.
        morvane::resetHostForTests();
        drawing({{L"ANGBASE", c.angBase}});
        const double opening = angBase();
        morvane::TestUserInterface ui;
        const win32::ScopedUserInterface scoped(ui);
        // The checks below sit in a callback that would be skipped silently if the dialog never
        // opened; this flag turns that into a failure.
        bool seen = false;
        ui.onDialog(IDD_DIRECTION, [&](HWND dialog) {
            seen = true;
            for (int id : {IDC_EAST, IDC_NORTH, IDC_WEST, IDC_SOUTH, IDC_OTHER}) {
                EXPECT_EQ(checked(dialog, id), id == c.checkedId) << id;
            }
            // The label, the edit and the pick button are usable only with Other selected.
            const bool other = c.checkedId == IDC_OTHER;
            for (int id : {IDC_ANGLE_LABEL, IDC_ANGLE_EDIT, IDC_PICK}) {
                EXPECT_EQ(enabled(dialog, id), other) << id;
            }
            // The edit shows the angle even when a compass radio is checked and the edit is
            // disabled; 1.5708 shows as 90.
            EXPECT_EQ(text(dialog, IDC_ANGLE_EDIT), absolute(opening, 0, 0));
            EXPECT_TRUE(enabled(dialog, IDOK));
            EXPECT_EQ(angBase(), opening);
        });
        ui.cancel(IDD_DIRECTION);
        EXPECT_EQ(run(), IDCANCEL);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(ui.errors().empty());
        // Opening only recognises the angle: ANGBASE is the opening value again, bit for bit.
        EXPECT_EQ(angBase(), opening);
    }
}

// The first run ends with Cancel and must restore 0.3 after West has already written pi. The
// second run starts from that restored value and ends with OK.
TEST_F(DirDialogTest, ARadioWritesItsAngleCancelRestoresAndOkKeeps) {
    drawing({{L"ANGBASE", L"0.3"}});
    ui_.click(IDC_WEST, IDD_DIRECTION).then([](HWND dialog) {
        // Read while the dialog is still open: the click itself writes the angle, it does not wait
        // for OK.
        EXPECT_EQ(ShareMVSysVar::getANGBASE(), unitsPi());
        for (int id : {IDC_ANGLE_LABEL, IDC_ANGLE_EDIT, IDC_PICK}) {
            EXPECT_FALSE(enabled(dialog, id)) << id;
        }
        EXPECT_EQ(text(dialog, IDC_ANGLE_EDIT), L"180");
        EXPECT_TRUE(enabled(dialog, IDOK));
    });
    ui_.cancel(IDD_DIRECTION);
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_EQ(angBase(), 0.3);
    // The last write is the restore, so Cancel puts the value back through an ordinary write of
    // ANGBASE at full precision.
    EXPECT_EQ(writesOf(L"ANGBASE").back(), L"0.29999999999999999");

    // Two radios in a row: the later click replaces the angle of the earlier one, and OK keeps pi.
    ui_.click(IDC_SOUTH, IDD_DIRECTION).click(IDC_WEST, IDD_DIRECTION).ok(IDD_DIRECTION);
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(angBase(), unitsPi());
    EXPECT_EQ(cancelled_, 0);
}

// AUPREC is set to 6 and the base angle varies, yet the labels must stay the same for a given
// AUNITS: they use a fixed precision of 2 and absolute angles.
TEST_F(DirDialogTest, TheLabelsShowTheCompassAnglesAtPrecisionTwo) {
    struct Case {
        const wchar_t* aunits;
        std::vector<std::wstring> labels;
    };
    // Precision 2 means minutes in degrees-minutes-seconds, and in the surveyor's format the four
    // directions reduce to bare letters. The South radians label is 3*pi/2 = 4.712, shown as
    // 4.71r.
    const Case cases[] = {
        {L"0", {L"0.00", L"90.00", L"180.00", L"270.00"}},
        {L"1", {L"0d00'", L"90d00'", L"180d00'", L"270d00'"}},
        {L"2", {L"0.00g", L"100.00g", L"200.00g", L"300.00g"}},
        {L"3", {L"0.00r", L"1.57r", L"3.14r", L"4.71r"}},
        {L"4", {L"E", L"N", L"W", L"S"}},
    };
    for (const auto& c : cases) {
        for (const wchar_t* base : {L"0", L"1", L"-2.5"}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.aunits) + L" " + base));
            morvane::resetHostForTests();
            drawing({{L"AUNITS", c.aunits}, {L"AUPREC", L"6"}, {L"ANGBASE", base}});
            const double opening = angBase();
            ui_.then(
                [&](HWND dialog) {
                    EXPECT_EQ(text(dialog, IDC_EAST_ANGLE), c.labels[0]);
                    EXPECT_EQ(text(dialog, IDC_NORTH_ANGLE), c.labels[1]);
                    EXPECT_EQ(text(dialog, IDC_WEST_ANGLE), c.labels[2]);
                    EXPECT_EQ(text(dialog, IDC_SOUTH_ANGLE), c.labels[3]);
                    // Formatting the labels moves ANGBASE to 0 for a while; by the time the dialog
                    // is up it must hold the opening value again.
                    EXPECT_EQ(ShareMVSysVar::getANGBASE(), opening);
                },
                IDD_DIRECTION);
            // OK with no click before it must not write a compass angle or a normalised one: -2.5
            // stays -2.5.
            ui_.ok(IDD_DIRECTION);
            EXPECT_EQ(run(), IDOK);
            EXPECT_EQ(angBase(), opening);
        }
    }
    EXPECT_TRUE(ui_.errors().empty());
}

TEST_F(DirDialogTest, OtherKeepsTheAngleAndATypedAngleIsReadAsAnAbsoluteAngle) {
    drawing({{L"ANGBASE", L"1.5708"}});
    // The expected values come from the same kind of parsing with base 0.0, so they can be
    // compared exactly. N is accepted although the units are decimal degrees.
    const double deg45 = morvane::parseAngle(L"45", AngularUnitsType::DecimalDegrees, 0.0).value();
    const double north = morvane::parseAngle(L"N", AngularUnitsType::DecimalDegrees, 0.0).value();
    ui_.click(IDC_OTHER, IDD_DIRECTION).then([](HWND dialog) {
        // The dialog's own text ("90") is not read back: ANGBASE keeps its full precision.
        EXPECT_EQ(ShareMVSysVar::getANGBASE(), 1.5708);
        EXPECT_EQ(text(dialog, IDC_ANGLE_EDIT), L"90");
        EXPECT_TRUE(enabled(dialog, IDC_ANGLE_EDIT));
        EXPECT_TRUE(enabled(dialog, IDOK));
    });
    // The text arrives one keystroke at a time, so the angle passes through 4 degrees before it
    // reaches 45.
    ui_.type(IDC_ANGLE_EDIT, L"45", IDD_DIRECTION).then([&](HWND dialog) {
        EXPECT_EQ(ShareMVSysVar::getANGBASE(), deg45);
        EXPECT_TRUE(enabled(dialog, IDOK));
    });
    // No prefix of this word is an angle, so ANGBASE stays at the last good value, 45 degrees, and
    // OK is disabled until the text can be read again.
    ui_.type(IDC_ANGLE_EDIT, L"forty", IDD_DIRECTION).then([&](HWND dialog) {
        EXPECT_EQ(ShareMVSysVar::getANGBASE(), deg45);
        EXPECT_FALSE(enabled(dialog, IDOK));
    });
    // Blanks around the angle are accepted; the valid text also enables OK again.
    ui_.type(IDC_ANGLE_EDIT, L" N ", IDD_DIRECTION).then([&](HWND dialog) {
        EXPECT_EQ(ShareMVSysVar::getANGBASE(), north);
        EXPECT_TRUE(enabled(dialog, IDOK));
    });
    ui_.ok(IDD_DIRECTION);
    EXPECT_EQ(run(), IDOK);
    EXPECT_TRUE(ui_.errors().empty());
    EXPECT_EQ(angBase(), north);
    // Each conversion takes place at ANGBASE 0, and a rejected text writes nothing.
    const std::vector<std::wstring> expected = {
        L"0", L"1.5708",
        L"0", L"1.5708",  // opening: the edit and the labels
        L"0", L"1.5708",  // Other: the edit shows the angle
        L"0", L"0.069813170079773182",
        L"0", g17(deg45),  // "4", then "45": each keystroke reads
        L"0", g17(north),
        L"0", g17(north),  // " " is rejected; " N" and " N " read
    };
    // Compares order and number of writes, so one conversion too many fails as well. The list
    // holds seven pairs of a zero and the value that follows it; 0.069813170079773182 is 4 degrees
    // in radians, from the first keystroke of 45.
    EXPECT_EQ(writesOf(L"ANGBASE"), expected);
}

TEST_F(DirDialogTest, APickedAngleIsKeptAsItComesAndShownInTheEdit) {
    drawing({{L"ANGBASE", L"0"}, {L"AUPREC", L"0"}});
    double expected = 0.0;
    // Converted while ANGBASE is still 0, so the result is the absolute direction. It has to come
    // before the next line, which moves the base to 0.3 for the dialog to start from.
    ASSERT_EQ(mvdbAngToF(L"45.123456789", -1, &expected), MVRT_NORM);
    ShareMVSysVar::setANGBASE(0.3);
    ui_.click(IDC_PICK, IDD_DIRECTION).line(L"45.123456789");
    ui_.then([&](HWND dialog) {
        // The picked value keeps its full precision. The edit shows it rounded to whole degrees,
        // and reading that text back would have lost the fraction.
        EXPECT_EQ(ShareMVSysVar::getANGBASE(), expected);
        EXPECT_EQ(text(dialog, IDC_ANGLE_EDIT), absolute(expected, 0, 0));
        EXPECT_TRUE(checked(dialog, IDC_OTHER));
        // The dialog is hidden during the prompt and must be visible again once the answer is in.
        EXPECT_TRUE(IsWindowVisible(dialog));
    });
    ui_.ok(IDD_DIRECTION);
    EXPECT_EQ(run(), IDOK);
    EXPECT_TRUE(ui_.errors().empty());
    EXPECT_EQ(angBase(), expected);
    ASSERT_EQ(ui_.prompts().size(), 1u);
    EXPECT_EQ(ui_.prompts()[0].substr(0, 1), L"\n");
    EXPECT_NE(ui_.prompts()[0].find(L"Pick an angle"), std::wstring::npos);
    // One entry per prompt: the dialog was hidden when its only prompt appeared.
    EXPECT_EQ(ui_.promptsWhileDialogHidden(), std::vector<bool>{true});
}

// A typed answer is the direction itself, not one added to the base angle already in force.
TEST_F(DirDialogTest, TypedPicksAreAbsoluteDirections) {
    drawing({{L"ANGBASE", L"0.3"}});
    ui_.click(IDC_OTHER, IDD_DIRECTION);
    // Repeating 90 exposes an answer read relative to the base: the second one would be added to
    // the first and give 180. The final 0 would then leave the base where it was instead of
    // returning it to 0.
    for (const wchar_t* answer : {L"90", L"90", L"0"}) {
        ui_.click(IDC_PICK, IDD_DIRECTION).line(answer);
    }
    ui_.then([](HWND dialog) { EXPECT_EQ(text(dialog, IDC_ANGLE_EDIT), L"0"); });
    ui_.ok(IDD_DIRECTION);
    EXPECT_EQ(run(), IDOK);
    EXPECT_TRUE(ui_.errors().empty());
    EXPECT_EQ(angBase(), 0.0);
    EXPECT_EQ(ui_.prompts().size(), 3u);
}

// F1 reaches the dialog as WM_HELP, although it has no Help button.
TEST_F(DirDialogTest, HelpAsksTheDialogForItsTopic) {
    // The message is sent from inside the running dialog, and TRUE means it was handled. OK is
    // queued after it to end the run.
    ui_.then([](HWND dialog) { EXPECT_EQ(SendMessageW(dialog, WM_HELP, 0, 0), TRUE); }).ok(IDD_DIRECTION);
    EXPECT_EQ(run(), IDOK);
    // The topic joins the dialog's help prefix and its name with a slash.
    EXPECT_THAT(ui_.output(), testing::HasSubstr(L"Help topic: UNIT/direction_control_dialog\n"));
}

// An empty answer is not a cancel: the dialog comes back, the angle stays and cancelled_ remains
// 0.
TEST_F(DirDialogTest, APickAnsweredWithEnterChangesNothing) {
    drawing({{L"ANGBASE", L"0.3"}});
    ui_.click(IDC_PICK, IDD_DIRECTION).line(L"");
    ui_.then([](HWND dialog) {
        EXPECT_TRUE(IsWindowVisible(dialog));
        // 0.3 radians is about 17.19 degrees, shown without decimals.
        EXPECT_EQ(text(dialog, IDC_ANGLE_EDIT), L"17");
    });
    ui_.ok(IDD_DIRECTION);
    // Empties the journal so that the count below covers this run alone.
    morvane::clearJournal();
    EXPECT_EQ(run(), IDOK);
    EXPECT_TRUE(ui_.errors().empty());
    EXPECT_EQ(angBase(), 0.3);
    EXPECT_EQ(cancelled_, 0);
    // Opening shows the angle, and the pick reads its answer: each writes 0, then the angle back.
    EXPECT_EQ(writesOf(L"ANGBASE").size(), 6u);
    // The third pair of writes also ends with the old angle, so an answer without a value leaves
    // no trace of the temporary zero.
    EXPECT_EQ(writesOf(L"ANGBASE").back(), L"0.29999999999999999");
    ASSERT_EQ(ui_.editorCommands().size(), 2u);
    EXPECT_TRUE(ui_.editorCommands()[1].restored);
}

TEST_F(DirDialogTest, ACancelledPickCancelsTheDialogOnlyWhileInputIsPending) {
    drawing({{L"ANGBASE", L"0.3"}});
    // Input pending after the cancel: the editor command is cancelled, and the dialog with it.
    ui_.click(IDC_WEST, IDD_DIRECTION).click(IDC_OTHER, IDD_DIRECTION);
    // The extra line is what remains pending when the cancel is handled. No OK or Cancel is
    // queued, because the dialog has to close by itself.
    ui_.click(IDC_PICK, IDD_DIRECTION).cancelLine().line(L"typed ahead");
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_EQ(cancelled_, 1);
    // West had already written pi, so closing this way must restore the opening angle just as the
    // Cancel button does.
    EXPECT_EQ(angBase(), 0.3);
    EXPECT_EQ(ui_.pendingActions(), 0u);

    // Nothing pending: the pick just ends and the dialog goes on.
    morvane::TestUserInterface quiet;
    // The second run gets a user interface with nothing queued behind the cancel, unlike the
    // first, which had a line typed ahead.
    const win32::ScopedUserInterface scoped(quiet);
    quiet.click(IDC_PICK, IDD_DIRECTION).cancelLine();
    quiet.then([](HWND dialog) { EXPECT_TRUE(IsWindowVisible(dialog)); }).ok(IDD_DIRECTION);
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(cancelled_, 0);
    EXPECT_TRUE(quiet.errors().empty());
}

TEST_F(DirDialogTest, WithoutThePickPromptThePickButtonDoesNothing) {
    // Attaches a resource library that lacks the prompt's string, so the pick has no text to
    // prompt with.
    reattachTo(std::filesystem::path(MV_BIN_DIR) / "fixtures", L"unitsRes_no5.dll");
    drawing({{L"ANGBASE", L"0.3"}});
    ui_.click(IDC_PICK, IDD_DIRECTION).line(L"45").ok(IDD_DIRECTION);
    EXPECT_EQ(run(), IDOK);
    EXPECT_TRUE(ui_.prompts().empty());
    EXPECT_TRUE(ui_.editorCommands().empty());
    // The queued answer is still there: the button returned before asking for input.
    EXPECT_EQ(ui_.pendingLines(), 1u);
    EXPECT_EQ(angBase(), 0.3);
}

// Reaches into the dialog: how it was built, its pick button and radio index, and its calls to
// EnableFloatingWindows with the number of prompts made by then.
class ProbedDirDialog : public CUnitsDirDialog {
  public:
    explicit ProbedDirDialog(CWnd* parent) : CUnitsDirDialog(parent) {}
    using CUnitsDirDialog::m_direction;
    using CUnitsDirDialog::m_pickButton;
    using CUnitsDirDialog::OnCancel;
    using CUnitsDirDialog::OnNotifyControlValid;

    // This and the next two accessors expose protected framework members, so the constructor's
    // arguments can be checked without opening a window.
    UINT templateId() const { return m_nIDTemplate; }
    HINSTANCE templateInstance() const { return m_hTemplateInstance; }
    CWnd* parent() const { return m_pParentWnd; }

    // Supplied by the test before the run; while it is empty, calls are recorded with a count of
    // 0.
    std::function<std::size_t()> promptsSoFar;
    // Each entry pairs the requested state with the number of prompts so far. {TRUE, 0} followed
    // by {FALSE, 1} proves that the enabling came before the prompt and the disabling after it.
    std::vector<std::pair<BOOL, std::size_t>> floating;
    // Records the call and then forwards it, so the dialog behaves as it would without the probe.
    void EnableFloatingWindows(BOOL enable) override {
        floating.emplace_back(enable, promptsSoFar ? promptsSoFar() : 0);
        CUnitsDirDialog::EnableFloatingWindows(enable);
    }
};

TEST_F(DirDialogTest, BuildsFromTemplate501AndUsesTheFrameworkAsItShould) {
    drawing({{L"ANGBASE", L"0.3"}});
    CWnd parent;
    ProbedDirDialog dialog(&parent);
    EXPECT_EQ(dialog.templateId(), 501u);
    EXPECT_EQ(dialog.templateInstance(), resourceModule.dialogHandle);
    EXPECT_EQ(dialog.parent(), &parent);
    EXPECT_EQ(dialog.GetContextHelpPrefix(), L"UNIT");
    EXPECT_EQ(dialog.GetDialogName(), L"direction_control_dialog");
    // The index is still 0 here; recognising the opening angle sets it when the dialog opens.
    EXPECT_EQ(dialog.m_direction, 0);
    // A cancel before the dialog has opened has no opening angle to write back.
    dialog.OnCancel();
    EXPECT_TRUE(writes().empty());

    dialog.promptsSoFar = [this] { return ui_.prompts().size(); };
    ui_.then(
        [&](HWND window) {
            EXPECT_TRUE(dialog.m_pickButton.IsAutoLoaded());
            // 0.3 lies near no compass direction, so opening selects Other.
            EXPECT_EQ(dialog.m_direction, kOtherDirection);
            // Only the edit's reports move the OK button.
            EXPECT_EQ(dialog.OnNotifyControlValid(IDC_PICK, FALSE), 0);
            EXPECT_TRUE(enabled(window, IDOK));
            // A report about the edit is answered with 1, and its flag becomes the state of OK.
            // The TRUE report afterwards leaves OK enabled for the rest of the run.
            EXPECT_EQ(dialog.OnNotifyControlValid(IDC_ANGLE_EDIT, FALSE), 1);
            EXPECT_FALSE(enabled(window, IDOK));
            EXPECT_EQ(dialog.OnNotifyControlValid(IDC_ANGLE_EDIT, TRUE), 1);
            EXPECT_TRUE(enabled(window, IDOK));
        },
        IDD_DIRECTION);
    ui_.click(IDC_PICK, IDD_DIRECTION).line(L"45");
    // West comes after the pick, so its angle must replace the picked 45 degrees.
    ui_.click(IDC_WEST, IDD_DIRECTION).ok(IDD_DIRECTION);
    EXPECT_EQ(run(&dialog), IDOK);
    EXPECT_TRUE(ui_.errors().empty());
    // Floating windows are allowed for the prompt of the pick only.
    EXPECT_EQ(dialog.floating, (std::vector<std::pair<BOOL, std::size_t>>{{TRUE, 0}, {FALSE, 1}}));
    EXPECT_EQ(dialog.FloatingWindowsEnabled(), FALSE);
    // OK reads the radio group back: West is index 2.
    EXPECT_EQ(dialog.m_direction, 2);
    EXPECT_EQ(angBase(), unitsPi());
}

// A dialog whose validity report throws while the opening angle is shown.
class ThrowingDirDialog : public CUnitsDirDialog {
  public:
    ThrowingDirDialog() : CUnitsDirDialog(nullptr) {}
    // Makes the override throw on its first call only; later reports reach the base class.
    bool armed = true;

  protected:
    // The flag is cleared before the throw, so a report made during unwinding would not throw a
    // second time.
    KSUI_REPLY OnNotifyControlValid(UINT controlId, BOOL isValid) override {
        if (armed) {
            armed = false;
            throw std::runtime_error("validity report failed");
        }
        return CUnitsDirDialog::OnNotifyControlValid(controlId, isValid);
    }
};

TEST_F(DirDialogTest, AnExceptionAroundAConversionPutsTheBaseAngleBack) {
    drawing({{L"ANGBASE", L"0.3"}});
    ThrowingDirDialog dialog;
    // The exception must pass through the modal loop to the caller, and ANGBASE has to be 0.3
    // again by then.
    EXPECT_THROW(run(&dialog), std::runtime_error);
    EXPECT_EQ(angBase(), 0.3);

    // A write of the zero angle that throws, while a typed angle is read.
    bool armed = false;
    morvane::setWriteObserver([&](const morvane::JournalEntry& entry) {
        // Matching the value "0" picks out the write that begins a conversion. The write that puts
        // 0.3 back has another value and goes through.
        if (armed && entry.name == L"ANGBASE" && entry.value == L"0") {
            armed = false;
            throw std::runtime_error("write failed");
        }
    });
    // Arming happens once the dialog is open, so the opening conversions succeed. The first
    // keystroke of 45 then meets the throwing write.
    ui_.then([&](HWND) { armed = true; }, IDD_DIRECTION).type(IDC_ANGLE_EDIT, L"45", IDD_DIRECTION);
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(angBase(), 0.3);
}

}  // namespace
