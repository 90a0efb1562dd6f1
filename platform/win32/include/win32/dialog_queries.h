// What a dialog manager answers about a dialog's controls, for front ends and tools that read
// or walk a dialog: combo box rows, radio groups and the keyboard order of tab stops and groups.
#pragma once

#include <win32/windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The text of a combo box row; empty for a row that is not there.
std::wstring comboRowText(HWND combo, int row);
// The first row whose text is exactly `text`; -1 when none is.
int findComboRow(HWND combo, std::wstring_view text);

// Rows that the list of a drop-down combo box shows when open, from the height its template gives
// the box and its list together; 8 when the template is not known.
int droppedListRows(HWND combo);

// The names that scripts may give a dialog's controls, in the order the resource lists them: an
// RCDATA resource with the template's id in the module the template came from, holding a 16-bit
// control id and its NUL-ended name (letters and digits) for each, up to id 0 or the end. Empty
// when the dialog's module has none; a damaged entry ends the list there.
struct ControlName {
    int id = 0;
    std::wstring name;
};
std::vector<ControlName> controlNames(HWND dialog);

// The radio buttons (of either kind) in the group of `button`: from the nearest control at or
// before it that has WS_GROUP, up to the next control that has it. Empty when `button` is not
// a dialog's control.
std::vector<HWND> radioGroup(HWND button);

// The next (or previous) enabled, visible control with WS_TABSTOP after `control` in the
// dialog's order, round the end; with a null `control`, the first (or last) one. Null when no
// control qualifies.
HWND nextTabItem(HWND dialog, HWND control, bool previous);
// The next (or previous) enabled, visible control in the group of `control`, round the group;
// `control` itself when no other qualifies, null when it is not a dialog's control.
HWND nextGroupItem(HWND control, bool previous);

}  // namespace win32
