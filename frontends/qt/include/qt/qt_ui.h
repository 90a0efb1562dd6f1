// The graphical front end: a command window with the host's command line, and every dialog as a
// real window built from its template. The window model stays the truth: widgets follow its
// change listener, and what a person does goes to it as the user's actions, one at a time.
#pragma once

#include <morvane/editor_command.h>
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

namespace frontend::qt {

// Whether windows can be shown: a display, or a Qt platform named in QT_QPA_PLATFORM.
bool displayAvailable();

class QtUserInterface : public win32::UserInterface, public morvane::EditorCommandListener {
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
    // Esc answers "^C" (a cancel); a closed command window answers nullopt.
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

    // Instead of waiting for a person, runs each of the loaded modules' commands, writes a PNG
    // picture of every dialog they open (and of those that their buttons open) into `folder`,
    // then ends the input.
    void takeScreenshots(std::filesystem::path folder);
    // The pictures written so far, and whether one could not be written.
    const std::vector<std::filesystem::path>& screenshots() const;
    bool screenshotFailed() const;

    // For tests: called over and over while the interface waits for the person.
    void setIdleHook(std::function<void()> hook);
    // Ends the input as closing the command window does.
    void endInput();

    QWidget* commandWindow() const;
    // The window of the innermost open dialog, and a control's widget; null when none.
    QWidget* innermostDialog() const;
    // The drawing view shown in the command window during a pick, and the pixel on it of a
    // point of the drawing.
    QWidget* pickView() const;
    QPoint pickPixel(double x, double y) const;
    QWidget* controlWidget(HWND control) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// morv --gui: the interface for the session, or why there is none.
morvane::Result<std::unique_ptr<QtUserInterface>> startGui(
    const std::optional<std::filesystem::path>& screenshots);

}  // namespace frontend::qt
