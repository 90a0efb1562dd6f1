/*
 * Tests the window model through a dialog built from an in-memory template. The fixture creates
 * and shows the dialog, then installs a handler that logs WM_COMMAND, so a test can drive controls
 * and compare both their state and the exact notifications. Changes come in two ways: messages
 * sent by a program, which mostly stay silent, and simulated user actions, which notify and are
 * refused when the control is disabled or hidden. Other tests cover handles that have gone,
 * handlers that destroy their own dialog, and new dialogs made after used ones.
 */
#include "support/templates.h"

#include <win32/dialog_template.h>
#include <win32/window.h>
#include <win32/window_changes.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using win32::WindowKind;

using testsupport::control;
using testsupport::kShown;

// Ids must stay unique within the template because the tests find their controls with GetDlgItem.
// The numbers themselves carry no grouping; radio groups come from the order and WS_GROUP flags of
// the template items.
enum : int {
    kUnits = 100,
    kSorted = 101,
    kRadioA = 200,
    kRadioB = 201,
    kRadioC = 202,
    kRadioX = 210,
    kRadioY = 211,
    kCheck = 300,
    kTriState = 301,
    kPlainCheck = 302,
    kGroupBox = 303,
    kEdit = 400,
    kDisabledEdit = 401,
    kLabel = 500,
    kSlider = 600,
};

// Item order matters here. A radio group runs from a WS_GROUP item to the next one, so A, B and C
// form one group, X and Y another, and the group that starts at kCheck closes the second. Adding
// or removing an item also changes the expected counts of 17 and 16 children in the tests below.
win32::DialogTemplate fixtureTemplate() {
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT;
    t.cx = 200;
    t.cy = 120;
    t.title = L"Fixture";
    t.pointSize = 8;
    t.typeface = L"MS Shell Dlg";
    t.items = {
        control(L"ComboBox", kUnits, kShown | CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP),
        control(L"COMBOBOX", kSorted, kShown | CBS_DROPDOWNLIST | CBS_SORT),
        control(L"Button", kRadioA, kShown | BS_AUTORADIOBUTTON | WS_GROUP, L"A"),
        control(L"Button", kRadioB, kShown | BS_AUTORADIOBUTTON, L"B"),
        control(L"Button", kRadioC, kShown | BS_AUTORADIOBUTTON, L"C"),
        control(L"Button", kRadioX, kShown | BS_AUTORADIOBUTTON | WS_GROUP, L"X"),
        control(L"Button", kRadioY, kShown | BS_AUTORADIOBUTTON, L"Y"),
        control(L"Button", kCheck, kShown | BS_AUTOCHECKBOX | WS_GROUP, L"Check"),
        control(L"Button", kTriState, kShown | BS_AUTO3STATE, L"Three"),
        control(L"Button", kPlainCheck, kShown | BS_CHECKBOX, L"Plain"),
        control(L"Button", kGroupBox, kShown | BS_GROUPBOX, L"Box"),
        control(L"Edit", kEdit, kShown | ES_AUTOHSCROLL | WS_TABSTOP, L"12"),
        control(L"Edit", kDisabledEdit, kShown | WS_DISABLED, L"0"),
        control(L"Static", kLabel, kShown | SS_RIGHT, L"Label"),
        control(L"Button", IDOK, kShown | BS_DEFPUSHBUTTON | WS_GROUP, L"OK"),
        control(L"Button", IDCANCEL, kShown | BS_PUSHBUTTON, L"Cancel"),
        control(L"msctls_trackbar32", kSlider, kShown, L""),
    };
    return t;
}

// One WM_COMMAND taken apart: the low word of wParam is the id, the high word the notification
// code, and lParam the control's handle. Equality compares the three together, so a right code
// from the wrong control still fails.
struct Command {
    int id;
    int code;
    HWND control;
    bool operator==(const Command&) const = default;
};

// GoogleTest finds this function by argument lookup and uses it in failure messages. The handle is
// compared but not printed.
void PrintTo(const Command& c, std::ostream* os) {
    *os << "{id " << c.id << ", code " << c.code << "}";
}

// Gives each test a visible dialog and an empty log of notifications. A test may destroy or
// replace the dialog, as the helpers look controls up through the current handle each time.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog = win32::createDialog(fixtureTemplate(), nullptr);
        ASSERT_NE(dialog, nullptr);
        // Dialogs are created hidden, and user actions on a hidden dialog are refused, so without
        // this call the simulated clicks and typing would do nothing.
        ShowWindow(dialog, SW_SHOW);
        // The handler is installed after creation and showing, so the log holds only what the test
        // itself causes. It captures the fixture, which outlives the dialog because TearDown
        // destroys the window first.
        win32::setMessageHandler(dialog, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_COMMAND) {
                commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
                if (onCommand) {
                    onCommand();
                }
            }
            return 0;
        });
    }
    void TearDown() override {
        // Several tests destroy the dialog themselves, so the handle may already be dead here.
        if (IsWindow(dialog)) {
            DestroyWindow(dialog);
        }
    }

    // Returns null once the control or its dialog is gone. A test that needs the handle of a
    // destroyed control must fetch it beforehand.
    HWND at(int id) const { return GetDlgItem(dialog, id); }
    LRESULT send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(at(id), message, wParam, lParam);
    }
    // Returns the index of the new row, or CB_ERR or CB_ERRSPACE when the row was not added.
    LRESULT addRow(int id, const wchar_t* text) const {
        return send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Reads the rows back through messages, as a program would, so the length and text answers are
    // checked on the way.
    std::vector<std::wstring> rows(int id) const {
        std::vector<std::wstring> out;
        const auto count = send(id, CB_GETCOUNT);
        for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
            // The length answer leaves out the terminator, so one more character is added to the
            // buffer and dropped after the copy. For "Decimal" the length is 7, the buffer holds
            // 8, and CB_GETLBTEXT must answer 7.
            std::wstring text(static_cast<std::size_t>(send(id, CB_GETLBTEXTLEN, i)), L'?');
            text.push_back(L'?');
            EXPECT_EQ(send(id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data())),
                      LRESULT(text.size() - 1));
            text.pop_back();
            out.push_back(text);
        }
        return out;
    }
    int checkOf(int id) const { return static_cast<int>(send(id, BM_GETCHECK)); }

    HWND dialog = nullptr;
    std::vector<Command> commands;
    std::function<void()> onCommand;
};

