// The module's fixed knowledge of drawing units: the linear and angular units types, the entries
// that the type lists show, the precision samples per type and display mode, the lighting-units
// entries and the compass base angles. Constant data plus four small operations on combo boxes.
#pragma once

#include <mfc/afxwin.h>

#include <cstdint>

// LUNITS values.
enum class LinearUnitsType : int {
    Scientific = 1,
    Decimal = 2,
    FeetDecimalInches = 3,
    FeetFractionalInches = 4,
    Fractional = 5,
};

// AUNITS values.
enum class AngularUnitsType : int {
    DecimalDegrees = 0,
    DegreesMinutesSeconds = 1,
    Grads = 2,
    Radians = 3,
    SurveyorBearing = 4,
};

// A row of a type list: the resource string that names it and the system-variable value it stands
// for. Lists end with an entry whose string id is 0.
struct UnitsListEntry {
    int stringId;
    int value;
};

inline constexpr UnitsListEntry linearUnitsEntries[] = {
    {27, 4}, {28, 2}, {29, 3}, {30, 5}, {31, 1}, {0, 0},
};
inline constexpr UnitsListEntry angularUnitsEntries[] = {
    {32, 0}, {33, 1}, {34, 2}, {35, 3}, {36, 4}, {0, 0},
};
inline constexpr UnitsListEntry lightingUnitsEntries[] = {
    {504, 2},
    {505, 1},
    {506, 0},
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

// Refills `list` with the samples of the current AUNITS and UNITMODE (item data: the AUPREC of
// each row) and selects the row of the current AUPREC, or of the next lower one.
void fillAngularPrecisionList(CWnd& list);
// Refills `list` with the samples of the current LUNITS and UNITMODE and selects row LUPREC.
void fillLinearPrecisionList(CWnd& list);
// The first row whose item data has `value` in its low 32 bits, or -1.
int findRowByItemData(CWnd& list, std::uint32_t value);
// The base angle of a compass direction, in radians (0 for an index that is not a direction).
double baseAngleOf(DirectionIndex direction);
