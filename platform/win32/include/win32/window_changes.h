// A front end that shows the window model as real widgets learns here of every change to a
// control's visible state, whoever made it: the module through messages, or the person through
// the user actions. The listener only reads the model; it must not change it.
#pragma once

#include <win32/windows.h>

#include <functional>

namespace win32 {

// Selection: a list's row or an edit's selected text; Focus: the keyboard focus came or went; Dropped: a list
// opened or closed; Style: a push button took or gave up the default look.
enum class ControlChange { Rows, Selection, Check, Text, Enabled, Shown, Focus, Dropped, Style };

using ChangeListener = std::function<void(HWND window, ControlChange change)>;

// Installs the listener (an empty one removes it) and answers the previous one.
ChangeListener setChangeListener(ChangeListener listener);

}  // namespace win32
