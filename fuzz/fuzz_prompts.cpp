// The prompt readers fed any lines: the first byte picks the reader (integer, keyword, angle or
// orientation with or without a base point) and its keywords, the rest is the user's lines.
// Each answers one of its result codes, writes only into what it was given, and never asks
// for more lines than there are.
#include <host/mvhost.h>
#include <morvane/drawing.h>
#include "support/test_ui.h"
#include <win32/format.h>
#include <win32/ui.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool knownResult(int result) {
    return result == MVRT_NORM || result == MVRT_NONE || result == MVRT_CAN || result == MVRT_ERROR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned pick = data[0];
    const std::wstring input =
        win32::fromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    morvane::resetHostForTests();
    morvane::TestUserInterface ui;
    const win32::ScopedUserInterface scoped(ui);
    // A variable setting from the input, so that angles are read in every units.
    morvane::setVariableFromText(L"AUNITS", std::to_wstring(pick >> 5 & 7));
    std::size_t start = 0;
    while (start <= input.size()) {
        const auto end = std::min(input.find(L'\n', start), input.size());
        ui.line(input.substr(start, end - start));
        start = end + 1;
    }
    const std::size_t lines = ui.pendingLines();
    int result = 0;
    switch (pick & 7) {
        case 0: {
            int value = -12345;
            mvedInitGet(static_cast<int>(pick >> 3), nullptr);
            result = mvedGetInt(L"Integer: ", &value);
            break;
        }
        case 1:
        case 2: {
            wchar_t answer[8] = {};
            mvedInitGet(0,
                        (pick & 7) == 1 ? L"Yes No _Yes No" : L"Scientific Decimal Engineering _Sci Dec Eng");
            result = mvedGetKword(L"Keyword: ", answer);
            if (answer[7] != L'\0') {
                std::abort();  // cut to the buffer, always terminated
            }
            break;
        }
        case 3: {
            double angle = 0.0;
            result = mvdbAngToF(input.c_str(), static_cast<int>(pick >> 5) - 1, &angle);
            if (result == MVRT_NORM && !std::isfinite(angle)) {
                std::abort();
            }
            break;
        }
        default: {
            double angle = 0.0;
            const double base[2] = {1.0, 2.0};
            mvedInitGet(0, nullptr);
            result = mvedGetOrient((pick & 1) != 0 ? base : nullptr, L"Angle: ", &angle);
            if (result == MVRT_NORM && !std::isfinite(angle)) {
                std::abort();
            }
            break;
        }
    }
    if (!knownResult(result) || ui.pendingLines() > lines) {
        std::abort();
    }
    morvane::resetHostForTests();
    return 0;
}
