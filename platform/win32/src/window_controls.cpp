// Messages of combo boxes, buttons and edits, with Windows' results and error values. None of
// them notifies, except BM_CLICK, which is a click.
#include "window_model.h"

#include <win32/text.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace win32::detail {
namespace {

// An index that fits no row (also -1 in 32 or 64 bits) answers -1, never an alias of a row.
int indexOf(const Window& combo, WPARAM wParam) {
    // The value is compared at full width before it is narrowed to int. In a 64-bit build
    // 0xFFFFFFFF is 4294967295, past the last row, and 0x100000000, which would narrow to row 0,
    // is turned away as well.
    const auto index = static_cast<std::intptr_t>(wParam);
    return index >= 0 && index < static_cast<std::intptr_t>(combo.rows.size()) ? static_cast<int>(index) : -1;
}

bool hasRow(const Window& combo, int row) {
    return row >= 0 && row < static_cast<int>(combo.rows.size());
}

// Answers the new row's index, CB_ERR without a text or when the combo box is gone after the hook,
// or CB_ERRSPACE when the hook refuses the row. The row's text goes to the end of rowText whatever
// its place in the list; only the small ComboRow records are kept in display order.
LRESULT addString(Window& combo, LPARAM lParam) {
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    if (text == nullptr) {
        return CB_ERR;
    }
    const std::wstring_view row(text);
    if (combo.refuseAdd) {
        // The hook is the caller's code: it may change or destroy the combo box.
        const HWND handle = combo.handle;
        // A copy, because the hook may replace refuseAdd or destroy the combo box that holds it
        // while it is still running.
        const auto refuse = combo.refuseAdd;
        if (refuse(std::wstring(row))) {
            return CB_ERRSPACE;
        }
        // Looked up by the saved handle, since combo itself may already be a dangling reference
        // here.
        if (find(handle) == nullptr) {
            return CB_ERR;
        }
    }
    // Read only after the hook has run, as the hook may have added or cleared rows. Without
    // CBS_SORT this stays the position, so the row goes last.
    std::size_t index = combo.rows.size();
    if ((combo.style & CBS_SORT) != 0) {
        // After the rows that compare equal, so that equal texts keep the order they came in.
        std::size_t low = 0;
        while (low < index) {
            const std::size_t middle = low + (index - low) / 2;
            // Adding "B" to a, b, b, c: the middle is row 2, which compares equal, so low becomes
            // 3; then row 3, c, is greater, so index becomes 3 and the new row lands between the
            // last b and c. The search relies on the rows already being in this order.
            if (compareNoCase(row, combo.rowTextAt(middle)) < 0) {
                index = middle;
            } else {
                low = middle + 1;
            }
        }
    }
    if (combo.rows.capacity() == 0) {
        // A list is filled a row at a time: room for a usual one at once, not growth by steps.
        constexpr std::size_t kUsualRows = 16;
        constexpr std::size_t kUsualText = 256;
        combo.rows.reserve(kUsualRows);
        combo.rowText.reserve(kUsualText);
    }
    // Must be taken before the append, while the size of rowText is still the offset at which the
    // new text will start.
    const ComboRow added{combo.rowText.size(), row.size()};
    combo.rowText.append(row);
    if (index == combo.rows.size()) {
        combo.rows.push_back(added);
    } else {
        combo.rows.insert(combo.rows.begin() + static_cast<std::ptrdiff_t>(index), added);
    }
    const int position = static_cast<int>(index);
    // With row 2 selected, a row inserted at 1 moves the selection to 3, while one inserted at 3
    // leaves it alone. No selection is -1, which is below every position and so stays -1.
    if (combo.selection >= position) {
        ++combo.selection;  // the selection stays on its row
    }
    // Comes last because the listener may destroy the combo box; the answer is already in a local.
    notifyChange(combo.handle, ControlChange::Rows);
    return position;
}

}  // namespace

void setCheck(Window& button, WPARAM state) {
    // Only the notification depends on this. The tab stop below is set even when the state stays
    // the same, so that a radio button whose style disagrees with its check is brought into line.
    const bool changed = button.check != state;
    button.check = state;
    // Tab reaches a group of auto radio buttons at its checked one.
    if (button.buttonType() == BS_AUTORADIOBUTTON) {
        if (state == BST_CHECKED) {
            button.style |= WS_TABSTOP;
        } else {
            button.style &= ~WS_TABSTOP;
        }
    }
    if (changed) {
        notifyChange(button.handle, ControlChange::Check);
    }
}

