// Small text helpers that the host's line readers share.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

inline bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

// The text without the blanks around it.
inline std::wstring_view trimBlanks(std::wstring_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Printable ASCII, or nothing: a number never holds anything else.
inline std::optional<std::string> printableAscii(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7E) {
            return std::nullopt;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// Numbers as the host reads them everywhere: decimal only (no hexadecimal, "inf" or "nan"), an
// optional sign, nothing around them.
namespace detail {
template <class T>
std::optional<T> readDecimal(std::wstring_view text) {
    auto ascii = printableAscii(text);
    if (!ascii || ascii->empty()) {
        return std::nullopt;
    }
    if (ascii->front() == '+') {
        ascii->erase(0, 1);  // from_chars takes no plus sign
        if (ascii->empty() || ascii->front() == '-') {
            return std::nullopt;
        }
    }
    T value{};
    const char* const end = ascii->data() + ascii->size();
    const auto [ptr, ec] = std::from_chars(ascii->data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}
}  // namespace detail

inline std::optional<double> readDecimalReal(std::wstring_view text) {
    const auto value = detail::readDecimal<double>(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

inline std::optional<std::int32_t> readDecimalInt32(std::wstring_view text) {
    return detail::readDecimal<std::int32_t>(text);
}

}  // namespace morvane
