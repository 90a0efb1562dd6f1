// printf-style formatting that is safe by construction. Formats may come from outside (resource
// libraries can be translated by anyone), so every conversion is checked against the argument
// actually passed: a conversion without an argument, or with an argument of another kind, is
// written out as text, and nothing is ever read that was not passed. As on the target platform,
// %s takes a wide string in these wide functions (%hs and %S a narrow one).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace win32 {

class FormatArg {
  public:
    enum class Kind { None, Signed, Unsigned, Real, WideText, NarrowText, Pointer };

    FormatArg() = default;
    template <std::integral T>
    FormatArg(T value) {  // NOLINT(google-explicit-constructor)
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            signed_ = value;
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = value;
        }
    }
    template <std::floating_point T>
    FormatArg(T value) : kind_(Kind::Real), real_(static_cast<double>(value)) {}            // NOLINT
    FormatArg(const wchar_t* text) : kind_(Kind::WideText), wide_(text) {}                  // NOLINT
    FormatArg(wchar_t* text) : kind_(Kind::WideText), wide_(text) {}                        // NOLINT
    FormatArg(const std::wstring& text) : kind_(Kind::WideText), wide_(text.c_str()) {}     // NOLINT
    FormatArg(const char* text) : kind_(Kind::NarrowText), narrow_(text) {}                 // NOLINT
    FormatArg(char* text) : kind_(Kind::NarrowText), narrow_(text) {}                       // NOLINT
    FormatArg(const std::string& text) : kind_(Kind::NarrowText), narrow_(text.c_str()) {}  // NOLINT
    FormatArg(std::nullptr_t) : kind_(Kind::Pointer) {}                                     // NOLINT
    // Anything that converts to a wide string pointer (CString) is text; other pointers are %p.
    template <class T>
    requires(std::is_convertible_v<const T&, const wchar_t*> && !std::is_pointer_v<T> && !std::is_array_v<T>)
        FormatArg(const T& text)
        : kind_(Kind::WideText), wide_(static_cast<const wchar_t*>(text)) {}  // NOLINT
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, wchar_t> && !std::is_same_v<std::remove_cv_t<T>, char>)
        FormatArg(T* pointer)
        : kind_(Kind::Pointer), pointer_(pointer) {}  // NOLINT

    Kind kind() const { return kind_; }
    long long asSigned() const {
        return kind_ == Kind::Unsigned ? static_cast<long long>(unsigned_) : signed_;
    }
    unsigned long long asUnsigned() const {
        return kind_ == Kind::Signed ? static_cast<unsigned long long>(signed_) : unsigned_;
    }
    double real() const { return real_; }
    const wchar_t* wide() const { return wide_; }
    const char* narrow() const { return narrow_; }
    const void* pointer() const { return pointer_; }
    bool isInteger() const { return kind_ == Kind::Signed || kind_ == Kind::Unsigned; }

  private:
    Kind kind_ = Kind::None;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
    double real_ = 0.0;
    const wchar_t* wide_ = nullptr;
    const char* narrow_ = nullptr;
    const void* pointer_ = nullptr;
};

// One parsed conversion: %[flags][width][.precision][length]letter.
struct FormatSpec {
    std::wstring flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    std::wstring length;
    wchar_t conversion = 0;
};

// Conversions of a caller's own (the host's %q). Called for a letter that the formatter does not
// know; `rest` is the format after the letter and may be advanced past what the conversion
// reads. Answers true when it wrote the conversion; it then used `arg` (null when none is left).
class FormatExtension {
  public:
    virtual ~FormatExtension() = default;
    virtual bool convert(const FormatSpec& conv, std::wstring_view& rest, const FormatArg* arg,
                         std::wstring& out) const = 0;
};

// Widths and precisions above this are taken as this.
constexpr int kMaxFormatWidth = 512;

std::wstring formatArgs(std::wstring_view format, std::span<const FormatArg> args,
                        const FormatExtension* extension = nullptr);

template <class... Args>
std::wstring formatChecked(std::wstring_view format, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return formatArgs(format, list);
}

// Copies `text` into a caller's buffer of `capacity` characters, cut to fit, always terminated
// (when capacity > 0). Answers the number of characters written without the terminator.
std::size_t copyToBuffer(std::wstring_view text, wchar_t* buffer, std::size_t capacity);

// UTF-8 for the console, and back.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
// Outside text in UTF-8 (a file name, a file's bytes, an argument) as a message may quote it, in
// UTF-8: visibleText of what it reads as.
std::string visibleText(std::string_view bytes);

}  // namespace win32
