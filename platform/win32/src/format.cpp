/*
 * Formats text in the manner of wprintf from a list of typed arguments, so that a conversion which
 * disagrees with its argument is copied out as text instead of misreading memory. formatArgs
 * parses each conversion into a FormatSpec and takes the arguments in order; convertOne writes the
 * known letters, and an optional extension may write others. Numbers go through snprintf with a
 * rebuilt conversion, characters and strings through appendPadded. The rest is a bounded copy into
 * a caller's buffer and UTF-8 conversion both ways, which puts U+FFFD for what is invalid rather
 * than failing.
 */
#include <win32/format.h>
#include <win32/text.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace win32 {
namespace {

bool isFlag(wchar_t c) {
    // Zero counts as a flag, and flags are read before the width: in %05d the 0 is a flag and the
    // width is 5.
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0';
}

// Reads digits into a bounded number; answers false when there are none.
bool readNumber(std::wstring_view& rest, int& value) {
    // Without a digit neither `rest` nor `value` is touched, so the field keeps what FormatSpec
    // gave it.
    if (rest.empty() || !std::iswdigit(rest.front())) {
        return false;
    }
    long long v = 0;
    while (!rest.empty() && std::iswdigit(rest.front())) {
        // The cap at each step keeps the product from overflowing however many digits follow. The
        // digits are still consumed to the last, or the leftover ones would be taken for the
        // conversion letter.
        v = std::min<long long>(v * 10 + (rest.front() - L'0'), 1LL << 30);
        rest.remove_prefix(1);
    }
    value = static_cast<int>(std::min<long long>(v, kMaxFormatWidth));
    return true;
}

void readLength(std::wstring_view& rest, std::wstring& length) {
    // Longer names stand before their own beginnings. With "l" ahead of "ll", the second l of %lld
    // would be taken for the conversion letter.
    static constexpr std::wstring_view kLengths[] = {L"I64", L"I32", L"hh", L"ll", L"h", L"l",
                                                     L"L",   L"z",   L"j",  L"t",  L"I", L"w"};
    for (auto candidate : kLengths) {
        if (rest.starts_with(candidate)) {
            length = candidate;
            rest.remove_prefix(candidate.size());
            return;
        }
    }
}

// Rebuilds the conversion without length and letter, which the caller appends. Flag '-', width 8
// and precision 3 give "%-8.3"; a negative width or precision means that none was written.
std::string narrowFlags(const FormatSpec& conv) {
    std::string s = "%";
    for (wchar_t f : conv.flags) {
        s += static_cast<char>(f);
    }
    if (conv.width >= 0) {
        s += std::to_string(conv.width);
    }
    if (conv.precision >= 0) {
        s += '.';
        s += std::to_string(conv.precision);
    }
    return s;
}

void appendNarrow(std::wstring& out, const char* text, int length) {
    for (int i = 0; i < length; ++i) {
        // Going through unsigned char keeps a byte above 0x7F from turning into a negative,
        // sign-extended character.
        out += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
}

// Formats one number through the C library with a conversion that we built ourselves, so the
// argument's type always matches.
template <class T>
void appendNumber(std::wstring& out, const FormatSpec& conv, const char* lengthAndLetter, T value) {
    // The length written in the format is dropped here: %5hd becomes "%5lld", so the h does not
    // cut the value to 16 bits.
    const std::string f = narrowFlags(conv) + lengthAndLetter;
    // A double near its limit prints 309 digits before the point, and the precision may add
    // kMaxFormatWidth more behind it.
    char buffer[2 * kMaxFormatWidth + 400];
    const int n =
        std::snprintf(buffer, sizeof buffer, f.c_str(), value);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (n > 0) {
        // snprintf answers the length it wanted, which may exceed what it wrote, so the count is
        // held to the buffer less its NUL.
        appendNarrow(out, buffer, std::min<int>(n, static_cast<int>(sizeof buffer) - 1));
    }
}

void appendPadded(std::wstring& out, const FormatSpec& conv, std::wstring_view text) {
    // Precision cuts before width pads: width 6 and precision 2 turn "hello" into four spaces and
    // "he". Padding is by spaces even with the 0 flag.
    if (conv.precision >= 0 && text.size() > static_cast<std::size_t>(conv.precision)) {
        text = text.substr(0, conv.precision);
    }
    const std::size_t width = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
    const std::size_t pad = width > text.size() ? width - text.size() : 0;
    const bool left = conv.flags.find(L'-') != std::wstring::npos;
    if (!left) {
        out.append(pad, L' ');
    }
    out += text;
    if (left) {
        out.append(pad, L' ');
    }
}

bool narrowLength(const FormatSpec& conv) {
    return conv.length == L"h" || conv.length == L"hh";
}

// Writes one conversion; answers false when the argument does not fit it.
bool convertOne(std::wstring& out, const FormatSpec& conv, const FormatArg* arg) {
    // Null means that the arguments ran out. Each refusal in this function comes before anything
    // is appended, so the caller can put the conversion's own text in its place.
    if (arg == nullptr) {
        return false;
    }
    const bool wideLength = conv.length.empty() || conv.length == L"l" || conv.length == L"w";
    switch (conv.conversion) {
        case L'd':
        case L'i':
            if (!arg->isInteger()) {
                return false;
            }
            appendNumber(out, conv, "lld", arg->asSigned());
            return true;
        case L'u':
        case L'o':
        case L'x':
        case L'X': {
            if (!arg->isInteger()) {
                return false;
            }
            unsigned long long v = arg->asUnsigned();
            // Without a 64-bit length a value is taken at the width it was passed as an int.
            if (conv.length.empty() || conv.length == L"l" || conv.length == L"I32") {
                // 2^32 + 5 prints as 5 with %u or %lu, since long has 32 bits on Windows, and in
                // full with %llu.
                v &= 0xFFFFFFFFULL;
            }
            const char letter[] = {'l', 'l', static_cast<char>(conv.conversion), 0};
            appendNumber(out, conv, letter, v);
            return true;
        }
        case L'c':
        case L'C':
            if (!arg->isInteger()) {
                return false;
            }
            appendPadded(out, conv, std::wstring(1, static_cast<wchar_t>(arg->asSigned() & 0x10FFFF)));
            return true;
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A': {
            // An integer is not converted for a floating-point letter; it is refused like any
            // other mismatch.
            if (arg->kind() != FormatArg::Kind::Real) {
                return false;
            }
            const char letter[] = {static_cast<char>(conv.conversion), 0};
            appendNumber(out, conv, letter, arg->real());
            return true;
        }
        case L's':
        case L'S': {
            // As in the wide printf of Windows, %s, %ls and %ws take wide text and %hs narrow,
            // while %S takes narrow text unless l or w is given.
            const bool wantsWide = conv.conversion == L's' ? (wideLength && !narrowLength(conv))
                                                           : (conv.length == L"l" || conv.length == L"w");
            if (wantsWide && arg->kind() == FormatArg::Kind::WideText) {
                appendPadded(out, conv, arg->wide() != nullptr ? arg->wide() : L"(null)");
                return true;
            }
            if (!wantsWide && arg->kind() == FormatArg::Kind::NarrowText) {
                // Narrow text is decoded first, so width and precision count characters rather
                // than bytes.
                appendPadded(out, conv, arg->narrow() != nullptr ? fromUtf8(arg->narrow()) : L"(null)");
                return true;
            }
            return false;
        }
        case L'p':
            if (arg->kind() != FormatArg::Kind::Pointer) {
                return false;
            }
            appendNumber(out, conv, "p", arg->pointer());
            return true;
        default:
            return false;
    }
}

bool knownConversion(wchar_t c) {
    // This list must match the cases of convertOne: a letter handled there but absent here would
    // go to the extension or be written as text.
    return std::wstring_view(L"diuoxXcCeEfFgGaAsSp").find(c) != std::wstring_view::npos;
}

}  // namespace

