// A user interface that wants to know when a dialog steps aside for input in the drawing (an
// editor command of the host's dialog framework) implements this next to win32::UserInterface;
// the framework finds it on the current interface. A terminal, for instance, leaves the dialog
// drawing and shows the command line while the dialog is hidden.
#pragma once

#include <win32/windows.h>

namespace morvane {

class EditorCommandListener {
  public:
    virtual ~EditorCommandListener() = default;
    // The dialog has been hidden; prompts follow on the same interface.
    virtual void editorCommandBegan(HWND dialog) = 0;
    // The command is over; `restored` tells whether the dialog is shown again.
    virtual void editorCommandEnded(HWND dialog, bool restored) = 0;
};

}  // namespace morvane
