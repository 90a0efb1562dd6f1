// The units types of the drawing's system variables, shared by the host's conversions and the
// modules that offer them. A value read from a drawing may be any integer: code that switches on
// these types keeps a way out for the values that are none of them.
#pragma once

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
