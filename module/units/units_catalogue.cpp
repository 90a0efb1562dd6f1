/*
 * Turns fixed sample tables, resource strings and the host's unit names into rows, and sends rows
 * to combo boxes. A row only views its text, so rows are meant to be used while the table, library
 * or host name behind them lives. The two precision fillers read the current system variables,
 * build the rows, empty the list, add them and then set the selection. Angular rows carry their
 * AUPREC as item data and are found again by it, whereas a linear row is its LUPREC by position
 * alone. The order of the sample tables is therefore part of their meaning.
 */
#include "units/units_catalogue.h"

#include <host/mvhost.h>
#include <win32/resources.h>

#include <cmath>
#include <string>

// The position of a sample is its number of decimals and is handed out as the AUPREC: "0.000"
// stands at position 3 and gives 3. Inserting or moving a sample shifts the values of those after
// it.
const wchar_t* const decimalDegreesSamples[] = {
    L"0", L"0.0", L"0.00", L"0.000", L"0.0000", L"0.00000", L"0.000000", L"0.0000000", L"0.00000000", nullptr,
};
const wchar_t* const gradsSamples[] = {
    L"0g",       L"0.0g",      L"0.00g",      L"0.000g",      L"0.0000g",
    L"0.00000g", L"0.000000g", L"0.0000000g", L"0.00000000g", nullptr,
};
const wchar_t* const radiansSamples[] = {
    L"0r",       L"0.0r",      L"0.00r",      L"0.000r",      L"0.0000r",
    L"0.00000r", L"0.000000r", L"0.0000000r", L"0.00000000r", nullptr,
};
// Position does not equal AUPREC here: dmsPrecisionMap translates it, so "0d00'00.0"" at position
// 3 stands for 5. The map has seven entries, one for each sample; a sample added here or to the
// two bearing tables needs an entry there too, or the look-up runs past its end.
const wchar_t* const degreesMinutesSecondsSamples[] = {
    L"0d",           L"0d00'",         L"0d00'00\"",      L"0d00'00.0\"",
    L"0d00'00.00\"", L"0d00'00.000\"", L"0d00'00.0000\"", nullptr,
};
const wchar_t* const surveyorSeparatedSamples[] = {
    L"N 0d E",           L"N 0d00' E",         L"N 0d00'00\" E",      L"N 0d00'00.0\" E",
    L"N 0d00'00.00\" E", L"N 0d00'00.000\" E", L"N 0d00'00.0000\" E", nullptr,
};
const wchar_t* const surveyorJoinedSamples[] = {
    L"N0dE",           L"N0d00'E",         L"N0d00'00\"E",      L"N0d00'00.0\"E",
    L"N0d00'00.00\"E", L"N0d00'00.000\"E", L"N0d00'00.0000\"E", nullptr,
};

// In this and the other linear tables the position is the LUPREC itself, from 0 to 8.
const wchar_t* const scientificSamples[] = {
    L"0E+01",       L"0.0E+01",      L"0.00E+01",      L"0.000E+01",      L"0.0000E+01",
    L"0.00000E+01", L"0.000000E+01", L"0.0000000E+01", L"0.00000000E+01", nullptr,
};
const wchar_t* const decimalSamples[] = {
    L"0", L"0.0", L"0.00", L"0.000", L"0.0000", L"0.00000", L"0.000000", L"0.0000000", L"0.00000000", nullptr,
};
const wchar_t* const feetDecimalInchesSeparatedSamples[] = {
    L"0'-0\"",       L"0'-0.0\"",      L"0'-0.00\"",      L"0'-0.000\"",      L"0'-0.0000\"",
    L"0'-0.00000\"", L"0'-0.000000\"", L"0'-0.0000000\"", L"0'-0.00000000\"", nullptr,
};
const wchar_t* const feetDecimalInchesJoinedSamples[] = {
    L"0'0\"",       L"0'0.0\"",      L"0'0.00\"",      L"0'0.000\"",      L"0'0.0000\"",
    L"0'0.00000\"", L"0'0.000000\"", L"0'0.0000000\"", L"0'0.00000000\"", nullptr,
};
// From position 1 on the denominator is 2 to the power of the position, so position 4 shows 1/16.
const wchar_t* const feetFractionalInchesSeparatedSamples[] = {
    L"0'-0\"",      L"0'-0 1/2\"",  L"0'-0 1/4\"",   L"0'-0 1/8\"",   L"0'-0 1/16\"",
    L"0'-0 1/32\"", L"0'-0 1/64\"", L"0'-0 1/128\"", L"0'-0 1/256\"", nullptr,
};
// The joined form drops the hyphen after the feet and uses one between whole inches and fraction
// instead of the space.
const wchar_t* const feetFractionalInchesJoinedSamples[] = {
    L"0'0\"",      L"0'0-1/2\"",  L"0'0-1/4\"",   L"0'0-1/8\"",   L"0'0-1/16\"",
    L"0'0-1/32\"", L"0'0-1/64\"", L"0'0-1/128\"", L"0'0-1/256\"", nullptr,
};
const wchar_t* const fractionalSeparatedSamples[] = {
    L"0", L"0 1/2", L"0 1/4", L"0 1/8", L"0 1/16", L"0 1/32", L"0 1/64", L"0 1/128", L"0 1/256", nullptr,
};
const wchar_t* const fractionalJoinedSamples[] = {
    L"0", L"0-1/2", L"0-1/4", L"0-1/8", L"0-1/16", L"0-1/32", L"0-1/64", L"0-1/128", L"0-1/256", nullptr,
};