// Compares the live windows with the template they came from: text, style, id and parent of each
// child.
TEST_F(WindowTest, DialogIsBuiltFromItsTemplate) {
    EXPECT_EQ(win32::windowKind(dialog), WindowKind::Dialog);
    EXPECT_EQ(win32::windowText(dialog), L"Fixture");
    const win32::DialogTemplate* t = win32::dialogTemplateOf(dialog);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typeface, L"MS Shell Dlg");
    ASSERT_EQ(t->items.size(), 17u);

    const std::vector<HWND> children = win32::childWindows(dialog);
    ASSERT_EQ(children.size(), t->items.size());
    // Children are listed in template order, which is what lets one index serve both lists.
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(GetDlgCtrlID(children[i]), static_cast<int>(t->items[i].id));
        EXPECT_EQ(win32::windowStyle(children[i]), t->items[i].style);
        EXPECT_EQ(win32::windowText(children[i]), t->items[i].title);
        EXPECT_EQ(GetParent(children[i]), dialog);
        EXPECT_EQ(GetDlgItem(dialog, static_cast<int>(t->items[i].id)), children[i]);
    }
    EXPECT_EQ(win32::windowKind(at(kUnits)), WindowKind::ComboBox);
    EXPECT_EQ(win32::windowKind(at(kSorted)), WindowKind::ComboBox);  // class names ignore case
    EXPECT_EQ(win32::windowKind(at(kCheck)), WindowKind::Button);
    EXPECT_EQ(win32::windowKind(at(kEdit)), WindowKind::Edit);
    EXPECT_EQ(win32::windowKind(at(kLabel)), WindowKind::Static);
    EXPECT_EQ(win32::windowKind(at(kSlider)), WindowKind::Other);
    EXPECT_FALSE(IsWindowEnabled(at(kDisabledEdit)));
    EXPECT_TRUE(IsWindowEnabled(at(kEdit)));

    // The last error is cleared first so that the code read afterwards can only come from the
    // failed lookup.
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(dialog, 9999), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
}

