// The current user interface and the default one that stands in when nobody installed any.
#include <win32/ui.h>

#include <win32/format.h>
#include <win32/message_box.h>

#include <cstdio>
#include <string>

namespace win32 {
namespace {

// Nobody is there: every question is cancelled and nothing is read.
class DefaultUserInterface final : public UserInterface {
  public:
    bool dialogAction(HWND /*dialog*/) override { return false; }

    // Nobody answers: as if input ended at once.
    int messageBox(std::wstring_view /*text*/, std::wstring_view /*caption*/, UINT type) override {
        return messageBoxChoices(type).endOfInput;
    }

    int taskDialog(std::wstring_view /*title*/, std::wstring_view /*text*/,
                   const std::vector<Choice>& choices) override {
        return taskDialogChoices(choices).endOfInput;
    }

    std::optional<std::wstring> readLine(std::wstring_view /*prompt*/) override { return std::nullopt; }

    void write(std::wstring_view text) override {
        const std::string bytes = toUtf8(text);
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
