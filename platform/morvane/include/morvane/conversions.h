// The host's one engine for writing and reading lengths and angles, as a CAD user expects them.
// The drawing's conversions (mvdbRToS, mvdbAngToS, mvdbAngToF), the prompts and the printf
// conversion %q all come here; this layer knows nothing of the drawing and takes its settings as
// arguments.
#pragma once

#include <host/mvunits.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane {

// The longest text a form writes: a 309-digit whole part with its separators and decimals or a
// fraction fit in it.
inline constexpr std::size_t kMaxFormattedLength = 400;

// formatLength and formatAngle into a caller's buffer, without allocating and without a
// terminator. Answer the number of characters written, or 0 when the value is refused or its
// text does not fit in `out`.
std::size_t formatLengthInto(std::span<wchar_t> out, double value, LinearUnitsType units, int precision,
                             int unitMode);
std::size_t formatAngleInto(std::span<wchar_t> out, double radians, AngularUnitsType units, int precision,
                            int unitMode, double angBase);

// Length in the form of linear units type `units` at `precision` (0 to 8; above 8 counts as 8).
// `unitMode` 0 gives the separated forms, any other value the joined ones. nullopt for a value of
// `units` that is no type, a negative precision or a value that is not finite.
std::optional<std::wstring> formatLength(double value, LinearUnitsType units, int precision, int unitMode);

// Angle in radians, shown relative to `angBase` and brought into [0, 360 degrees), in angular
// units type `units` at `precision` (0 to 8; above 8 counts as 8). nullopt as for formatLength.
std::optional<std::wstring> formatAngle(double radians, AngularUnitsType units, int precision, int unitMode,
                                        double angBase);

// Reads an angle typed in `units` (a bare number in those units, or any form formatAngle
// writes, with blanks around its parts) and answers it plus `angBase`, in radians. nullopt for
// anything else. parseAngleInto writes `out` only when it answers true. (parseAngle builds its
// optional in the caller: one handed back from the library is read back in a piece larger than
// it was written, which stalls.)
bool parseAngleInto(double& out, std::wstring_view text, AngularUnitsType units, double angBase);

inline std::optional<double> parseAngle(std::wstring_view text, AngularUnitsType units, double angBase) {
    double radians = 0;
    return parseAngleInto(radians, text, units, angBase) ? std::optional<double>(radians) : std::nullopt;
}

// Reads a length as typed, in any of the forms formatLength writes whatever the units in force: a
// number (with an exponent or not), whole units with a fraction ("15 1/2", "15-1/2", "1/2"), feet
// and inches ("1'-3.5\"", "1'3-1/2\"", "1'", "3.5\""), each with a sign in front. A number
// without a mark is in drawing units, which the feet forms count as inches. nullopt for anything
// else, and for a length too large to be finite. parseLengthInto writes `out` only when it
// answers true; parseLength builds its optional in the caller, as parseAngle does.
bool parseLengthInto(double& out, std::wstring_view text);

inline std::optional<double> parseLength(std::wstring_view text) {
    double length = 0;
    return parseLengthInto(length, text) ? std::optional<double>(length) : std::nullopt;
}

// Angles in drawing files are degrees: the shortest decimal degrees that read back (through
// radiansFromDegrees) to exactly these radians, and the conversion back.
std::string degreesText(double radians);
double radiansFromDegrees(double degrees);

namespace detail {
// formatLengthInto by the exact decimal of the double alone, never the integer fast path: the
// texts both give must be the same.
std::size_t formatLengthExactInto(std::span<wchar_t> out, double value, LinearUnitsType units, int precision,
                                  int unitMode);
// The readers by the full grammar alone, never the one-pass reading of the usual shapes: both
// must answer the same.
bool parseLengthFullInto(double& out, std::wstring_view text);
bool parseAngleFullInto(double& out, std::wstring_view text, AngularUnitsType units, double angBase);
}  // namespace detail

}  // namespace morvane