// Covers visibility through the parent, the life of an owned dialog, and creation with a dead
// owner.
TEST_F(WindowTest, DialogsStartHiddenAndAnInvalidParentIsRefused) {
    const HWND hidden = win32::createDialog(fixtureTemplate(), dialog);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(GetParent(hidden), dialog);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(hidden, kCheck)));  // its controls are not seen either
    EXPECT_FALSE(win32::userClick(GetDlgItem(hidden, kCheck)));
    // ShowWindow answers whether the window was visible before the call, not whether it worked.
    // The first call therefore gives FALSE and the later hide gives TRUE.
    EXPECT_FALSE(ShowWindow(hidden, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hidden, kCheck)));
    EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));

    DestroyWindow(dialog);  // owned dialogs go with their owner
    EXPECT_FALSE(IsWindow(hidden));

    SetLastError(0);
    // The variable still holds the old handle value, which is no longer a window, so creation must
    // fail instead of making a dialog without an owner.
    EXPECT_EQ(win32::createDialog(fixtureTemplate(), dialog), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Item data belongs to a row, and a row whose data was never set reads as 0. Since 0 can also be a
// stored value, comboRowHasItemData is what tells the two apart.
TEST_F(WindowTest, ComboRowsKeepOrderAndItemData) {
    EXPECT_EQ(addRow(kUnits, L"Scientific"), 0);
    EXPECT_EQ(addRow(kUnits, L"Decimal"), 1);
    EXPECT_EQ(addRow(kUnits, L"Architectural"), 2);
    EXPECT_EQ(send(kUnits, CB_SETITEMDATA, 0, 1), TRUE);
    // A negative value must come back with its sign, as item data is as wide as a pointer and not
    // an unsigned number.
    EXPECT_EQ(send(kUnits, CB_SETITEMDATA, 2, -4), TRUE);
    EXPECT_THAT(rows(kUnits), ElementsAre(L"Scientific", L"Decimal", L"Architectural"));
    EXPECT_EQ(send(kUnits, CB_GETITEMDATA, 0), 1);
    EXPECT_EQ(send(kUnits, CB_GETITEMDATA, 1), 0);
    EXPECT_EQ(send(kUnits, CB_GETITEMDATA, 2), -4);
    EXPECT_TRUE(win32::comboRowHasItemData(at(kUnits), 0));
    EXPECT_FALSE(win32::comboRowHasItemData(at(kUnits), 1));
    EXPECT_FALSE(win32::comboRowHasItemData(at(kUnits), 3));
    EXPECT_EQ(send(kUnits, CB_GETCURSEL), CB_ERR);

    // Rows that do not exist.
    wchar_t buffer[32] = L"untouched";
    // These are one past the last row, minus one, and a value whose low 32 bits are zero. Cutting
    // the last one down to 32 bits would turn it into row 0 and make a bad index look valid.
    for (WPARAM row : {WPARAM(3), WPARAM(-1), WPARAM(1) << 40}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(send(kUnits, CB_GETITEMDATA, row), CB_ERR);
        EXPECT_EQ(send(kUnits, CB_SETITEMDATA, row, 7), CB_ERR);
        EXPECT_EQ(send(kUnits, CB_GETLBTEXTLEN, row), CB_ERR);
        EXPECT_EQ(send(kUnits, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
    }
    EXPECT_STREQ(buffer, L"untouched");
    EXPECT_EQ(send(kUnits, CB_GETLBTEXT, 0, 0), CB_ERR);  // no buffer
    EXPECT_EQ(send(kUnits, CB_ADDSTRING, 0, 0), CB_ERR);  // no text
    EXPECT_EQ(send(kUnits, CB_GETCOUNT), 3);

    send(kUnits, CB_SETCURSEL, 1);
    // Emptying the list must also drop the selection and the item data. A selection left at 1
    // would point at a row that no longer exists.
    EXPECT_EQ(send(kUnits, CB_RESETCONTENT), CB_OKAY);
    EXPECT_EQ(send(kUnits, CB_GETCOUNT), 0);
    EXPECT_EQ(send(kUnits, CB_GETCURSEL), CB_ERR);
    EXPECT_FALSE(win32::comboRowHasItemData(at(kUnits), 0));
}

// An index outside the list is an error that also clears the selection, so the answer and the
// selection are checked separately.
TEST_F(WindowTest, SetCurSelAnswersTheIndexOrClearsTheSelection) {
    for (const wchar_t* text : {L"0", L"0.0", L"0.00"}) {
        addRow(kUnits, text);
    }
    struct Case {
        WPARAM index;
        LRESULT answer;
        LRESULT selection;
        const wchar_t* text;
    };
    // Valid and invalid indexes alternate, so each invalid one has a selection to clear. With
    // three rows, 3 is the first index out of range, and -1 answers CB_ERR even though clearing is
    // its usual purpose.
    const Case cases[] = {
        {2, 2, 2, L"0.00"}, {3, CB_ERR, CB_ERR, L""},
        {0, 0, 0, L"0"},    {WPARAM(-1), CB_ERR, CB_ERR, L""},
        {1, 1, 1, L"0.0"},  {WPARAM(0x7FFFFFFF), CB_ERR, CB_ERR, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(send(kUnits, CB_SETCURSEL, c.index), c.answer);
        EXPECT_EQ(send(kUnits, CB_GETCURSEL), c.selection);
        EXPECT_EQ(win32::windowText(at(kUnits)), c.text);
    }
    EXPECT_TRUE(commands.empty());
}

// A hook sees the text before the row is added and returns true to refuse it. The refused row
// takes up no index, so "Surveyor" follows "Radians" at 1.
TEST_F(WindowTest, RefusedAddAnswersErrSpaceAndAddsNothing) {
    win32::setComboAddRefusal(at(kUnits), [](const std::wstring& text) { return text == L"Grads"; });
    EXPECT_EQ(addRow(kUnits, L"Radians"), 0);
    EXPECT_EQ(addRow(kUnits, L"Grads"), CB_ERRSPACE);
    EXPECT_EQ(addRow(kUnits, L"Surveyor"), 1);
    EXPECT_THAT(rows(kUnits), ElementsAre(L"Radians", L"Surveyor"));

    // A hook that destroys the dialog does not leave the model adding to a dead window.
    win32::setComboAddRefusal(at(kUnits), [this](const std::wstring&) {
        DestroyWindow(dialog);
        // False lets the row through, so the CB_ERR below comes from the combo box having gone
        // while the hook ran, not from a refusal.
        return false;
    });
    EXPECT_EQ(addRow(kUnits, L"Anything"), CB_ERR);
    EXPECT_FALSE(IsWindow(dialog));
}

// Each add answers the place where the row landed, which can move the rows after it. A caller that
// sets item data must therefore use the returned index and not the count of rows added so far.
TEST_F(WindowTest, SortedComboInsertsInPlaceIgnoringCase) {
    EXPECT_EQ(addRow(kSorted, L"Engineering"), 0);
    EXPECT_EQ(addRow(kSorted, L"decimal"), 0);
    send(kSorted, CB_SETITEMDATA, 0, 2);
    EXPECT_EQ(send(kSorted, CB_SETCURSEL, 0), 0);  // "decimal"
    // The selected "decimal" starts at row 0. "Scientific" goes behind it, "architectural" in
    // front pushes it to row 1, and the equal "Decimal" goes after it at row 2, so its data and
    // the selection must both end at 1.
    EXPECT_EQ(addRow(kSorted, L"Scientific"), 2);
    EXPECT_EQ(addRow(kSorted, L"architectural"), 0);
    EXPECT_EQ(addRow(kSorted, L"Decimal"), 2);  // after the equal row
    EXPECT_EQ(addRow(kSorted, L"Fractional"), 4);
    EXPECT_THAT(rows(kSorted), ElementsAre(L"architectural", L"decimal", L"Decimal", L"Engineering",
                                           L"Fractional", L"Scientific"));
    // Item data and the selection stay with their row.
    EXPECT_EQ(send(kSorted, CB_GETITEMDATA, 1), 2);
    EXPECT_EQ(send(kSorted, CB_GETCURSEL), 1);
}

// Setting state by message must not send WM_COMMAND, or a program that fills its dialog would
// react to its own changes. Edit controls are left out because setting their text does notify, as
// a later test shows.
TEST_F(WindowTest, ProgrammaticChangesDoNotNotify) {
    addRow(kUnits, L"Decimal");
    send(kUnits, CB_SETCURSEL, 0);
    send(kUnits, CB_SETCURSEL, WPARAM(-1));
    send(kCheck, BM_SETCHECK, BST_CHECKED);
    send(kRadioB, BM_SETCHECK, BST_CHECKED);
    SetWindowTextW(at(kLabel), L"sample");
    SetWindowTextW(at(IDOK), L"Done");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(checkOf(kCheck), 1);
    EXPECT_EQ(checkOf(kRadioA), 0);  // BM_SETCHECK leaves the rest of the group alone
    EXPECT_EQ(checkOf(kRadioB), 1);
}

// Picks out the exact sequence for each kind of user action, including the order of paired codes:
// CBN_SELENDOK before CBN_SELCHANGE, and EN_UPDATE before EN_CHANGE.
TEST_F(WindowTest, EachUserActionNotifiesOnce) {
    addRow(kUnits, L"Decimal");
    addRow(kUnits, L"Fractional");
    send(kUnits, CB_SETCURSEL, 1);

    EXPECT_TRUE(win32::userSelectRow(at(kUnits), 1));  // the current row still notifies
    EXPECT_TRUE(win32::userSelectRow(at(kUnits), 0));
    EXPECT_TRUE(win32::userClick(at(IDOK)));
    // BM_CLICK is a message but counts as a click: it toggles the box and notifies, unlike
    // BM_SETCHECK.
    EXPECT_EQ(send(kCheck, BM_CLICK), 0);
    // Typing one character makes one change, hence one pair of edit notifications. A longer string
    // would add a pair for each further character.
    EXPECT_TRUE(win32::userType(at(kEdit), L"3"));
    EXPECT_THAT(
        commands,
        ElementsAre(Command{kUnits, CBN_SELENDOK, at(kUnits)}, Command{kUnits, CBN_SELCHANGE, at(kUnits)},
                    Command{kUnits, CBN_SELENDOK, at(kUnits)}, Command{kUnits, CBN_SELCHANGE, at(kUnits)},
                    Command{IDOK, BN_CLICKED, at(IDOK)}, Command{kCheck, BN_CLICKED, at(kCheck)},
                    Command{kEdit, EN_UPDATE, at(kEdit)}, Command{kEdit, EN_CHANGE, at(kEdit)}));
    EXPECT_EQ(send(kUnits, CB_GETCURSEL), 0);
    EXPECT_EQ(win32::windowText(at(kUnits)), L"Decimal");
    EXPECT_EQ(checkOf(kCheck), 1);
}

// An automatic box changes its own state, while a plain check box and a push button only notify.
// The three-state box goes from unchecked to checked, then indeterminate, then back to unchecked.
TEST_F(WindowTest, ClicksChangeStateByButtonType) {
    struct Case {
        int id;
        std::vector<int> states;  // after each click
    };
    const Case cases[] = {
        {kCheck, {1, 0, 1}},
        {kTriState, {1, 2, 0, 1}},
        {kPlainCheck, {0, 0}},  // the owner checks a plain check box
        {IDCANCEL, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The log is emptied for each button so that its size can be compared with the number of
        // clicks in the case.
        commands.clear();
        for (int expected : c.states) {
            EXPECT_TRUE(win32::userClick(at(c.id)));
            EXPECT_EQ(checkOf(c.id), expected);
        }
        EXPECT_EQ(commands.size(), c.states.size());
    }
    // A group box is of the Button class but is not something a user can press.
    EXPECT_FALSE(win32::userClick(at(kGroupBox)));
    // A two-state box stores the indeterminate value as checked, so it reads back as 1, while the
    // three-state box keeps 2.
    send(kPlainCheck, BM_SETCHECK, BST_INDETERMINATE);  // two states only
    EXPECT_EQ(checkOf(kPlainCheck), 1);
    send(kTriState, BM_SETCHECK, BST_INDETERMINATE);
    EXPECT_EQ(checkOf(kTriState), 2);
}

// A click must clear the other radio buttons of the group whatever state they were in, and must
// stop at the group's borders on both sides.
TEST_F(WindowTest, RadioClickUnchecksOnlyItsOwnGroup) {
    send(kRadioA, BM_SETCHECK, BST_CHECKED);
    send(kRadioC, BM_SETCHECK, BST_CHECKED);  // a state no user could make
    send(kRadioX, BM_SETCHECK, BST_CHECKED);
    send(kCheck, BM_SETCHECK, BST_CHECKED);

    // B lies between two checked buttons, so the search has to go both back to A and forward to C.
    // X and the check box start later groups and keep their checks.
    EXPECT_TRUE(win32::userClick(at(kRadioB)));
    EXPECT_EQ(checkOf(kRadioA), 0);
    EXPECT_EQ(checkOf(kRadioB), 1);
    EXPECT_EQ(checkOf(kRadioC), 0);
    EXPECT_EQ(checkOf(kRadioX), 1);
    EXPECT_EQ(checkOf(kCheck), 1);

    EXPECT_TRUE(win32::userClick(at(kRadioY)));  // the last of a group
    EXPECT_EQ(checkOf(kRadioX), 0);
    EXPECT_EQ(checkOf(kRadioY), 1);
    EXPECT_EQ(checkOf(kRadioB), 1);

    EXPECT_TRUE(win32::userClick(at(kRadioB)));  // already checked: stays so, and notifies
    EXPECT_EQ(checkOf(kRadioB), 1);
    // Three clicks give three notifications: a button that loses its check because another was
    // clicked sends none of its own.
    EXPECT_EQ(commands.size(), 3u);
}

TEST_F(WindowTest, TypedTextEndsAtItsFirstNul) {
    using namespace std::string_literals;
    // The s suffix keeps all six characters, including the NUL and what follows it. A plain
    // pointer would already end at the NUL and prove nothing about the typing code.
    EXPECT_TRUE(win32::userType(at(kEdit), L"45\0xyz"s));
    EXPECT_EQ(win32::windowText(at(kEdit)), L"45");
    EXPECT_EQ(GetWindowTextLengthW(at(kEdit)), 2);
}

// Typing sets the modified flag and WM_SETTEXT clears it, yet both notify. This makes edit
// controls the exception to the rule that changes made by a program are silent.
TEST_F(WindowTest, EditTextChangesNotifyAndTrackModified) {
    EXPECT_TRUE(win32::userType(at(kEdit), L"45d"));
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), TRUE);
    // The text is set once by message and once by SetWindowTextW below, so both routes are counted
    // in the expected log.
    EXPECT_EQ(SendMessageW(at(kEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"90")), TRUE);
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), FALSE);
    EXPECT_EQ(win32::windowText(at(kEdit)), L"90");
    EXPECT_TRUE(SetWindowTextW(at(kEdit), nullptr));  // null is empty text
    EXPECT_EQ(GetWindowTextLengthW(at(kEdit)), 0);
    // Three keystrokes and two WM_SETTEXT, each an EN_UPDATE then an EN_CHANGE.
    std::vector<Command> wanted;
    for (int change = 0; change < 5; ++change) {
        wanted.insert(wanted.end(),
                      {Command{kEdit, EN_UPDATE, at(kEdit)}, Command{kEdit, EN_CHANGE, at(kEdit)}});
    }
    EXPECT_EQ(commands, wanted);
    // The flag can also be set directly, without any change to the text.
    send(kEdit, EM_SETMODIFY, TRUE);
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), TRUE);
    send(kEdit, EM_SETMODIFY, FALSE);
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), FALSE);
}

