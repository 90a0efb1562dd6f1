// Conversions of the drawing, the console, mvedGetVar and the other small host calls.
#include "host_internal.h"

#include <morvane/conversions.h>
#include <morvane/host_faults.h>
#include <morvane/host_state.h>

#include <win32/format.h>
#include <win32/text.h>
#include <win32/ui.h>

#include <algorithm>
#include <array>
#include <cwctype>

namespace morvane::detail {

// A -1 for units or precision stands for the current LUNITS or LUPREC, each replaced independently
// of the other. The result is the number of characters written to out, and the callers below take
// 0 as failure.
std::size_t lengthText(double value, int units, int precision, std::span<wchar_t> out) {
    if (units == -1) {
        units = intVariable(Var::LUnits);
    }
    if (precision == -1) {
        precision = intVariable(Var::LUPrec);
    }
    return formatLengthInto(out, value, static_cast<LinearUnitsType>(units), precision,
                            intVariable(Var::UnitMode));
}

// Follows the same -1 rule with AUNITS and AUPREC, and also passes the current base angle, so the
// same angle can read differently once that base changes.
std::size_t angleText(double angle, int units, int precision, std::span<wchar_t> out) {
    if (units == -1) {
        units = intVariable(Var::AUnits);
    }
    if (precision == -1) {
        precision = intVariable(Var::AUPrec);
    }
    return formatAngleInto(out, angle, static_cast<AngularUnitsType>(units), precision,
                           intVariable(Var::UnitMode), angBase());
}

// Reads with the same base angle that angleText writes with, which keeps the two directions
// consistent. Null text gives no value.
std::optional<double> readAngle(const wchar_t* text, int units) {
    if (text == nullptr) {
        return std::nullopt;
    }
    if (units == -1) {
        units = intVariable(Var::AUnits);
    }
    return parseAngle(text, static_cast<AngularUnitsType>(units), angBase());
}

}  // namespace morvane::detail

namespace {

using morvane::detail::Var;

// The text written straight into the caller's buffer, terminated; one that does not fit leaves
// an empty one: half a number is worse than none.
template <class Write>
int deliver(wchar_t* buffer, std::size_t size, Write write) {
    if (buffer == nullptr || size == 0) {
        return MVRT_ERROR;
    }
    // One element is held back for the terminator: a buffer of 10 offers 9 characters, and a
    // buffer of 1 offers none. The writer must return no more than the span's size, because n is
    // used as the index of the terminator.
    const std::size_t n = write(std::span<wchar_t>(buffer, size - 1));
    buffer[n] = L'\0';
    return n == 0 ? MVRT_ERROR : MVRT_NORM;
}

// "%.Pq M": a real as mvdbRToS writes it with units M (one digit; none means the current
// LUNITS) and precision P (at most 8; none means the current LUPREC).
class LengthConversion final : public win32::FormatExtension {
    // Rebuilds the conversion as it was written, leaving out a negative width or precision: width
    // 8 and precision 2 give "%8.2q". The units digit is not part of it, since that still stands
    // in rest.
    static std::wstring asText(const win32::FormatSpec& conv) {
        std::wstring text = L"%" + conv.flags;
        if (conv.width >= 0) {
            text += std::to_wstring(conv.width);
        }
        if (conv.precision >= 0) {
            text += L"." + std::to_wstring(conv.precision);
        }
        return text + conv.length + conv.conversion;
    }

