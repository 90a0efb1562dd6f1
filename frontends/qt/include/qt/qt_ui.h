// The graphical front end: a drawing window with the host's command line docked below the
// drawing, and every dialog as a real window built from its template. The window model stays the
// truth: widgets follow its change listener, and what a person does goes to it as the user's
// actions, one at a time.
#pragma once

#include <morvane/drawing_viewer.h>
#include <morvane/editor_command.h>
#include <morvane/help.h>
#include <morvane/result.h>
#include <win32/ui.h>
#include <win32/windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPoint;
class QWidget;

namespace morvane {
struct Geometry;
}

namespace frontend::qt {

class ViewScene;

// Whether windows can be shown: a display, or a Qt platform named in QT_QPA_PLATFORM.
bool displayAvailable();

// What the window's title and the recent drawings need to know of the drawing in use.
struct DrawingInfo {
    std::filesystem::path file;  // empty for the built-in drawing
    bool changed = false;        // unsaved changes
};

class QtUserInterface : public win32::UserInterface,
                        public morvane::EditorCommandListener,
                        public morvane::HelpViewer,
                        public morvane::DrawingViewer {
  public:
    // Makes the application object when there is none yet (and owns it then).
    QtUserInterface();
    ~QtUserInterface() override;
    QtUserInterface(const QtUserInterface&) = delete;
    QtUserInterface& operator=(const QtUserInterface&) = delete;

    void dialogOpened(HWND dialog) override;
    void dialogClosed(HWND dialog) override;
    bool dialogAction(HWND dialog) override;
    int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) override;
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override;
    // Esc answers "^C" (a cancel); the end of the input answers nullopt.
    std::optional<std::wstring> readLine(std::wstring_view prompt) override;
    // The same at the command prompt, where Space after a name that takes nothing ends the line
    // and Up/Down walk the commands typed there.
    std::optional<std::wstring> readCommand(std::wstring_view prompt,
                                            const std::function<bool(std::wstring_view)>& endsName) override;
    void write(std::wstring_view text) override;
    bool inputPending() override;
    bool typedByPerson() const override { return true; }

    void editorCommandBegan(HWND dialog) override;
    void editorCommandEnded(HWND dialog, bool restored) override;
    void showHelp(std::wstring_view topic, const std::filesystem::path* page) override;
    void zoomExtents() override;

    // Where the title learns the drawing's file and whether it has unsaved changes.
    void setDrawingSource(std::function<DrawingInfo()> source);
    // The drawing's geometry in the view (null: an empty drawing), zoomed to its extents.
    void showGeometry(const morvane::Geometry* geometry);
    // What the view draws (null: an empty drawing); zooms to its extents.
    void setScene(std::shared_ptr<const ViewScene> scene);

    // Instead of waiting for a person, pictures every dialog of the loaded modules' commands and
    // the drawing window into `folder`, then ends the input.
    void takeScreenshots(std::filesystem::path folder);
    // The pictures written so far, and whether one could not be written.
    const std::vector<std::filesystem::path>& screenshots() const;
    bool screenshotFailed() const;

    // For tests: called over and over while the interface waits for the person.
    void setIdleHook(std::function<void()> hook);
    // Ends the input.
    void endInput();

    // The drawing window (the command line is docked in it).
    QWidget* commandWindow() const;
    // The window of the innermost open dialog, and a control's widget; null when none.
    QWidget* innermostDialog() const;
    QWidget* controlWidget(HWND control) const;
    // The drawing view, and the pixel on it of a point of the drawing.
    QWidget* drawingView() const;
    QPoint viewPixel(double x, double y) const;
    // The help window, once help has been shown; null before.
    QWidget* helpWindow() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// morv --gui: the interface for the session, or why there is none.
morvane::Result<std::unique_ptr<QtUserInterface>> startGui(
    const std::optional<std::filesystem::path>& screenshots);

}  // namespace frontend::qt
