// The Drawing Units dialog's change handlers, OK and Cancel: every change written at once, the
// insertion-units and lighting-units guard, the question of OK, and the saved settings on Cancel.
#include "dialogs/units_dialog.h"

#include "dialogs/ks_task_dialog_binding.h"
#include "dialogs/units_dir_dialog.h"
#include "handlers_fixture.h"
#include "units/units_catalogue.h"

#include <host/kstaskdialog.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Text that no refresh of the sample would write: it shows whether UpdateSample ran since.
constexpr const wchar_t* kStaleSample = L"stale";

// A test queues its steps on ui_ first, then run() opens the dialog and the steps play in order
// inside DoModal. Checks on the open dialog therefore sit in queued lambdas, while those after
// run() see what is left when it has closed. The journal, read through writes(), shows which
// variables the handlers wrote and in what order.
class UnitsHandlersTest : public DialogHandlersTest {
  protected:
    void SetUp() override {
        DialogHandlersTest::SetUp();
        // Every test starts with the library bound by path, so a missing question comes from the
        // handler and not from a failed lookup.
        rebindKsTaskDialogLibraryForTests(std::filesystem::path(MV_BIN_DIR) / kKsApplicationFrameLibrary);
    }
    void TearDown() override {
        EXPECT_TRUE(ui_.errors().empty()) << (ui_.errors().empty() ? "" : win32::toUtf8(ui_.errors()[0]));
        rebindKsTaskDialogLibraryForTests({});
        DialogHandlersTest::TearDown();
    }

    // The scope is declared before the dialog and so outlives it: the resource library is current
    // during construction, DoModal and destruction. The result is the id that ended the dialog.
    INT_PTR run() {
        const ResourceScope scope;
        CUnitsDialog dialog;
        return dialog.DoModal();
    }
    // Queues code to run on the Drawing Units dialog.
    void then(std::function<void(HWND)> action) { ui_.then(std::move(action), IDD_UNITS); }
    // Queued like any other step. If a later step still reads the stale text, nothing in between
    // refreshed the sample.
    void markSampleStale() {
        then([](HWND dialog) { SetWindowTextW(item(dialog, IDC_SAMPLE), kStaleSample); });
    }
    // Despite its name it clears when the queue reaches it, so what earlier steps wrote drops out
    // of later checks.
    void clearJournalNow() {
        then([](HWND) { morvane::clearJournal(); });
    }
    static std::wstring sample(HWND dialog) { return text(dialog, IDC_SAMPLE); }
};

// Example: the dialog opens with INSUNITS 4 and saves it, then Inches writes 1. Unitless answered
// with 2 puts the list back to the row of the saved 4, Millimeters, while the variable stays at 1.
TEST_F(UnitsHandlersTest, UnitlessWithLightingUnitsKeepAnswerRestoresTheSavedRowAndWritesNothing) {
    for (const wchar_t* lighting : {L"1", L"2"}) {
        SCOPED_TRACE(testing::PrintToString(lighting));
        morvane::resetHostForTests();
        drawing({{L"LIGHTINGUNITS", lighting}});
        // Inches first, so that the saved value (4) and the value in force (1) differ.
        ui_.select(IDC_INSERT_UNITS, L"Inches", IDD_UNITS);
        markSampleStale();
        // Drops the write made by choosing Inches, so an empty journal below means that the
        // refused Unitless wrote nothing.
        clearJournalNow();
        ui_.select(IDC_INSERT_UNITS, L"Unitless", IDD_UNITS).answerTaskDialog(2);
        then([&](HWND dialog) {
            EXPECT_EQ(rowText(dialog, IDC_INSERT_UNITS, selection(dialog, IDC_INSERT_UNITS)), L"Millimeters");
            EXPECT_TRUE(writes().empty());
            EXPECT_EQ(ShareMVSysVar::getINSUNITS(), 1);
            EXPECT_EQ(ShareMVSysVar::getLIGHTINGUNITS(), std::stoi(lighting));
            EXPECT_TRUE(enabled(dialog, IDC_LIGHTING_UNITS));
            EXPECT_EQ(sample(dialog), kStaleSample);
        });
        ui_.ok(IDD_UNITS);
        // ui_ lives through both passes and keeps its record of shown dialogs, so the check counts
        // the increase and not the total.
        const auto shownBefore = ui_.taskDialogs().size();
        EXPECT_EQ(run(), IDOK);
        ASSERT_EQ(ui_.taskDialogs().size(), shownBefore + 1);
        EXPECT_EQ(ui_.taskDialogs().back().title, L"Insertion Units - Unitless");
    }
}

