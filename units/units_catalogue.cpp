/*
 * Fills the precision combo boxes from null-terminated tables of sample texts and supplies compass
 * base angles. Both fill functions read the current units, UNITMODE and precision from the system
 * variables, pick a table, empty the list, add the samples and then select a row. The angular list
 * finds its row through item data, because two of its tables skip precisions; the linear list uses
 * LUPREC directly as the row. Pi and the base angles are computed once and kept in file-level
 * variables.
 */
#include "units/units_catalogue.h"

#include <host/mvhost.h>

#include <cmath>

// Row position equals the AUPREC value, so the entries must stay in order of decimal places; the
// closing nullptr is what stops the fill loop.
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
// Position here is not the precision: dmsPrecisionMap supplies it, so L"0d00'00\"" at position 2
// stands for AUPREC 3. The map has seven entries for these seven samples, and a sample added here
// without a map entry would index past its end.
const wchar_t* const degreesMinutesSecondsSamples[] = {
    L"0d",           L"0d00'",         L"0d00'00\"",      L"0d00'00.0\"",
    L"0d00'00.00\"", L"0d00'00.000\"", L"0d00'00.0000\"", nullptr,
};
// Both bearing tables also go through dmsPrecisionMap and must keep the same seven steps as the
// degrees-minutes-seconds table.
const wchar_t* const surveyorSeparatedSamples[] = {
    L"N 0d E",           L"N 0d00' E",         L"N 0d00'00\" E",      L"N 0d00'00.0\" E",
    L"N 0d00'00.00\" E", L"N 0d00'00.000\" E", L"N 0d00'00.0000\" E", nullptr,
};
const wchar_t* const surveyorJoinedSamples[] = {
    L"N0dE",           L"N0d00'E",         L"N0d00'00\"E",      L"N0d00'00.0\"E",
    L"N0d00'00.00\"E", L"N0d00'00.000\"E", L"N0d00'00.0000\"E", nullptr,
};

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
// In the fractional tables the denominator is 2 to the power of the position: position 4 shows
// 1/16 and position 8 shows 1/256.
const wchar_t* const feetFractionalInchesSeparatedSamples[] = {
    L"0'-0\"",      L"0'-0 1/2\"",  L"0'-0 1/4\"",   L"0'-0 1/8\"",   L"0'-0 1/16\"",
    L"0'-0 1/32\"", L"0'-0 1/64\"", L"0'-0 1/128\"", L"0'-0 1/256\"", nullptr,
};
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
double baseAngles[4] = {};
bool baseAnglesBuilt = false;

// The message goes straight to the window handle, so the combo box must already have its window.
LRESULT send(CWnd& list, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(list.m_hWnd, message, wParam, lParam);
}

// A row index as the wParam of a combo-box message; negative values stay negative.
WPARAM rowParam(int row) {
    return static_cast<WPARAM>(static_cast<INT_PTR>(row));
}

}  // namespace

double unitsPi() {
    if (!piComputed) {
        pi = 4.0 * std::atan(1.0);
        piComputed = true;
    }
    return pi;
}

void fillAngularPrecisionList(CWnd& list) {
    const int units = ShareMVSysVar::getAUNITS();
    const int unitMode = ShareMVSysVar::getUNITMODE();

    PrecisionSampleTable table = nullptr;
    bool mapped = false;
    // A value outside the enumeration matches no case and leaves the table null, which gives an
    // empty list.
    switch (static_cast<AngularUnitsType>(units)) {
        case AngularUnitsType::DecimalDegrees:
            table = decimalDegreesSamples;
            break;
        case AngularUnitsType::DegreesMinutesSeconds:
            table = degreesMinutesSecondsSamples;
            mapped = true;
            break;
        case AngularUnitsType::Grads:
            table = gradsSamples;
            break;
        case AngularUnitsType::Radians:
            table = radiansSamples;
            break;
        case AngularUnitsType::SurveyorBearing:
            table = unitMode == 0 ? surveyorSeparatedSamples : surveyorJoinedSamples;
            mapped = true;
            break;
    }

    send(list, CB_RESETCONTENT);
    if (table != nullptr) {
        for (int position = 0; table[position] != nullptr; ++position) {
            const LRESULT row = send(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table[position]));
            // A negative result is a combo-box error, and no row exists to tag. The data goes to
            // the returned row rather than to position, so it stays with its text wherever the
            // control inserted it.
            if (row >= 0) {
                const int data = mapped ? dmsPrecisionMap[position] : position;
                send(list, CB_SETITEMDATA, static_cast<WPARAM>(row), data);
            }
        }
    }

    const int precision = ShareMVSysVar::getAUPREC();
    int row = findRowByItemData(list, static_cast<std::uint32_t>(precision));
    // The gaps in dmsPrecisionMap are one wide, so a single step down is enough: AUPREC 4 has no
    // row, 3 is found at row 2. The test for a positive precision keeps 0 from turning into a
    // search for -1.
    if (row == -1 && precision > 0) {
        row = findRowByItemData(list, static_cast<std::uint32_t>(precision - 1));
    }
    // With neither value found, the first row is chosen; on an empty list the selection message
    // then simply fails.
    if (row == -1) {
        row = 0;
    }
    send(list, CB_SETCURSEL, rowParam(row));
}

void fillLinearPrecisionList(CWnd& list) {
    const int units = ShareMVSysVar::getLUNITS();
    const bool separated = ShareMVSysVar::getUNITMODE() == 0;

    PrecisionSampleTable table = nullptr;
    switch (static_cast<LinearUnitsType>(units)) {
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

    send(list, CB_RESETCONTENT);
    if (table != nullptr) {
        for (int position = 0; table[position] != nullptr; ++position) {
            send(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table[position]));
        }
    }
    // No item data is stored here, so rows must stay in table order: LUPREC 3 selects the fourth
    // sample, such as 0.000 for decimal units. A value past the last row leaves nothing selected.
    send(list, CB_SETCURSEL, rowParam(ShareMVSysVar::getLUPREC()));
}

int findRowByItemData(CWnd& list, std::uint32_t value) {
    const LRESULT count = send(list, CB_GETCOUNT);
    // Covers both an empty list and the negative error result.
    if (count < 1) {
        return -1;
    }
    for (LRESULT row = 0; row < count; ++row) {
        const LRESULT data = send(list, CB_GETITEMDATA, static_cast<WPARAM>(row));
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
        // Angles grow by quarter turns from East, so South is 3π/2, about 4.712, rather than -π/2.
        baseAngles[3] = halfPi + unitsPi();
        baseAnglesBuilt = true;
    }
    const int index = static_cast<int>(direction);
    // The enumeration can hold any int through a cast, so the index is checked before it reaches
    // the four-element array.
    if (index < 0 || index > 3) {
        return 0.0;
    }
    return baseAngles[index];
}
