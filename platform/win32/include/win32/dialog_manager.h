// The dialog manager: what a key does in a dialog, decided once for every front end, as
// IsDialogMessage decides it on Windows. A front end translates its keys into DialogKey and
// hands them here; the focus, checks, lists and buttons change in the window model, which
// notifies the dialog and the front end's change listener.
#pragma once

#include <win32/windows.h>

#include <string_view>

namespace win32 {

struct DialogKey {
    enum Code {
        Character,  // `ch`: a letter, a digit, Space...
        Tab,
        Enter,
        Escape,
        Up,
        Down,
        Left,
        Right,
        Home,
        End,
        PageUp,
        PageDown,
        F1,
        F4,
        Backspace,
        Delete,
    };
    Code code = Character;
    wchar_t ch = 0;
    bool shift = false;
    bool alt = false;
};

// Acts on `key` for `dialog`. Answers false when the key is the focused control's own to take
// (typing and caret keys in an edit) or means nothing here; true when it was used.
bool dialogKey(HWND dialog, const DialogKey& key);

// The close box: IDCANCEL, unless the dialog's Cancel button is disabled.
void closeDialog(HWND dialog);

// Whether `key` is the control's own when it has the focus, which dialogKey leaves to it: typing
// and the caret keys of an edit.
bool controlOwnsKey(HWND control, const DialogKey& key);

// Gives the focus to the dialog's first tab stop when no control of it has a usable focus; a
// control that can no longer take the focus (disabled, hidden) hands it to the next tab stop.
void settleDialogFocus(HWND dialog);

// The control of `dialog` that has the focus, or null.
HWND dialogFocus(HWND dialog);

// The push button that Enter presses now: the focused one, otherwise the default one
// (DM_GETDEFID); null when there is none.
HWND enterButton(HWND dialog);

// The letter marked by `&` in a control's text ("&&" is a plain "&"), or 0.
wchar_t mnemonicOf(std::wstring_view text);

}  // namespace win32
