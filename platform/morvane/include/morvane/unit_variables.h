// The unit variables of a drawing, described once: the drawing, its files, SETVAR and GETVAR and
// the module's accessors all take what they need from this table.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace morvane {

enum class UnitVariable {
    LUnits,
    LUPrec,
    AUnits,
    AUPrec,
    AngBase,
    AngDir,
    InsUnits,
    LightingUnits,
    UnitMode
};

enum class VariableKind {
    Integer16,  // a 16-bit integer
    Angle,      // a finite real: radians in the drawing, degrees in a file
};

// Where a drawing file keeps it.
enum class VariablePlace {
    Header,      // `9 $NAME` and its value in the HEADER section
    Dictionary,  // an entry of the variable dictionary, its value as text
};

struct DrawingUnits;

struct UnitVariableInfo {
    UnitVariable id;
    std::wstring_view name;     // as SETVAR and the trace write it
    std::string_view fileName;  // the header variable, or the entry's name in the dictionary
    int groupCode;              // of the value in a file
    VariableKind kind;
    double initial;  // in a new drawing, and where a file lacks it
    VariablePlace place;
    int lowest, highest;          // the values the commands offer (none for the angle)
    short DrawingUnits::*member;  // where DrawingUnits keeps an integer; null for the angle
};

constexpr double initialValue(UnitVariable v);

// The unit variables as a drawing holds them.
struct DrawingUnits {
    short lunits = static_cast<short>(initialValue(UnitVariable::LUnits));
    short luprec = static_cast<short>(initialValue(UnitVariable::LUPrec));
    short aunits = static_cast<short>(initialValue(UnitVariable::AUnits));
    short auprec = static_cast<short>(initialValue(UnitVariable::AUPrec));
    double angbase = initialValue(UnitVariable::AngBase);  // radians
    short angdir = static_cast<short>(initialValue(UnitVariable::AngDir));
    short insunits = static_cast<short>(initialValue(UnitVariable::InsUnits));
    short lightingunits = static_cast<short>(initialValue(UnitVariable::LightingUnits));
    short unitmode = static_cast<short>(initialValue(UnitVariable::UnitMode));
    bool operator==(const DrawingUnits&) const = default;

    // One variable's value (an integer as a double, exactly).
    double get(UnitVariable v) const;
    // Sets one; an integer variable takes `value` as a 16-bit integer, which it must be.
    void set(UnitVariable v, double value);
};

inline constexpr std::array<UnitVariableInfo, 9> kUnitVariables{{
    {UnitVariable::LUnits, L"LUNITS", "$LUNITS", 70, VariableKind::Integer16, 2, VariablePlace::Header, 1, 5,
     &DrawingUnits::lunits},
    {UnitVariable::LUPrec, L"LUPREC", "$LUPREC", 70, VariableKind::Integer16, 4, VariablePlace::Header, 0, 8,
     &DrawingUnits::luprec},
    {UnitVariable::AUnits, L"AUNITS", "$AUNITS", 70, VariableKind::Integer16, 0, VariablePlace::Header, 0, 4,
     &DrawingUnits::aunits},
    {UnitVariable::AUPrec, L"AUPREC", "$AUPREC", 70, VariableKind::Integer16, 0, VariablePlace::Header, 0, 8,
     &DrawingUnits::auprec},
    {UnitVariable::AngBase, L"ANGBASE", "$ANGBASE", 50, VariableKind::Angle, 0, VariablePlace::Header, 0, 0,
     nullptr},
    {UnitVariable::AngDir, L"ANGDIR", "$ANGDIR", 70, VariableKind::Integer16, 0, VariablePlace::Header, 0, 1,
     &DrawingUnits::angdir},
    {UnitVariable::InsUnits, L"INSUNITS", "$INSUNITS", 70, VariableKind::Integer16, 4, VariablePlace::Header,
     0, 20, &DrawingUnits::insunits},
    {UnitVariable::LightingUnits, L"LIGHTINGUNITS", "LIGHTINGUNITS", 1, VariableKind::Integer16, 2,
     VariablePlace::Dictionary, 0, 2, &DrawingUnits::lightingunits},
    {UnitVariable::UnitMode, L"UNITMODE", "$UNITMODE", 70, VariableKind::Integer16, 0, VariablePlace::Header,
     0, 1, &DrawingUnits::unitmode},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < kUnitVariables.size(); ++i) {
            if (static_cast<std::size_t>(kUnitVariables[i].id) != i) {
                return false;
            }
        }
        return true;
    }(),
    "kUnitVariables is in the order of UnitVariable");

constexpr const UnitVariableInfo& unitVariable(UnitVariable v) {
    return kUnitVariables[static_cast<std::size_t>(v)];
}

constexpr double initialValue(UnitVariable v) {
    return unitVariable(v).initial;
}

// The variable of that name in any case; null for any other name.
const UnitVariableInfo* findUnitVariable(std::wstring_view name);

inline double DrawingUnits::get(UnitVariable v) const {
    const auto member = unitVariable(v).member;
    return member != nullptr ? this->*member : angbase;
}

inline void DrawingUnits::set(UnitVariable v, double value) {
    if (const auto member = unitVariable(v).member) {
        this->*member = static_cast<short>(value);
    } else {
        angbase = value;
    }
}

}  // namespace morvane
