/*
 * Shows one Markdown help page at a time in a single reusable window. Each showPage call replaces
 * the title and text, then brings the window forward; Esc closes it.
 */
#include "help_window.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace frontend::qt {

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window), browser_(new QTextBrowser) {
    setObjectName(QStringLiteral("help-window"));
    // Closing only hides the window: its pointer stays valid and a later showPage can show it
    // again. The owner widget deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    browser_->setObjectName(QStringLiteral("help-browser"));
    browser_->setOpenLinks(true);
    column->addWidget(browser_);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    resize(560, 520);
}

void HelpWindow::showPage(const QString& topic, const std::filesystem::path* page) {
    setWindowTitle(QStringLiteral("Morvane Help - ") + topic);
    if (page != nullptr) {
        // A .md source is read as Markdown, and links to the other pages beside it work.
        browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page->string())),
                            QTextDocument::MarkdownResource);
    } else {
        browser_->setMarkdown(QStringLiteral("# %1\n\nThere is no help page for this topic.\n").arg(topic));
    }
    // The window may already be open behind others, where show alone would change nothing.
    show();
    raise();
    activateWindow();
}

}  // namespace frontend::qt
