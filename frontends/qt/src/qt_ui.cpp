#include "command_window.h"
#include "dialog_window.h"
#include "pick_view.h"

#include <morvane/host_state.h>
#include <morvane/registry.h>
#include <qt/qt_ui.h>
#include <win32/message_box.h>
#include <win32/window.h>
#include <win32/window_changes.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>

#include <cstdlib>
#include <iostream>
#include <deque>
#include <map>
#include <set>
#include <utility>

namespace frontend::qt {
namespace {

namespace fs = std::filesystem;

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

// A file name from a caption: "Drawing Units" becomes "drawing-units".
std::string slugOf(const QString& caption, int templateId) {
    std::string slug;
    for (const QChar c : caption.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80) {
            slug.push_back(static_cast<char>(c.unicode()));
        } else if (!slug.empty() && slug.back() != '-') {
            slug.push_back('-');
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    return slug.empty() ? "dialog-" + std::to_string(templateId) : slug;
}

// The dialog as a person sees it: its client area under a title bar with the caption, in a frame.
QImage framedPicture(DialogWindow& dialog) {
    const QImage client = dialog.grab().toImage();
    const QFontMetrics metrics(dialog.font());
    const int border = 1;
    const int bar = metrics.height() + 10;
    QImage picture(client.width() + 2 * border, client.height() + bar + border, QImage::Format_RGB32);
    const QPalette palette = dialog.palette();
    picture.fill(palette.color(QPalette::Dark));
    QPainter painter(&picture);
    painter.fillRect(border, border, client.width(), bar - border, palette.color(QPalette::Highlight));
    painter.setPen(palette.color(QPalette::HighlightedText));
    QFont bold = dialog.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(border + 8, border, client.width() - 16, bar - border),
                     Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
    painter.drawImage(border, bar, client);
    return picture;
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
    // The screenshot tour: the commands still to run, the templates already pictured, and the
    // buttons already tried in each open dialog.
    struct Tour {
        fs::path folder;
        bool started = false;
        std::deque<std::wstring> commands;
        std::set<int> pictured;
        std::map<HWND, std::set<HWND>> tried;
        std::set<HWND> touring;  // dialogs whose buttons the tour tries
        std::vector<fs::path> written;
        bool failed = false;  // a picture could not be written
    };

    std::unique_ptr<QApplication> application;  // first: it outlives every widget
    std::unique_ptr<CommandWindow> window;
    std::vector<std::unique_ptr<DialogWindow>> dialogs;  // open ones, outermost first
    std::deque<Pending> pending;
    bool inputEnded = false;
    std::function<void()> idleHook;
    win32::ChangeListener previousListener;
    std::optional<Tour> tour;
    std::vector<DialogWindow*> steppedAside;  // hidden for an editor command

    DialogWindow* dialogOf(HWND dialog) const {
        for (const auto& window : dialogs) {
            if (window->handle() == dialog) {
                return window.get();
            }
        }
        return nullptr;
    }

    QWidget* topWindow() const {
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            if ((*it)->isVisible()) {
                return it->get();
            }
        }
        return window.get();
    }

    void changed(HWND handle, win32::ControlChange change) {
        for (const auto& dialog : dialogs) {
            if (dialog->handle() == handle || dialog->widgetFor(handle) != nullptr) {
                dialog->apply(handle, change);
                return;
            }
        }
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
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        waitUntil([&] { return finished; });
        for (const auto& [button, result] : buttons) {
            if (box.clickedButton() == button) {
                return result;
            }
        }
        return set.endOfInput;
    }

    // The tour's next answer at a prompt: a command at the command prompt, a cancel elsewhere.
    std::optional<std::wstring> tourLine() {
        if (!dialogs.empty() || morvane::commandRunning()) {
            return std::wstring(L"^C");
        }
        if (!tour->started) {
            tour->started = true;
            for (const auto& command : morvane::commandsOf()) {
                tour->commands.push_back(command.globalName);
            }
        }
        if (tour->commands.empty()) {
            return std::nullopt;
        }
        std::wstring command = std::move(tour->commands.front());
        tour->commands.pop_front();
        window->append(QStringLiteral("Command: ") + QString::fromStdWString(command) + QLatin1Char('\n'));
        return command;
    }

    // The tour's next action on a dialog: a picture the first time its template shows up, then
    // one untried push button at a time (so that the dialogs it opens are pictured too), then
    // Cancel.
    void tourAction(HWND handle) {
        DialogWindow* dialog = dialogOf(handle);
        if (dialog == nullptr) {
            pressEscape(handle);
            return;
        }
        if (tour->pictured.insert(dialog->templateId()).second) {
            tour->touring.insert(handle);
            picture(*dialog);
        }
        if (tour->touring.count(handle) != 0) {
            for (const auto& [control, widget] : dialog->controls()) {
                const int id = GetDlgCtrlID(control);
                const bool push = qobject_cast<QPushButton*>(widget) != nullptr;
                if (push && id != IDOK && id != IDCANCEL && id != ID_HELP &&
                    IsWindowEnabled(control) != FALSE && IsWindowVisible(control) != FALSE &&
                    tour->tried[handle].insert(control).second) {
                    win32::userClick(control);
                    return;
                }
            }
        }
        pressEscape(handle);
    }

    void picture(DialogWindow& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        std::error_code error;
        fs::create_directories(tour->folder, error);
        const fs::path file = tour->folder / (slugOf(dialog.windowTitle(), dialog.templateId()) + ".png");
        // Said on the terminal: nobody sees the command window of a tour.
        if (framedPicture(dialog).save(QString::fromStdString(file.string()), "PNG")) {
            tour->written.push_back(file);
            std::cout << "Wrote " << file.string() << std::endl;
        } else {
            tour->failed = true;
            std::cerr << "morv: cannot write " << file.string() << std::endl;
        }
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
    impl_->window = std::make_unique<CommandWindow>();
    impl_->window->onClose = [this] { endInput(); };
    impl_->window->show();
    impl_->previousListener = win32::setChangeListener(
        [this](HWND window, win32::ControlChange change) { impl_->changed(window, change); });
}

QtUserInterface::~QtUserInterface() {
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
    if (IsWindowVisible(dialog) != FALSE && !impl_->tour) {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

void QtUserInterface::dialogClosed(HWND dialog) {
    std::erase_if(impl_->pending, [dialog](const Impl::Pending& p) { return p.dialog == dialog; });
    std::erase(impl_->steppedAside, impl_->dialogOf(dialog));
    if (impl_->tour) {
        impl_->tour->tried.erase(dialog);
        impl_->tour->touring.erase(dialog);
    }
    std::erase_if(impl_->dialogs, [dialog](const auto& window) { return window->handle() == dialog; });
}

bool QtUserInterface::dialogAction(HWND dialog) {
    if (impl_->tour) {
        impl_->tourAction(dialog);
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
    QMessageBox box(iconOf(set.icon), toQt(caption), toQt(text), QMessageBox::NoButton, impl_->topWindow());
    return impl_->ask(box, set);
}

int QtUserInterface::taskDialog(std::wstring_view title, std::wstring_view text,
                                const std::vector<Choice>& choices) {
    const win32::ChoiceSet set = win32::taskDialogChoices(choices);
    QMessageBox box(iconOf(set.icon), toQt(title), toQt(text), QMessageBox::NoButton, impl_->topWindow());
    return impl_->ask(box, set);
}

std::optional<std::wstring> QtUserInterface::readLine(std::wstring_view prompt) {
    return readCommand(prompt, nullptr);
}

std::optional<std::wstring> QtUserInterface::readCommand(
    std::wstring_view prompt, const std::function<bool(std::wstring_view)>& endsName) {
    if (impl_->tour) {
        return impl_->tourLine();
    }
    CommandWindow& window = *impl_->window;
    window.setPrompt(toQt(prompt), endsName);
    window.raise();
    window.activateWindow();
    if (!impl_->waitUntil([&] { return window.hasLine(); })) {
        return std::nullopt;
    }
    return window.takeLine();
}

void QtUserInterface::write(std::wstring_view text) {
    impl_->window->append(toQt(text));
}

bool QtUserInterface::inputPending() {
    return impl_->window->hasLine();
}

void QtUserInterface::editorCommandBegan(HWND /*dialog*/) {
    // Every open dialog steps aside, so that the command window takes input; the model has
    // hidden the dialog that asked already. What it asks for is a pick in the drawing.
    if (!impl_->tour) {
        impl_->window->beginPick();
    }
    for (const auto& window : impl_->dialogs) {
        if (window->isVisible()) {
            window->hide();
            impl_->steppedAside.push_back(window.get());
        }
    }
}

void QtUserInterface::editorCommandEnded(HWND /*dialog*/, bool /*restored*/) {
    impl_->window->endPick();
    // The dialog that asked follows its model; the others come back as they were.
    for (DialogWindow* window : impl_->steppedAside) {
        window->setVisible(IsWindowVisible(window->handle()) != FALSE && !impl_->tour);
    }
    impl_->steppedAside.clear();
    if (!impl_->dialogs.empty() && impl_->dialogs.back()->isVisible()) {
        impl_->dialogs.back()->raise();
        impl_->dialogs.back()->activateWindow();
    }
}

void QtUserInterface::takeScreenshots(std::filesystem::path folder) {
    impl_->tour.emplace();
    impl_->tour->folder = std::move(folder);
}

const std::vector<std::filesystem::path>& QtUserInterface::screenshots() const {
    static const std::vector<std::filesystem::path> none;
    return impl_->tour ? impl_->tour->written : none;
}

bool QtUserInterface::screenshotFailed() const {
    return impl_->tour && impl_->tour->failed;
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

QWidget* QtUserInterface::pickView() const {
    return impl_->window->pickView();
}

QPoint QtUserInterface::pickPixel(double x, double y) const {
    return impl_->window->pickView()->toPixel(QPointF(x, y)).toPoint();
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
