#include <win32/format.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using win32::formatChecked;

TEST(FormatChecked, WritesMatchingConversions) {
    EXPECT_EQ(formatChecked(L"%s not found", L"unitsRes.dll"), L"unitsRes.dll not found");
    EXPECT_EQ(formatChecked(L"between %d and %d.", 1, 5), L"between 1 and 5.");
    EXPECT_EQ(formatChecked(L" <%d>: ", -3), L" <-3>: ");
    EXPECT_EQ(formatChecked(L"%s,%s", std::wstring(L"a"), L"b"), L"a,b");
    EXPECT_EQ(formatChecked(L"%5.2f|%-4d|%04x|%%", 3.14159, 7, 255u), L" 3.14|7   |00ff|%");
    EXPECT_EQ(formatChecked(L"%hs", "narrow"), L"narrow");
    EXPECT_EQ(formatChecked(L"%.3s", L"abcdef"), L"abc");
}

TEST(FormatChecked, HostileFormatsAreText) {
    struct Case {
        const wchar_t* format;
        const wchar_t* expected;
    };
    // Each hostile format runs with one integer argument.
    const Case cases[] = {
        {L"%s", L"%s"},          // a string conversion given an integer
        {L"%d %d", L"7 %d"},     // a conversion with nothing passed
        {L"%n", L"%n"},          // never writes through an argument
        {L"%s%s%n", L"%s%s%n"},  //
        {L"abc %", L"abc %"},    // a lone percent
        {L"%l", L"%l"},          // unfinished
        {L"%f", L"%f"},          // a real conversion given an integer
        {L"%*d", L"%*d"},        // width taken, then nothing left for %d
        {L"%y", L"%y"},          // unknown letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatChecked(c.format, 7), c.expected) << testing::PrintToString(std::wstring(c.format));
    }
    const std::wstring wide = formatChecked(L"%99999d", 1);
    EXPECT_EQ(wide.size(), static_cast<std::size_t>(win32::kMaxFormatWidth));
    EXPECT_EQ(formatChecked(L"%d", nullptr), L"%d");
    // A star width of the most negative value left-justifies at the widest width.
    const std::wstring left = formatChecked(L"%*d|", LLONG_MIN, 5);
    EXPECT_EQ(left.size(), static_cast<std::size_t>(win32::kMaxFormatWidth) + 1);
    EXPECT_EQ(left.substr(0, 2), L"5 ");
}

TEST(FormatChecked, ExtensionSeesUnknownLetters) {
    struct Q : win32::FormatExtension {
        bool convert(const win32::FormatSpec& conv, std::wstring_view& rest, const win32::FormatArg* arg,
                     std::wstring& out) const override {
            if (conv.conversion != L'q' || arg == nullptr || rest.empty()) {
                return false;
            }
            out +=
                L"Q" + std::to_wstring(conv.precision) + rest.front() + L"=" + std::to_wstring(arg->real());
            rest.remove_prefix(1);
            return true;
        }
    } q;
    const win32::FormatArg args[] = {1.5, 2};
    EXPECT_EQ(win32::formatArgs(L"[%.20q2] %d", args, &q), L"[Q202=1.500000] 2");
    EXPECT_EQ(win32::formatArgs(L"%q", {}, &q), L"%q");
}

TEST(FormatChecked, BuffersAndUtf8) {
    wchar_t buffer[4];
    EXPECT_EQ(win32::copyToBuffer(L"abcdef", buffer, 4), 3u);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_EQ(win32::copyToBuffer(L"x", nullptr, 0), 0u);
    EXPECT_EQ(win32::toUtf8(L"1\u00b0\U0001F600"), "1\xc2\xb0\xf0\x9f\x98\x80");
    EXPECT_EQ(win32::fromUtf8("1\xc2\xb0\xf0\x9f\x98\x80"), L"1\u00b0\U0001F600");
    EXPECT_EQ(win32::fromUtf8("a\xff"
                              "b\xe2\x82"),
              L"a\uFFFDb\uFFFD\uFFFD");
}

// Forms that a lax decoder turns into another character: each becomes one U+FFFD.
TEST(FormatChecked, Utf8DecodingIsStrict) {
    const struct {
        const char* bytes;
        const wchar_t* text;
    } cases[] = {
        {"\xc0\xb3", L"\uFFFD"},                    // an overlong '3'
        {"\xc0\x80", L"\uFFFD"},                    // an overlong NUL
        {"\xe0\x80\xb3", L"\uFFFD"},                // three bytes for '3'
        {"\xf0\x80\x80\xb3", L"\uFFFD"},            // four bytes for '3'
        {"\xe0\x9f\xbf", L"\uFFFD"},                // U+07FF in three bytes
        {"\xed\xa0\x80", L"\uFFFD"},                // a surrogate
        {"\xf4\x90\x80\x80", L"\uFFFD"},            // beyond U+10FFFF
        {"\xdf\xbf\xe0\xa0\x80", L"\u07FF\u0800"},  // the shortest forms at the edges stay
        {"\xf4\x8f\xbf\xbf", L"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::fromUtf8(c.bytes), c.text) << c.bytes;
    }
}
