/*
 * Checks the tables of units and precision samples, the two functions that fill a precision list
 * from them, the search for a row by its item data, and the base angles. A list test writes the
 * system variables with setAngular or setLinear, calls the fill function on a real combo box of
 * the window model, and reads back texts, item data and selection. The two fill functions choose
 * the row differently: the angular one stores a precision with each row and searches for it, while
 * the linear one uses the precision directly as the row's position.
 */
#include "units/units_catalogue.h"
#include "support/templates.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One row as read back from the list. The optional keeps a row that never got item data apart from
// a row whose data is 0, which reading the data alone would not do.
struct Row {
    std::wstring text;
    std::optional<LRESULT> data;  // none when the row never got item data
    bool operator==(const Row&) const = default;
};

// A sample table carries no length; a null pointer ends it, so every table passed here must have
// one.
std::vector<std::wstring> textsOf(PrecisionSampleTable table) {
    std::vector<std::wstring> texts;
    for (int i = 0; table[i] != nullptr; ++i) {
        texts.emplace_back(table[i]);
    }
    return texts;
}

// A combo box of the window model inside a dialog of its own, seen through a CWnd as the dialogs
// pass their lists.
class CatalogueTest : public ::testing::Test {
  protected:
    // Each test gets a fresh host and a fresh dialog, so neither variables nor rows carry over.
    // The control's id, 1009, is what GetDlgItem finds it by below, so the two must agree.
    void SetUp() override {
        morvane::resetHostForTests();
        win32::DialogTemplate dialog;
        dialog.style = WS_POPUP | WS_CAPTION;
        dialog.cx = 100;
        dialog.cy = 100;
        dialog.items.push_back(testsupport::control(
            L"ComboBox", 1009, testsupport::kShown | CBS_DROPDOWNLIST | WS_VSCROLL, L"", {0, 0, 80, 80}));
        dialog_ = win32::createDialog(dialog, nullptr);
        ASSERT_NE(dialog_, nullptr);
        ASSERT_TRUE(list_.Attach(::GetDlgItem(dialog_, 1009)));
    }
    // The wrapper lets go of the handle before the dialog, and the combo box with it, is
    // destroyed; list_ outlives this call and must not hold a dead window.
    void TearDown() override {
        list_.Detach();
        ::DestroyWindow(dialog_);
        morvane::resetHostForTests();
    }

    HWND combo() const { return list_.m_hWnd; }

    // Reads the list row by row in display order. The model is asked first whether the row has
    // item data, and only then is the value fetched.
    std::vector<Row> rows() const {
        std::vector<Row> out;
        const int count = list_.GetCount();
        for (int i = 0; i < count; ++i) {
            CString text;
            list_.GetLBText(i, text);
            Row row{text.GetString(), std::nullopt};
            if (win32::comboRowHasItemData(combo(), i)) {
                row.data = static_cast<LRESULT>(list_.GetItemData(i));
            }
            out.push_back(row);
        }
        return out;
    }
    std::vector<std::wstring> texts() const {
        std::vector<std::wstring> out;
        for (const Row& row : rows()) {
            out.push_back(row.text);
        }
        return out;
    }
    std::vector<LRESULT> itemData() const {
        std::vector<LRESULT> out;
        for (const Row& row : rows()) {
            // -999 marks a row without item data. It is none of the values the tests expect, so
            // such a row makes the comparison fail instead of passing as 0.
            out.push_back(row.data.value_or(-999));
        }
        return out;
    }
    int selection() const { return list_.GetCurSel(); }

    // Sets the variables that fillAngularPrecisionList works from; the list itself changes only
    // when it is filled again. Precisions outside the sample tables, such as 9 or -1, are passed
    // on purpose by some tests.
    static void setAngular(int units, int precision, int unitMode = 0) {
        ShareMVSysVar::setAUNITS(units);
        ShareMVSysVar::setAUPREC(precision);
        ASSERT_TRUE(morvane::setVariableFromText(L"UNITMODE", std::to_wstring(unitMode)).ok());
    }
    // The linear counterpart, with LUNITS and LUPREC. UNITMODE is shared by both kinds, and it is
    // written on every call so that no earlier case's value remains.
    static void setLinear(int units, int precision, int unitMode = 0) {
        ShareMVSysVar::setLUNITS(units);
        ShareMVSysVar::setLUPREC(precision);
        ASSERT_TRUE(morvane::setVariableFromText(L"UNITMODE", std::to_wstring(unitMode)).ok());
    }

