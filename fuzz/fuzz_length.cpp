// Lengths and angles of any double in any units and precision. Decimal lengths must read back
// within half a step of the value.
#include <morvane/conversions.h>
#include <win32/format.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double realAt(const std::uint8_t* data) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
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

    const auto length = morvane::formatLength(value, units, precision, mode);
    const bool valid = std::isfinite(value) && units >= 1 && units <= 5 && precision >= 0;
    if (length.has_value() != valid || (length && length->empty())) {
        std::abort();
    }
    if (length && units == 2) {
        const std::string text = win32::toUtf8(*length);
        double back = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        const double step = std::pow(10.0, -std::min(precision, 8));
        if (ec != std::errc() || ptr != text.data() + text.size() ||
            std::fabs(back - value) > step / 2 + std::fabs(value) * 1e-15) {
            std::fprintf(stderr, "%.17g at %d is \"%s\"\n", value, precision, text.c_str());
            std::abort();
        }
    }

    const int angleUnits = units + 1;  // 0..6: 5 and 6 are not types
    const auto angle = morvane::formatAngle(value, angleUnits, precision, mode, angBase);
    const bool angleValid =
        std::isfinite(value - angBase) && std::isfinite(angBase) && angleUnits <= 4 && precision >= 0;
    if (angle.has_value() != angleValid || (angle && angle->empty())) {
        std::abort();
    }
    if (angle && !morvane::parseAngle(*angle, angleUnits, 0.0)) {
        std::fprintf(stderr, "angle \"%s\" does not read back\n", win32::toUtf8(*angle).c_str());
        std::abort();
    }
    return 0;
}