TEST_F(WindowTest, UserEditSendsUpdateThenChange) {
    // userEdit hands over the whole new text as one change, here from "12" to "1", so it gives a
    // single pair of notifications. The disabled edit adds nothing to the log.
    EXPECT_TRUE(win32::userEdit(at(kEdit), L"1"));
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), TRUE);
    EXPECT_EQ(win32::windowText(at(kEdit)), L"1");
    EXPECT_FALSE(win32::userEdit(at(kDisabledEdit), L"1"));
    EXPECT_THAT(commands,
                ElementsAre(Command{kEdit, EN_UPDATE, at(kEdit)}, Command{kEdit, EN_CHANGE, at(kEdit)}));
}

// Every change that a front end must show reaches the listener, from messages and user actions
// alike; a radio click reports the button it unchecked too.
TEST_F(WindowTest, ChangeListenerHearsEveryVisibleChange) {
    using win32::ControlChange;
    std::vector<std::pair<HWND, ControlChange>> heard;
    // The listener is not tied to a dialog and refers to a local vector, so the previous one must
    // be put back before the test returns. Otherwise a later change would write to a vector that
    // no longer exists.
    const auto previous =
        win32::setChangeListener([&](HWND w, ControlChange c) { heard.emplace_back(w, c); });
    addRow(kUnits, L"Decimal");
    send(kUnits, CB_SETCURSEL, 0);
    send(kUnits, CB_RESETCONTENT);
    send(kCheck, BM_SETCHECK, BST_CHECKED);
    win32::userClick(at(kRadioA));
    win32::userClick(at(kRadioB));
    SetWindowTextW(at(kLabel), L"x");
    win32::userEdit(at(kEdit), L"5");
    EnableWindow(at(kEdit), FALSE);
    ShowWindow(at(kLabel), SW_HIDE);
    win32::setChangeListener(previous);
    using P = std::pair<HWND, ControlChange>;
    // kRadioA appears twice: once when it is checked and once when clicking B unchecks it, which
    // is reported before B's own check. Clearing the list reports Rows alone, although the
    // selection goes with it.
    EXPECT_THAT(heard,
                ElementsAre(P{at(kUnits), ControlChange::Rows}, P{at(kUnits), ControlChange::Selection},
                            P{at(kUnits), ControlChange::Rows}, P{at(kCheck), ControlChange::Check},
                            P{at(kRadioA), ControlChange::Check}, P{at(kRadioA), ControlChange::Check},
                            P{at(kRadioB), ControlChange::Check}, P{at(kLabel), ControlChange::Text},
                            P{at(kEdit), ControlChange::Text}, P{at(kEdit), ControlChange::Enabled},
                            P{at(kLabel), ControlChange::Shown}));
}