    HWND dialog_ = nullptr;
    CComboBox list_;
};

TEST_F(CatalogueTest, EntryListsAndMapAreTheFixedOnes) {
    // Collects the pairs of string id and value up to the entry whose string id is 0, which ends a
    // list.
    auto pairs = [](const UnitsListEntry* list) {
        std::vector<std::pair<int, int>> out;
        for (; list->stringId != 0; ++list) {
            out.emplace_back(list->stringId, list->value);
        }
        return out;
    };
    using P = std::pair<int, int>;
    // The values are not in row order: the first row stands for LUNITS 4, and string 31,
    // "Scientific", for LUNITS 1. A row number therefore cannot be used as the value.
    EXPECT_THAT(pairs(linearUnitsEntries), ElementsAre(P{27, 4}, P{28, 2}, P{29, 3}, P{30, 5}, P{31, 1}));
    EXPECT_THAT(pairs(angularUnitsEntries), ElementsAre(P{32, 0}, P{33, 1}, P{34, 2}, P{35, 3}, P{36, 4}));
    EXPECT_THAT(pairs(lightingUnitsEntries), ElementsAre(P{504, 2}, P{505, 1}, P{506, 0}));
    // Indexed by row, it gives the precision of each of the seven rows. 2 and 4 are missing, so
    // row 2 means precision 3 and row 3 means precision 5.
    EXPECT_THAT(dmsPrecisionMap, ElementsAre(0, 1, 3, 5, 6, 7, 8));
}

// The fill function looks for the row whose item data equals AUPREC, then for AUPREC - 1. With
// AUPREC 4 no row carries 4, but row 2 carries 3 and is selected; with 9 the step down finds 8 in
// row 6.
TEST_F(CatalogueTest, SevenRowTablesCarryTheMapAndSelectTheNextLowerPrecision) {
    // The last member is the expected row, not a precision; the two part from row 2 on.
    struct Case {
        int units, unitMode, precision;
        PrecisionSampleTable table;
        int selected;
    };
    // For surveyor's units UNITMODE 0 takes the separated samples, and both 3 and -1 take the
    // joined ones: what counts is whether it is zero, not its sign or size.
    const Case cases[] = {
        {1, 0, 0, degreesMinutesSecondsSamples, 0},
        {1, 0, 2, degreesMinutesSecondsSamples, 1},  // 2 has no row: the row of 1
        {1, 0, 4, degreesMinutesSecondsSamples, 2},  // the row of 3
        {1, 0, 5, degreesMinutesSecondsSamples, 3},
        {1, 0, 8, degreesMinutesSecondsSamples, 6},
        {1, 0, 9, degreesMinutesSecondsSamples, 6},
        {4, 0, 3, surveyorSeparatedSamples, 2},
        {4, 3, 2, surveyorJoinedSamples, 1},
        {4, -1, 7, surveyorJoinedSamples, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "AUNITS " << c.units << " UNITMODE " << c.unitMode << " AUPREC " << c.precision);
        setAngular(c.units, c.precision, c.unitMode);
        fillAngularPrecisionList(list_);
        EXPECT_EQ(texts(), textsOf(c.table));
        // The same seven values whichever of the three tables is shown.
        EXPECT_THAT(itemData(), ElementsAre(0, 1, 3, 5, 6, 7, 8));
        EXPECT_EQ(selection(), c.selected);
    }
}

