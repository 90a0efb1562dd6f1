/*
 * Checks what can be asked of a live dialog: combo rows by index or by text, the members of a
 * radio group, and the control that Tab or a move inside a group reaches next. The fixture builds
 * a fresh dialog from an in-memory template for each test, so disabling or hiding a control
 * affects that test alone. Expected results follow the order of the template's items, and moving
 * an item changes them.
 */
#include "support/templates.h"

#include <win32/dialog_queries.h>
#include <win32/dialog_template.h>
#include <win32/window.h>
#include <win32/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testsupport::control;
using testsupport::kShown;

enum : int { kList = 10, kEast = 20, kLabel = 21, kNorth = 22, kWest = 23, kEdit = 30, kOk = 40 };

// A list, a radio group with a label inside it, an edit and a button, each group starting
// with WS_GROUP.
class DialogQueries : public ::testing::Test {
  protected:
    void SetUp() override {
        win32::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION;
        t.cx = 100;
        t.cy = 80;
        // WS_GROUP splits the items into the list alone, kEast to kWest with the label among them,
        // and kEdit with kOk. kNorth and kWest lack WS_TABSTOP, so Tab passes them by.
        t.items = {
            control(L"ComboBox", kList, kShown | CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP),
            control(L"Button", kEast, kShown | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP),
            control(L"Static", kLabel, kShown),
            control(L"Button", kNorth, kShown | BS_RADIOBUTTON),
            control(L"Button", kWest, kShown | BS_AUTORADIOBUTTON),
            control(L"Edit", kEdit, kShown | WS_TABSTOP | WS_GROUP),
            control(L"Button", kOk, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP),
        };
        dialog = win32::createDialog(t, nullptr);
        ASSERT_NE(dialog, nullptr);
        // "Feet" is added twice so that a text search has equal rows to choose between. Without
        // CBS_SORT the rows stay in this order, as 0, 1 and 2.
        for (const wchar_t* row : {L"Feet", L"Inches", L"Feet"}) {
            SendMessageW(at(kList), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
    }
    void TearDown() override { DestroyWindow(dialog); }

    HWND at(int id) const { return GetDlgItem(dialog, id); }

    HWND dialog = nullptr;
};

TEST_F(DialogQueries, ComboRowsByIndexAndByText) {
    EXPECT_EQ(win32::comboRowText(at(kList), 1), L"Inches");
    EXPECT_EQ(win32::comboRowText(at(kList), 3), L"");
    EXPECT_EQ(win32::comboRowText(at(kList), -1), L"");
    EXPECT_EQ(win32::findComboRow(at(kList), L"Feet"), 0);  // the first of equal rows
    // This search minds case, unlike CB_FINDSTRINGEXACT in the next test.
    EXPECT_EQ(win32::findComboRow(at(kList), L"inches"), -1);
    EXPECT_EQ(win32::findComboRow(at(kEdit), L"Feet"), -1);
}

// The exact search of a combo box: any case, from the row after the one given, round the end.
TEST_F(DialogQueries, ExactSearchIgnoresCaseAndStartsAfterTheRowGiven) {
    // From row 0, "FEET" is sought in row 1 and found in row 2; from row 1, "inches" passes rows 2
    // and 0 and comes back to row 1. "Fee" is only a prefix, so it fails.
    const struct {
        WPARAM after;
        const wchar_t* text;
        LRESULT row;
    } cases[] = {
        {static_cast<WPARAM>(-1), L"feet", 0},     {0, L"FEET", 2},   {2, L"Feet", 0}, {1, L"inches", 1},
        {static_cast<WPARAM>(-1), L"Fee", CB_ERR}, {7, L"inches", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendMessageW(at(kList), CB_FINDSTRINGEXACT, c.after, reinterpret_cast<LPARAM>(c.text)),
                  c.row)
            << win32::toUtf8(c.text) << " after " << static_cast<long long>(c.after);
    }
}

TEST_F(DialogQueries, ARadioGroupRunsFromItsGroupStartToTheNextAndHoldsOnlyRadios) {
    EXPECT_THAT(win32::radioGroup(at(kWest)), ElementsAre(at(kEast), at(kNorth), at(kWest)));
    EXPECT_THAT(win32::radioGroup(at(kEast)), ElementsAre(at(kEast), at(kNorth), at(kWest)));
    EXPECT_THAT(win32::radioGroup(at(kOk)), IsEmpty());
    EXPECT_THAT(win32::radioGroup(nullptr), IsEmpty());
}

TEST_F(DialogQueries, TabStopsSkipWhatCannotTakeInputAndWrapRound) {
    EXPECT_EQ(win32::nextTabItem(dialog, nullptr, false), at(kList));
    EXPECT_EQ(win32::nextTabItem(dialog, nullptr, true), at(kOk));
    EXPECT_EQ(win32::nextTabItem(dialog, at(kList), false), at(kEast));
    EXPECT_EQ(win32::nextTabItem(dialog, at(kOk), false), at(kList));
    EXPECT_EQ(win32::nextTabItem(dialog, at(kList), true), at(kOk));
    EnableWindow(at(kEdit), FALSE);
    ShowWindow(at(kEast), SW_HIDE);
    // kEast is hidden, the rest of its group has no tab stop and kEdit is disabled, which leaves
    // kOk.
    EXPECT_EQ(win32::nextTabItem(dialog, at(kList), false), at(kOk));
}

TEST_F(DialogQueries, GroupItemsGoRoundTheGroupOnly) {
    EXPECT_EQ(win32::nextGroupItem(at(kEast), false), at(kLabel));
    EXPECT_EQ(win32::nextGroupItem(at(kWest), false), at(kEast));
    EXPECT_EQ(win32::nextGroupItem(at(kEast), true), at(kWest));
    EnableWindow(at(kLabel), FALSE);
    EnableWindow(at(kNorth), FALSE);
    EnableWindow(at(kWest), FALSE);
    EXPECT_EQ(win32::nextGroupItem(at(kEast), false), at(kEast));  // nothing else takes input
    // kOk has no WS_GROUP of its own, so it belongs to the group that kEdit opens.
    EXPECT_EQ(win32::nextGroupItem(at(kEdit), false), at(kOk));
    EXPECT_EQ(win32::nextGroupItem(nullptr, false), nullptr);
}

}  // namespace
