// What each side does its own way: where a control sits in dialog units, and the user's actions
// (synthesised keys and clicks on Windows, the model's user actions on ours).
#pragma once

#include <windows.h>

#include <string>

namespace probe {

struct DialogRect {
    int x = 0, y = 0, cx = 0, cy = 0;
};

// The control's rectangle in its dialog's units; false when it cannot be told.
bool controlRect(HWND dialog, HWND control, DialogRect& out);

// Each answers false, and does nothing, where a person could not act: a disabled or hidden
// control or one of another kind.
bool userClick(HWND button);
bool userSelectRow(HWND combo, int row);
bool userType(HWND edit, const std::wstring& text);  // select all, then one key per character
bool userBackspace(HWND edit);                       // caret at the end, one backspace

// A key a person presses in the dialog, to the control that has the focus. `ch` for Char and
// AltChar (a lower-case letter or a digit).
enum class Key {
    Tab,
    ShiftTab,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Enter,
    Escape,
    F1,
    F4,
    AltDown,
    AltUp,
    Space,
    Char,
    AltChar
};
void userKey(HWND dialog, Key key, wchar_t ch = 0);

// Lets whatever the last call queued happen.
void settle();

}  // namespace probe
