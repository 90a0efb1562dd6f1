// A help page in a window of its own, beside the dialogs rather than behind them.
#pragma once

#include <QWidget>

#include <filesystem>

class QTextBrowser;

namespace frontend::qt {

class HelpWindow : public QWidget {
  public:
    explicit HelpWindow(QWidget* owner);

    // Shows the page (a Markdown file), or says that the topic has none.
    void showPage(const QString& topic, const std::filesystem::path* page);
    QTextBrowser* browser() const { return browser_; }

  private:
    QTextBrowser* browser_;
};

}  // namespace frontend::qt
