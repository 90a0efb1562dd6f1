// The text helpers that every reader of text shares: case folding, blanks and decimal numbers.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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
        if (a[i] == b[i]) {
            continue;  // the same letter folds the same way, without asking the locale
        }
        const wchar_t x = lowerCase(a[i]);
        const wchar_t y = lowerCase(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
inline bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && compareNoCase(a, b) == 0;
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
// By a mask of the characters up to the space: these are tested for every character read.
inline bool isLineBlank(wchar_t c) {
    constexpr std::uint64_t kMask =
        (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\r') | (1ULL << '\v') | (1ULL << '\f');
    return c >= 0 && c <= L' ' && ((kMask >> c) & 1) != 0;
}
inline bool isFieldBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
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
// Printable ASCII of `text` narrowed into `out`, which has room for text.size() + 8; false for
// anything else. Eight characters go in one store: from_chars reads them eight at a time, and
// eight single bytes read back as one word would stall.
inline bool narrowPrintable(std::wstring_view text, char* out) {
    for (std::size_t i = 0; i < text.size(); i += 8) {
        const std::size_t n = std::min<std::size_t>(8, text.size() - i);
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const wchar_t c = text[i + k];
            if (c <= 0 || c > 0x7E) {
                return false;
            }
            if constexpr (std::endian::native == std::endian::little) {
                word |= static_cast<std::uint64_t>(c) << (8 * k);
            } else {
                word |= static_cast<std::uint64_t>(c) << (56 - 8 * k);
            }
        }
        std::memcpy(out + i, &word, sizeof word);
    }
    return true;
}

// The readers answer through `out` and a bool: an optional filled in parts and copied out is
// read back in a piece larger than it was written, which stalls.
template <class T>
bool readNarrowDecimal(const char* begin, const char* end, T& out) {
    if (begin != end && *begin == '+') {
        ++begin;  // from_chars takes no plus sign
        if (begin == end || *begin == '-') {
            return false;
        }
    }
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    return begin != end && ec == std::errc() && ptr == end;
}

template <class T>
[[gnu::noinline]] bool readLongDecimal(std::wstring_view text, T& out) {
    std::string narrow(text.size() + 8, '\0');  // room for the last whole word
    return narrowPrintable(text, narrow.data()) &&
           readNarrowDecimal(narrow.data(), narrow.data() + text.size(), out);
}

// A number as typed is narrowed on the stack, a longer text on the heap.
// The common plain number, [+-]digits[.digits] with at most 15 digits, read straight from the
// wide text: the digits as an integer and the power of ten are both exact, so one division
// rounds as from_chars does. False for anything else, which from_chars then reads.
inline bool readPlainReal(std::wstring_view text, double& out) {
    constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
        i = 1;
    }
    std::uint64_t m = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            m = m * 10 + static_cast<std::uint64_t>(c - L'0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (c == L'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15) {
        return false;
    }
    const double v = static_cast<double>(m) / kPow10[decimals];
    out = negative ? -v : v;
    return true;
}

template <class T>
bool readDecimal(std::wstring_view text, T& out) {
    if constexpr (std::is_same_v<T, double>) {
        if (readPlainReal(text, out)) {
            return true;
        }
    }
    constexpr std::size_t kTyped = 64;
    if (text.size() > kTyped) {
        return readLongDecimal(text, out);
    }
    char narrow[kTyped + 8];
    return narrowPrintable(text, narrow) && readNarrowDecimal(narrow, narrow + text.size(), out);
}
}  // namespace detail

inline std::optional<double> readDecimalReal(std::wstring_view text) {
    double value = 0;
    return detail::readDecimal(text, value) && std::isfinite(value) ? std::optional<double>(value)
                                                                    : std::nullopt;
}

inline std::optional<std::int32_t> readDecimalInt32(std::wstring_view text) {
    std::int32_t value = 0;
    return detail::readDecimal(text, value) ? std::optional<std::int32_t>(value) : std::nullopt;
}

}  // namespace win32
