// The user interface of a person at a terminal: the command line with editing and history, and
// dialogs, message boxes and task dialogs drawn from their templates in the terminal.
#pragma once

#include <morvane/editor_command.h>
#include <morvane/help.h>
#include <win32/ui.h>
#include <win32/windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontend::terminal {

// The interface itself: GNU readline for every line read (with history), curses for dialogs.
// Curses mode is left whenever no dialog is up, so that the command line stays plain text; what
// the host writes while a dialog is up shows on the bottom line and goes to the command line
// when the dialogs are gone. One instance at a time: it owns the terminal and the SIGINT and
// SIGWINCH handlers while it lives.
class TerminalUserInterface : public win32::UserInterface,
                              public morvane::EditorCommandListener,
                              public morvane::HelpViewer {
  public:
    TerminalUserInterface();
    ~TerminalUserInterface() override;
    TerminalUserInterface(const TerminalUserInterface&) = delete;
    TerminalUserInterface& operator=(const TerminalUserInterface&) = delete;

    // Whether standard input and output are both terminals.
    static bool available();
    // Why this terminal cannot have this interface (it cannot move the cursor, as with
    // TERM=dumb); nothing when it can.
    static std::optional<std::string> unsuitable();

    void dialogOpened(HWND dialog) override;
    void dialogClosed(HWND dialog) override;
    // Waits for one key (or click) and performs it on the innermost dialog; false when the
    // terminal has gone.
    bool dialogAction(HWND dialog) override;
    int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) override;
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override;
    // Ctrl-C answers "^C" (the host's input functions take it as a cancel); Ctrl-D on an empty
    // line, or a terminal that has gone, answers nullopt.
    std::optional<std::wstring> readLine(std::wstring_view prompt) override;
    // The same at the command prompt: a Space right after a name for which `endsName` answers
    // true ends the line, and Up and Down walk the commands typed there.
    std::optional<std::wstring> readCommand(std::wstring_view prompt,
                                            const std::function<bool(std::wstring_view)>& endsName) override;
    void write(std::wstring_view text) override;
    bool inputPending() override;
    bool typedByPerson() const override { return true; }

    void editorCommandBegan(HWND dialog) override;
    void editorCommandEnded(HWND dialog, bool restored) override;
    // Over a dialog, the page in a box of its own that Enter or Esc closes; else its text.
    void showHelp(std::wstring_view topic, const std::filesystem::path* page) override;

  private:
    struct Session;
    std::unique_ptr<Session> session_;
};

}  // namespace frontend::terminal