// A user cannot reach a control that is disabled or hidden, whether by its own state or by its
// dialog's. Refusal means false, no notification and no change of state.
TEST_F(WindowTest, UnavailableControlsRefuseUserActions) {
    addRow(kUnits, L"Decimal");
    send(kUnits, CB_SETCURSEL, 0);
    // Tries the four kinds of control in a fixed order and collects the answers, so a failure
    // shows which of them was let through.
    const auto everyAction = [this] {
        return std::vector<bool>{win32::userSelectRow(at(kUnits), 0), win32::userClick(at(kCheck)),
                                 win32::userClick(at(kRadioB)), win32::userType(at(kEdit), L"x")};
    };
    const std::vector<bool> refused(4, false);

    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
    };
    const auto disableAll = [this](BOOL enable) {
        for (int id : {kUnits, kCheck, kRadioB, kEdit}) {
            EnableWindow(at(id), enable);
        }
    };
    const auto hideAll = [this](int command) {
        for (int id : {kUnits, kCheck, kRadioB, kEdit}) {
            ShowWindow(at(id), command);
        }
    };
    // In the last two cases the controls keep their own enabled and shown state, so the refusal
    // must come from looking at the parent.
    const Case cases[] = {
        {"controls disabled", [&] { disableAll(FALSE); }, [&] { disableAll(TRUE); }},
        {"controls hidden", [&] { hideAll(SW_HIDE); }, [&] { hideAll(SW_SHOW); }},
        {"dialog disabled", [&] { EnableWindow(dialog, FALSE); }, [&] { EnableWindow(dialog, TRUE); }},
        {"dialog hidden", [&] { ShowWindow(dialog, SW_HIDE); }, [&] { ShowWindow(dialog, SW_SHOW); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(everyAction(), refused);
        // Undone before the next case so that each refusal has one cause, and so that the click
        // after the loop finds the controls available again.
        c.undo();
    }
    // Checks that the refused actions left no trace, as a false answer alone would not show that
    // the state was left untouched.
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(checkOf(kCheck), 0);
    EXPECT_EQ(checkOf(kRadioB), 0);
    EXPECT_EQ(win32::windowText(at(kEdit)), L"12");
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), FALSE);
    EXPECT_EQ(send(kCheck, BM_CLICK), 0);  // BM_CLICK is a click and works again
    EXPECT_EQ(checkOf(kCheck), 1);

    // Rows that do not exist, and actions meant for another kind of control.
    EXPECT_FALSE(win32::userSelectRow(at(kUnits), 1));
    EXPECT_FALSE(win32::userSelectRow(at(kUnits), -1));
    EXPECT_FALSE(win32::userType(at(kDisabledEdit), L"1"));
    EXPECT_FALSE(win32::userClick(at(kEdit)));
    EXPECT_FALSE(win32::userType(at(kCheck), L"1"));
    EXPECT_FALSE(win32::userSelectRow(at(kLabel), 0));
    EXPECT_FALSE(win32::userClick(dialog));
    // The one entry is from the BM_CLICK above; the refused calls after it added nothing.
    EXPECT_EQ(commands.size(), 1u);
}