// The first three cases ask and get an answer other than 2. The last three ask nothing: command
// versions 1 and 0 skip the question, and without the library the change goes ahead too.
TEST_F(UnitsHandlersTest, UnitlessGoesAheadOnAnyOtherAnswerOrWithoutAPerson) {
    struct Case {
        const char* name;
        int commandVersion;
        int answer;  // -100: nothing is asked
        bool libraryBound = true;
    };
    const Case cases[] = {
        {"answer 1", 2, 1},  {"answer 0", 2, 0},     {"answer 6", 2, 6},
        {"script", 1, -100}, {"version 0", 0, -100}, {"no task-dialog library", 2, -100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        morvane::resetHostForTests();
        // LUNITS 4 makes the precision rows and the sample print in feet and inches, which shows
        // that both survive the change of insertion units.
        drawing({{L"LIGHTINGUNITS", L"1"}, {L"LUNITS", L"4"}});
        morvane::setCommandVersion(static_cast<std::uint8_t>(c.commandVersion));
        if (!c.libraryBound) {
            rebindKsTaskDialogLibraryForTests(std::filesystem::path(MV_BIN_DIR) / "missing.so");
        }
        const auto shownBefore = ui_.taskDialogs().size();
        markSampleStale();
        clearJournalNow();
        ui_.select(IDC_INSERT_UNITS, L"Unitless", IDD_UNITS);
        if (c.answer != -100) {
            ui_.answerTaskDialog(c.answer);
        }
        then([](HWND dialog) {
            // The order counts: lighting units go to 0 before INSUNITS is written.
            EXPECT_EQ((writes()), (std::vector<J>{{L"LIGHTINGUNITS", L"0"}, {L"INSUNITS", L"0"}}));
            EXPECT_EQ(rowText(dialog, IDC_LIGHTING_UNITS, selection(dialog, IDC_LIGHTING_UNITS)), L"Generic");
            EXPECT_FALSE(enabled(dialog, IDC_LIGHTING_UNITS));
            EXPECT_EQ(rowText(dialog, IDC_INSERT_UNITS, selection(dialog, IDC_INSERT_UNITS)), L"Unitless");
            EXPECT_EQ(rowCount(dialog, IDC_LINEAR_PRECISION), 9);
            // Row n stands for a fraction of 1/2^n, so row 4 is 1/16. At that precision the
            // sample's 2.0039 rounds to 0'-2".
            EXPECT_EQ(rowText(dialog, IDC_LINEAR_PRECISION, 4), L"0'-0 1/16\"");
            EXPECT_EQ(sample(dialog), L"0'-1 1/2\",0'-2\",0'-0\"\r\n0'-3\"<45,0'-0\"");
        });
        // LUNITS 4 with INSUNITS 0 also makes OK ask its own question, a message box that needs an
        // answer before the dialog can end.
        ui_.ok(IDD_UNITS).answerMessageBox(IDOK);
        EXPECT_EQ(run(), IDOK);
        EXPECT_EQ(ui_.taskDialogs().size(), shownBefore + (c.answer != -100 ? 1u : 0u));
        // Undoes the missing library, so that the cases do not depend on their order.
        rebindKsTaskDialogLibraryForTests(std::filesystem::path(MV_BIN_DIR) / kKsApplicationFrameLibrary);
    }
}

// Covers the paths where the guard has nothing to protect: lighting units already 0, a move away
// from Unitless, and a drawing that opens Unitless.
TEST_F(UnitsHandlersTest, InsertionUnitsWithoutLightingUnitsAskNothing) {
    // Lighting units 0: Unitless is written at once and the lighting list stays enabled.
    drawing({{L"LIGHTINGUNITS", L"0"}});
    clearJournalNow();
    ui_.select(IDC_INSERT_UNITS, L"Unitless", IDD_UNITS);
    then([](HWND dialog) {
        EXPECT_EQ(writes(), (std::vector<J>{{L"INSUNITS", L"0"}}));
        EXPECT_TRUE(enabled(dialog, IDC_LIGHTING_UNITS));
        morvane::clearJournal();
    });
    // Away from Unitless: the lighting list opens up and LIGHTINGUNITS is left alone.
    ui_.then([](HWND dialog) { EnableWindow(item(dialog, IDC_LIGHTING_UNITS), FALSE); }, IDD_UNITS);
    // The step before disabled the lighting list by hand, so finding it enabled afterwards is the
    // work of this change.
    ui_.select(IDC_INSERT_UNITS, L"Feet", IDD_UNITS);
    then([](HWND dialog) {
        EXPECT_EQ(writes(), (std::vector<J>{{L"INSUNITS", L"2"}}));
        EXPECT_TRUE(enabled(dialog, IDC_LIGHTING_UNITS));
    });
    ui_.ok(IDD_UNITS);
    EXPECT_EQ(run(), IDOK);
    EXPECT_TRUE(ui_.taskDialogs().empty());

    // A drawing that opens Unitless has its lighting list disabled until the units change.
    morvane::resetHostForTests();
    drawing({{L"INSUNITS", L"0"}});
    then([](HWND dialog) { EXPECT_FALSE(enabled(dialog, IDC_LIGHTING_UNITS)); });
    ui_.select(IDC_INSERT_UNITS, L"Meters", IDD_UNITS);
    then([](HWND dialog) {
        EXPECT_TRUE(enabled(dialog, IDC_LIGHTING_UNITS));
        // The journal was not cleared here, so a single entry also shows that opening the dialog
        // wrote nothing.
        EXPECT_EQ(writes(), (std::vector<J>{{L"INSUNITS", L"6"}}));
    });
    ui_.ok(IDD_UNITS);
    EXPECT_EQ(run(), IDOK);
}

// The journal is left to grow over the whole test, so the lists compared below hold every write
// since the dialog opened. A precision appears there only when its own list was changed.
TEST_F(UnitsHandlersTest, EachChangeIsWrittenAtOnceAndATypeChangeWritesNoPrecision) {
    drawing({{L"AUPREC", L"2"}, {L"LUPREC", L"6"}});
    markSampleStale();
    ui_.select(IDC_ANGULAR_UNITS, L"Deg/Min/Sec", IDD_UNITS);
    then([](HWND dialog) {
        EXPECT_EQ(writes(), (std::vector<J>{{L"AUNITS", L"1"}}));
        EXPECT_EQ(rowCount(dialog, IDC_ANGULAR_PRECISION), 7);
        EXPECT_EQ(selection(dialog, IDC_ANGULAR_PRECISION), 1);  // AUPREC 2 shows the row of 1
        // LUPREC 6 gives six decimals, so 2.00390625 prints as 2.003906. The angle already has the
        // new type, with minutes but no seconds.
        EXPECT_EQ(sample(dialog), L"1.500000,2.003906,0.000000\r\n3.000000<45d00',0.000000");
    });
    ui_.select(IDC_ANGULAR_PRECISION, 2, IDD_UNITS);  // item data 3
    ui_.select(IDC_LINEAR_UNITS, L"Fractional", IDD_UNITS);
    then([](HWND dialog) {
        EXPECT_EQ(rowText(dialog, IDC_LINEAR_PRECISION, 6), L"0 1/64");
        // LUPREC is still 6, and in the refilled list that row is 1/64.
        EXPECT_EQ(selection(dialog, IDC_LINEAR_PRECISION), 6);
    });
    ui_.select(IDC_LINEAR_PRECISION, 3, IDD_UNITS);
    // The two clicks check the box and clear it again, which gives the ANGDIR writes 1 and then 0.
    ui_.click(IDC_ANGLE_DIRECTION, IDD_UNITS).click(IDC_ANGLE_DIRECTION, IDD_UNITS);
    then([](HWND dialog) {
        EXPECT_EQ(writes(), (std::vector<J>{{L"AUNITS", L"1"},
                                            {L"AUPREC", L"3"},
                                            {L"LUNITS", L"5"},
                                            {L"LUPREC", L"3"},
                                            {L"ANGDIR", L"1"},
                                            {L"ANGDIR", L"0"}}));
        // Linear row 3 is 1/8, too coarse for 2.0039, which becomes 2. AUPREC 3 adds the seconds
        // to the angle.
        EXPECT_EQ(sample(dialog), L"1 1/2,2,0\r\n3<45d00'00\",0");
    });
    // Lighting units are written at once, without a new sample.
    markSampleStale();
    ui_.select(IDC_LIGHTING_UNITS, L"American", IDD_UNITS);
    then([](HWND dialog) {
        EXPECT_EQ(writes().back(), (J{L"LIGHTINGUNITS", L"1"}));
        EXPECT_EQ(sample(dialog), kStaleSample);
    });
    ui_.ok(IDD_UNITS);
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(writes().size(), 7u);  // OK writes nothing
}

// The question needs both conditions: LUNITS 3 or 4, and INSUNITS other than 1. Unitless counts as
// other than inches, so 4 with 0 asks, while decimal units with 0 do not.
TEST_F(UnitsHandlersTest, OkAsksAboutFeetAndInchesWithInsertionUnitsOtherThanInches) {
    struct Case {
        const wchar_t* lunits;
        const wchar_t* insunits;
        bool asks;
    };
    const Case cases[] = {
        {L"3", L"4", true},  {L"4", L"0", true},  {L"4", L"2", true},  {L"3", L"1", false},
        {L"4", L"1", false}, {L"1", L"4", false}, {L"2", L"0", false}, {L"5", L"4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.lunits) + L"/" + c.insunits));
        morvane::resetHostForTests();
        // Each case has its own user interface. The cancel answer queued below stays unused when
        // nothing is asked, and must not reach the next case.
        morvane::TestUserInterface ui;
        const win32::ScopedUserInterface scoped(ui);
        drawing({{L"LUNITS", c.lunits}, {L"INSUNITS", c.insunits}});
        bool stayedOpen = false;
        ui.ok(IDD_UNITS).answerMessageBox(IDCANCEL);
        if (c.asks) {
            // Runs after the first OK was answered with Cancel. The dialog must still be open
            // then, and the second OK, answered with OK, ends it.
            ui.then([&](HWND dialog) { stayedOpen = !win32::isDialogEnded(dialog); }, IDD_UNITS);
            ui.ok(IDD_UNITS).answerMessageBox(IDOK);
        }
        EXPECT_EQ(run(), IDOK);
        EXPECT_TRUE(ui.errors().empty());
        EXPECT_EQ(stayedOpen, c.asks);
        ASSERT_EQ(ui.messageBoxes().size(), c.asks ? 2u : 0u);
        if (c.asks) {
            EXPECT_NE(ui.messageBoxes()[0].text.find(L"feet and inches"), std::wstring::npos);
            EXPECT_EQ(ui.messageBoxes()[0].type, MB_OKCANCEL | MB_ICONQUESTION);
        }
        // Neither the question nor either of its answers changes a variable.
        EXPECT_TRUE(writes().empty());
    }
}

// With this library OK shows no message box and does not close the dialog while LUNITS 4 meets
// insertion units other than inches. Two OKs pass without effect, then Inches removes the conflict
// and the third OK ends it.
TEST_F(UnitsHandlersTest, WithoutTheQuestionOkKeepsTheDialogOpen) {
    reattachTo(std::filesystem::path(MV_BIN_DIR) / "fixtures", L"unitsRes_no66.dll");
    drawing({{L"LUNITS", L"4"}});
    ui_.ok(IDD_UNITS).ok(IDD_UNITS).select(IDC_INSERT_UNITS, L"Inches", IDD_UNITS).ok(IDD_UNITS);
    EXPECT_EQ(run(), IDOK);
    EXPECT_TRUE(ui_.messageBoxes().empty());
    // Had an earlier OK closed the dialog, the steps queued after it would still be pending.
    EXPECT_EQ(ui_.pendingActions(), 0u);
}

// Cancel writes all seven values, changed or not. ANGDIR 3 returns as 0, because the saved setting
// is a bool that is true just for 1.
TEST_F(UnitsHandlersTest, CancelWritesTheSevenSavedValuesBackInOrderButNotTheBaseAngle) {
    drawing({{L"ANGDIR", L"3"},
             {L"AUNITS", L"2"},
             {L"AUPREC", L"5"},
             {L"INSUNITS", L"6"},
             {L"LUNITS", L"3"},
             {L"LUPREC", L"2"},
             {L"LIGHTINGUNITS", L"7"},
             {L"ANGBASE", L"0.3"}});
    ui_.select(IDC_ANGULAR_UNITS, L"Radians", IDD_UNITS).select(IDC_LINEAR_PRECISION, 0, IDD_UNITS);
    ui_.click(IDC_DIRECTION, IDD_UNITS).click(IDC_WEST, IDD_DIRECTION).ok(IDD_DIRECTION);
    // Removes the writes of the changes above, leaving those of Cancel.
    clearJournalNow();
    ui_.cancel(IDD_UNITS);
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_EQ(writes(), (std::vector<J>{{L"ANGDIR", L"0"},
                                        {L"AUNITS", L"2"},
                                        {L"AUPREC", L"5"},
                                        {L"INSUNITS", L"6"},
                                        {L"LUNITS", L"3"},
                                        {L"LUPREC", L"2"},
                                        {L"LIGHTINGUNITS", L"7"}}));
    // The direction dialog was ended with OK, so its West, pi, stays in force and the opening 0.3
    // does not return.
    EXPECT_EQ(ShareMVSysVar::getANGBASE(), unitsPi());
}

// North puts the base angle at pi/2. The sample's 45 degrees are then measured from 90, which
// gives -45, shown as 315.0.
TEST_F(UnitsHandlersTest, TheDirectionDialogRefreshesTheSampleWhicheverButtonEndsIt) {
    drawing({{L"AUPREC", L"1"}});
    // OK keeps North; Cancel after West brings North back. Either way the sample is new.
    for (int button : {IDOK, IDCANCEL}) {
        // Marked again on each pass, so the refresh after OK cannot stand in for the one after
        // Cancel.
        markSampleStale();
        ui_.click(IDC_DIRECTION, IDD_UNITS);
        if (button == IDOK) {
            ui_.click(IDC_NORTH, IDD_DIRECTION).ok(IDD_DIRECTION);
        } else {
            ui_.click(IDC_WEST, IDD_DIRECTION).cancel(IDD_DIRECTION);
        }
        then([](HWND dialog) {
            EXPECT_FALSE(win32::isDialogEnded(dialog));
            EXPECT_EQ(sample(dialog), L"1.5000,2.0039,0.0000\r\n3.0000<315.0,0.0000");
        });
    }
    ui_.ok(IDD_UNITS);
    EXPECT_EQ(run(), IDOK);
    // The second pass chose West and cancelled, so the North set in the first pass is still in
    // force.
    EXPECT_EQ(ShareMVSysVar::getANGBASE(), unitsPi() * 0.5);
    EXPECT_EQ(ui_.dialogsOpened(), (std::vector<int>{IDD_UNITS, IDD_DIRECTION, IDD_DIRECTION}));
}

// The cancel travels outwards: the pick fails, the direction dialog restores 0.3, and the Drawing
// Units dialog ends with IDCANCEL and writes its saved settings back.
TEST_F(UnitsHandlersTest, ACancelledPickCancelsBothDialogs) {
    drawing({{L"ANGBASE", L"0.3"}});
    ui_.select(IDC_LINEAR_UNITS, L"Scientific", IDD_UNITS).click(IDC_DIRECTION, IDD_UNITS);
    ui_.click(IDC_WEST, IDD_DIRECTION).click(IDC_OTHER, IDD_DIRECTION).click(IDC_PICK, IDD_DIRECTION);
    ui_.cancelLine().line(L"typed ahead");
    ui_.ok(IDD_UNITS);  // never reached: the Drawing Units dialog is gone
    EXPECT_EQ(run(), IDCANCEL);
    // The one action left is the OK queued for the dialog that has already gone.
    EXPECT_EQ(ui_.pendingActions(), 1u);
    EXPECT_EQ(ShareMVSysVar::getANGBASE(), 0.3);
    EXPECT_EQ(ShareMVSysVar::getLUNITS(), 2);
    // The lighting units come last of the seven saved values, so this entry shows that the restore
    // ran to its end.
    EXPECT_EQ(writes().back(), (J{L"LIGHTINGUNITS", L"2"}));
}

}  // namespace
