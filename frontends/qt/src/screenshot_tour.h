// The screenshot tour: instead of a person, runs each of the loaded modules' commands, writes a
// PNG picture of every dialog they open (and of those that their buttons open), then one of the
// drawing window, and ends the input.
#pragma once

#include <win32/windows.h>

#include <QString>

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QImage;
class QWidget;

namespace frontend::qt {

class DialogWindow;

class ScreenshotTour {
  public:
    explicit ScreenshotTour(std::filesystem::path folder);

    // The answer at a prompt: the next command at the command prompt, a cancel elsewhere; nullopt
    // when the tour is over. `window` is pictured once the commands have run.
    std::optional<std::wstring> line(bool atCommandPrompt, QWidget& window);
    // The next action on the innermost dialog (null when it has no window).
    void act(HWND handle, DialogWindow* dialog);
    void dialogClosed(HWND handle);

    const std::vector<std::filesystem::path>& written() const { return written_; }
    bool failed() const { return failed_; }

  private:
    void write(const QImage& picture, const std::string& name);

    std::filesystem::path folder_;
    bool started_ = false;
    bool windowPictured_ = false;
    std::deque<std::wstring> commands_;
    std::set<int> pictured_;                // templates
    std::map<HWND, std::set<HWND>> tried_;  // buttons tried in each open dialog
    std::set<HWND> touring_;                // dialogs whose buttons the tour tries
    std::vector<std::filesystem::path> written_;
    bool failed_ = false;  // a picture could not be written
};

// The dialog as a person sees it: its client area under a title bar with the caption and a close
// box, in a frame.
QImage framedPicture(DialogWindow& dialog);

}  // namespace frontend::qt
