// The test user interface itself: queued actions and answers, and what it records.
#include "support/test_ui.h"
#include "support/templates.h"
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testsupport::control;
using testsupport::kShown;

constexpr int kCombo = 10;
constexpr int kCheck = 11;
constexpr int kEdit = 12;
constexpr int kDisabled = 13;

// Builds a real window, but the tests call ui_ themselves, in the place of a running dialog, so
// each step can be checked before the next.
class TestInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The id that templateIdOf reads back from the window; expected ids and hooks in the tests
        // are matched against it.
        dialogTemplate_.id = 77;
        dialogTemplate_.title = L"Fixture";
        dialogTemplate_.style = WS_POPUP | WS_CAPTION;
        dialogTemplate_.items = {control(L"ComboBox", kCombo, kShown | CBS_DROPDOWNLIST),
                                 control(L"Button", kCheck, kShown | BS_AUTOCHECKBOX, L"Check"),
                                 control(L"Edit", kEdit, kShown | ES_AUTOHSCROLL),
                                 control(L"Button", IDOK, kShown | BS_DEFPUSHBUTTON, L"OK"),
                                 control(L"Button", kDisabled, kShown | BS_PUSHBUTTON | WS_DISABLED, L"Off")};
        dialog_ = win32::createDialog(dialogTemplate_, nullptr);
        ASSERT_NE(dialog_, nullptr);
        ShowWindow(dialog_, SW_SHOW);
        HWND combo = GetDlgItem(dialog_, kCombo);
        // Rows 0 to 2 are added and none is selected, so selection() starts at -1 (CB_ERR).
        for (const wchar_t* row : {L"Alpha", L"Beta", L"Gamma"}) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
    }
    void TearDown() override { DestroyWindow(dialog_); }

    int selection() {
        return static_cast<int>(SendMessageW(GetDlgItem(dialog_, kCombo), CB_GETCURSEL, 0, 0));
    }

    win32::DialogTemplate dialogTemplate_;
    HWND dialog_ = nullptr;
    morvane::TestUserInterface ui_;
};

TEST_F(TestInterfaceTest, ActionsRunOnePerCallThenInputEnds) {
    // Covers both ways to name a row, by text without an expected dialog and by index with the
    // matching id 77. "Gamma" is row 2, so the change to row 1 shows that the second action ran on
    // its own call.
    ui_.select(kCombo, L"Gamma").select(kCombo, 1, 77).click(kCheck).type(kEdit, L"typed");
    EXPECT_TRUE(ui_.dialogAction(dialog_));
    EXPECT_EQ(selection(), 2);
    EXPECT_TRUE(ui_.dialogAction(dialog_));
    EXPECT_EQ(selection(), 1);
    EXPECT_TRUE(ui_.dialogAction(dialog_));
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog_, kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(ui_.dialogAction(dialog_));
    EXPECT_EQ(win32::windowText(GetDlgItem(dialog_, kEdit)), L"typed");
    // Typing must count as the user's edit: setting the text with WM_SETTEXT alone would leave the
    // modify flag clear.
    EXPECT_NE(SendMessageW(GetDlgItem(dialog_, kEdit), EM_GETMODIFY, 0, 0), 0);
    EXPECT_FALSE(ui_.dialogAction(dialog_));
    EXPECT_THAT(ui_.errors(), IsEmpty());
}

TEST_F(TestInterfaceTest, RefusedAndMisplacedActionsAreRecorded) {
    bool ran = false;
    // One action for each kind of refusal: a disabled button, a text no row has, row 7 of 3, a
    // control that does not exist, and last an action meant for dialog 501.
    ui_.click(kDisabled)
        .select(kCombo, L"Delta")
        .select(kCombo, 7)
        .type(999, L"x")
        .then([&](HWND) { ran = true; }, 501);
    for (int i = 0; i < 4; ++i) {
        // A refused action still counts as run, so the dialog is not cancelled; only the fifth,
        // misplaced one answers false.
        EXPECT_TRUE(ui_.dialogAction(dialog_));
    }
    EXPECT_FALSE(ui_.dialogAction(dialog_)) << "an action meant for another dialog cancels this one";
    EXPECT_FALSE(ran);
    // Four refusals and one misplaced action, each recorded once.
    EXPECT_THAT(ui_.errors(), SizeIs(5));
    // Neither refused selection may leave a row chosen.
    EXPECT_EQ(selection(), -1);
}

