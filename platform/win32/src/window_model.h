// Inside the window model: the window objects and the one table that owns them. Everything that
// can call out (a notification, a dialog's handler) may destroy windows, so callers keep handles,
// not Window references, across such calls.
#pragma once

#include <win32/dialog_template.h>
#include <win32/window.h>
#include <win32/window_changes.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Nothing outside the library sees these: calls to them go straight to them, not through its
// symbol table.
namespace win32::detail {
#pragma GCC visibility push(hidden)

struct ComboRow {
    // Where the row's text lies in its combo box's rowText.
    std::size_t start = 0;
    std::size_t length = 0;
    LPARAM data = 0;
    bool hasData = false;
};

// What a window starts with anew each time one is made; its buffers are in Window.
struct WindowState {
    HWND handle = nullptr;
    WindowKind kind = WindowKind::Other;
    // WS_DISABLED and WS_VISIBLE live here, as in Windows: the style is the one record of both.
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    // A window made from a template names its class in the template, which its dialog keeps.
    std::wstring_view className;
    HWND parent = nullptr;

    // Buttons
    WPARAM check = BST_UNCHECKED;
    // Combo boxes
    int selection = -1;
    bool dropped = false;  // the list is open
    std::function<bool(const std::wstring&)> refuseAdd;
    // Edits
    bool modified = false;
    DWORD selectionStart = 0, selectionEnd = 0;  // EM_SETSEL's range, ends past the text allowed
    // Dialogs
    std::shared_ptr<const DialogTemplate> dialogTemplate;
    bool ended = false;
    int defaultId = 0;     // DM_SETDEFID's, at first the template's BS_DEFPUSHBUTTON
    HWND focus = nullptr;  // the control that last had the focus, which it gets back
    INT_PTR result = 0;
};

// A window: its state, and the buffers that a window made later in its place may reuse.
struct Window : WindowState {
    std::wstring text;
    std::vector<HWND> children;  // a dialog's controls, in template order
    // A combo box's rows. Their texts lie end to end in one buffer, so that filling a list
    // costs no allocation per row; rows are never taken out one by one, only all at once.
    std::vector<ComboRow> rows;
    std::wstring rowText;
    // A dialog's handler, shared: a running handler outlives its window. Emptied, not freed,
    // when no call runs it, so that the next dialog's handler takes its place.
    std::shared_ptr<MessageHandler> handler;

    bool enabled() const { return (style & WS_DISABLED) == 0; }
    bool visible() const { return (style & WS_VISIBLE) != 0; }
    DWORD buttonType() const { return style & BS_TYPEMASK; }
    std::wstring_view rowTextAt(std::size_t row) const {
        return std::wstring_view(rowText).substr(rows[row].start, rows[row].length);
    }
};

// The live window behind a handle, or null (no error recorded).
Window* find(HWND handle);
// As find, but records ERROR_INVALID_WINDOW_HANDLE for an unknown handle.
Window* require(HWND handle);
// Makes a window and answers it; the table owns it.
Window& makeWindow(WindowKind kind);

// WM_COMMAND to the control's parent; the control may be gone when this returns.
void notifyParent(HWND control, WORD code);
// EN_UPDATE then EN_CHANGE, as an edit sends them after each change of its text; the second only
// while the edit still exists.
void notifyTextChanged(HWND edit);

// A button's check state, as BM_SETCHECK sets it (an auto radio button's tab stop follows it).
void setCheck(Window& button, WPARAM state);
// Tells the change listener, if any, that a window's visible state changed.
void notifyChange(HWND window, ControlChange change);

// After the focus moved to `control` of `dialog`: the default look goes to a focused push button,
// otherwise back to the default one.
void showDefaultLook(HWND dialog, HWND control);
// Opens or closes a combo box's list: CBN_DROPDOWN on opening; on closing CBN_SELENDOK (when
// `accept`) or CBN_SELENDCANCEL, then CBN_CLOSEUP.
void dropList(HWND combo, bool open, bool accept);

// Per-kind message handling, after the text messages common to every window.
LRESULT comboMessage(Window& combo, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT buttonMessage(Window& button, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT editMessage(Window& edit, UINT message, WPARAM wParam, LPARAM lParam);

#pragma GCC visibility pop
}  // namespace win32::detail
