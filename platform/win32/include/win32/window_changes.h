// A front end that shows the window model as real widgets learns here of every change to a
// control's visible state, whoever made it: the module through messages, or the person through
// the user actions. The listener only reads the model; it must not change it.
#pragma once

#include <win32/windows.h>

#include <functional>

namespace win32 {

enum class ControlChange { Rows, Selection, Check, Text, Enabled, Shown };

using ChangeListener = std::function<void(HWND window, ControlChange change)>;

// Installs the listener (an empty one removes it) and answers the previous one.
ChangeListener setChangeListener(ChangeListener listener);

}  // namespace win32
