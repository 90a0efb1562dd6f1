// The drawing window: the drawing in the middle, the command line docked below it, the cursor's
// coordinates in the status bar, and menus whose items run the commands a person could type.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace frontend::qt {

class CommandWindow;
class DrawingView;

class MainWindow : public QMainWindow {
  public:
    MainWindow();

    DrawingView* view() const { return view_; }
    CommandWindow* commandLine() const { return commandLine_; }
    QLabel* coordinates() const { return coordinates_; }
    QLabel* measure() const { return measure_; }
    QToolButton* snapButton() const { return snap_; }

    // The drawing's file name (empty for the built-in drawing) and whether it has unsaved changes.
    void setDrawing(const QString& file, bool changed);
    QStringList recentDrawings() const;

    // A menu item's command line, as a person would type it at the command prompt.
    std::function<void(const QString&)> onCommand;
    // Whether the window may close now; otherwise the close has been asked of the host.
    std::function<bool()> onClose;
    // Help > Contents.
    std::function<void()> onHelp;
    // Chooses a drawing file (for Save As when `saving`); empty when the person gave up.
    std::function<QString(bool saving)> chooseFile;

    // Whether the menu items that run commands can be used (only at the command prompt).
    void setCommandsEnabled(bool enabled);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void rememberRecent(const QString& file);
    void fillRecent();

    DrawingView* view_;
    CommandWindow* commandLine_;
    QLabel* coordinates_;
    QLabel* measure_;
    QToolButton* snap_;
    QMenu* recent_ = nullptr;
    QList<QAction*> commandActions_;
    QString file_;
};

// "plan.dxf[*] - Morvane": the title of a window showing that drawing.
QString drawingTitle(const QString& file);

}  // namespace frontend::qt