TEST_F(CatalogueTest, SampleTextsOfTheAngularTables) {
    // The texts follow dmsPrecisionMap: minutes in row 1, whole seconds in row 2 for precision 3,
    // then one more decimal of a second per row, so that precision 5 shows one decimal and
    // precision 8 shows four.
    EXPECT_THAT(textsOf(degreesMinutesSecondsSamples),
                ElementsAre(L"0d", L"0d00'", L"0d00'00\"", L"0d00'00.0\"", L"0d00'00.00\"", L"0d00'00.000\"",
                            L"0d00'00.0000\""));
    EXPECT_THAT(textsOf(surveyorJoinedSamples),
                ElementsAre(L"N0dE", L"N0d00'E", L"N0d00'00\"E", L"N0d00'00.0\"E", L"N0d00'00.00\"E",
                            L"N0d00'00.000\"E", L"N0d00'00.0000\"E"));
    EXPECT_THAT(textsOf(surveyorSeparatedSamples),
                ElementsAre(L"N 0d E", L"N 0d00' E", L"N 0d00'00\" E", L"N 0d00'00.0\" E",
                            L"N 0d00'00.00\" E", L"N 0d00'00.000\" E", L"N 0d00'00.0000\" E"));
    // In the nine-row tables row n shows n decimals, so row and precision are the same number from
    // 0 to 8.
    EXPECT_THAT(textsOf(decimalDegreesSamples),
                ElementsAre(L"0", L"0.0", L"0.00", L"0.000", L"0.0000", L"0.00000", L"0.000000", L"0.0000000",
                            L"0.00000000"));
    EXPECT_THAT(textsOf(gradsSamples), ElementsAre(L"0g", L"0.0g", L"0.00g", L"0.000g", L"0.0000g",
                                                   L"0.00000g", L"0.000000g", L"0.0000000g", L"0.00000000g"));
    EXPECT_THAT(textsOf(radiansSamples),
                ElementsAre(L"0r", L"0.0r", L"0.00r", L"0.000r", L"0.0000r", L"0.00000r", L"0.000000r",
                            L"0.0000000r", L"0.00000000r"));
}

