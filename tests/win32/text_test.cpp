/*
 * Checks the helpers for wide text: comparing and folding case, telling blanks apart, reading
 * decimal numbers and making odd characters visible. The tests share no state and mostly run
 * through tables of input and expected result. The number readers report failure by an empty
 * optional, so a refusal is never confused with a value of 0.
 */
#include <win32/text.h>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

TEST(Text, CaseFoldingForOutsideNamesAndForAsciiWords) {
    EXPECT_EQ(win32::compareNoCase(L"Units.MVX", L"units.mvx"), 0);
    // The result is exactly -1, 0 or 1. A longer text comes later only when the shared part is
    // equal, as with "abcd" and "ABC".
    EXPECT_EQ(win32::compareNoCase(L"abc", L"ABD"), -1);
    EXPECT_EQ(win32::compareNoCase(L"abcd", L"ABC"), 1);
    EXPECT_EQ(win32::compareNoCase(L"", L""), 0);
    EXPECT_EQ(win32::upperCase(L"luPrec_1"), L"LUPREC_1");
    EXPECT_TRUE(win32::equalAsciiNoCase(L"Select", L"sELECT"));
    EXPECT_FALSE(win32::equalAsciiNoCase(L"ok", L"okay"));
    EXPECT_FALSE(win32::equalAsciiNoCase(L"\u00e9", L"\u00c9"));  // only a-z fold
    EXPECT_EQ(win32::asciiUpper(L"ang\u00e9base"), L"ANG\u00e9BASE");
}

TEST(Text, BlanksPerPurpose) {
    for (wchar_t c : {L' ', L'\t', L'\r', L'\v', L'\f'}) {
        EXPECT_TRUE(win32::isLineBlank(c)) << static_cast<int>(c);
    }
    // A newline is not a blank within a line, and a carriage return counts for lines but not for
    // fields.
    EXPECT_FALSE(win32::isLineBlank(L'\n'));
    EXPECT_FALSE(win32::isLineBlank(L'\0'));
    EXPECT_TRUE(win32::isFieldBlank(L'\t'));
    EXPECT_FALSE(win32::isFieldBlank(L'\r'));
    EXPECT_EQ(win32::trimBlanks(L" \t 12 \r\f"), L"12");
}

TEST(Text, DecimalReadersTakeOnlyPlainDecimalNumbers) {
    struct Case {
        const wchar_t* text;
        std::optional<std::int32_t> integer;
        std::optional<double> real;
    };
    // -2147483648 is the lowest 32-bit value and fits, while 2147483648 is one too many and only
    // the real reader takes it. One sign is allowed, and U+0661, a digit outside ASCII, is
    // refused.
    const Case cases[] = {
        {L"42", 42, 42.0},
        {L"+7", 7, 7.0},
        {L"-2147483648", -2147483648, -2147483648.0},
        {L"2147483648", std::nullopt, 2147483648.0},
        {L"1.5e2", std::nullopt, 150.0},
        {L"+-1", std::nullopt, std::nullopt},
        {L"0x10", std::nullopt, std::nullopt},
        {L"inf", std::nullopt, std::nullopt},
        {L" 1", std::nullopt, std::nullopt},
        {L"1\u0661", std::nullopt, std::nullopt},
        {L"", std::nullopt, std::nullopt},
        {L"-", std::nullopt, std::nullopt},
        {L"1.2.3", std::nullopt, std::nullopt},
        {L"+.5", std::nullopt, 0.5},
        {L"1.", std::nullopt, 1.0},
        {L"-0.1", std::nullopt, -0.1},
        {L"2.675", std::nullopt, 2.675},
        {L"123456789012.345", std::nullopt, 123456789012.345},
        {L"0.1234567890123456789", std::nullopt, 0.1234567890123456789},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::readDecimalInt32(c.text), c.integer);
        EXPECT_EQ(win32::readDecimalReal(c.text), c.real) << testing::PrintToString(c.text);
    }
    // Longer than anything typed, read from the heap: every length, since the narrowing writes
    // eight characters at a time.
    for (std::size_t length = 60; length <= 80; ++length) {
        EXPECT_EQ(win32::readDecimalReal(L"1." + std::wstring(length - 2, L'0')), 1.0) << length;
        // Leading zeros do not overflow: the value counts, not the number of digits.
        EXPECT_EQ(win32::readDecimalInt32(std::wstring(length, L'0')), 0) << length;
    }
    // A plain number is read without from_chars; it must give from_chars's double all the same.
    std::mt19937_64 rng(15);
    for (int i = 0; i < 200000; ++i) {
        std::string narrow = rng() % 4 == 0 ? "-" : "";
        // Up to 15 digits make a whole number below 2^53, which a double holds exactly.
        const int digits = 1 + static_cast<int>(rng() % 15);
        const int point = static_cast<int>(rng() % static_cast<std::uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            // With 4 digits and point 2 this gives two digits on each side. A point of 0 or of
            // digits adds none, which leaves a whole number.
            narrow += d == point && d > 0 ? "." : "";
            narrow += static_cast<char>('0' + rng() % 10);
        }
        double expected = 0;
        std::from_chars(narrow.data(), narrow.data() + narrow.size(), expected);
        const auto read = win32::readDecimalReal(std::wstring(narrow.begin(), narrow.end()));
        ASSERT_TRUE(read) << narrow;
        // The bits are compared because -0.0 equals 0.0 as a number, and the sign of "-0" must
        // survive.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(expected)) << narrow;
    }
}

}  // namespace

TEST(Text, OutsideTextIsShownVisibly) {
    // The text with a zero inside needs its length given, or it would end at "a". ASCII control
    // characters become \x and two digits, while the others take <U+...> with at least four, so
    // U+E0041 shows five.
    const struct {
        std::wstring_view in;
        std::wstring_view out;
    } cases[] = {
        {L"plain Ünïcode text", L"plain Ünïcode text"},
        {std::wstring_view(L"a\0b", 3), L"a\\x00b"},
        {L"\x1b]0;title\x07\x1b[2J\t\r\n\x7f", L"\\x1b]0;title\\x07\\x1b[2J\\x09\\x0d\\x0a\\x7f"},
        {L"\uFEFFbom", L"<U+FEFF>bom"},
        {L"\u009b31m \u202Eevil\u200B", L"<U+009B>31m <U+202E>evil<U+200B>"},
        {L"\U000E0041", L"<U+E0041>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::visibleText(c.in), c.out);
    }
}
