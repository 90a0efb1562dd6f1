// The main window: what the host has written so far, the current prompt, and the input line with
// its history.
#pragma once

#include <QMainWindow>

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

class PickView;

class CommandWindow : public QMainWindow {
  public:
    CommandWindow();

    void append(const QString& text);
    // A new prompt. With `endsName` it is the command prompt: a Space right after a command name
    // for which it answers true ends the line as Enter does. Each prompt has its own history, and
    // the command prompt one of the commands typed there.
    void setPrompt(const QString& prompt, std::function<bool(std::wstring_view)> endsName = nullptr);

    // Lines the person has entered and the host has not read yet; Esc enters "^C".
    bool hasLine() const { return !lines_.empty(); }
    std::wstring takeLine();

    // While a dialog steps aside for a pick, a view of the drawing takes clicks as points; they
    // are entered as the text a person would type.
    void beginPick();
    void endPick();
    PickView* pickView() const { return pickView_; }

    // Called when the person closes the window: the input has ended.
    std::function<void()> onClose;

    QLineEdit* input() const { return input_; }
    QPlainTextEdit* output() const { return output_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void enter(const QString& line, bool cancelled);

    QPlainTextEdit* output_;
    PickView* pickView_;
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
