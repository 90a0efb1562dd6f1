// What morv finds when it opens this library for --gui.
#include <qt/qt_ui.h>

#include <morvane/front_end.h>

#include <functional>
#include <optional>
#include <utility>

namespace {

using frontend::qt::QtUserInterface;

std::string unsuitable() {
    return {};
}

// An empty path means no screenshots and is passed on as nullopt. On success release gives up
// ownership, so the caller holds a bare pointer that it must hand back to the delete function in
// the table below.
morvane::Result<win32::UserInterface*> start(const std::filesystem::path& screenshots) {
    auto started = frontend::qt::startGui(screenshots.empty() ? std::nullopt : std::optional(screenshots));
    if (!started) {
        return morvane::Failure{started.why()};
    }
    return static_cast<win32::UserInterface*>(started->release());
}

// The cast is unchecked: here and in the functions below, ui must be the pointer that start
// returned.
bool failed(win32::UserInterface* ui) {
    return static_cast<QtUserInterface*>(ui)->screenshotFailed();
}

void setDrawingSource(win32::UserInterface* ui, std::function<morvane::DrawingState()> source) {
    // The source is kept and called anew each time the interface asks, so whatever it captures
    // must stay alive that long.
    static_cast<QtUserInterface*>(ui)->setDrawingSource([source = std::move(source)] {
        const morvane::DrawingState state = source();
        return frontend::qt::DrawingInfo{state.file, state.changed};
    });
}

void showGeometry(win32::UserInterface* ui, const morvane::Geometry* geometry) {
    static_cast<QtUserInterface*>(ui)->showGeometry(geometry);
}

}  // namespace

MV_FRONT_END(unsuitable, start, failed, morvane::deleteFrontEnd<QtUserInterface>, setDrawingSource,
             showGeometry)