  public:
    // Returns false, with out and rest untouched, for another letter or a missing argument. In the
    // other cases it returns true, even when only the conversion's own text was written.
    bool convert(const win32::FormatSpec& conv, std::wstring_view& rest, const win32::FormatArg* arg,
                 std::wstring& out) const override {
        if (conv.conversion != L'q' || arg == nullptr) {
            return false;
        }
        // The argument was meant for this conversion: a bad one is used up, as the standard
        // conversions use up theirs, and the conversion is written out as text.
        if (arg->kind() != win32::FormatArg::Kind::Real || !conv.length.empty()) {
            out += asText(conv);
            return true;
        }
        int units = -1;
        // The digit is taken from a copy, and rest moves on only after success. When formatting
        // fails for "%.2q4", out gets "%.2q" and the 4 is still in rest as ordinary text.
        std::wstring_view after = rest;
        // Just one digit belongs to the conversion: in "%.2q15" the units are 1 and the 5 remains
        // as text.
        if (!after.empty() && after.front() >= L'0' && after.front() <= L'9') {
            units = after.front() - L'0';
            after.remove_prefix(1);
        }
        // A missing precision becomes -1, which lengthText replaces with LUPREC; a precision of 12
        // is cut to 8.
        const int precision = conv.precision < 0 ? -1 : std::min(conv.precision, 8);
        std::array<wchar_t, morvane::kMaxFormattedLength> buffer;
        const std::size_t n = morvane::detail::lengthText(arg->real(), units, precision, buffer);
        if (n == 0) {
            out += asText(conv);
            return true;
        }
        const std::wstring_view text(buffer.data(), n);
        const std::size_t width = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
        // The comparison keeps the unsigned subtraction from wrapping. Width 10 with a text of 6
        // characters pads by 4, while width 3 pads by 0 and the text is written whole.
        const std::size_t pad = width > text.size() ? width - text.size() : 0;
        const bool left = conv.flags.find(L'-') != std::wstring::npos;
        if (!left) {
            out.append(pad, L' ');
        }
        out += text;
        if (left) {
            out.append(pad, L' ');
        }
        rest = after;
        return true;
    }
};

}  // namespace

int mvdbRToS(double value, int units, int precision, wchar_t* buffer, std::size_t size) {
    if (morvane::detail::hostCallFails()) {
        // A failing call still goes through deliver with a writer that produces nothing, so the
        // caller's buffer ends up as an empty string and not with its old contents.
        return deliver(buffer, size, [](std::span<wchar_t>) { return std::size_t{0}; });
    }
    return deliver(buffer, size, [&](std::span<wchar_t> out) {
        return morvane::detail::lengthText(value, units, precision, out);
    });
}

int mvdbAngToS(double angle, int units, int precision, wchar_t* buffer, std::size_t size) {
    if (morvane::detail::hostCallFails()) {
        return deliver(buffer, size, [](std::span<wchar_t>) { return std::size_t{0}; });
    }
    return deliver(buffer, size, [&](std::span<wchar_t> out) {
        return morvane::detail::angleText(angle, units, precision, out);
    });
}

int mvdbAngToF(const wchar_t* text, int units, double* angle) {
    // hostCallFails stands first in the condition so that it is consulted even when the pointer is
    // null. The output is written only on success, so after MVRT_ERROR the caller's value is
    // unchanged.
    if (morvane::detail::hostCallFails() || angle == nullptr) {
        return MVRT_ERROR;
    }
    const auto value = morvane::detail::readAngle(text, units);
    if (!value) {
        return MVRT_ERROR;
    }
    *angle = *value;
    return MVRT_NORM;
}

// The units argument is accepted but ignored; the text alone goes to parseLength. As with angles,
// the output keeps its value on failure.
int mvdbDistToF(const wchar_t* text, int /*units*/, double* value) {
    if (morvane::detail::hostCallFails() || text == nullptr || value == nullptr) {
        return MVRT_ERROR;
    }
    const auto read = morvane::parseLength(text);
    if (!read) {
        return MVRT_ERROR;
    }
    *value = *read;
    return MVRT_NORM;
}

int mvutPrintfArgs(const wchar_t* format, std::span<const win32::FormatArg> args) {
    if (morvane::detail::hostCallFails() || format == nullptr) {
        return 0;
    }
    // One shared instance is enough, because the conversion has no data members and convert is
    // const.
    static const LengthConversion conversion;
    const std::wstring text = win32::formatArgs(format, args, &conversion);
    if (!text.empty()) {
        win32::currentUserInterface().write(text);
    }
    // The result counts the wide characters of the formatted text, not the arguments. Empty text
    // is not sent to the interface and gives 0, the same result as a null format.
    return static_cast<int>(text.size());
}

namespace morvane {
namespace {

std::vector<ConsoleCall>& consoleCallRecord() {
    static std::vector<ConsoleCall> calls;
    return calls;
}

}  // namespace

// Hands out the live record, not a copy: later calls and clearConsoleCalls change what the
// reference shows.
const std::vector<ConsoleCall>& consoleCalls() {
    return consoleCallRecord();
}

void clearConsoleCalls() {
    consoleCallRecord().clear();
}

}  // namespace morvane