std::wstring formatArgs(std::wstring_view format, std::span<const FormatArg> args,
                        const FormatExtension* extension) {
    std::wstring out;
    std::size_t next = 0;
    // Once the arguments are used up it answers null and `next` stays where it is.
    auto takeArg = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };

    while (!format.empty()) {
        const std::size_t percent = format.find(L'%');
        out += format.substr(0, percent);
        if (percent == std::wstring_view::npos) {
            break;
        }
        // `start` keeps the conversion from its percent sign on, so that it can be copied
        // unchanged if it turns out not to fit.
        const std::wstring_view start = format.substr(percent);
        std::wstring_view rest = start.substr(1);
        if (rest.starts_with(L'%')) {
            out += L'%';
            format = rest.substr(1);
            continue;
        }
        FormatSpec conv;
        bool fits = true;
        while (!rest.empty() && isFlag(rest.front())) {
            conv.flags += rest.front();
            rest.remove_prefix(1);
        }
        if (rest.starts_with(L'*')) {
            rest.remove_prefix(1);
            const FormatArg* w = takeArg();
            if (w != nullptr && w->isInteger()) {
                const long long v = w->asSigned();
                if (v < 0) {
                    // A negative width taken from an argument means left alignment: -8 acts as the
                    // flag '-' with width 8.
                    conv.flags += L'-';
                }
                // Negated as unsigned: the most negative width has no positive counterpart.
                const unsigned long long magnitude =
                    v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                conv.width = static_cast<int>(std::min<unsigned long long>(magnitude, kMaxFormatWidth));
            } else {
                // Parsing goes on after a misfit, so the conversion still uses up its own argument
                // and the later ones stay in step.
                fits = false;
            }
        } else {
            readNumber(rest, conv.width);
        }
        if (rest.starts_with(L'.')) {
            rest.remove_prefix(1);
            if (rest.starts_with(L'*')) {
                rest.remove_prefix(1);
                const FormatArg* p = takeArg();
                if (p != nullptr && p->isInteger()) {
                    const long long v = p->asSigned();
                    // A negative precision from an argument counts as none at all, not as 0.
                    conv.precision = v < 0 ? -1 : static_cast<int>(std::min<long long>(v, kMaxFormatWidth));
                } else {
                    fits = false;
                }
            } else if (!readNumber(rest, conv.precision)) {
                // A point without digits means precision 0: %.f prints no decimals.
                conv.precision = 0;
            }
        }
        readLength(rest, conv.length);
        if (rest.empty()) {
            // A lone or unfinished conversion at the end is text.
            out += start;
            break;
        }
        conv.conversion = rest.front();
        rest.remove_prefix(1);
        // Just the characters of this conversion: what followed the percent sign less what is
        // still unread.
        const std::wstring_view written = start.substr(0, start.size() - rest.size());

        if (knownConversion(conv.conversion)) {
            // The argument is taken even when it will not fit. With two strings, "%d %s" gives
            // "%d" as text and then the second string.
            const FormatArg* arg = takeArg();
            if (!fits || !convertOne(out, conv, arg)) {
                out += written;
            }
        } else if (extension != nullptr && conv.conversion != L'n') {
            // Only looked at, not taken: the argument counts as used once the extension has
            // accepted the conversion.
            const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
            // The extension works on a copy of the unread text. It may consume further characters,
            // which are given back when it declines.
            std::wstring_view extRest = rest;
            if (fits && extension->convert(conv, extRest, arg, out)) {
                if (arg != nullptr) {
                    ++next;
                }
                rest = extRest;
            } else {
                out += written;
            }
        } else {
            // %n and unknown letters never act: they are text.
            out += written;
        }
        format = rest;
    }
    return out;
}