void showDefaultLook(HWND dialog, HWND control) {
    const Window* box = find(dialog);
    const Window* focused = find(control);
    // A null or unknown control is accepted and gives the look back to the default button; a
    // control of another dialog changes nothing here.
    if (box == nullptr || (focused != nullptr && focused->parent != dialog)) {
        return;
    }
    const bool onPushButton =
        focused != nullptr && focused->kind == WindowKind::Button &&
        (focused->buttonType() == BS_PUSHBUTTON || focused->buttonType() == BS_DEFPUSHBUTTON);
    const HWND chosen = onPushButton ? control : GetDlgItem(dialog, box->defaultId);
    // The loop runs over a copy of the handles and looks each one up anew, because the listener
    // called below may destroy controls or the dialog itself. For the same reason box is not used
    // after this point.
    for (HWND child : std::vector<HWND>(box->children)) {
        Window* button = find(child);
        if (button == nullptr || button->kind != WindowKind::Button ||
            (button->buttonType() != BS_PUSHBUTTON && button->buttonType() != BS_DEFPUSHBUTTON)) {
            continue;
        }
        const DWORD type = child == chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // Buttons that already look right are skipped, so the listener hears only of real changes.
        if (button->buttonType() != type) {
            button->style = (button->style & ~BS_TYPEMASK) | type;
            notifyChange(child, ControlChange::Style);
        }
    }
}

// A list already in the wanted state sends nothing, so losing the focus with the list closed is
// silent.
void dropList(HWND handle, bool open, bool accept) {
    Window* combo = find(handle);
    if (combo == nullptr || combo->kind != WindowKind::ComboBox || combo->dropped == open) {
        return;
    }
    // Recorded before anything is called, so that a handler which asks for the same state again
    // stops at the check above instead of recursing. From here on only the handle is used, as
    // combo may be gone.
    combo->dropped = open;
    notifyChange(handle, ControlChange::Dropped);
    if (open) {
        notifyParent(handle, CBN_DROPDOWN);
        return;
    }
    notifyParent(handle, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (find(handle) != nullptr) {
        notifyParent(handle, CBN_CLOSEUP);
    }
}

LRESULT comboMessage(Window& combo, UINT message, WPARAM wParam, LPARAM lParam) {
    // Worked out for each message, though wParam is a row only for some of them; for
    // CB_SHOWDROPDOWN, for example, it is a flag and row goes unused.
    const int row = indexOf(combo, wParam);
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KILLFOCUS:
            dropList(combo.handle, false, false);  // may destroy the combo box: nothing after this
            return 0;
        case CB_SHOWDROPDOWN:
            // Opens an empty list too, which userOpenList refuses. The answer is TRUE even if the
            // list was already in that state.
            dropList(combo.handle, wParam != FALSE, false);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return combo.dropped ? TRUE : FALSE;
        case CB_ADDSTRING:
            return addString(combo, lParam);
        case CB_RESETCONTENT:
            // Rows and rowText must be emptied together, because each row holds an offset into the
            // shared buffer. Clearing keeps the rows' capacity, so a refill skips the first
            // reservation in addString.
            combo.rows.clear();
            combo.rowText.clear();
            combo.selection = -1;
            combo.text.clear();
            notifyChange(combo.handle, ControlChange::Rows);
            return CB_OKAY;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(combo.rows.size());
        case CB_GETCURSEL:
            return combo.selection;
        case CB_SETCURSEL:
            // Passing -1 is the usual way to clear the selection, and it too answers CB_ERR, after
            // the field has been emptied.
            if (!hasRow(combo, row)) {
                combo.selection = -1;
                combo.text.clear();
                notifyChange(combo.handle, ControlChange::Selection);
                return CB_ERR;
            }
            combo.selection = row;
            combo.text = combo.rowTextAt(static_cast<std::size_t>(row));
            notifyChange(combo.handle, ControlChange::Selection);
            return row;
        case CB_GETLBTEXT: {
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            if (!hasRow(combo, row) || out == nullptr) {
                return CB_ERR;
            }
            // As in Windows, the caller sizes the buffer from CB_GETLBTEXTLEN.
            const std::wstring_view text = combo.rowTextAt(static_cast<std::size_t>(row));
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = L'\0';
            return static_cast<LRESULT>(text.size());
        }
        case CB_GETLBTEXTLEN:
            // Counted in characters without the terminating NUL, so a buffer for CB_GETLBTEXT
            // needs one more.
            return hasRow(combo, row) ? static_cast<LRESULT>(combo.rows[static_cast<std::size_t>(row)].length)
                                      : CB_ERR;
        case CB_FINDSTRINGEXACT: {
            // Rows after the one given, round the end, without regard to case; -1 starts at the top.
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            const auto count = static_cast<int>(combo.rows.size());
            if (text == nullptr || count == 0) {
                return CB_ERR;
            }
            // After the last of 3 rows, start is 3 and the remainder brings the search to 0, 1, 2.
            // The given row is thus tried last and is still found if it is the only match.
            const int start = row < 0 ? 0 : row + 1;
            for (int i = 0; i < count; ++i) {
                const int at = (start + i) % count;
                if (equalNoCase(combo.rowTextAt(static_cast<std::size_t>(at)), text)) {
                    return at;
                }
            }
            return CB_ERR;
        }
        case CB_GETITEMDATA:
            return hasRow(combo, row) ? combo.rows[static_cast<std::size_t>(row)].data : CB_ERR;
        case CB_SETITEMDATA:
            if (!hasRow(combo, row)) {
                return CB_ERR;
            }
            combo.rows[static_cast<std::size_t>(row)].data = lParam;
            // Tells a row that was given 0 from one that was never given data; comboRowHasItemData
            // reads it.
            combo.rows[static_cast<std::size_t>(row)].hasData = true;
            return TRUE;
        default:
            return 0;
    }
}

