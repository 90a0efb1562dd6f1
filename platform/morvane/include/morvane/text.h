// Small text helpers that the host's line readers share.
#pragma once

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

}  // namespace morvane
