// Lengths and angles of any double in any units and precision. A length must read back within
// half a step of the value and through the length reader to the same text, and an angle must read
// back at all; the bytes after the first 19 are typed as a length.
#include <morvane/conversions.h>
#include <win32/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

double realAt(const std::uint8_t* data) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Reads a number at the front of `text` and drops it; false when there is none.
bool take(std::string_view& text, long double& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    return true;
}

bool skip(std::string_view& text, char c) {
    if (!text.starts_with(c)) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// Whole units and an optional fraction "N/D" after a blank or a hyphen.
bool wholeAndFraction(std::string_view& text, long double& value) {
    if (!take(text, value)) {
        return false;
    }
    if (skip(text, ' ') || skip(text, '-')) {
        long double num = 0;
        long double den = 0;
        if (!take(text, num) || !skip(text, '/') || !take(text, den) || den == 0) {
            return false;
        }
        value += num / den;
    }
    return true;
}

// The value a length text stands for, in the forms of its units type; nullopt when the text
// is not of that form.
std::optional<long double> readLength(std::string_view text, int units) {
    const bool negative = skip(text, '-');
    long double value = 0;
    if (units == 3 || units == 4) {
        long double feet = 0;
        long double inches = 0;
        if (!take(text, feet) || !skip(text, '\'')) {
            return std::nullopt;
        }
        skip(text, '-');
        if (!(units == 3 ? take(text, inches) : wholeAndFraction(text, inches)) || !skip(text, '"')) {
            return std::nullopt;
        }
        value = feet * 12 + inches;
    } else if (units == 5) {
        if (!wholeAndFraction(text, value)) {
            return std::nullopt;
        }
    } else if (!take(text, value)) {
        return std::nullopt;
    }
    if (!text.empty()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 19) {
        return 0;
    }
    const double value = realAt(data);
    const double angBase = realAt(data + 8);
    const int units = static_cast<int>(data[16] % 8) - 1;
    const int precision = static_cast<int>(data[17] % 12) - 1;
    const int mode = data[18] % 3;

    const auto length = morvane::formatLength(value, static_cast<LinearUnitsType>(units), precision, mode);
    const bool valid = std::isfinite(value) && units >= 1 && units <= 5 && precision >= 0;
    if (length.has_value() != valid || (length && length->empty())) {
        std::abort();
    }
    if (length) {
        // Every form reads back within half a step of the value (scientific: of its mantissa).
        const std::string text = win32::toUtf8(*length);
        const auto back = readLength(text, units);
        // Rounding starts from the shortest decimal of the value, the number the user sees.
        char shortest[40];
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
        long double seen = 0;
        std::from_chars(shortest, end, seen);
        const int p = std::min(precision, 8);
        long double step = units >= 4 ? std::ldexp(1.0L, -p) : std::pow(10.0L, -p);
        if (units == 1 && value != 0) {
            step *= std::pow(10.0L, std::floor(std::log10(std::fabs(seen))));
        }
        if (!back || std::fabs(*back - seen) > step / 2 + std::fabs(seen) * 1e-15L) {
            std::fprintf(stderr, "%.17g in units %d at %d is \"%s\"\n", value, units, precision,
                         text.c_str());
            std::abort();
        }
    }

    // Above 2^53 inches a double is no whole number of feet and inches: feet times 12 plus the
    // inches rounds on its own, and a length that large is no one's.
    if (length && std::fabs(value) < 0x1p53) {
        // The host's length reader reads the text back to a value that writes the same.
        const auto parsed = morvane::parseLength(*length);
        if (!parsed ||
            morvane::formatLength(*parsed, static_cast<LinearUnitsType>(units), precision, mode) != length) {
            std::fprintf(stderr, "\"%s\" does not read back\n", win32::toUtf8(*length).c_str());
            std::abort();
        }
    }
    // Any text typed as a length: read or refused, never a length that is not finite.
    const std::string typed(reinterpret_cast<const char*>(data) + 19, size - 19);
    const std::wstring typedText = win32::fromUtf8(typed);
    const auto typedRead = morvane::parseLength(typedText);
    if (typedRead && !std::isfinite(*typedRead)) {
        std::abort();
    }
    // The quick reading of the usual shapes answers what the full grammar answers.
    double full = 0;
    if (morvane::detail::parseLengthFullInto(full, typedText) != typedRead.has_value() ||
        (typedRead && std::bit_cast<std::uint64_t>(*typedRead) != std::bit_cast<std::uint64_t>(full))) {
        std::fprintf(stderr, "\"%s\" is read otherwise by the full grammar\n", typed.c_str());
        std::abort();
    }

    const int angleUnits = units + 1;  // 0..6: 5 and 6 are not types
    const auto angle =
        morvane::formatAngle(value, static_cast<AngularUnitsType>(angleUnits), precision, mode, angBase);
    const bool angleValid =
        std::isfinite(value - angBase) && std::isfinite(angBase) && angleUnits <= 4 && precision >= 0;
    if (angle.has_value() != angleValid || (angle && angle->empty())) {
        std::abort();
    }
    if (!angle) {
        return 0;
    }
    const auto read = morvane::parseAngle(*angle, static_cast<AngularUnitsType>(angleUnits), 0.0);
    // Where the difference is small enough to scale exactly, the text is within half a step of it.
    const double shown = value - angBase;
    const int p = std::min(precision, 8);
    const double kDegree = 3.141592653589793 / 180;
    double step = std::pow(10.0, -p) * (angleUnits == 2 ? kDegree * 0.9 : angleUnits == 3 ? 1 : kDegree);
    if (angleUnits == 1 || angleUnits == 4) {
        step = kDegree * (p == 0 ? 1 : p <= 2 ? 1.0 / 60 : std::pow(10.0, -std::max(p - 4, 0)) / 3600);
    }
    if (!read || (std::fabs(shown) < 1e6 &&
                  std::fabs(std::remainder(*read - shown, 2 * 3.141592653589793)) > step / 2 + 1e-9)) {
        std::fprintf(stderr, "angle %.17g in units %d at %d is \"%s\"\n", shown, angleUnits, precision,
                     win32::toUtf8(*angle).c_str());
        std::abort();
    }
    return 0;
}
