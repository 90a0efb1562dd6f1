// DLGTEMPLATEEX decoding on hand-made templates: the forms of class and title fields, the
// font block, item alignment and extra bytes, which the real library does not all use.
#include <win32/dialog_template.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appends template fields in file order, low byte first, and returns itself so that calls chain.
// Nothing checks the order of calls: the caller must write the fields as the format lays them out.
class TemplateBytes {
  public:
    TemplateBytes& u16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::byte>(v & 0xFF));
        bytes_.push_back(static_cast<std::byte>(v >> 8));
        return *this;
    }
    TemplateBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    TemplateBytes& text(const std::u16string& s) {
        for (const char16_t c : s) {
            u16(c);
        }
        return u16(0);
    }
    // A first word of 0xFFFF says that a number follows in place of text.
    TemplateBytes& ordinal(std::uint16_t v) { return u16(0xFFFF).u16(v); }
    TemplateBytes& align() {
        // Alignment is counted from the start of the buffer, so the template must begin at its
        // first byte.
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(std::byte{0xEE});  // padding is never read as data
        }
        return *this;
    }
    TemplateBytes& raw(std::initializer_list<int> values) {
        for (const int v : values) {
            bytes_.push_back(static_cast<std::byte>(v));
        }
        return *this;
    }
    TemplateBytes& header(std::uint32_t style, std::uint16_t items) {
        // The signature word 0xFFFF follows version 1, then come help id 7, extended style 0x100,
        // the style, the item count and the rectangle. That makes 26 bytes, with the menu field
        // next.
        return u16(1).u16(0xFFFF).u32(7).u32(0x100).u32(style).u16(items).u16(1).u16(2).u16(300).u16(200);
    }
    // Fixed part of an item, up to its class field.
    TemplateBytes& item(std::uint32_t id, std::uint32_t style) {
        // An item starts on a four-byte boundary. Its x of -5 is stored as 0xFFFB and must be read
        // back as a signed value.
        return align()
            .u32(11)
            .u32(0)
            .u32(style)
            .u16(static_cast<std::uint16_t>(-5))
            .u16(6)
            .u16(7)
            .u16(8)
            .u32(id);
    }
    // The view points into bytes_, so appending more can leave it dangling.
    std::span<const std::byte> span() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

  private:
    std::vector<std::byte> bytes_;
};

TEST(DialogTemplate, DecodesEveryFieldForm) {
    TemplateBytes t;
    // The count of 7 covers the six items of the loop and the SysLink after it. In the caption,
    // the surrogate pair joins into one character and the lone low surrogate becomes U+FFFD.
    t.header(DS_SETFONT | WS_POPUP, 7).ordinal(9).text(u"MyClass").text(u"Caption \xD83D\xDE00 \xDC00");
    t.u16(9).u16(700).raw({1, 2}).text(u"Tahoma");
    for (std::uint16_t ordinal = 0x80; ordinal <= 0x85; ++ordinal) {
        t.item(100 + ordinal, WS_CHILD).ordinal(ordinal).text(u"t").u16(0);
    }
    // This item turns the forms round: its class is text and its title a number. The word 3 is the
    // count of the extra bytes that follow.
    t.item(0xFFFFFFFF, 0).text(u"SysLink").ordinal(3).u16(3).raw({0xA, 0xB, 0xC});

    const auto dialog = win32::parseDialogTemplate(t.span());
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->helpId, 7u);
    EXPECT_EQ(dialog->exStyle, 0x100u);
    EXPECT_EQ(dialog->cx, 300);
    EXPECT_EQ(dialog->menu, L"#9");
    EXPECT_EQ(dialog->windowClass, L"MyClass");
    EXPECT_EQ(dialog->title, std::wstring(L"Caption \U0001F600 \uFFFD"));
    EXPECT_EQ(dialog->pointSize, 9);
    EXPECT_EQ(dialog->weight, 700);
    EXPECT_EQ(dialog->italic, 1);
    EXPECT_EQ(dialog->charset, 2);
    EXPECT_EQ(dialog->typeface, L"Tahoma");

    ASSERT_EQ(dialog->items.size(), 7u);
    const wchar_t* names[] = {L"Button", L"Edit", L"Static", L"ListBox", L"ScrollBar", L"ComboBox"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(dialog->items[i].className, names[i]);
        EXPECT_EQ(dialog->items[i].id, 0x80 + 100 + i);
        EXPECT_EQ(dialog->items[i].title, L"t");
        EXPECT_EQ(dialog->items[i].x, -5);
        EXPECT_EQ(dialog->items[i].cy, 8);
        EXPECT_EQ(dialog->items[i].helpId, 11u);
    }
    const auto& last = dialog->items[6];
    EXPECT_EQ(last.className, L"SysLink");
    EXPECT_EQ(last.title, L"") << "an ordinal title has no text";
    EXPECT_EQ(last.extra, (std::vector<BYTE>{0xA, 0xB, 0xC}));
}

TEST(DialogTemplate, NoFontBlockWithoutSetFont) {
    TemplateBytes t;
    t.header(WS_POPUP, 1).u16(0).u16(0).text(u"T");
    // The item comes straight after the title. A decoder that expected a font block here would eat
    // into the item's fields.
    t.item(5, 0).ordinal(0x82).u16(0).u16(0);
    const auto dialog = win32::parseDialogTemplate(t.span());
    ASSERT_TRUE(dialog.has_value());
    EXPECT_TRUE(dialog->typeface.empty());
    ASSERT_EQ(dialog->items.size(), 1u);
    EXPECT_EQ(dialog->items[0].id, 5u);
    EXPECT_EQ(dialog->items[0].title, L"");
}

TEST(DialogTemplate, RefusesWhatItCannotReadCompletely) {
    TemplateBytes t;
    t.header(DS_SETFONT, 2).u16(0).u16(0).text(u"T").u16(8).u16(400).raw({0, 1}).text(u"F");
    t.item(1, 0).ordinal(0x80).text(u"OK").u16(0);
    t.item(2, 0).ordinal(0x80).text(u"Cancel").u16(4).raw({1, 2, 3, 4});
    ASSERT_TRUE(win32::parseDialogTemplate(t.span()).has_value());
    // The last item ends with its four extra bytes and no padding follows, so even a cut of one
    // byte loses data that the template promises.
    for (std::size_t length = 0; length < t.size(); ++length) {
        EXPECT_FALSE(win32::parseDialogTemplate(t.span().first(length)).has_value()) << length;
    }

    TemplateBytes plain;  // DLGTEMPLATE without the EX signature
    // The fields are complete for the older form. Read as the newer one, the second word is the
    // high half of WS_POPUP, 0x8000, and not the signature 0xFFFF.
    plain.u32(WS_POPUP).u32(0).u16(0).u16(0).u16(0).u16(10).u16(10).u16(0).u16(0).u16(0);
    EXPECT_FALSE(win32::parseDialogTemplate(plain.span()).has_value());
}

}  // namespace