// The host has no separate text screen or status areas: the command line is all there is. The
// calls are only recorded.
int mvedTextScr() {
    if (morvane::detail::hostCallFails()) {
        return MVRT_ERROR;
    }
    morvane::detail::keepRecent(morvane::consoleCallRecord(),
                                {morvane::ConsoleCall::Kind::TextScreen, 0, {}, 0});
    return MVRT_NORM;
}

int mvedGrText(int area, const wchar_t* text, int highlight) {
    if (morvane::detail::hostCallFails()) {
        return MVRT_ERROR;
    }
    // Null text is accepted and recorded as an empty string, so the two cannot be told apart in
    // the record.
    morvane::detail::keepRecent(morvane::consoleCallRecord(), {morvane::ConsoleCall::Kind::StatusText, area,
                                                               text != nullptr ? text : L"", highlight});
    return MVRT_NORM;
}

int mvedGetVar(const wchar_t* name, mvresbuf* result) {
    if (morvane::detail::hostCallFails() || name == nullptr || result == nullptr) {
        return MVRT_ERROR;
    }
    // The lookup uses the upper-case form, so "lunits" and "LUNITS" find the same variable. On
    // each error path the result buffer is left as it was.
    const std::wstring wanted = win32::upperCase(name);
    // Fills a single-node result: the link is cleared so that a caller walking the list stops
    // here. The value is narrowed to short.
    auto setShort = [result](int value) {
        result->rbnext = nullptr;
        result->restype = MVRT_SHORT;
        result->resval.rint = static_cast<short>(value);
        return MVRT_NORM;
    };
    // Answered before the table lookup because its value comes from cmdActive() and not from a
    // unit variable.
    if (wanted == L"CMDACTIVE") {
        return setShort(morvane::cmdActive());
    }
    const morvane::UnitVariableInfo* var = morvane::findUnitVariable(wanted);
    if (var == nullptr) {
        return MVRT_ERROR;
    }
    // An angle is the one kind returned as a real. Its value is angBase() itself and var->id is
    // not consulted, so another variable of this kind would need its own branch.
    if (var->kind == morvane::VariableKind::Angle) {
        result->rbnext = nullptr;
        result->restype = MVRT_REAL;
        result->resval.rreal = morvane::detail::angBase();
        return MVRT_NORM;
    }
    return setShort(morvane::detail::intVariable(var->id));
}

std::uint8_t mvedGetCommandVersion() {
    (void)morvane::detail::hostCallFails();  // no way to fail: a fault can only throw
    return morvane::commandVersion();
}

const MvString* mvedGetUnitsValueString(MvDb::UnitsValue value) {
    if (morvane::detail::hostCallFails()) {
        return nullptr;
    }
    // The position in the array is the numeric unit value, so the order must match the
    // enumeration: 0 gives "Unitless", 4 "Millimeters" and 20 "Parsecs". Being static, the strings
    // outlive the call, and the caller must not delete the returned pointer.
    static const std::array<MvString, 21> kNames{
        MvString(L"Unitless"),
        MvString(L"Inches"),
        MvString(L"Feet"),
        MvString(L"Miles"),
        MvString(L"Millimeters"),
        MvString(L"Centimeters"),
        MvString(L"Meters"),
        MvString(L"Kilometers"),
        MvString(L"Microinches"),
        MvString(L"Mils"),
        MvString(L"Yards"),
        MvString(L"Angstroms"),
        MvString(L"Nanometers"),
        MvString(L"Microns"),
        MvString(L"Decimeters"),
        MvString(L"Dekameters"),
        MvString(L"Hectometers"),
        MvString(L"Gigameters"),
        MvString(L"Astronomical Units"),
        MvString(L"Light Years"),
        MvString(L"Parsecs"),
    };
    const int index = static_cast<int>(value);
    // A cast enumeration value can hold a number without a name, so both ends are checked; -1 and
    // 21 give null.
    if (index < 0 || index >= static_cast<int>(kNames.size())) {
        return nullptr;
    }
    return &kNames[static_cast<std::size_t>(index)];
}
