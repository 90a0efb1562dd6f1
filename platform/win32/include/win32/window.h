// The window model behind HWND: dialogs and their controls as plain objects, messages with
// Windows' meanings, notifications to the parent exactly when Windows sends them, and the user's
// actions that front ends and tests call.
#pragma once

#include <win32/windows.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace win32 {

// Dialogs are built from a template and keep a pointer to it: a declaration is enough here.
struct DialogTemplate;

enum class WindowKind { Dialog, Button, ComboBox, Edit, Static, ListBox, ScrollBar, Other };

// What a dialog's owner does with the messages that reach the dialog (WM_COMMAND from its
// controls, WM_INITDIALOG). The MFC layer installs one per dialog.
using MessageHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Builds a dialog and its controls from a template: classes, ids, styles, texts, positions and
// the tab order all come from it. The dialog is not shown until the caller says so.
HWND createDialog(const DialogTemplate& dialogTemplate, HWND parent);
// The same from a template that the dialog shares with others made from it.
HWND createDialog(std::shared_ptr<const DialogTemplate> dialogTemplate, HWND parent);
void setMessageHandler(HWND dialog, MessageHandler handler);

WindowKind windowKind(HWND window);
DWORD windowStyle(HWND window);
std::wstring windowText(HWND window);
// The dialog's controls in template order.
std::vector<HWND> childWindows(HWND dialog);
// The same without a copy, for a caller that makes and destroys no window while it reads them:
// the view ends with the next such change.
std::span<const HWND> childWindowsInPlace(HWND dialog);
// The template a dialog was built from (its caption, size, font, items).
const DialogTemplate* dialogTemplateOf(HWND dialog);

// Dialog end state, as EndDialog leaves it.
bool isDialogEnded(HWND dialog);
INT_PTR dialogResult(HWND dialog);

// Whether CB_SETITEMDATA ever gave row `row` its item data.
bool comboRowHasItemData(HWND combo, int row);
// Test hook: CB_ADDSTRING answers CB_ERRSPACE for every text that the predicate accepts.
void setComboAddRefusal(HWND combo, std::function<bool(const std::wstring&)> refuse);

// The user's actions. Each answers false, and changes nothing, when the control is disabled,
// hidden, of another kind or the row does not exist; otherwise it acts and notifies the parent
// as Windows does.
bool userSelectRow(HWND combo, int row);   // CBN_SELENDOK, CBN_SELCHANGE
bool userMoveInList(HWND combo, int row);  // in the open list: CBN_SELCHANGE, the choice not yet final
bool userClick(HWND button);               // auto buttons change state; BN_CLICKED
// A drop-down list opened by the mouse (CBN_DROPDOWN) and closed with the row it shows
// (`accept`: CBN_SELENDOK) or without (CBN_SELENDCANCEL), then CBN_CLOSEUP.
bool userOpenList(HWND combo);
bool userCloseList(HWND combo, bool accept);
// One keystroke's change of an edit's text (a character typed, one deleted, a paste): sets the
// text and the modified flag, then EN_UPDATE and EN_CHANGE. A keystroke that changes nothing
// (Delete in an empty edit) is taken and sends nothing.
bool userEdit(HWND edit, std::wstring newText);
// A person selecting all of the edit's text and typing `text`: one userEdit per character with
// the growing prefix; an empty `text` is one edit to "" (select all, Delete).
bool userType(HWND edit, std::wstring text);

}  // namespace win32