// The two functions answer in opposite senses: EnableWindow is true when the window was disabled
// before, ShowWindow when it was visible before. Neither reports success.
TEST_F(WindowTest, EnableAndShowAnswerThePreviousState) {
    const HWND edit = at(kEdit);
    EXPECT_FALSE(EnableWindow(edit, TRUE));  // was enabled
    EXPECT_FALSE(EnableWindow(edit, FALSE));
    EXPECT_TRUE(EnableWindow(edit, FALSE));  // was disabled
    EXPECT_NE(win32::windowStyle(edit) & WS_DISABLED, 0u);
    EXPECT_TRUE(EnableWindow(edit, TRUE));
    EXPECT_TRUE(IsWindowEnabled(edit));
    EXPECT_TRUE(ShowWindow(edit, SW_HIDE));
    EXPECT_FALSE(ShowWindow(edit, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(edit));
}

// The capacity counts the terminator, while the answer does not. For the seven characters of
// "15.5000", a capacity of 7 gives six characters and 8 is the first that fits them all.
TEST_F(WindowTest, GetTextCopiesWhatFitsAndTerminates) {
    SetWindowTextW(at(kLabel), L"15.5000");
    struct Case {
        int capacity;
        int answer;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1, 0, L""}, {2, 1, L"1"}, {7, 6, L"15.500"}, {8, 7, L"15.5000"}, {64, 7, L"15.5000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        // The buffer is longer than the capacity passed on and filled with a marker, so a write
        // just past the limit is seen instead of landing outside the vector.
        std::vector<wchar_t> buffer(static_cast<std::size_t>(c.capacity) + 2, L'#');
        EXPECT_EQ(GetWindowTextW(at(kLabel), buffer.data(), c.capacity), c.answer);
        EXPECT_STREQ(buffer.data(), c.text);
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.capacity)], L'#');  // nothing past the capacity
    }
    wchar_t untouched[4] = L"abc";
    // With no room even for a terminator, nothing may be written, so the buffer must keep its old
    // text.
    EXPECT_EQ(GetWindowTextW(at(kLabel), untouched, 0), 0);
    EXPECT_EQ(GetWindowTextW(at(kLabel), untouched, -5), 0);
    EXPECT_STREQ(untouched, L"abc");
    EXPECT_EQ(SendMessageW(at(kLabel), WM_GETTEXT, 10, 0), 0);
    EXPECT_EQ(GetWindowTextLengthW(at(kLabel)), 7);
}

