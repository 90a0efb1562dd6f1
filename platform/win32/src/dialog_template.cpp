// DLGTEMPLATEEX decoding. Templates come from files anyone can edit, so every field is read
// through a bounds-checked reader and a template that ends early is refused as a whole.
#include <win32/dialog_template.h>

#include "byte_reader.h"

#include <string>

namespace win32 {

namespace {

constexpr std::uint16_t kTemplateVersion = 1;
constexpr std::uint16_t kExSignature = 0xFFFF;
constexpr std::uint16_t kOrdinalMarker = 0xFFFF;

// A template text field: 0x0000 for none, 0xFFFF and an ordinal, or a zero-terminated string.
struct NameOrOrdinal {
    std::wstring text;
    std::optional<std::uint16_t> ordinal;
};

// A zero-terminated UTF-16 string, whose first unit has already been read.
std::wstring readString(detail::ByteReader& reader, std::uint16_t first) {
    std::u16string units;
    while (first != 0 && reader.ok()) {
        units.push_back(static_cast<char16_t>(first));
        first = reader.u16();
    }
    return detail::wideFromUtf16(units);
}

NameOrOrdinal readNameOrOrdinal(detail::ByteReader& reader) {
    NameOrOrdinal result;
    const std::uint16_t first = reader.u16();
    if (first == kOrdinalMarker) {
        result.ordinal = reader.u16();
    } else {
        result.text = readString(reader, first);
    }
    return result;
}

std::wstring ordinalText(std::uint16_t ordinal) {
    return L"#" + std::to_wstring(ordinal);
}

std::wstring className(const NameOrOrdinal& name) {
    if (!name.ordinal) {
        return name.text;
    }
    switch (*name.ordinal) {
        case 0x0080:
            return L"Button";
        case 0x0081:
            return L"Edit";
        case 0x0082:
            return L"Static";
        case 0x0083:
            return L"ListBox";
        case 0x0084:
            return L"ScrollBar";
        case 0x0085:
            return L"ComboBox";
        default:
            return ordinalText(*name.ordinal);
    }
}

}  // namespace

std::optional<DialogTemplate> parseDialogTemplate(std::span<const std::byte> data) {
    detail::ByteReader reader(data);
    if (reader.u16() != kTemplateVersion || reader.u16() != kExSignature) {
        return std::nullopt;  // plain DLGTEMPLATE is not supported
    }
    DialogTemplate dialog;
    dialog.helpId = reader.u32();
    dialog.exStyle = reader.u32();
    dialog.style = reader.u32();
    const std::uint16_t itemCount = reader.u16();
    dialog.x = reader.i16();
    dialog.y = reader.i16();
    dialog.cx = reader.i16();
    dialog.cy = reader.i16();
    const auto menu = readNameOrOrdinal(reader);
    dialog.menu = menu.ordinal ? ordinalText(*menu.ordinal) : menu.text;
    const auto windowClass = readNameOrOrdinal(reader);
    dialog.windowClass = windowClass.ordinal ? ordinalText(*windowClass.ordinal) : windowClass.text;
    dialog.title = readNameOrOrdinal(reader).text;
    if ((dialog.style & DS_SETFONT) != 0) {
        dialog.pointSize = reader.u16();
        dialog.weight = reader.u16();
        dialog.italic = reader.u8();
        dialog.charset = reader.u8();
        dialog.typeface = readString(reader, reader.u16());
    }
    if (!reader.ok()) {
        return std::nullopt;
    }

    for (std::uint16_t i = 0; i < itemCount; ++i) {
        reader.align(4);
        DialogItemTemplate item;
        item.helpId = reader.u32();
        item.exStyle = reader.u32();
        item.style = reader.u32();
        item.x = reader.i16();
        item.y = reader.i16();
        item.cx = reader.i16();
        item.cy = reader.i16();
        item.id = reader.u32();
        item.className = className(readNameOrOrdinal(reader));
        item.title = readNameOrOrdinal(reader).text;  // an ordinal title (an icon) has no text
        const auto extra = reader.bytes(reader.u16());
        if (!reader.ok()) {
            return std::nullopt;
        }
        for (const auto byte : extra) {
            item.extra.push_back(static_cast<BYTE>(byte));
        }
        dialog.items.push_back(std::move(item));
    }
    return dialog;
}

}  // namespace win32
