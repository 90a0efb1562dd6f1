// The current user interface and the default one that stands in when nobody installed any.
#include <win32/ui.h>

#include <cstdio>
#include <string>

namespace win32 {
namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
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

// Nobody is there: every question is cancelled and nothing is read.
class DefaultUserInterface final : public UserInterface {
  public:
    bool dialogAction(HWND /*dialog*/) override { return false; }

    int messageBox(std::wstring_view /*text*/, std::wstring_view /*caption*/, UINT type) override {
        // What closing the box answers in Windows: OK for a box that has only OK, and a box
        // without Cancel answers its negative choice.
        switch (type & MB_TYPEMASK) {
            case MB_OK:
                return IDOK;
            case MB_YESNO:
                return IDNO;
            case 0x2:  // abort, retry, ignore
                return IDABORT;
            default:
                return IDCANCEL;
        }
    }

    int taskDialog(std::wstring_view /*title*/, std::wstring_view /*text*/,
                   const std::vector<Choice>& /*choices*/) override {
        return IDCANCEL;
    }

    std::optional<std::wstring> readLine(std::wstring_view /*prompt*/) override { return std::nullopt; }

    void write(std::wstring_view text) override {
        std::string bytes;
        bytes.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = static_cast<char32_t>(text[i]);
            // Joins surrogate pairs where wchar_t is 16 bits; elsewhere they are invalid anyway.
            if constexpr (sizeof(wchar_t) == 2) {
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                    const auto low = static_cast<char32_t>(text[i + 1]);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        ++i;
                    }
                }
            }
            appendUtf8(bytes, c);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }
};

struct UserInterfaceState {
    DefaultUserInterface fallback;
    UserInterface* current = nullptr;  // null: the fallback
};

UserInterfaceState& state() {
    static UserInterfaceState instance;
    return instance;
}

}  // namespace

UserInterface& currentUserInterface() {
    UserInterfaceState& s = state();
    return s.current != nullptr ? *s.current : s.fallback;
}

UserInterface* setUserInterface(UserInterface* ui) {
    UserInterfaceState& s = state();
    UserInterface* previous = s.current;
    s.current = ui == &s.fallback ? nullptr : ui;
    return previous;
}

}  // namespace win32