LRESULT buttonMessage(Window& button, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    const DWORD type = button.buttonType();
    // Other types, such as push buttons and group boxes, ignore BM_SETCHECK and answer 0 to
    // BM_GETCHECK.
    const bool hasState = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                          type == BS_3STATE || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
    const bool threeState = type == BS_3STATE || type == BS_AUTO3STATE;
    switch (message) {
        case WM_GETDLGCODE:
            switch (type) {
                case BS_DEFPUSHBUTTON:
                    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_PUSHBUTTON:
                    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                    return DLGC_BUTTON | DLGC_RADIOBUTTON;
                case BS_GROUPBOX:
                    return DLGC_STATIC;
                default:
                    return DLGC_BUTTON;
            }
        case BM_GETCHECK:
            return hasState ? static_cast<LRESULT>(button.check) : 0;
        case BM_SETCHECK:
            if (hasState) {
                // Any value the type can't show counts as checked: BST_INDETERMINATE stays as it
                // is on a BS_3STATE button but becomes BST_CHECKED on a BS_CHECKBOX. Other radio
                // buttons of the group are not touched; userClick is what clears them.
                setCheck(button, wParam == BST_UNCHECKED || (threeState && wParam == BST_INDETERMINATE)
                                     ? wParam
                                     : BST_CHECKED);
            }
            return 0;
        case BM_CLICK:
            userClick(button.handle);  // may destroy the button: nothing after this
            return 0;
        default:
            return 0;
    }
}

LRESULT editMessage(Window& edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto length = static_cast<DWORD>(edit.text.size());
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case EM_GETSEL:
            // Either pointer may be null. The stored ends may lie past the text, so they are cut
            // to its length on reading rather than when the text changes.
            if (auto* start = reinterpret_cast<DWORD*>(wParam)) {
                *start = std::min(edit.selectionStart, length);
            }
            if (auto* end = reinterpret_cast<DWORD*>(lParam)) {
                *end = std::min(edit.selectionEnd, length);
            }
            return static_cast<LRESULT>(MAKEWPARAM(static_cast<WORD>(std::min(edit.selectionStart, length)),
                                                   static_cast<WORD>(std::min(edit.selectionEnd, length))));
        case EM_SETSEL: {
            // -1 as the start removes the selection; -1 (or past the text) as the end is the end.
            const auto start = static_cast<std::intptr_t>(wParam);
            const auto end = static_cast<std::intptr_t>(lParam);
            // The caret stays at the old end: a selection of 2 to 5 becomes 5 to 5.
            if (start < 0) {
                edit.selectionStart = edit.selectionEnd;
                return 0;
            }
            // In a text of 4 characters, 0 and -1 select 0 to 4, and 2 and 9 select 2 to 4. Ends
            // given in reverse, such as 3 and 1, are put in order below and stored as 1 to 3.
            const DWORD to = end < 0 ? length : std::min(static_cast<DWORD>(end), length);
            const DWORD from = std::min(static_cast<DWORD>(start), length);
            edit.selectionStart = std::min(from, to);
            edit.selectionEnd = std::max(from, to);
            notifyChange(edit.handle, ControlChange::Selection);
            return 0;
        }
        case EM_GETMODIFY:
            return edit.modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            edit.modified = wParam != 0;
            return 0;
        default:
            return 0;
    }
}

}  // namespace win32::detail
