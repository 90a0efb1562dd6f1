// CString: value operations and checked formatting.
#include <mfc/afx.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring text(const CString& s) {
    return s.GetString();
}

TEST(CStringTest, ValueOperations) {
    CString empty(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.GetString(), L"");

    CString a(L"Units");
    CString b = a;
    b += L" dialog";
    b += L'!';
    EXPECT_EQ(text(a), L"Units");  // copies are independent
    EXPECT_EQ(text(b), L"Units dialog!");
    EXPECT_EQ(b.GetLength(), 13);
    EXPECT_TRUE(a == L"Units");
    EXPECT_TRUE(L"Units" == a);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(text(L"-" + a + L"-"), L"-Units-");
    const wchar_t* raw = a;
    EXPECT_STREQ(raw, L"Units");

    a = a.GetString() + 1;  // assigning from its own text
    EXPECT_EQ(text(a), L"nits");
    EXPECT_EQ(text(b.Left(99)), L"Units dialog!");
    EXPECT_EQ(text(b.Right(7)), L"dialog!");
    EXPECT_EQ(text(b.Mid(6, 3)), L"dia");
    EXPECT_EQ(text(b.Mid(40)), L"");
    EXPECT_EQ(b.Find(L"dia"), 6);
    EXPECT_EQ(b.Find(L'z'), -1);
    EXPECT_EQ(b.GetAt(99), L'\0');
    EXPECT_EQ(CString(L"abc").CompareNoCase(L"ABC"), 0);

    CString buffer;
    wchar_t* p = buffer.GetBuffer(8);
    p[0] = L'o';
    p[1] = L'k';
    p[2] = L'\0';
    buffer.ReleaseBuffer();
    EXPECT_EQ(text(buffer), L"ok");
}

TEST(CStringTest, FormatTakesWideTextAndOwnArguments) {
    CString value(L"1.5000");
    CString s;
    s.Format(L"%s,%s\r\n%s<%d", value, L"2.0039", std::wstring(L"3"), 45);
    EXPECT_EQ(text(s), L"1.5000,2.0039\r\n3<45");
    s.Format(L"[%s]", s);  // its own text as the argument
    EXPECT_EQ(text(s), L"[1.5000,2.0039\r\n3<45]");
    s.AppendFormat(L"%c%5.1f", L'+', 2.25);
    EXPECT_EQ(text(s), L"[1.5000,2.0039\r\n3<45]+  2.2");
    s.Format(static_cast<const wchar_t*>(nullptr), 1);
    EXPECT_TRUE(s.IsEmpty());
}

// Formats come from resource libraries that anyone may translate: nothing is read that was not
// passed, and nothing is written outside the text. Run under the sanitizers.
TEST(CStringTest, HostileFormatsPrintText) {
    struct Case {
        const wchar_t* format;
        int argument;  // -1: none passed
        std::wstring expected;
    };
    const Case cases[] = {
        {L"%s not found", 7, L"%s not found"},  // an integer for %s
        {L"value %d", -1, L"value %d"},         // nothing passed
        {L"count%n", 3, L"count%n"},            // never writes through an argument
        {L"%", -1, L"%"},                       // a lone percent sign
        {L"100%", 5, L"100%"},
        {L"%d%%", 5, L"5%"},
        {L"%s %s %s", -1, L"%s %s %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.format, c.format + std::wcslen(c.format)));
        CString s;
        if (c.argument < 0) {
            s.Format(c.format);
        } else {
            s.Format(c.format, c.argument);
        }
        EXPECT_EQ(text(s), c.expected);
    }

    CString wide;
    wide.Format(L"%99999d", 7);
    EXPECT_EQ(wide.GetLength(), win32::kMaxFormatWidth);
    EXPECT_EQ(wide.GetAt(wide.GetLength() - 1), L'7');
    wide.Format(L"%.99999s|", L"ab");
    EXPECT_EQ(text(wide), L"ab|");
}

}  // namespace
