/*
 * Builds the drawing window and turns its menu choices into command lines passed to onCommand, so
 * that menus and typing share one path. The callbacks are looked up when an item is triggered, so
 * they can be set or replaced after construction. setDrawing keeps the title in step with the
 * drawing and feeds the recent list, which lives in the settings and is read again whenever its
 * menu is rebuilt.
 */
#include "main_window.h"

#include "command_window.h"
#include "drawing_view.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

namespace frontend::qt {
namespace {

constexpr int kRecentDrawings = 8;
const QString kRecentKey = QStringLiteral("recentDrawings");

// A file name as the host's commands take it: quoted, so that blanks stay in it.
QString quoted(const QString& file) {
    return QLatin1Char('"') + file + QLatin1Char('"');
}

// Each call makes a short-lived object on the same store; a value set through it is written out
// when it is destroyed, at the latest.
QSettings settings() {
    return QSettings(QStringLiteral("Morvane"), QStringLiteral("morv"));
}

}  // namespace

// Qt shows its unsaved mark in place of "[*]" while the window is modified, and nothing there
// otherwise. An empty file gives "Drawing[*] - Morvane".
QString drawingTitle(const QString& file) {
    const QString name = file.isEmpty() ? QStringLiteral("Drawing") : QFileInfo(file).fileName();
    return name + QStringLiteral("[*] - Morvane");
}

MainWindow::MainWindow()
    : view_(new DrawingView),
      commandLine_(new CommandWindow),
      coordinates_(new QLabel),
      measure_(new QLabel),
      snap_(new QToolButton) {
    setObjectName(QStringLiteral("main-window"));
    setCentralWidget(view_);
    auto* dock = new QDockWidget(QStringLiteral("Command line"), this);
    dock->setObjectName(QStringLiteral("command-dock"));
    // Without DockWidgetClosable the command line can be moved or floated but has no close button.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    dock->setWidget(commandLine_);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    resizeDocks({dock}, {200}, Qt::Vertical);

    coordinates_->setObjectName(QStringLiteral("coordinates"));
    coordinates_->setMinimumWidth(220);
    measure_->setObjectName(QStringLiteral("measure"));
    snap_->setObjectName(QStringLiteral("snap"));
    snap_->setText(QStringLiteral("SNAP"));
    snap_->setToolTip(QStringLiteral("Object snap to end points, midpoints and centres (F3)"));
    snap_->setCheckable(true);
    // Set before the connection below, so that taking over the view's state does not send it back.
    snap_->setChecked(view_->snapping());
    snap_->setFocusPolicy(Qt::NoFocus);
    connect(snap_, &QToolButton::toggled, this, [this](bool on) { view_->setSnapping(on); });
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3->setContext(Qt::ApplicationShortcut);
    // Through the button rather than the view, so that the button's look and the view's snapping
    // cannot part.
    connect(f3, &QShortcut::activated, snap_, &QToolButton::toggle);
    statusBar()->addWidget(coordinates_);
    statusBar()->addWidget(measure_, 1);
    statusBar()->addPermanentWidget(snap_);

    chooseFile = [this](bool saving) {
        const QString filter = QStringLiteral("Drawings (*.dxf);;All files (*)");
        // Starts beside the current drawing; an empty folder leaves the choice to the dialog.
        const QString folder = file_.isEmpty() ? QString() : QFileInfo(file_).absolutePath();
        return saving ? QFileDialog::getSaveFileName(this, QStringLiteral("Save Drawing As"), folder, filter)
                      : QFileDialog::getOpenFileName(this, QStringLiteral("Open Drawing"), folder, filter);
    };
    auto command = [this](const QString& line) {
        // The line is captured by value, as the action runs long after the constructor's locals
        // are gone.
        return [this, line] {
            if (onCommand) {
                onCommand(line);
            }
        };
    };
    auto commandAction = [&](QMenu* menu, const QString& text, const QString& line,
                             const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(text, this, command(line));
        action->setShortcut(keys);
        // Listed here, the action is switched on and off by setCommandsEnabled.
        commandActions_.push_back(action);
        return action;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    commandActions_.push_back(file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] {
        // A cancelled dialog sends no command. Choosing /tmp/my plan.dxf sends OPEN "/tmp/my
        // plan.dxf".
        if (const QString chosen = chooseFile(false); !chosen.isEmpty() && onCommand) {
            onCommand(QStringLiteral("OPEN ") + quoted(chosen));
        }
    }));
    commandAction(file, QStringLiteral("&Save"), QStringLiteral("SAVE"), QKeySequence::Save);
    commandActions_.push_back(
        file->addAction(QStringLiteral("Save &As..."), QKeySequence::SaveAs, this, [this] {
            if (const QString chosen = chooseFile(true); !chosen.isEmpty() && onCommand) {
                onCommand(QStringLiteral("SAVEAS ") + quoted(chosen));
            }
        }));
    recent_ = file->addMenu(QStringLiteral("&Recent Drawings"));
    fillRecent();
    file->addSeparator();
    commandAction(file, QStringLiteral("&Quit"), QStringLiteral("QUIT"), QKeySequence::Quit);

