// The text helpers that every reader of text shares: case folding, blanks and decimal numbers.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// Case folding for names that come from outside (files, classes, registry keys, module names):
// the C library's mapping, so any letter it knows.
inline wchar_t lowerCase(wchar_t c) {
    return static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
}
inline std::wstring upperCase(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    }
    return out;
}
// -1, 0 or 1, as the texts compare letter by letter in lower case.
inline int compareNoCase(std::wstring_view a, std::wstring_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t x = lowerCase(a[i]);
        const wchar_t y = lowerCase(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
inline bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    return compareNoCase(a, b) == 0;
}

// Case folding for the fixed ASCII words of commands, keywords and variable names: only a-z
// fold, whatever the locale says of other letters.
inline wchar_t asciiUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}
inline std::wstring asciiUpper(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = asciiUpper(c);
    }
    return out;
}
inline bool equalAsciiNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return asciiUpper(x) == asciiUpper(y);
           });
}

// Outside text (a file's bytes, a file name, a typed word) as a message may quote it: control
// characters, which a terminal would act on, shown as \x1b, and characters nobody can see or
// that turn the text's direction as <U+FEFF>. Everything else stays as it is.
inline bool isInvisible(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    return (u >= 0x80 && u <= 0x9F) || u == 0xAD || u == 0x61C || u == 0x180E ||
           (u >= 0x200B && u <= 0x200F) || (u >= 0x2028 && u <= 0x202E) || (u >= 0x2060 && u <= 0x206F) ||
           u == 0xFEFF || (u >= 0xFFF9 && u <= 0xFFFB) || (u >= 0xD800 && u <= 0xDFFF) ||
           (u >= 0xE0000 && u <= 0xE007F);
}
inline std::wstring visibleText(std::wstring_view text) {
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u < 0x20 || u == 0x7F) {
            out += L"\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else if (isInvisible(c)) {
            out += L"<U+";
            const int digits = u > 0xFFFF ? 5 : 4;
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
                out +=
                    static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(kHex[(u >> shift) & 0xF])));
            }
            out += L'>';
        } else {
            out += c;
        }
    }
    return out;
}

// Blanks, one set per purpose. Line blanks separate the words of a command line and stand around
// a number typed on one; field blanks, only a space or a tab, separate the words of a dialog
// action and the parts of a typed length or angle, where a line end is never one.
inline constexpr std::wstring_view kLineBlanks = L" \t\r\v\f";
inline constexpr std::wstring_view kFieldBlanks = L" \t";
inline bool isLineBlank(wchar_t c) {
    return kLineBlanks.find(c) != std::wstring_view::npos;
}
inline bool isFieldBlank(wchar_t c) {
    return kFieldBlanks.find(c) != std::wstring_view::npos;
}

// The text without the line blanks around it.
inline std::wstring_view trimBlanks(std::wstring_view text) {
    while (!text.empty() && isLineBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isLineBlank(text.back())) {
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

}  // namespace win32
