// Angles typed by the user, read in every angular units type from a few base angles. What is
// read must survive a round trip: formatAngle writes it in a form that reads back, and reading
// that back writes the same text again. The quick reading of the usual shapes and the full
// grammar must agree on every text.
#include <morvane/conversions.h>
#include <win32/format.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what, const std::wstring& text, int units, int precision, int mode,
                         double angBase) {
    std::fprintf(stderr, "%s: \"%s\" units %d precision %d mode %d angbase %.17g\n", what,
                 win32::toUtf8(text).c_str(), units, precision, mode, angBase);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the precision and the unit mode of the round trip.
    const int precision = data[0] % 10;
    const int mode = (data[0] / 10) % 2;
    const std::wstring text =
        win32::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    static const double kBases[] = {0.0, 1.5707963267948966, 3.141592653589793, -0.7853981633974483,
                                    4.71238898038469};
    for (const double angBase : kBases) {
        for (int units = 0; units <= 4; ++units) {
            const auto radians = morvane::parseAngle(text, static_cast<AngularUnitsType>(units), angBase);
            // The one-pass reading of the usual shapes answers what the full grammar answers.
            double full = 0;
            const bool fullRead = morvane::detail::parseAngleFullInto(
                full, text, static_cast<AngularUnitsType>(units), angBase);
            if (radians.has_value() != fullRead ||
                (radians && std::bit_cast<std::uint64_t>(*radians) != std::bit_cast<std::uint64_t>(full))) {
                broken("read otherwise by the full grammar", text, units, precision, mode, angBase);
            }
            if (!radians) {
                continue;
            }
            const auto written = morvane::formatAngle(*radians, static_cast<AngularUnitsType>(units),
                                                      precision, mode, angBase);
            if (!written) {
                broken("not written", text, units, precision, mode, angBase);
            }
            const auto again = morvane::parseAngle(*written, static_cast<AngularUnitsType>(units), angBase);
            if (!again) {
                broken("does not read back", *written, units, precision, mode, angBase);
            }
            const auto rewritten =
                morvane::formatAngle(*again, static_cast<AngularUnitsType>(units), precision, mode, angBase);
            if (rewritten != written) {
                broken("reads back as another angle", *written, units, precision, mode, angBase);
            }
        }
    }
    return 0;
}