TEST_F(TestInterfaceTest, DialogCodeRunsWhenItsTemplateOpens) {
    int runs = 0;
    ui_.onDialog(77, [&](HWND d) {
        ++runs;
        ui_.typeNow(d, kEdit, L"from hook");
    });
    // Registered before the dialog opens, so it would fail the test if hooks were run without
    // comparing ids.
    ui_.onDialog(78, [&](HWND) { ADD_FAILURE() << "not this dialog"; });
    // Called by hand, since the fixture created the window without telling ui_.
    ui_.dialogOpened(dialog_);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(win32::windowText(GetDlgItem(dialog_, kEdit)), L"from hook");
    EXPECT_THAT(ui_.dialogsOpened(), ElementsAre(77));
    ui_.dialogClosed(dialog_);
}

TEST_F(TestInterfaceTest, AnswersAreQueuedAndRecorded) {
    // The queues are separate, so the order across kinds does not matter. The cancel entry stands
    // between two lines, and the last line is empty on purpose, to tell it from a cancel.
    ui_.answerMessageBox(IDYES).answerTaskDialog(2).line(L"first").cancelLine().line(L"");
    EXPECT_EQ(ui_.messageBox(L"Sure?", L"Caption", MB_YESNOCANCEL), IDYES);
    struct Default {
        UINT type;
        int answer;
    };
    // The one queued answer was used up above, so these boxes get the defaults. The icon bit on
    // the second must not change its answer.
    for (const Default& d : {Default{MB_OK, IDOK}, Default{MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
                             Default{MB_YESNO, IDNO}, Default{MB_YESNOCANCEL, IDCANCEL}}) {
        EXPECT_EQ(ui_.messageBox(L"t", L"c", d.type), d.answer) << d.type;
    }
    // One queued answer and four defaults: boxes are recorded whichever way they were answered.
    ASSERT_THAT(ui_.messageBoxes(), SizeIs(5));
    EXPECT_EQ(ui_.messageBoxes()[0].text, L"Sure?");
    EXPECT_EQ(ui_.messageBoxes()[0].caption, L"Caption");

    const std::vector<win32::UserInterface::Choice> choices{{L"Go", 1}, {L"Keep", 2}};
    EXPECT_EQ(ui_.taskDialog(L"Title", L"Text", choices), 2);
    // The queued 2 is gone, so the second call answers 0, which is the id of neither choice.
    EXPECT_EQ(ui_.taskDialog(L"Title", L"Text", choices), 0);
    ASSERT_THAT(ui_.taskDialogs(), SizeIs(2));
    EXPECT_EQ(ui_.taskDialogs()[0].choices[1].text, L"Keep");

    ui_.write(L"Before. ");
    EXPECT_TRUE(ui_.inputPending());
    EXPECT_EQ(ui_.readLine(L"One: "), L"first");
    // This nullopt is the queued cancel, with a line still waiting behind it; the one for "Four: "
    // comes from an empty queue.
    EXPECT_EQ(ui_.readLine(L"Two: "), std::nullopt);
    EXPECT_TRUE(ui_.inputPending());
    EXPECT_EQ(ui_.readLine(L"Three: "), L"");
    EXPECT_FALSE(ui_.inputPending());
    EXPECT_EQ(ui_.readLine(L"Four: "), std::nullopt);
    // Written text and prompts share one stream, and the answers are not echoed into it.
    EXPECT_EQ(ui_.output(), L"Before. One: Two: Three: Four: ");
    EXPECT_THAT(ui_.prompts(), ElementsAre(L"One: ", L"Two: ", L"Three: ", L"Four: "));
}

}  // namespace