    QMenu* format = menuBar()->addMenu(QStringLiteral("F&ormat"));
    commandAction(format, QStringLiteral("&Units..."), QStringLiteral("UNITS"));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    commandAction(tools, QStringLiteral("&Distance"), QStringLiteral("DIST"));
    commandAction(tools, QStringLiteral("&ID Point"), QStringLiteral("ID"));
    commandAction(tools, QStringLiteral("&List"), QStringLiteral("LIST"));
    commandAction(tools, QStringLiteral("&Area"), QStringLiteral("AREA"));
    tools->addSeparator();
    commandAction(tools, QStringLiteral("&Zoom Extents"), QStringLiteral("ZOOM EXTENTS"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // Kept out of commandActions_, so that help stays available while a command is running.
    help->addAction(QStringLiteral("&Contents"), QKeySequence::HelpContents, this, [this] {
        if (onHelp) {
            onHelp();
        }
    });

    setDrawing(QString(), false);
    resize(960, 720);
}

void MainWindow::setDrawing(const QString& file, bool changed) {
    // Compared before file_ is replaced. The host calls this after every variable write, so only a
    // new name may touch the stored list.
    if (file != file_ && !file.isEmpty()) {
        rememberRecent(file);
    }
    file_ = file;
    setWindowTitle(drawingTitle(file));
    setWindowModified(changed);
}

void MainWindow::setCommandsEnabled(bool enabled) {
    for (QAction* action : commandActions_) {
        action->setEnabled(enabled);
    }
    // The submenu is handled apart from commandActions_ because its actions are deleted and made
    // anew by fillRecent; pointers kept to them would dangle.
    recent_->setEnabled(enabled && !recent_->isEmpty());
}

QStringList MainWindow::recentDrawings() const {
    return settings().value(kRecentKey).toStringList();
}

// Moves the file to the front without duplicates: with a, b, c stored, opening c gives c, a, b.
// Paths are made absolute so that an entry does not depend on the working directory.
void MainWindow::rememberRecent(const QString& file) {
    const QString absolute = QFileInfo(file).absoluteFilePath();
    QStringList recent = recentDrawings();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    // A loop, so that a longer list already in the settings is cut down too.
    while (recent.size() > kRecentDrawings) {
        recent.removeLast();
    }
    settings().setValue(kRecentKey, recent);
    fillRecent();
}

void MainWindow::fillRecent() {
    recent_->clear();
    const QStringList recent = recentDrawings();
    for (int i = 0; i < recent.size(); ++i) {
        const QString& file = recent[i];
        // The number comes first as the access key: "&1 /tmp/plan.dxf" answers to 1. Capturing
        // file copies the string, which outlives the local list.
        recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(file), this, [this, file] {
            if (onCommand) {
                onCommand(QStringLiteral("OPEN ") + quoted(file));
            }
        });
    }
    recent_->setEnabled(!recent.isEmpty());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A refusal keeps the window open while the host deals with the request; with no onClose set,
    // the window just closes.
    if (onClose && !onClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace frontend::qt