std::size_t copyToBuffer(std::wstring_view text, wchar_t* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    // One place is kept for the NUL. "abcdef" into a capacity of 5 leaves "abcd" and answers 4,
    // the count without the NUL.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
    return n;
}

std::string toUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        // Each wchar_t is taken as a whole code point. Surrogates are not paired up: either half
        // becomes U+FFFD, as does a value beyond the last plane.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the high bits, the next byte the low six: U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            // A continuation byte without a lead, or a byte from F8 up, starts no sequence and is
            // replaced alone.
            out += L'\uFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!ok) {
            out += L'\uFFFD';
            // Only the lead byte is skipped, so what follows is read afresh: E2 41 gives U+FFFD
            // and then "A", which is not swallowed.
            ++i;
            continue;
        }
        // An overlong form would smuggle in a character (a digit, a NUL) that the plain byte
        // stands for: it is as invalid as a surrogate or a value beyond the last plane.
        static constexpr std::uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0 with one extra byte, below the 0x80 that such a length must reach,
        // and is refused.
        const bool valid = c >= kShortest[extra] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        out += valid ? static_cast<wchar_t>(c) : L'\uFFFD';
        // A complete sequence is passed over whole even when its value is refused, so it leaves
        // one U+FFFD rather than one for each byte.
        i += extra + 1;
    }
    return out;
}

std::string visibleText(std::string_view bytes) {
    // Invalid bytes are already U+FFFD when the wide overload sees them, so the result is
    // well-formed UTF-8.
    return toUtf8(visibleText(fromUtf8(bytes)));
}

}  // namespace win32
