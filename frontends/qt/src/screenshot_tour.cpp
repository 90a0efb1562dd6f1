/*
 * Feeds a session its input in place of a person. At command prompts line() hands out the queued
 * commands one by one, and while a command has a dialog open, act() takes one step in it per call:
 * picture it, click one untried button, or press Escape. A template is pictured and toured once,
 * in the first dialog that shows it. Images are saved through write(), which records the path or
 * sets failed_. dialogClosed() must follow each closing, since the progress is kept by window
 * handle.
 */
#include "screenshot_tour.h"

#include "dialog_window.h"

#include <morvane/registry.h>
#include <win32/format.h>
#include <win32/window.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <iostream>
#include <utility>

namespace frontend::qt {
namespace {

namespace fs = std::filesystem;

// A file name from a caption: "Drawing Units" becomes "drawing-units".
std::string slugOf(const QString& caption, int templateId) {
    std::string slug;
    for (const QChar c : caption.toLower()) {
        // Only ASCII survives the cast to char, so an accented letter acts as a separator; a run
        // of separators gives one dash, and leading ones give none.
        if (c.isLetterOrNumber() && c.unicode() < 0x80) {
            slug.push_back(static_cast<char>(c.unicode()));
        } else if (!slug.empty() && slug.back() != '-') {
            slug.push_back('-');
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    // A caption without ASCII letters or digits leaves nothing: template 120 then becomes
    // "dialog-120".
    return slug.empty() ? "dialog-" + std::to_string(templateId) : slug;
}

}  // namespace

QImage framedPicture(DialogWindow& dialog) {
    const QImage client = dialog.grab().toImage();
    const QFontMetrics metrics(dialog.font());
    const int border = 1;
    // The bar includes the top border line: with a font height of 16 it is 26 high, the title
    // fills rows 1 to 25 and the client starts at row 26.
    const int bar = metrics.height() + 10;
    QImage picture(client.width() + 2 * border, client.height() + bar + border, QImage::Format_RGB32);
    const QPalette palette = dialog.palette();
    // What the title and the client don't cover later stays dark, and that is the frame.
    picture.fill(palette.color(QPalette::Dark));
    QPainter painter(&picture);
    const QRect title(border, border, client.width(), bar - border);
    painter.fillRect(title, palette.color(QPalette::Highlight));
    painter.setPen(palette.color(QPalette::HighlightedText));
    QFont bold = dialog.font();
    bold.setBold(true);
    painter.setFont(bold);
    // The right inset of a whole bar height ends the caption before the close box begins.
    painter.drawText(title.adjusted(8, 0, -bar, 0), Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
    // The close box of the system menu; no minimise or maximise box on a dialog.
    const int side = bar - 10;
    const QRect box(title.right() - side - 4, title.top() + (title.height() - side) / 2, side, side);
    painter.setPen(QPen(palette.color(QPalette::HighlightedText), 1.5));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawLine(box.topLeft() + QPoint(2, 2), box.bottomRight() - QPoint(2, 2));
    painter.drawLine(box.topRight() + QPoint(-2, 2), box.bottomLeft() + QPoint(2, -2));
    painter.drawImage(border, bar, client);
    return picture;
}

ScreenshotTour::ScreenshotTour(fs::path folder) : folder_(std::move(folder)) {}

std::optional<std::wstring> ScreenshotTour::line(bool atCommandPrompt, QWidget& window) {
    if (!atCommandPrompt) {
        return std::wstring(L"^C");
    }
    // The queue is filled once, at the first command prompt; without the flag an emptied queue
    // would fill again and the tour would never end.
    if (!started_) {
        started_ = true;
        for (const auto& command : morvane::commandsOf()) {
            commands_.push_back(command.globalName);
        }
    }
    if (commands_.empty()) {
        if (!windowPictured_) {
            windowPictured_ = true;
            window.show();
            QCoreApplication::processEvents();
            write(window.grab().toImage(), "drawing-window");
        }
        return std::nullopt;
    }
    std::wstring command = std::move(commands_.front());
    commands_.pop_front();
    return command;
}

void ScreenshotTour::act(HWND handle, DialogWindow* dialog) {
    if (dialog == nullptr) {
        pressEscape(handle);
        return;
    }
    // A second dialog of the same template fails this insert and is only escaped, so a button that
    // opens its own template cannot make the tour recurse forever.
    if (pictured_.insert(dialog->templateId()).second) {
        touring_.insert(handle);
        dialog->show();
        QCoreApplication::processEvents();
        write(framedPicture(*dialog), slugOf(dialog->windowTitle(), dialog->templateId()));
    }
    // Keyed by handle, not template, so that later calls for the same dialog go on with its
    // remaining buttons.
    if (touring_.count(handle) != 0) {
        for (const auto& [control, widget] : dialog->controls()) {
            const int id = GetDlgCtrlID(control);
            const bool push = qobject_cast<QPushButton*>(widget) != nullptr;
            // The insert stands last: a button that is disabled or hidden now isn't marked as
            // tried and can still be clicked once another button has enabled it.
            if (push && id != IDOK && id != IDCANCEL && id != ID_HELP && IsWindowEnabled(control) != FALSE &&
                IsWindowVisible(control) != FALSE && tried_[handle].insert(control).second) {
                win32::userClick(control);
                // One click per call, because the click may open another dialog or change this
                // one's controls.
                return;
            }
        }
    }
    pressEscape(handle);
}

void ScreenshotTour::dialogClosed(HWND handle) {
    // If the entries stayed, a later dialog given the same handle value would find its buttons
    // already tried.
    tried_.erase(handle);
    touring_.erase(handle);
}

void ScreenshotTour::write(const QImage& picture, const std::string& name) {
    std::error_code error;
    // The error is not examined here: without a folder the save below fails and is reported there.
    fs::create_directories(folder_, error);
    const fs::path file = folder_ / (name + ".png");
    // Said on the terminal: nobody sees the command line of a tour.
    if (picture.save(QString::fromStdString(file.string()), "PNG")) {
        written_.push_back(file);
        std::cout << "Wrote " << win32::visibleText(file.string()) << std::endl;
    } else {
        failed_ = true;
        std::cerr << "morv: cannot write " << win32::visibleText(file.string()) << std::endl;
    }
}

}  // namespace frontend::qt
