// What the terminal's drawing and its keys both ask of the window model's controls.
#pragma once

#include "screen.h"

#include <win32/dialog_queries.h>

#include <cstddef>
#include <string>
#include <vector>

namespace frontend::terminal {

enum class ButtonKind { Push, Check, Radio, Group };
ButtonKind buttonKind(HWND button);

using win32::comboRowText;
// Rows that the dropped-down list shows at most, from the height the template gives the combo.
int listRowsOf(HWND combo);

// The push button that Enter presses: the focused one, otherwise the dialog's default one.
HWND defaultButton(const DialogView& view);

// An edit's cursor (an index into its text) and the first character that shows when the field
// is `width` cells wide.
std::size_t editCursor(const DialogView& view, HWND edit);
std::size_t editScroll(std::size_t cursor, int width);

}  // namespace frontend::terminal