// When neither AUPREC nor AUPREC - 1 has a row, row 0 is selected. AUPREC 10 ends there because 9
// has no row either, and -1 because -2 has none.
TEST_F(CatalogueTest, NineRowTablesSelectByPrecisionWithOneStepFallback) {
    struct Case {
        int units, precision;
        PrecisionSampleTable table;
        int selected;
    };
    const Case cases[] = {
        {0, 0, decimalDegreesSamples, 0},  {0, 5, decimalDegreesSamples, 5}, {0, 8, decimalDegreesSamples, 8},
        {0, 9, decimalDegreesSamples, 8},   // one step down finds the row of 8
        {0, 10, decimalDegreesSamples, 0},  // no second step
        {0, -1, decimalDegreesSamples, 0}, {2, 3, gradsSamples, 3},          {3, 8, radiansSamples, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "AUNITS " << c.units << " AUPREC " << c.precision);
        setAngular(c.units, c.precision);
        fillAngularPrecisionList(list_);
        EXPECT_EQ(texts(), textsOf(c.table));
        EXPECT_THAT(itemData(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
        EXPECT_EQ(selection(), c.selected);
    }
}

// Each round first fills the list with a known type, so that the count of 0 shows the old rows
// were removed and not merely that none were added.
TEST_F(CatalogueTest, UnknownTypesLeaveTheListEmptyWithoutSelection) {
    for (int units : {7, 5, -1}) {
        SCOPED_TRACE(units);
        setAngular(1, 3);
        fillAngularPrecisionList(list_);
        ASSERT_EQ(list_.GetCount(), 7);
        setAngular(units, 3);
        fillAngularPrecisionList(list_);
        EXPECT_EQ(list_.GetCount(), 0);
        EXPECT_EQ(selection(), CB_ERR);
    }
    // The linear types run from 1 to 5, so 0 is unknown here although it is a valid angular type.
    for (int units : {0, 6, -3}) {
        SCOPED_TRACE(units);
        setLinear(2, 4);
        fillLinearPrecisionList(list_);
        ASSERT_EQ(list_.GetCount(), 9);
        setLinear(units, 4);
        fillLinearPrecisionList(list_);
        EXPECT_EQ(list_.GetCount(), 0);
        EXPECT_EQ(selection(), CB_ERR);
    }
}

// The linear rows need no item data because LUPREC is the row position itself.
TEST_F(CatalogueTest, LinearTablesSelectRowLuprecAndCarryNoItemData) {
    struct Case {
        int units, unitMode, precision;
        PrecisionSampleTable table;
        // The expected text of the selected row, which ties the position to what the user reads:
        // LUPREC 4 shows four decimals in scientific units but 1/16, that is 1/2 to the power 4,
        // in fractional ones.
        const wchar_t* selected;
    };
    const Case cases[] = {
        {1, 0, 4, scientificSamples, L"0.0000E+01"},
        {2, 1, 0, decimalSamples, L"0"},
        {3, 0, 2, feetDecimalInchesSeparatedSamples, L"0'-0.00\""},
        {3, 5, 8, feetDecimalInchesJoinedSamples, L"0'0.00000000\""},
        {4, 0, 4, feetFractionalInchesSeparatedSamples, L"0'-0 1/16\""},
        {4, 1, 4, feetFractionalInchesJoinedSamples, L"0'0-1/16\""},
        {5, 0, 8, fractionalSeparatedSamples, L"0 1/256"},
        {5, -2, 1, fractionalJoinedSamples, L"0-1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LUNITS " << c.units << " UNITMODE " << c.unitMode);
        setLinear(c.units, c.precision, c.unitMode);
        fillLinearPrecisionList(list_);
        EXPECT_EQ(texts(), textsOf(c.table));
        EXPECT_EQ(list_.GetCount(), 9);
        // Checks for no data at all; a stored 0 would fail here too.
        for (const Row& row : rows()) {
            EXPECT_FALSE(row.data.has_value()) << "row " << testing::PrintToString(row.text);
        }
        EXPECT_EQ(selection(), c.precision);
        EXPECT_EQ(texts()[static_cast<std::size_t>(c.precision)], c.selected);
    }
}

// There is no step down as in the angular list: LUPREC 9 selects nothing, where AUPREC 9 falls
// back to 8. The list is filled with LUPREC 4 first, so that a selection left over from before
// would be noticed.
TEST_F(CatalogueTest, LinearPrecisionWithoutRowLeavesNoSelection) {
    for (int precision : {9, -1, 300}) {
        SCOPED_TRACE(precision);
        setLinear(2, 4);
        fillLinearPrecisionList(list_);
        ASSERT_EQ(selection(), 4);
        setLinear(2, precision);
        fillLinearPrecisionList(list_);
        EXPECT_EQ(list_.GetCount(), 9);
        EXPECT_EQ(selection(), CB_ERR);
    }
}

TEST_F(CatalogueTest, SampleTextsOfTheLinearTables) {
    // Row n has the denominator 2 to the power n, from 1/2 in row 1 to 1/256 in row 8; row 0 is
    // the whole number alone.
    EXPECT_THAT(textsOf(feetFractionalInchesSeparatedSamples),
                ElementsAre(L"0'-0\"", L"0'-0 1/2\"", L"0'-0 1/4\"", L"0'-0 1/8\"", L"0'-0 1/16\"",
                            L"0'-0 1/32\"", L"0'-0 1/64\"", L"0'-0 1/128\"", L"0'-0 1/256\""));
    // The joined form has no space, so the hyphen moves from between feet and inches to between
    // the whole inches and the fraction: 0'-0 1/2" becomes 0'0-1/2".
    EXPECT_THAT(textsOf(feetFractionalInchesJoinedSamples),
                ElementsAre(L"0'0\"", L"0'0-1/2\"", L"0'0-1/4\"", L"0'0-1/8\"", L"0'0-1/16\"", L"0'0-1/32\"",
                            L"0'0-1/64\"", L"0'0-1/128\"", L"0'0-1/256\""));
    EXPECT_THAT(textsOf(fractionalSeparatedSamples),
                ElementsAre(L"0", L"0 1/2", L"0 1/4", L"0 1/8", L"0 1/16", L"0 1/32", L"0 1/64", L"0 1/128",
                            L"0 1/256"));
    EXPECT_THAT(textsOf(fractionalJoinedSamples), ElementsAre(L"0", L"0-1/2", L"0-1/4", L"0-1/8", L"0-1/16",
                                                              L"0-1/32", L"0-1/64", L"0-1/128", L"0-1/256"));
    EXPECT_THAT(textsOf(feetDecimalInchesSeparatedSamples),
                ElementsAre(L"0'-0\"", L"0'-0.0\"", L"0'-0.00\"", L"0'-0.000\"", L"0'-0.0000\"",
                            L"0'-0.00000\"", L"0'-0.000000\"", L"0'-0.0000000\"", L"0'-0.00000000\""));
    EXPECT_THAT(textsOf(feetDecimalInchesJoinedSamples),
                ElementsAre(L"0'0\"", L"0'0.0\"", L"0'0.00\"", L"0'0.000\"", L"0'0.0000\"", L"0'0.00000\"",
                            L"0'0.000000\"", L"0'0.0000000\"", L"0'0.00000000\""));
    EXPECT_THAT(textsOf(scientificSamples),
                ElementsAre(L"0E+01", L"0.0E+01", L"0.00E+01", L"0.000E+01", L"0.0000E+01", L"0.00000E+01",
                            L"0.000000E+01", L"0.0000000E+01", L"0.00000000E+01"));
    // Compared with the angular table instead of being written out again; changing one of the two
    // tables alone breaks this test.
    EXPECT_THAT(textsOf(decimalSamples), ElementsAreArray(textsOf(decimalDegreesSamples)));
}

// Refusing a text drops its map entry with it and does not shift the later ones: the row after the
// refused one is now row 1 but still carries 3.
TEST_F(CatalogueTest, RefusedRowGetsNoItemDataButPositionsAdvance) {
    win32::setComboAddRefusal(combo(), [](const std::wstring& text) { return text == L"0d00'"; });
    setAngular(1, 1);
    fillAngularPrecisionList(list_);
    EXPECT_THAT(texts(), ElementsAre(L"0d", L"0d00'00\"", L"0d00'00.0\"", L"0d00'00.00\"", L"0d00'00.000\"",
                                     L"0d00'00.0000\""));
    EXPECT_THAT(itemData(), ElementsAre(0, 3, 5, 6, 7, 8));
    EXPECT_EQ(selection(), 0);  // AUPREC 1 lost its row; the fallback finds 0

    // The linear list does not look at the answers: the refused text is simply missing.
    win32::setComboAddRefusal(combo(), [](const std::wstring& text) { return text == L"0.00"; });
    setLinear(2, 3);
    fillLinearPrecisionList(list_);
    // Eight of nine rows remain, and LUPREC 3 is still taken as position 3.
    EXPECT_EQ(list_.GetCount(), 8);
    EXPECT_EQ(selection(), 3);
    win32::setComboAddRefusal(combo(), nullptr);
}

TEST_F(CatalogueTest, FindRowByItemData) {
    EXPECT_EQ(findRowByItemData(list_, 0), -1);  // empty list

    // These become rows 0 to 4. The value 7 appears twice to show which one wins, and 0x100000005
    // has 5 in its low half with a bit set above it.
    for (const LRESULT data : {LRESULT{7}, LRESULT{3}, LRESULT{7}, LRESULT{0x100000005}, LRESULT{-1}}) {
        const int row = list_.AddString(L"row");
        list_.SetItemData(row, static_cast<DWORD_PTR>(data));
    }
    const int plain = list_.AddString(L"no data");  // item data 0
    EXPECT_EQ(findRowByItemData(list_, 7), 0);      // the lower of two
    EXPECT_EQ(findRowByItemData(list_, 3), 1);
    EXPECT_EQ(findRowByItemData(list_, 5), 3);  // only the low 32 bits count
    // The stored -1 has all bits set, so its low half equals 0xFFFFFFFF and row 4 matches.
    EXPECT_EQ(findRowByItemData(list_, 0xFFFFFFFFu), 4);
    EXPECT_EQ(findRowByItemData(list_, 0), plain);
    // Not found is -1, which cannot be mistaken for row 0.
    EXPECT_EQ(findRowByItemData(list_, 42), -1);
}

// EXPECT_EQ compares doubles exactly, with no tolerance, so even a change in the last bit of an
// angle fails.
TEST(BaseAngles, CompassDirectionsAreExactDoubles) {
    EXPECT_EQ(unitsPi(), 3.141592653589793);
    EXPECT_EQ(baseAngleOf(DirectionIndex::East), 0.0);
    EXPECT_EQ(baseAngleOf(DirectionIndex::North), 1.5707963267948966);
    EXPECT_EQ(baseAngleOf(DirectionIndex::West), 3.141592653589793);
    EXPECT_EQ(baseAngleOf(DirectionIndex::South), 4.71238898038469);
    // Adding in this order, half of pi plus pi, is part of the expected result, since another way
    // to reach three halves of pi could round differently.
    EXPECT_EQ(baseAngleOf(DirectionIndex::South), unitsPi() * 0.5 + unitsPi());
    // Values outside the four directions, on either side, answer 0.0, the same angle as East.
    EXPECT_EQ(baseAngleOf(static_cast<DirectionIndex>(4)), 0.0);
    EXPECT_EQ(baseAngleOf(static_cast<DirectionIndex>(-1)), 0.0);
}

}  // namespace
