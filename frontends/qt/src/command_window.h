// The command line: what the host has written so far, the current prompt, and the input line
// with its history. It sits docked below the drawing in the main window.
#pragma once

#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace frontend::qt {

class CommandWindow : public QWidget {
  public:
    CommandWindow();

    void append(const QString& text);
    // A new prompt. With `endsName` it is the command prompt: a Space right after a command name
    // for which it answers true ends the line as Enter does. Each prompt has its own history, and
    // the command prompt one of the commands typed there.
    void setPrompt(const QString& prompt, std::function<bool(std::wstring_view)> endsName = nullptr);
    QString prompt() const;

    // Lines the person has entered and the host has not read yet; Esc enters "^C".
    bool hasLine() const { return !lines_.empty(); }
    std::wstring takeLine();
    // Enters a line as if it had been typed at the prompt (a click in the drawing, a menu).
    void enter(const QString& line, bool cancelled = false);

    QLineEdit* input() const { return input_; }
    QPlainTextEdit* output() const { return output_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPlainTextEdit* output_;
    QLabel* prompt_;
    QLineEdit* input_;
    std::deque<std::wstring> lines_;
    std::vector<QString>& history() { return histories_[historyKey_]; }

    std::function<bool(std::wstring_view)> endsName_;
    // The lines entered, by prompt; the command prompt's under a key no prompt has.
    std::map<QString, std::vector<QString>> histories_;
    QString historyKey_;
    std::size_t historyAt_ = 0;  // history().size(): the line being typed
    QString typed_;              // what was typed before walking the history
};

}  // namespace frontend::qt
