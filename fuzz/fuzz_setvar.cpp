// SETVAR NAME VALUE with any text: what it takes GETVAR answers, and setting that answer again
// takes it unchanged.
#include <morvane/drawing.h>
#include <win32/format.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring input = win32::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    // NAME, one blank, VALUE; a name alone gets an empty value.
    const auto blank = input.find(L' ');
    const std::wstring name = input.substr(0, blank);
    const std::wstring value = blank == std::wstring::npos ? std::wstring() : input.substr(blank + 1);
    morvane::resetHostForTests();
    const auto set = morvane::setVariableFromText(name, value);
    if ((set ? *set : set.why()).empty()) {
        std::abort();
    }
    if (set.ok()) {
        const auto get = morvane::getVariableText(name);
        if (!get.ok() || *get != *set) {
            std::abort();
        }
        const auto again = morvane::setVariableFromText(name, *set);
        if (!again.ok() || *again != *set) {
            std::abort();
        }
    } else if (morvane::journal().size() != 0) {
        std::abort();  // a refused value writes nothing
    }
    morvane::resetHostForTests();
    return 0;
}
