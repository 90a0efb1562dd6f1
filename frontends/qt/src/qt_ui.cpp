#include "command_window.h"
#include "dialog_window.h"
#include "drawing_view.h"
#include "help_window.h"
#include "main_window.h"
#include "screenshot_tour.h"

#include <morvane/conversions.h>
#include <morvane/drawing.h>
#include <morvane/drawing_file.h>
#include <morvane/host_state.h>
#include <morvane/point_request.h>
#include <qt/qt_ui.h>
#include <win32/message_box.h>
#include <win32/window.h>
#include <win32/window_changes.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <numbers>
#include <utility>

namespace frontend::qt {
namespace {

namespace fs = std::filesystem;

const QString kHostName = QStringLiteral("Morvane");

QString toQt(std::wstring_view text) {
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt keeps the references to argc and argv for the application's life.
int g_argc = 1;
char g_name[] = "morv";
char* g_argv[] = {g_name, nullptr};

QMessageBox::Icon iconOf(win32::MessageIcon icon) {
    switch (icon) {
        case win32::MessageIcon::Error:
            return QMessageBox::Critical;
        case win32::MessageIcon::Question:
            return QMessageBox::Question;
        case win32::MessageIcon::Warning:
            return QMessageBox::Warning;
        case win32::MessageIcon::Information:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// A length and an angle as the drawing writes them now; "?" where the settings give none.
QString lengthText(double value, const morvane::DrawingUnits& units) {
    const auto text = morvane::formatLength(value, static_cast<LinearUnitsType>(units.lunits), units.luprec,
                                            units.unitmode);
    return text ? toQt(*text) : QStringLiteral("?");
}

QString angleText(double radians, const morvane::DrawingUnits& units) {
    // Shown as the drawing measures angles: from the base angle, clockwise when ANGDIR says so.
    const double shown = units.angdir == 1 ? 2.0 * units.angbase - radians : radians;
    const auto text = morvane::formatAngle(shown, static_cast<AngularUnitsType>(units.aunits), units.auprec,
                                           units.unitmode, units.angbase);
    return text ? toQt(*text) : QStringLiteral("?");
}

}  // namespace

bool displayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

struct QtUserInterface::Impl {
    struct Pending {
        HWND dialog;
        std::function<void()> act;
    };
    // A dialog that stepped aside for a pick, and where it was.
    struct SteppedAside {
        DialogWindow* window;
        QPoint position;
        QWidget* focus;
    };

    std::unique_ptr<QApplication> application;  // first: it outlives every widget
    std::unique_ptr<MainWindow> window;
    HelpWindow* help = nullptr;                          // owned by the window
    std::vector<std::unique_ptr<DialogWindow>> dialogs;  // open ones, outermost first
    std::deque<Pending> pending;
    bool inputEnded = false;
    bool atCommandPrompt = false;
    bool quitAsked = false;  // the window's close waits for the command prompt
    std::function<void()> idleHook;
    std::function<DrawingInfo()> drawingSource;
    win32::ChangeListener previousListener;
    morvane::WriteObserver previousObserver;
    std::optional<ScreenshotTour> tour;
    std::vector<SteppedAside> steppedAside;
    std::optional<QPointF> cursor;  // the drawing point under the mouse

    CommandWindow& commandLine() const { return *window->commandLine(); }

    DialogWindow* dialogOf(HWND dialog) const {
        for (const auto& window : dialogs) {
            if (window->handle() == dialog) {
                return window.get();
            }
        }
        return nullptr;
    }

    DialogWindow* topDialog() const {
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            if ((*it)->isVisible()) {
                return it->get();
            }
        }
        return nullptr;
    }

    QWidget* topWindow() const {
        QWidget* dialog = topDialog();
        return dialog != nullptr ? dialog : window.get();
    }

    void changed(HWND handle, win32::ControlChange change) {
        for (const auto& dialog : dialogs) {
            if (dialog->handle() == handle || dialog->widgetFor(handle) != nullptr) {
                dialog->apply(handle, change);
                return;
            }
        }
    }

    // The title and the status bar follow every write of a variable at once.
    void refresh() {
        if (drawingSource) {
            const DrawingInfo info = drawingSource();
            window->setDrawing(QString::fromStdString(info.file.string()), info.changed);
        }
        showCursor();
    }

    void showCursor() {
        if (!cursor) {
            window->coordinates()->clear();
            window->measure()->clear();
            return;
        }
        const morvane::DrawingUnits units = morvane::currentDrawingUnits();
        window->coordinates()->setText(lengthText(cursor->x(), units) + QStringLiteral(", ") +
                                       lengthText(cursor->y(), units));
        const auto request = morvane::currentPointRequest();
        if (!request || !request->hasBase()) {
            window->measure()->clear();
            return;
        }
        const double dx = cursor->x() - *request->baseX;
        const double dy = cursor->y() - *request->baseY;
        double direction = std::atan2(dy, dx);
        if (direction < 0.0) {
            direction += 2.0 * std::numbers::pi;
        }
        window->measure()->setText(
            QStringLiteral("Distance %1  Angle %2")
                .arg(lengthText(std::hypot(dx, dy), units), angleText(direction, units)));
    }

    // Runs Qt's events until `ready` answers true; false when the input ended first.
    bool waitUntil(const std::function<bool()>& ready) {
        while (!inputEnded && !ready()) {
            if (idleHook) {
                // Windows shown and activated first, as a person would find them.
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (inputEnded || ready()) {
                    break;
                }
                // A copy: the hook may replace itself.
                const auto hook = idleHook;
                hook();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            } else {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        return !inputEnded || ready();
    }

    // One choice from a box of answers: Esc and the close box answer as the set says, and the
    // end of input its answer for that.
    int ask(QMessageBox& box, const win32::ChoiceSet& set) {
        if (tour || inputEnded) {
            return set.endOfInput;
        }
        std::vector<std::pair<QAbstractButton*, int>> buttons;
        for (const auto& choice : set.choices) {
            const bool escape = set.escape && choice.result == *set.escape;
            QPushButton* button =
                box.addButton(toQt(choice.text), escape ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
            buttons.emplace_back(button, choice.result);
            if (escape) {
                box.setEscapeButton(button);
            }
        }
        box.setDefaultButton(static_cast<QPushButton*>(buttons.at(set.defaultChoice).first));
        bool finished = false;
        QObject::connect(&box, &QMessageBox::finished, &box, [&finished] { finished = true; });
        box.setWindowModality(Qt::WindowModal);
        box.show();
        waitUntil([&] { return finished; });
        for (const auto& [button, result] : buttons) {
            if (box.clickedButton() == button) {
                return result;
            }
        }
        return set.endOfInput;
    }

    // A menu item's command: typed at the command prompt, as a person would.
    void menuCommand(const QString& line) {
        if (atCommandPrompt) {
            commandLine().input()->setText(line);
            commandLine().enter(line);
        }
    }

    // The close box: the session ends through QUIT, which asks about unsaved changes.
    bool mayClose() {
        if (tour || inputEnded) {
            return true;
        }
        if (DialogWindow* dialog = topDialog()) {
            dialog->raise();
            dialog->activateWindow();
        } else if (atCommandPrompt) {
            menuCommand(QStringLiteral("QUIT"));
        } else {
            // A command asks for something: cancel it, and quit at the command prompt.
            quitAsked = true;
            commandLine().enter(QString(), true);
        }
        return false;
    }
};

QtUserInterface::QtUserInterface() : impl_(std::make_unique<Impl>()) {
    if (QApplication::instance() == nullptr) {
        impl_->application = std::make_unique<QApplication>(g_argc, g_argv);
        // One style and one face everywhere, so that windows and pictures look alike.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans"))) {
            QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        }
    }
    impl_->window = std::make_unique<MainWindow>();
    MainWindow& window = *impl_->window;
    window.onClose = [this] { return impl_->mayClose(); };
    window.onCommand = [this](const QString& line) { impl_->menuCommand(line); };
    window.onHelp = [this] {
        const auto page = morvane::findHelpPage(L"help");
        showHelp(L"help", page ? &*page : nullptr);
    };
    window.view()->onPoint = [this](const QString& point) { impl_->commandLine().enter(point); };
    window.view()->onCursor = [this](std::optional<QPointF> at) {
        impl_->cursor = at;
        impl_->showCursor();
    };
    window.setCommandsEnabled(false);
    window.show();
    impl_->previousListener = win32::setChangeListener(
        [this](HWND handle, win32::ControlChange change) { impl_->changed(handle, change); });
    impl_->previousObserver = morvane::setWriteObserver([this](const morvane::JournalEntry& entry) {
        if (impl_->previousObserver) {
            impl_->previousObserver(entry);
        }
        impl_->refresh();
    });
}

QtUserInterface::~QtUserInterface() {
    morvane::setWriteObserver(std::move(impl_->previousObserver));
    win32::setChangeListener(std::move(impl_->previousListener));
    impl_->dialogs.clear();
    impl_->window.reset();
}

void QtUserInterface::dialogOpened(HWND dialog) {
    // Owned by the window it sits over, so that it stays above it and is centred on it.
    QWidget* owner = impl_->topWindow();
    auto window = std::make_unique<DialogWindow>(dialog, owner, [this, dialog](std::function<void()> act) {
        impl_->pending.push_back({dialog, std::move(act)});
    });
    DialogWindow* shown = window.get();
    impl_->dialogs.push_back(std::move(window));
    impl_->window->setCommandsEnabled(false);
    if (IsWindowVisible(dialog) != FALSE && !impl_->tour) {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

void QtUserInterface::dialogClosed(HWND dialog) {
    std::erase_if(impl_->pending, [dialog](const Impl::Pending& p) { return p.dialog == dialog; });
    std::erase_if(impl_->steppedAside,
                  [&](const Impl::SteppedAside& s) { return s.window == impl_->dialogOf(dialog); });
    if (impl_->tour) {
        impl_->tour->dialogClosed(dialog);
    }
    std::erase_if(impl_->dialogs, [dialog](const auto& window) { return window->handle() == dialog; });
    if (DialogWindow* top = impl_->topDialog()) {
        top->raise();
        top->activateWindow();
    }
}

bool QtUserInterface::dialogAction(HWND dialog) {
    if (impl_->tour) {
        impl_->tour->act(dialog, impl_->dialogOf(dialog));
        return true;
    }
    // Actions left over from a dialog that is no longer the innermost one are stale.
    auto current = [&] {
        while (!impl_->pending.empty() && impl_->pending.front().dialog != dialog) {
            impl_->pending.pop_front();
        }
        return !impl_->pending.empty();
    };
    if (DialogWindow* window = impl_->dialogOf(dialog);
        window != nullptr && IsWindowVisible(dialog) != FALSE && !window->isVisible()) {
        window->show();
    }
    if (!impl_->waitUntil(current)) {
        return false;
    }
    auto act = std::move(impl_->pending.front().act);
    impl_->pending.pop_front();
    act();
    return true;
}

int QtUserInterface::messageBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    const win32::ChoiceSet set = win32::messageBoxChoices(type);
    // A box whose caller gives no caption says whose it is: the host's.
    QMessageBox box(iconOf(set.icon), caption.empty() ? kHostName : toQt(caption), toQt(text),
                    QMessageBox::NoButton, impl_->topWindow());
    return impl_->ask(box, set);
}

int QtUserInterface::taskDialog(std::wstring_view title, std::wstring_view text,
                                const std::vector<Choice>& choices) {
    const win32::ChoiceSet set = win32::taskDialogChoices(choices);
    QMessageBox box(iconOf(set.icon), title.empty() ? kHostName : toQt(title), toQt(text),
                    QMessageBox::NoButton, impl_->topWindow());
    return impl_->ask(box, set);
}

std::optional<std::wstring> QtUserInterface::readLine(std::wstring_view prompt) {
    return readCommand(prompt, nullptr);
}

std::optional<std::wstring> QtUserInterface::readCommand(
    std::wstring_view prompt, const std::function<bool(std::wstring_view)>& endsName) {
    const bool atCommandPrompt =
        impl_->dialogs.empty() && !morvane::commandRunning() && prompt.ends_with(L"Command: ");
    if (impl_->tour) {
        return impl_->tour->line(atCommandPrompt, *impl_->window);
    }
    CommandWindow& line = impl_->commandLine();
    line.setPrompt(toQt(prompt), endsName);
    impl_->atCommandPrompt = atCommandPrompt;
    impl_->window->setCommandsEnabled(atCommandPrompt);
    impl_->refresh();
    impl_->window->view()->update();
    if (impl_->topDialog() == nullptr) {
        impl_->window->raise();
        impl_->window->activateWindow();
    }
    if (atCommandPrompt && impl_->quitAsked) {
        impl_->quitAsked = false;
        impl_->menuCommand(QStringLiteral("QUIT"));
    }
    const bool answered = impl_->waitUntil([&] { return line.hasLine(); });
    impl_->atCommandPrompt = false;
    impl_->window->setCommandsEnabled(false);
    if (!answered) {
        return std::nullopt;
    }
    return line.takeLine();
}

void QtUserInterface::write(std::wstring_view text) {
    impl_->commandLine().append(toQt(text));
}

bool QtUserInterface::inputPending() {
    return impl_->commandLine().hasLine();
}

void QtUserInterface::editorCommandBegan(HWND /*dialog*/) {
    // Every open dialog steps aside, so that the drawing and the command line take input; the
    // model has hidden the dialog that asked already. Each keeps its place and its focus.
    for (const auto& window : impl_->dialogs) {
        if (window->isVisible()) {
            impl_->steppedAside.push_back({window.get(), window->pos(), window->focusWidget()});
            window->hide();
        } else if (window == impl_->dialogs.back()) {
            impl_->steppedAside.push_back({window.get(), window->pos(), window->focusBeforeHiding()});
        }
    }
    impl_->window->raise();
    impl_->window->activateWindow();
}

void QtUserInterface::editorCommandEnded(HWND /*dialog*/, bool /*restored*/) {
    // Back as they were, outermost first, so that they stack as before: the one that asked on
    // top and active, with the focus where it was.
    // The model may have shown the one that asked already: it goes up again last.
    for (const Impl::SteppedAside& aside : impl_->steppedAside) {
        aside.window->hide();
    }
    for (const Impl::SteppedAside& aside : impl_->steppedAside) {
        if (IsWindowVisible(aside.window->handle()) == FALSE || impl_->tour) {
            continue;
        }
        aside.window->move(aside.position);
        aside.window->show();
        aside.window->move(aside.position);
        if (aside.focus != nullptr) {
            aside.focus->setFocus(Qt::OtherFocusReason);
        }
    }
    impl_->steppedAside.clear();
    impl_->window->view()->update();
    if (DialogWindow* top = impl_->topDialog()) {
        top->raise();
        top->activateWindow();
        // Once more when the window manager has mapped them all: one that focuses each new
        // window would otherwise leave the focus with the last it mapped.
        QTimer::singleShot(200, top, [top] {
            if (top->isVisible()) {
                top->raise();
                top->activateWindow();
            }
        });
    }
}

void QtUserInterface::showHelp(std::wstring_view topic, const std::filesystem::path* page) {
    if (impl_->tour) {
        return;
    }
    // Owned by the drawing window: above it, and never blocked by a dialog that is open.
    if (impl_->help == nullptr) {
        impl_->help = new HelpWindow(impl_->window.get());
    }
    impl_->help->showPage(toQt(topic), page);
}

void QtUserInterface::zoomExtents() {
    impl_->window->view()->zoomExtents();
}

void QtUserInterface::setDrawingSource(std::function<DrawingInfo()> source) {
    impl_->drawingSource = std::move(source);
    impl_->refresh();
}

void QtUserInterface::showGeometry(const morvane::Geometry* geometry) {
    setScene(geometry != nullptr ? geometryScene(*geometry) : nullptr);
}

void QtUserInterface::setScene(std::shared_ptr<const ViewScene> scene) {
    impl_->window->view()->setScene(std::move(scene));
}

void QtUserInterface::takeScreenshots(std::filesystem::path folder) {
    impl_->tour.emplace(std::move(folder));
}

const std::vector<std::filesystem::path>& QtUserInterface::screenshots() const {
    static const std::vector<std::filesystem::path> none;
    return impl_->tour ? impl_->tour->written() : none;
}

bool QtUserInterface::screenshotFailed() const {
    return impl_->tour && impl_->tour->failed();
}

void QtUserInterface::setIdleHook(std::function<void()> hook) {
    impl_->idleHook = std::move(hook);
}

void QtUserInterface::endInput() {
    impl_->inputEnded = true;
}

QWidget* QtUserInterface::commandWindow() const {
    return impl_->window.get();
}

QWidget* QtUserInterface::drawingView() const {
    return impl_->window->view();
}

QPoint QtUserInterface::viewPixel(double x, double y) const {
    return impl_->window->view()->toPixel(QPointF(x, y)).toPoint();
}

QWidget* QtUserInterface::helpWindow() const {
    return impl_->help;
}

QWidget* QtUserInterface::innermostDialog() const {
    return impl_->dialogs.empty() ? nullptr : impl_->dialogs.back().get();
}

QWidget* QtUserInterface::controlWidget(HWND control) const {
    for (const auto& dialog : impl_->dialogs) {
        if (QWidget* widget = dialog->widgetFor(control)) {
            return widget;
        }
    }
    return nullptr;
}

morvane::Result<std::unique_ptr<QtUserInterface>> startGui(
    const std::optional<std::filesystem::path>& screenshots) {
    if (!displayAvailable()) {
        if (!screenshots) {
            return morvane::Failure{L"no display for the graphical interface (DISPLAY is not set)"};
        }
        // Pictures need no screen. The offscreen platform says what it cannot do with windows
        // (hints, raising); nothing of that matters for a picture.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtWarningMsg ||
                (!message.startsWith(QStringLiteral("This plugin does not support")) &&
                 !message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR")))) {
                std::cerr << message.toStdString() << std::endl;
            }
        });
    }
    auto ui = std::make_unique<QtUserInterface>();
    if (screenshots) {
        ui->takeScreenshots(*screenshots);
    }
    return ui;
}

}  // namespace frontend::qt
