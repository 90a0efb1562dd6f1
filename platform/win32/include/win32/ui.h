// The seam between the platform and the person (or script, or test) using it. Modal loops,
// message boxes, task dialogs and the host's prompts all go through the current interface.
#pragma once

#include <win32/windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // A modal dialog has been built and initialised / is about to be destroyed.
    virtual void dialogOpened(HWND /*dialog*/) {}
    virtual void dialogClosed(HWND /*dialog*/) {}
    // Performs the user's next action on the dialog (the innermost open one). Answers false when
    // no input is left; the modal loop then cancels the dialog as Esc would.
    virtual bool dialogAction(HWND dialog) = 0;

    // Answers the id of the button chosen (IDOK, IDCANCEL, IDYES, ...).
    virtual int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) = 0;

    struct Choice {
        std::wstring text;
        int result = 0;
    };
    // A task dialog: answers the result of the choice taken.
    virtual int taskDialog(std::wstring_view title, std::wstring_view text,
                           const std::vector<Choice>& choices) = 0;

    // One line of input after a prompt; nullopt when cancelled or when input has ended.
    virtual std::optional<std::wstring> readLine(std::wstring_view prompt) = 0;
    // Text for the command line.
    virtual void write(std::wstring_view text) = 0;
    // Whether more input is waiting to be read.
    virtual bool inputPending() { return false; }

    // One line at the command prompt. `endsName` answers whether a command name typed there
    // takes nothing after it, so that a Space right after it may end the line as Enter does; a
    // front end with history keeps these lines apart from the answers to prompts.
    virtual std::optional<std::wstring> readCommand(
        std::wstring_view prompt, const std::function<bool(std::wstring_view)>& /*endsName*/) {
        return readLine(prompt);
    }
    // Whether a person types the lines (at a terminal, in a window): an empty line at the
    // command prompt then repeats the last command. A script's blank lines are layout.
    virtual bool typedByPerson() const { return false; }
};

// The current interface; never null (a default one answers Cancel and reads nothing).
UserInterface& currentUserInterface();
// Installs an interface (null restores the default) and answers the previous one.
UserInterface* setUserInterface(UserInterface* ui);

// Installs an interface for a scope.
class ScopedUserInterface {
  public:
    explicit ScopedUserInterface(UserInterface& ui) : previous_(setUserInterface(&ui)) {}
    ~ScopedUserInterface() { setUserInterface(previous_); }
    ScopedUserInterface(const ScopedUserInterface&) = delete;
    ScopedUserInterface& operator=(const ScopedUserInterface&) = delete;

  private:
    UserInterface* previous_;
};

}  // namespace win32
