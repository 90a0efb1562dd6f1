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

// A key a person presses in the dialog, to the control that has the focus, by its name: "Tab",
// "Up", "PgDn", "Enter", "Esc", "F1", "F4", "Space", a lower-case letter; "Shift-" or "Alt-" may
// lead it.
void userKey(HWND dialog, const std::string& key);

struct KeyName {
    std::string base;
    bool shift = false;
    bool alt = false;
};
inline KeyName keyModifiers(std::string name) {
    KeyName out;
    for (;;) {
        if (name.rfind("Shift-", 0) == 0) {
            out.shift = true;
            name.erase(0, 6);
        } else if (name.rfind("Alt-", 0) == 0 && name.size() > 4) {
            out.alt = true;
            name.erase(0, 4);
        } else {
            break;
        }
    }
    out.base = name;
    return out;
}

// Lets whatever the last call queued happen.
void settle();

}  // namespace probe
