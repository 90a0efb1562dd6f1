// The user interface of a script (a file or a pipe): prompts read lines, dialogs take their
// actions from lines, message boxes and task dialogs read the number of a choice.
#pragma once

#include <win32/message_box.h>
#include <win32/ui.h>

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

namespace frontend::script {

class ScriptUserInterface : public win32::UserInterface {
  public:
    // Reads UTF-8 lines from `in` and writes UTF-8 to `out`. With `echo`, every line read is
    // written after its prompt, so that the output reads as the session's history.
    ScriptUserInterface(std::istream& in, std::ostream& out, bool echo);

    // Lines longer than this (in bytes, without the line end) are refused unread.
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    // A script file: the first refused line (whoever refused it) ends the input, reported on
    // `err` as `SOURCE:LINE: reason`. Without it (a pipe) the lines after a refused one run.
    void stopAtFirstRefusal(const std::string& source, std::ostream& err);
    // Takes the refusal of the last line, if any; answers whether it stopped the input. The next
    // read does this by itself; the host calls it once more when the session ends.
    bool settleRefusal();

    // Dialog lines: `select ID TEXT`, `select ID #N`, `click ID`, `type ID TEXT`, `ok`, `cancel`,
    // `dump`, where ID is a control's number or the name its dialog's resources give it, and TEXT
    // finds a row in any case; blank lines and `; comments` do nothing. A line that does not fit gets a
    // message and changes nothing. Answers false at the end of input.
    bool dialogAction(HWND dialog) override;
    // Prints the text and the choices with their numbers and reads the number of one. At the end
    // of input (or ^C): IDCANCEL when Cancel is offered, otherwise the last choice (IDNO for
    // Yes/No, IDOK for OK). An answer that is no choice is refused and answered the same way:
    // asking again would take the script's next lines as answers.
    int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) override;
    // The same with the definition's numbers; at the end of input (or ^C) 2 when a choice has it,
    // otherwise the last choice. Without choices the dialog offers OK (1).
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override;
    // Prints the prompt and answers the next line without its line end; nullopt at the end of
    // input. A cancel is the text "^C" itself, which the host's input functions take as one
    // (the command loop can then tell it from the end of the script).
    std::optional<std::wstring> readLine(std::wstring_view prompt) override;
    void write(std::wstring_view text) override;
    // Whether the stream can give more input at once, without waiting for it.
    bool inputPending() override;

    // Whether the input has ended.
    bool atEnd() const { return ended_; }

    // A person types the lines at a terminal that cannot show dialogs: each dialog says, as it
    // opens, that it takes dialog lines and how to see its controls.
    void sayWhenDialogsOpen() { sayDialogs_ = true; }
    void dialogOpened(HWND dialog) override;

  private:
    std::optional<std::wstring> nextLine();
    void echoLine(std::wstring_view line);
    int choose(std::wstring_view heading, const std::vector<Choice>& choices, int fallback);
    int chooseFrom(const std::wstring& lead, std::wstring_view text, const win32::ChoiceSet& set);

    void refuse(const std::wstring& reason);

    std::istream& in_;
    std::ostream& out_;
    bool echo_;
    bool ended_ = false;
    bool sayDialogs_ = false;
    std::size_t lineNumber_ = 0;
    std::string line_;
    std::string source_;
    std::ostream* stopReport_ = nullptr;
};

}  // namespace frontend::script
