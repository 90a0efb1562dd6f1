// Bounds-checked little-endian reads over untrusted bytes, and UTF-16 decoding. Reads past the
// end never touch memory outside the data: they set a sticky failure and answer 0, so a parser
// can read a whole structure and test ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace win32::detail {

class ByteReader {
  public:
    explicit ByteReader(std::span<const std::byte> data, std::size_t position = 0) : data_(data) {
        seek(position);
    }

    bool ok() const { return ok_; }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return ok_ ? data_.size() - position_ : 0; }

    void seek(std::size_t position) {
        if (position > data_.size()) {
            ok_ = false;
        } else {
            position_ = position;
        }
    }
    void skip(std::size_t count) {
        if (count > remaining()) {
            ok_ = false;
        } else {
            position_ += count;
        }
    }
    // Alignment is relative to the start of the data, as template items are aligned relative to
    // the start of their template.
    void align(std::size_t boundary) { skip((boundary - position_ % boundary) % boundary); }

    std::uint8_t u8() { return static_cast<std::uint8_t>(read(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(read(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(read(4)); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }

    // The next `count` bytes, or an empty span (and failure) when they are not all there.
    std::span<const std::byte> bytes(std::size_t count) {
        if (count > remaining()) {
            ok_ = false;
            return {};
        }
        auto result = data_.subspan(position_, count);
        position_ += count;
        return result;
    }

  private:
    std::uint64_t read(std::size_t width) {
        if (width > remaining()) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= static_cast<std::uint64_t>(data_[position_ + i]) << (8 * i);
        }
        position_ += width;
        return value;
    }

    std::span<const std::byte> data_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// UTF-16 code units to wchar_t text: pairs combine where wchar_t is wide enough, a lone
// surrogate becomes U+FFFD.
inline std::wstring wideFromUtf16(std::u16string_view units) {
    std::wstring text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            const char32_t low = units[i + 1];
            ++i;
            if constexpr (sizeof(wchar_t) >= 4) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
            } else {
                text.push_back(static_cast<wchar_t>(unit));
                text.push_back(static_cast<wchar_t>(low));
            }
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text.push_back(static_cast<wchar_t>(0xFFFD));
        } else {
            text.push_back(static_cast<wchar_t>(unit));
        }
    }
    return text;
}

// `count` UTF-16 units at the reader's position.
inline std::wstring readUtf16(ByteReader& reader, std::size_t count) {
    if (count > reader.remaining() / 2) {
        reader.skip(reader.remaining() + 1);  // fails the reader
        return {};
    }
    std::u16string units(count, u'\0');
    for (auto& unit : units) {
        unit = static_cast<char16_t>(reader.u16());
    }
    return wideFromUtf16(units);
}

}  // namespace win32::detail