namespace {

// Computed on first use; everything runs on the host's one UI thread, so no lock is taken.
double pi = 0.0;
bool piComputed = false;
// Indexed by DirectionIndex and filled by the first call of baseAngleOf.
double baseAngles[4] = {};
bool baseAnglesBuilt = false;

// A row index as the wParam of a combo-box message; negative values stay negative.
WPARAM rowParam(int row) {
    // Going through the signed pointer-sized type widens -1 to all ones, which a combo box takes
    // as "no row".
    return static_cast<WPARAM>(static_cast<INT_PTR>(row));
}

// What a sample row carries as item data: nothing, its position, or dmsPrecisionMap's entry at it.
enum class SampleData { None, Position, DmsMap };

// A null table gives no rows, which is how linearPrecisionRows answers for an unknown type. With
// DmsMap the table must not be longer than dmsPrecisionMap.
UnitsListRows rowsOfSamples(PrecisionSampleTable table, SampleData data) {
    UnitsListRows rows;
    for (int position = 0; table != nullptr && table[position] != nullptr; ++position) {
        std::optional<std::int32_t> itemData;
        if (data == SampleData::Position) {
            itemData = position;
        } else if (data == SampleData::DmsMap) {
            itemData = dmsPrecisionMap[position];
        }
        rows.push({table[position], itemData});
    }
    return rows;
}

// A string of the resource search as CString::LoadString finds it, read in place: it lives as
// long as its library, which stays loaded while the module runs. Empty when there is none.
std::wstring_view resourceText(UINT id) {
    // The search looks in the current resource module first: read there, it is one look-up.
    if (const HINSTANCE current = AfxGetResourceHandle(); current != nullptr) {
        // A string that is present but empty counts as not found, so the wider search below still
        // gets its turn.
        if (const std::optional<std::wstring_view> text = win32::loadStringView(current, id);
            text && !text->empty()) {
            return *text;
        }
    }
    const HINSTANCE instance = AfxFindResourceHandle(id, RT_STRING_ID);
    if (instance == nullptr) {
        return {};
    }
    const std::optional<std::wstring_view> text = win32::loadStringView(instance, id);
    return text ? *text : std::wstring_view{};
}

}  // namespace

double unitsPi() {
    if (!piComputed) {
        pi = 4.0 * std::atan(1.0);
        piComputed = true;
    }
    return pi;
}

// An entry without a text is left out and the later ones move up: if the second string were
// missing, the third entry would become row 1. The value in the item data, not the row number,
// therefore identifies an entry.
UnitsListRows rowsOf(const UnitsListEntry* entries) {
    UnitsListRows rows;
    for (const UnitsListEntry* entry = entries; entry->stringId != 0; ++entry) {
        const std::wstring_view text = resourceText(static_cast<UINT>(entry->stringId));
        if (!text.empty()) {
            rows.push({text, entry->value});
        }
    }
    return rows;
}

UnitsListRows insertionUnitsRows() {
    UnitsListRows rows;
    for (int value = kFirstInsertionUnits; value <= kLastInsertionUnits; ++value) {
        const MvString* name = mvedGetUnitsValueString(static_cast<MvDb::UnitsValue>(value));
        // Values without a name leave no gap in the list, so here too the item data tells which
        // INSUNITS value a row means.
        if (name != nullptr && name->kwszPtr() != nullptr) {
            rows.push({name->kwszPtr(), value});
        }
    }
    return rows;
}

// The display mode matters for bearings alone; the other angular types have a single table.
UnitsListRows angularPrecisionRows(AngularUnitsType units, int unitMode) {
    switch (units) {
        case AngularUnitsType::DecimalDegrees:
            return rowsOfSamples(decimalDegreesSamples, SampleData::Position);
        case AngularUnitsType::DegreesMinutesSeconds:
            return rowsOfSamples(degreesMinutesSecondsSamples, SampleData::DmsMap);
        case AngularUnitsType::Grads:
            return rowsOfSamples(gradsSamples, SampleData::Position);
        case AngularUnitsType::Radians:
            return rowsOfSamples(radiansSamples, SampleData::Position);
        case AngularUnitsType::SurveyorBearing:
            return rowsOfSamples(unitMode == 0 ? surveyorSeparatedSamples : surveyorJoinedSamples,
                                 SampleData::DmsMap);
    }
    // Reached when the caller's cast produced a value that matches no enumerator.
    return {};
}

