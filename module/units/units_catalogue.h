// The module's fixed knowledge of drawing units: the linear and angular units types, the entries
// that the type lists show, the precision samples per type and display mode, the lighting-units
// entries and the compass base angles. Constant data, the rows that the lists are made of, and
// the small operations that fill combo boxes from them.
#pragma once

#include "resources/unitsres_ids.h"

#include <host/mvunits.h>
#include <mfc/afxwin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A row of a type list: the resource string that names it and the system-variable value it stands
// for. Lists end with an entry whose string id is 0.
struct UnitsListEntry {
    int stringId;
    int value;
};

constexpr int valueOf(LinearUnitsType units) {
    return static_cast<int>(units);
}
constexpr int valueOf(AngularUnitsType units) {
    return static_cast<int>(units);
}

inline constexpr UnitsListEntry linearUnitsEntries[] = {
    {IDS_ARCHITECTURAL, valueOf(LinearUnitsType::FeetFractionalInches)},
    {IDS_DECIMAL, valueOf(LinearUnitsType::Decimal)},
    {IDS_ENGINEERING, valueOf(LinearUnitsType::FeetDecimalInches)},
    {IDS_FRACTIONAL, valueOf(LinearUnitsType::Fractional)},
    {IDS_SCIENTIFIC, valueOf(LinearUnitsType::Scientific)},
    {0, 0},
};
inline constexpr UnitsListEntry angularUnitsEntries[] = {
    {IDS_DECIMAL_DEGREES, valueOf(AngularUnitsType::DecimalDegrees)},
    {IDS_DEG_MIN_SEC, valueOf(AngularUnitsType::DegreesMinutesSeconds)},
    {IDS_GRADS, valueOf(AngularUnitsType::Grads)},
    {IDS_RADIANS, valueOf(AngularUnitsType::Radians)},
    {IDS_SURVEYORS_UNITS, valueOf(AngularUnitsType::SurveyorBearing)},
    {0, 0},
};
// LIGHTINGUNITS 2, 1 and 0.
inline constexpr UnitsListEntry lightingUnitsEntries[] = {
    {IDS_LIGHTING_INTERNATIONAL, 2},
    {IDS_LIGHTING_AMERICAN, 1},
    {IDS_LIGHTING_GENERIC, 0},
    {0, 0},
};

// INSUNITS values offered; their names come from the host.
inline constexpr int kFirstInsertionUnits = 0;
inline constexpr int kLastInsertionUnits = 20;

// Sample texts of one units type in one display mode, one per precision step, ended by null.
using PrecisionSampleTable = const wchar_t* const*;

// AUPREC of each row of the degrees-minutes-seconds and bearing tables; 2 and 4 have no row.
inline constexpr int dmsPrecisionMap[7] = {0, 1, 3, 5, 6, 7, 8};

// Sample tables. "Separated" is UNITMODE 0, "joined" any other value.
extern const wchar_t* const decimalDegreesSamples[];
extern const wchar_t* const degreesMinutesSecondsSamples[];
extern const wchar_t* const gradsSamples[];
extern const wchar_t* const radiansSamples[];
extern const wchar_t* const surveyorSeparatedSamples[];
extern const wchar_t* const surveyorJoinedSamples[];
extern const wchar_t* const scientificSamples[];
extern const wchar_t* const decimalSamples[];
extern const wchar_t* const feetDecimalInchesSeparatedSamples[];
extern const wchar_t* const feetDecimalInchesJoinedSamples[];
extern const wchar_t* const feetFractionalInchesSeparatedSamples[];
extern const wchar_t* const feetFractionalInchesJoinedSamples[];
extern const wchar_t* const fractionalSeparatedSamples[];
extern const wchar_t* const fractionalJoinedSamples[];

enum class DirectionIndex : int {
    East = 0,
    North = 1,
    West = 2,
    South = 3,
};

// π as 4 × atan(1), computed once and shared by the module.
double unitsPi();

// A row of a combo box as the catalogue hands it out: its text and, in a list that offers the
// values of a system variable, the value as item data. The text stays where it lives (the
// catalogue's tables, the host's names, the loaded resource library), so a list is filled
// without copying it first.
struct UnitsListRow {
    std::wstring_view text;
    std::optional<std::int32_t> itemData;
};

// The rows of one list, held in place: no list of the catalogue has more than kMaxListRows.
class UnitsListRows {
  public:
    static constexpr std::size_t kMaxListRows = 24;

    // A row past the capacity is dropped; the catalogue's own lists never reach it.
    void push(UnitsListRow row) {
        if (count_ < kMaxListRows) {
            rows_[count_++] = row;
        }
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const UnitsListRow& operator[](std::size_t index) const { return rows_[index]; }
    const UnitsListRow* begin() const { return rows_.data(); }
    const UnitsListRow* end() const { return rows_.data() + count_; }

  private:
    std::array<UnitsListRow, kMaxListRows> rows_{};
    std::size_t count_ = 0;
};
static_assert(kLastInsertionUnits - kFirstInsertionUnits + 1 <=
              static_cast<int>(UnitsListRows::kMaxListRows));

// One row per entry whose string loads through the resource search, in table order.
UnitsListRows rowsOf(const UnitsListEntry* entries);
// One row per INSUNITS value offered whose name the host knows, in value order.
UnitsListRows insertionUnitsRows();
// The samples of a type in a UNITMODE, with the AUPREC of each row; none for a value that is no
// type.
UnitsListRows angularPrecisionRows(AngularUnitsType units, int unitMode);
// The samples of a type in a UNITMODE; their rows are the LUPREC values and carry no item data.
UnitsListRows linearPrecisionRows(LinearUnitsType units, int unitMode);
// Appends `rows` to the combo box `list`, each with its item data when it has one.
void addRows(CWnd& list, const UnitsListRows& rows);

// Refills `list` with the samples of the current AUNITS and UNITMODE (item data: the AUPREC of
// each row) and selects the row of the current AUPREC, or of the next lower one.
void fillAngularPrecisionList(CWnd& list);
// Refills `list` with the samples of the current LUNITS and UNITMODE and selects row LUPREC.
void fillLinearPrecisionList(CWnd& list);
// The first row whose item data has `value` in its low 32 bits, or -1.
int findRowByItemData(CWnd& list, std::uint32_t value);
// The base angle of a compass direction, in radians (0 for an index that is not a direction).
double baseAngleOf(DirectionIndex direction);