// Calls on a handle that is null, unknown or destroyed must answer their failure value and leave
// the caller's data alone. Programs often keep handles longer than the windows live.
TEST_F(WindowTest, DestroyedAndUnknownHandlesAreRefused) {
    const HWND edit = at(kEdit);
    const HWND unknown = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
    ASSERT_TRUE(DestroyWindow(edit));  // one control alone
    EXPECT_EQ(at(kEdit), nullptr);
    // The template makes 17 children, and destroying one must take it out of the dialog's list at
    // once.
    EXPECT_EQ(win32::childWindows(dialog).size(), 16u);

    // Fetched while the dialog still exists, because the lookup gives null afterwards. It stands
    // for a control destroyed along with its dialog, as opposed to the edit, which was destroyed
    // alone.
    const HWND combo = at(kUnits);
    ASSERT_TRUE(DestroyWindow(dialog));
    for (HWND gone : {edit, dialog, combo, unknown, HWND{nullptr}}) {
        SetLastError(0);
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_EQ(SendMessageW(gone, WM_GETTEXTLENGTH, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(EnableWindow(gone, TRUE));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_FALSE(IsWindowEnabled(gone));
        EXPECT_FALSE(IsWindowVisible(gone));
        EXPECT_FALSE(ShowWindow(gone, SW_SHOW));
        EXPECT_FALSE(SetWindowTextW(gone, L"x"));
        wchar_t buffer[8] = L"keep";
        EXPECT_EQ(GetWindowTextW(gone, buffer, 8), 0);
        EXPECT_STREQ(buffer, L"keep");
        EXPECT_EQ(GetDlgItem(gone, kEdit), nullptr);
        EXPECT_EQ(GetDlgCtrlID(gone), 0);
        EXPECT_EQ(GetParent(gone), nullptr);
        EXPECT_FALSE(EndDialog(gone, IDOK));
        // The calls in between may have set the error already, so it is cleared again to show that
        // DestroyWindow sets it itself.
        SetLastError(0);
        EXPECT_FALSE(DestroyWindow(gone));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_FALSE(win32::userClick(gone));
        EXPECT_FALSE(win32::userSelectRow(gone, 0));
        EXPECT_FALSE(win32::userType(gone, L"x"));
        EXPECT_EQ(win32::childWindows(gone).size(), 0u);
        EXPECT_EQ(win32::dialogTemplateOf(gone), nullptr);
        EXPECT_EQ(win32::windowText(gone), L"");
        EXPECT_FALSE(win32::isDialogEnded(gone));
        // These two calls return nothing to check; the test asks only that they can be made on
        // such a handle.
        win32::setMessageHandler(gone, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
        win32::setComboAddRefusal(gone, nullptr);
    }
    EXPECT_TRUE(commands.empty());
}

// The objects of windows that have gone serve the next ones: nothing of a used dialog may show
// in the one made after it from the same template.
TEST_F(WindowTest, ADialogMadeAfterAUsedOneStartsAsItsTemplateSays) {
    for (int i = 0; i < 40; ++i) {  // more rows and text than a list holds at first
        addRow(kUnits, L"a row of the first dialog, long enough to need room of its own");
    }
    // Alters as many kinds of state as it can: row data, selection, refusal hook, checks, text,
    // enabling, visibility, default button, focus and dialog result. The second half then looks
    // for leftovers of them, so a new kind of window state belongs in both halves.
    send(kUnits, CB_SETITEMDATA, 3, 9);
    send(kUnits, CB_SETCURSEL, 3);
    addRow(kSorted, L"sorted");
    win32::setComboAddRefusal(at(kSorted), [](const std::wstring&) { return true; });
    win32::userClick(at(kRadioB));
    win32::userClick(at(kCheck));
    win32::userType(at(kEdit), L"345");
    SetWindowTextW(at(kLabel), L"changed");
    SetWindowTextW(dialog, L"Changed");
    EnableWindow(at(kEdit), FALSE);
    ShowWindow(at(kCheck), SW_HIDE);
    SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
    SetFocus(at(kEdit));
    EndDialog(dialog, IDCANCEL);
    ASSERT_TRUE(DestroyWindow(dialog));
    // The clicks and typing on the first dialog were logged, and the final check needs an empty
    // log.
    commands.clear();

    dialog = win32::createDialog(fixtureTemplate(), nullptr);
    ASSERT_NE(dialog, nullptr);
    // The expected values come from a newly built template and not from the dialog's own copy,
    // which could itself carry something over.
    const win32::DialogTemplate t = fixtureTemplate();
    const std::vector<HWND> children = win32::childWindows(dialog);
    ASSERT_EQ(children.size(), t.items.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(t.items[i].id);
        EXPECT_EQ(GetDlgCtrlID(children[i]), static_cast<int>(t.items[i].id));
        EXPECT_EQ(win32::windowStyle(children[i]), t.items[i].style);
        EXPECT_EQ(win32::windowText(children[i]), t.items[i].title);
    }
    EXPECT_EQ(win32::windowText(dialog), L"Fixture");
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_FALSE(win32::isDialogEnded(dialog));
    // The low word is the default id and the high word the flag that says there is one. IDOK is
    // the template's default push button, so the IDCANCEL set on the first dialog must not show.
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKEWPARAM(IDOK, DC_HASDEFID));
    EXPECT_EQ(send(kUnits, CB_GETCOUNT), 0);
    EXPECT_EQ(send(kUnits, CB_GETCURSEL), CB_ERR);
    // A row added to the new list must start without item data, although rows of the old list had
    // some.
    EXPECT_EQ(addRow(kUnits, L"Decimal"), 0);
    EXPECT_EQ(send(kUnits, CB_GETITEMDATA, 0), 0);
    EXPECT_FALSE(win32::comboRowHasItemData(at(kUnits), 0));
    EXPECT_THAT(rows(kUnits), ElementsAre(L"Decimal"));
    EXPECT_EQ(addRow(kSorted, L"Grads"), 0);  // the refusal went with its combo box
    EXPECT_EQ(checkOf(kRadioB), BST_UNCHECKED);
    EXPECT_EQ(checkOf(kCheck), BST_UNCHECKED);
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    // The new dialog is hidden until now, and the click below would be refused without this.
    ShowWindow(dialog, SW_SHOW);
    EXPECT_TRUE(win32::userClick(at(kCheck)));  // no handler yet: nobody hears it
    EXPECT_TRUE(commands.empty());
}

// A notification can end the life of the window that sent it. The code that sends it must not
// touch the control afterwards, and the action still answers success because it did take place.
TEST_F(WindowTest, HandlersMayDestroyTheDialogDuringANotification) {
    using Action = std::function<void()>;
    const std::pair<const char*, Action> cases[] = {
        {"click", [this] { EXPECT_TRUE(win32::userClick(at(kRadioB))); }},
        {"BM_CLICK", [this] { EXPECT_EQ(send(kCheck, BM_CLICK), 0); }},
        {"select", [this] { EXPECT_TRUE(win32::userSelectRow(at(kUnits), 0)); }},
        {"type", [this] { EXPECT_TRUE(win32::userType(at(kEdit), L"1")); }},
        {"WM_SETTEXT", [this] { EXPECT_TRUE(SetWindowTextW(at(kEdit), L"2")); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        // Each case destroys its dialog, so the next one needs a new dialog, with the fixture's
        // handler and one row to select.
        SetUp();
        addRow(kUnits, L"Decimal");
        // A copy of the handle that the handler can hold by value and that can still be tested
        // after the window is gone.
        const HWND current = dialog;
        // The handler replaces itself, then destroys the dialog it runs for.
        win32::setMessageHandler(current, [current](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_COMMAND) {
                // This replaces the function that is running at that moment. The next line still
                // reads its captured handle, so the caller has to keep the running handler alive
                // until it returns.
                win32::setMessageHandler(current, nullptr);
                DestroyWindow(current);
            }
            return 0;
        });
        act();
        EXPECT_FALSE(IsWindow(current));
    }
}

// Messages that the model does not handle itself go to the dialog's handler, and its answer is
// returned to the sender.
TEST_F(WindowTest, OtherMessagesReachTheDialogsHandler) {
    win32::setMessageHandler(dialog, [](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        // Doubling wParam gives an answer that no default would produce: 21 sent must come back as
        // 42.
        return message == WM_INITDIALOG ? 1 : static_cast<LRESULT>(wParam) * 2;
    });
    EXPECT_EQ(SendMessageW(dialog, WM_INITDIALOG, 0, 0), 1);
    EXPECT_EQ(SendMessageW(dialog, 0x8001, 21, 0), 42);
    // The handler would answer 0 here, since wParam is 0. The 7 is the length of "Fixture" and
    // shows that text messages are answered before the handler is asked.
    EXPECT_EQ(SendMessageW(dialog, WM_GETTEXTLENGTH, 0, 0), 7);  // the caption, not the handler
    win32::setMessageHandler(dialog, nullptr);
    EXPECT_EQ(SendMessageW(dialog, 0x8001, 21, 0), 0);
    EXPECT_EQ(send(kLabel, 0x8001, 21), 0);  // controls answer 0 to what they do not know
    // A combo box message sent to an edit control is simply unknown to it, so the answer is 0 and
    // not CB_ERR.
    EXPECT_EQ(send(kEdit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"x")), 0);
}

// Ending a dialog stores the result and marks it as ended, but the window lives on until it is
// destroyed, so the result can still be read. A control's handle is refused.
TEST_F(WindowTest, EndDialogRecordsTheResult) {
    EXPECT_FALSE(win32::isDialogEnded(dialog));
    EXPECT_TRUE(EndDialog(dialog, IDCANCEL));
    EXPECT_TRUE(win32::isDialogEnded(dialog));
    EXPECT_EQ(win32::dialogResult(dialog), IDCANCEL);
    EXPECT_TRUE(IsWindow(dialog));  // ending is not destroying
    EXPECT_FALSE(EndDialog(at(IDOK), IDOK));
}

}  // namespace

namespace {

TEST_F(WindowTest, ADropDownListRefusesTextAndARadioButtonsTabStopFollowsItsCheck) {
    addRow(kUnits, L"Decimal");
    send(kUnits, CB_SETCURSEL, 0);
    EXPECT_EQ(SendMessageW(at(kUnits), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Typed")), CB_ERR);
    EXPECT_EQ(win32::windowText(at(kUnits)), L"Decimal");

    // Reads the style as it is now, because checking and unchecking a radio button rewrites its
    // WS_TABSTOP bit.
    auto tabStop = [&](int id) { return (win32::windowStyle(at(id)) & WS_TABSTOP) != 0; };
    send(kRadioB, BM_SETCHECK, BST_CHECKED);
    EXPECT_TRUE(tabStop(kRadioB));
    EXPECT_TRUE(win32::userClick(at(kRadioA)));  // unchecks B, which loses the tab stop
    EXPECT_TRUE(tabStop(kRadioA));
    EXPECT_FALSE(tabStop(kRadioB));
}

TEST_F(WindowTest, TypingIsOneChangePerKeystroke) {
    std::vector<std::wstring> seen;
    // Takes the place of the fixture's handler and reads the text at the moment of each EN_CHANGE,
    // which shows the steps in between and not just the final text.
    win32::setMessageHandler(dialog, [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
            seen.push_back(win32::windowText(reinterpret_cast<HWND>(lParam)));
        }
        return 0;
    });
    // The first key replaces the old "12", giving "9" and then "90". The edit to "9" is one more
    // change, and typing nothing empties the box, which makes four changes in all.
    EXPECT_TRUE(win32::userType(at(kEdit), L"90"));
    EXPECT_TRUE(win32::userEdit(at(kEdit), L"9"));  // a backspace
    EXPECT_TRUE(win32::userType(at(kEdit), L""));
    EXPECT_TRUE(win32::userType(at(kEdit), L""));  // nothing left to delete: no change
    EXPECT_THAT(seen, ElementsAre(L"9", L"90", L"9", L""));
    EXPECT_EQ(send(kEdit, EM_GETMODIFY), TRUE);
    EXPECT_FALSE(win32::userEdit(at(kCheck), L"x"));
}

}  // namespace
