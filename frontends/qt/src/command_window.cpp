/*
 * Keeps a transcript, a prompt label and an input line, and turns what is typed into a queue of
 * lines for the host. setPrompt() starts a question and picks its history; Enter, Esc, a
 * qualifying Space or a direct call all end in enter(), which moves prompt and answer into the
 * transcript and queues the line for takeLine(). eventFilter() sees the input line's keys first
 * and walks the history that setPrompt() selected.
 */
#include "command_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace frontend::qt {

// The three widgets start without a parent; the layouts hand them to this window, which then
// deletes them.
CommandWindow::CommandWindow() : output_(new QPlainTextEdit), prompt_(new QLabel), input_(new QLineEdit) {
    setObjectName(QStringLiteral("command-line"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    output_->setReadOnly(true);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tables (HELP, the -UNITS reports) keep their columns; a long line scrolls instead.
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The output can be read and selected with the mouse, but the keys stay with the input line.
    output_->setFocusPolicy(Qt::NoFocus);
    output_->viewport()->setFocusProxy(input_);
    output_->setObjectName(QStringLiteral("output"));
    column->addWidget(output_, 1);
    auto* row = new QHBoxLayout;
    prompt_->setObjectName(QStringLiteral("prompt"));
    prompt_->setFont(output_->font());
    input_->setObjectName(QStringLiteral("input"));
    input_->setFont(output_->font());
    row->addWidget(prompt_);
    row->addWidget(input_, 1);
    column->addLayout(row);
    setFocusProxy(input_);

    input_->installEventFilter(this);
    connect(input_, &QLineEdit::returnPressed, this, [this] { enter(input_->text(), false); });
}

void CommandWindow::append(const QString& text) {
    // The text goes in at the end wherever the person has clicked or selected, and that selection
    // is dropped when the cursor is set.
    QTextCursor cursor = output_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    output_->setTextCursor(cursor);
    output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
    // Lines do not wrap, so a long one could leave the view scrolled right; this brings the line
    // starts back.
    output_->horizontalScrollBar()->setValue(0);
}

void CommandWindow::setPrompt(const QString& prompt, std::function<bool(std::wstring_view)> endsName) {
    endsName_ = std::move(endsName);
    // A prompt's own history, whatever its default in angle brackets says today.
    historyKey_ = endsName_ ? QStringLiteral("\n") : prompt.section(QLatin1Char('<'), 0, 0).trimmed();
    // Needs historyKey_ set first, since history() looks the list up by it.
    historyAt_ = history().size();
    typed_.clear();
    QString shown = prompt;
    // A prompt's leading line breaks belong to the transcript; the label shows its last line.
    const qsizetype lastBreak = shown.lastIndexOf(QLatin1Char('\n'));
    // For "A\nB: " the break is at 1, so "A\n" goes to the transcript and "B: " to the label.
    if (lastBreak >= 0) {
        append(shown.left(lastBreak + 1));
        shown = shown.mid(lastBreak + 1);
    }
    prompt_->setText(shown);
    input_->setFocus(Qt::OtherFocusReason);
}

QString CommandWindow::prompt() const {
    return prompt_->text();
}

// The queue must hold a line, as hasLine() tells: front() of an empty deque is undefined.
std::wstring CommandWindow::takeLine() {
    std::wstring line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void CommandWindow::enter(const QString& line, bool cancelled) {
    // The transcript reads as the session's history: the prompt and what was answered.
    append(prompt_->text() + (cancelled ? line + QStringLiteral(" *Cancel*") : line) + QLatin1Char('\n'));
    prompt_->clear();
    input_->clear();
    if (cancelled) {
        lines_.push_back(L"^C");
        return;
    }
    std::vector<QString>& lines = history();
    // An empty line or a repeat of the last one is left out of the history but still reaches the
    // host.
    if (!line.isEmpty() && (lines.empty() || lines.back() != line)) {
        lines.push_back(line);
    }
    historyAt_ = lines.size();
    // Until the next command prompt a Space is plain text again.
    endsName_ = nullptr;
    lines_.push_back(line.toStdWString());
}

bool CommandWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != input_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Escape:
            enter(input_->text(), true);
            return true;
        case Qt::Key_Space:
            // At the command prompt a Space ends a command name that takes nothing after it.
            if (endsName_ && key->modifiers() == Qt::NoModifier &&
                input_->cursorPosition() == input_->text().size() &&
                !input_->text().contains(QLatin1Char(' ')) && !input_->text().isEmpty() &&
                endsName_(input_->text().toStdWString())) {
                enter(input_->text(), false);
                return true;
            }
            return QWidget::eventFilter(watched, event);
        case Qt::Key_Up: {
            const std::vector<QString>& lines = history();
            if (historyAt_ > 0) {
                if (historyAt_ == lines.size()) {
                    typed_ = input_->text();
                }
                input_->setText(lines[--historyAt_]);
            }
            return true;
        }
        case Qt::Key_Down: {
            const std::vector<QString>& lines = history();
            if (historyAt_ < lines.size()) {
                ++historyAt_;
                // Stepping past the newest line brings back the text saved by Up.
                input_->setText(historyAt_ == lines.size() ? typed_ : lines[historyAt_]);
            }
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

}  // namespace frontend::qt
