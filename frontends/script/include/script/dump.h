// The text form of an open dialog that the script command `dump` prints.
#pragma once

#include <win32/windows.h>

#include <string>

namespace frontend::script {

// `DIALOG <template id> "<caption>"`, then one line per control in template order:
//   ID COMBOBOX enabled|disabled sel=N [text=itemdata|text|...]
//   ID BUTTON enabled|disabled checked=N "title"   (check boxes and radio buttons)
//   ID BUTTON enabled|disabled "title"             (push buttons, group boxes)
//   ID STATIC|EDIT|LISTBOX|SCROLLBAR|OTHER enabled|disabled "text"
//   NAMES NAME=ID ...                              (when the dialog's resources name controls)
// Texts escape \r \n \\ | ] and " with a backslash. Every line ends with a newline. Empty for a
// handle that is not a dialog.
std::wstring dumpDialog(HWND dialog);

// A text with \r \n \\ | ] and " escaped by a backslash.
std::wstring escapeDumpText(std::wstring_view text);

}  // namespace frontend::script