UnitsListRows linearPrecisionRows(LinearUnitsType units, int unitMode) {
    const bool separated = unitMode == 0;
    // Stays null when no case matches, and the list then comes out empty.
    PrecisionSampleTable table = nullptr;
    switch (units) {
        case LinearUnitsType::Scientific:
            table = scientificSamples;
            break;
        case LinearUnitsType::Decimal:
            table = decimalSamples;
            break;
        case LinearUnitsType::FeetDecimalInches:
            table = separated ? feetDecimalInchesSeparatedSamples : feetDecimalInchesJoinedSamples;
            break;
        case LinearUnitsType::FeetFractionalInches:
            table = separated ? feetFractionalInchesSeparatedSamples : feetFractionalInchesJoinedSamples;
            break;
        case LinearUnitsType::Fractional:
            table = separated ? fractionalSeparatedSamples : fractionalJoinedSamples;
            break;
    }
    return rowsOfSamples(table, SampleData::None);
}

void addRows(CWnd& list, const UnitsListRows& rows) {
    // CB_ADDSTRING takes a terminated text; the rows' texts need not be, so each goes through a
    // buffer on the stack (a longer one, which no list has, through the heap).
    constexpr std::size_t kUsualLength = 128;
    wchar_t usual[kUsualLength];
    std::wstring longer;
    for (const UnitsListRow& row : rows) {
        const wchar_t* text = usual;
        // The strict comparison keeps one place for the terminator: 127 characters still fit the
        // buffer, 128 go through the heap.
        if (row.text.size() < kUsualLength) {
            row.text.copy(usual, row.text.size());
            usual[row.text.size()] = L'\0';
        } else {
            longer.assign(row.text);
            text = longer.c_str();
        }
        // The row number comes from the list's answer, because a sorted list may insert the text
        // elsewhere than at the end. A negative answer means that nothing was added, so no item
        // data is set.
        const LRESULT added = list.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (added >= 0 && row.itemData.has_value()) {
            list.SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(added), static_cast<LPARAM>(*row.itemData));
        }
    }
}

void fillAngularPrecisionList(CWnd& list) {
    const UnitsListRows rows = angularPrecisionRows(static_cast<AngularUnitsType>(ShareMVSysVar::getAUNITS()),
                                                    ShareMVSysVar::getUNITMODE());
    list.SendMessage(CB_RESETCONTENT);
    addRows(list, rows);

    const int precision = ShareMVSysVar::getAUPREC();
    int row = findRowByItemData(list, static_cast<std::uint32_t>(precision));
    // One step down is enough for the gaps in dmsPrecisionMap, since 2 and 4 each have a neighbour
    // just below. With AUPREC 4 in degrees-minutes-seconds no row matches, 3 is tried next, and
    // row 2 is selected.
    if (row == -1 && precision > 0) {
        row = findRowByItemData(list, static_cast<std::uint32_t>(precision - 1));
    }
    // Still no match, for instance with a precision far above the table's last one, falls back to
    // the coarsest sample.
    if (row == -1) {
        row = 0;
    }
    list.SendMessage(CB_SETCURSEL, rowParam(row));
}

void fillLinearPrecisionList(CWnd& list) {
    const UnitsListRows rows = linearPrecisionRows(static_cast<LinearUnitsType>(ShareMVSysVar::getLUNITS()),
                                                   ShareMVSysVar::getUNITMODE());
    list.SendMessage(CB_RESETCONTENT);
    addRows(list, rows);
    // Position and LUPREC coincide only while the list keeps the order in which the rows were
    // added, so the combo box must not sort.
    list.SendMessage(CB_SETCURSEL, rowParam(ShareMVSysVar::getLUPREC()));
}

int findRowByItemData(CWnd& list, std::uint32_t value) {
    const LRESULT count = list.SendMessage(CB_GETCOUNT);
    // Covers an empty list as well as the negative count of a failed message.
    if (count < 1) {
        return -1;
    }
    for (LRESULT row = 0; row < count; ++row) {
        const LRESULT data = list.SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(row));
        // Item data is pointer-sized; cutting it to 32 bits lets a negative value match whether or
        // not its sign was extended when it was stored.
        if (static_cast<std::uint32_t>(static_cast<std::uintptr_t>(data)) == value) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

double baseAngleOf(DirectionIndex direction) {
    if (!baseAnglesBuilt) {
        const double halfPi = unitsPi() * 0.5;
        baseAngles[0] = 0.0;
        baseAngles[1] = halfPi;
        baseAngles[2] = unitsPi();
        // South is π/2 + π, that is 3π/2 or about 4.712 radians, counter-clockwise from East.
        baseAngles[3] = halfPi + unitsPi();
        baseAnglesBuilt = true;
    }
    // An enum class can hold any int through a cast, such as the dialog's kOtherDirection (4), so
    // the range is checked before the array is read.
    const int index = static_cast<int>(direction);
    if (index < 0 || index > 3) {
        return 0.0;
    }
    return baseAngles[index];
}
