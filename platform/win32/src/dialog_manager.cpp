// The keyboard of a dialog: which control a key reaches and what it does there.
#include <win32/dialog_manager.h>

#include "window_model.h"

#include <win32/dialog_queries.h>
#include <win32/text.h>
#include <win32/window.h>

#include <algorithm>
#include <string>
#include <vector>

namespace win32 {
namespace {

bool usable(HWND control) {
    return IsWindow(control) != FALSE && IsWindowEnabled(control) != FALSE &&
           IsWindowVisible(control) != FALSE;
}

DWORD buttonType(HWND control) {
    return windowStyle(control) & BS_TYPEMASK;
}

bool isButton(HWND control) {
    return windowKind(control) == WindowKind::Button;
}

bool isPushButton(HWND control) {
    return isButton(control) &&
           (buttonType(control) == BS_PUSHBUTTON || buttonType(control) == BS_DEFPUSHBUTTON);
}

bool isDropDown(HWND control) {
    return windowKind(control) == WindowKind::ComboBox && (windowStyle(control) & CBS_TYPEMASK) != CBS_SIMPLE;
}

LRESULT codeOf(HWND control) {
    return control != nullptr ? SendMessageW(control, WM_GETDLGCODE, 0, 0) : 0;
}

// The focus as the keyboard moves it: the default look follows it among push buttons, and an
// edit's text is selected whole on arrival.
void focusByKey(HWND control) {
    if (control == nullptr) {
        return;
    }
    SetFocus(control);
    if (GetFocus() == control) {
        detail::showDefaultLook(GetParent(control), control);
    }
    if (IsWindow(control) != FALSE && (codeOf(control) & DLGC_HASSETSEL) != 0) {
        SendMessageW(control, EM_SETSEL, 0, -1);
    }
}

void sendCommand(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// Enter (and the close box) reach a dialog's command only through a button that takes input,
// when it has one: a disabled OK is not pressed by Enter. Esc is sent whatever Cancel's state.
void pressCommand(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr || usable(button)) {
        sendCommand(dialog, id);
    }
}

int rowCount(HWND combo) {
    return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
}

int currentRow(HWND combo) {
    return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

// The next row after `from` whose text starts with `letter`, round the list; -1 when none does.
int rowStartingWith(HWND combo, int from, wchar_t letter) {
    const int count = rowCount(combo);
    for (int step = 1; step <= count; ++step) {
        const int row = ((from + step) % count + count) % count;
        const std::wstring text = comboRowText(combo, row);
        if (!text.empty() && lowerCase(text.front()) == lowerCase(letter)) {
            return row;
        }
    }
    return -1;
}

// The row a key leads to in a list from `row`; -1 when the key moves nothing.
int movedRow(HWND combo, int row, const DialogKey& key) {
    const int last = rowCount(combo) - 1;
    if (last < 0) {
        return -1;
    }
    const int page = std::max(1, droppedListRows(combo) - 1);
    switch (key.code) {
        case DialogKey::Up:
        case DialogKey::Left:
            return std::max(0, row - 1);
        case DialogKey::Down:
        case DialogKey::Right:
            return std::min(last, row + 1);
        case DialogKey::PageUp:
            return std::max(0, row - page);
        case DialogKey::PageDown:
            return std::min(last, std::max(0, row) + page);
        case DialogKey::Home:
            return 0;
        case DialogKey::End:
            return last;
        case DialogKey::Character:
            return key.ch == L' ' ? -1 : rowStartingWith(combo, row, key.ch);
        default:
            return -1;
    }
}

bool isListMove(const DialogKey& key) {
    switch (key.code) {
        case DialogKey::Up:
        case DialogKey::Down:
        case DialogKey::Left:
        case DialogKey::Right:
        case DialogKey::Home:
        case DialogKey::End:
        case DialogKey::PageUp:
        case DialogKey::PageDown:
        case DialogKey::Character:
            return true;
        default:
            return false;
    }
}

bool togglesList(const DialogKey& key) {
    return key.code == DialogKey::F4 ||
           (key.alt && (key.code == DialogKey::Up || key.code == DialogKey::Down));
}

// A key on a list that is open: the selection follows the keys at once; Enter closes it with the
// row reached, Esc and F4 close it and keep the row too, as the list cannot give it back.
bool openListKey(HWND combo, const DialogKey& key) {
    if (key.code == DialogKey::Enter || key.code == DialogKey::Escape || togglesList(key)) {
        detail::dropList(combo, false, key.code == DialogKey::Enter);
        return true;
    }
    // A key that leads nowhere (Down on the last row) still tells of the row, as Windows does.
    if (!key.alt && isListMove(key)) {
        const int row = movedRow(combo, currentRow(combo), key);
        if (row >= 0) {
            userMoveInList(combo, row);
        }
        return true;
    }
    return false;
}

// A key on a closed list: F4 and Alt-Down open it; the movement keys and letters choose a row
// at once.
bool closedListKey(HWND combo, const DialogKey& key) {
    if (togglesList(key)) {
        if (rowCount(combo) > 0) {
            SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        }
        return true;
    }
    if (key.alt || !isListMove(key)) {
        return false;
    }
    if (key.code == DialogKey::Character && key.ch == L' ') {
        return true;  // a closed list takes Space and does nothing with it
    }
    const int row = movedRow(combo, currentRow(combo), key);
    if (row >= 0) {
        userSelectRow(combo, row);
    }
    return true;
}

// Acts on the control whose mnemonic is `letter`, searching from the one after the focus round
// the dialog; false when no control has it.
bool mnemonic(HWND dialog, HWND focus, wchar_t letter) {
    const std::vector<HWND> controls = childWindows(dialog);
    const auto self = std::find(controls.begin(), controls.end(), focus);
    const std::size_t start =
        self == controls.end() ? 0 : static_cast<std::size_t>(self - controls.begin()) + 1;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        HWND control = controls[(start + i) % controls.size()];
        const WindowKind kind = windowKind(control);
        const bool label =
            kind == WindowKind::Static || (isButton(control) && buttonType(control) == BS_GROUPBOX);
        if ((!label && kind != WindowKind::Button) || IsWindowVisible(control) == FALSE ||
            (kind == WindowKind::Static && (windowStyle(control) & SS_NOPREFIX) != 0)) {
            continue;
        }
        const wchar_t marked = mnemonicOf(windowText(control));
        if (marked == 0 || lowerCase(marked) != lowerCase(letter)) {
            continue;
        }
        if (label) {
            focusByKey(nextTabItem(dialog, control, false));
            return true;
        }
        if (!usable(control)) {
            continue;
        }
        // The button takes the focus and is clicked; the default look stays where it was.
        SetFocus(control);
        userClick(control);
        return true;
    }
    return false;
}

// Arrows among controls that do not want them: to the next usable control of the group (a static
// too, as on Windows); an auto radio button reached so is clicked.
bool groupArrow(HWND focus, bool previous) {
    HWND next = nextGroupItem(focus, previous);
    if (next == nullptr || next == focus) {
        return true;
    }
    focusByKey(next);
    if (isButton(next) && buttonType(next) == BS_AUTORADIOBUTTON && IsWindow(next) != FALSE) {
        userClick(next);
    }
    return true;
}

}  // namespace

wchar_t mnemonicOf(std::wstring_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == L'&') {
            if (text[i + 1] != L'&') {
                return text[i + 1];
            }
            ++i;
        }
    }
    return 0;
}

HWND dialogFocus(HWND dialog) {
    HWND focus = GetFocus();
    return focus != nullptr && GetParent(focus) == dialog && windowKind(dialog) == WindowKind::Dialog
               ? focus
               : nullptr;
}

void settleDialogFocus(HWND dialog) {
    HWND focus = dialogFocus(dialog);
    if (focus != nullptr && usable(focus)) {
        return;
    }
    // From where the focus was last, when that control is still there.
    if (focus == nullptr) {
        const detail::Window* box = detail::find(dialog);
        focus = box != nullptr && detail::find(box->focus) != nullptr ? box->focus : nullptr;
    }
    HWND next = nextTabItem(dialog, focus, false);
    if (next != nullptr) {
        SetFocus(next);
    }
}

HWND enterButton(HWND dialog) {
    HWND focus = dialogFocus(dialog);
    if (focus != nullptr && isPushButton(focus)) {
        return focus;
    }
    const LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(static_cast<std::uintptr_t>(defaultId)) != DC_HASDEFID) {
        return nullptr;
    }
    HWND button = GetDlgItem(dialog, LOWORD(static_cast<std::uintptr_t>(defaultId)));
    return button != nullptr && isPushButton(button) && IsWindowVisible(button) != FALSE ? button : nullptr;
}

void closeDialog(HWND dialog) {
    pressCommand(dialog, IDCANCEL);
}

bool controlOwnsKey(HWND control, const DialogKey& key) {
    if (control == nullptr || windowKind(control) != WindowKind::Edit || key.alt) {
        return false;
    }
    switch (key.code) {
        case DialogKey::Character:
        case DialogKey::Backspace:
        case DialogKey::Delete:
        case DialogKey::Left:
        case DialogKey::Right:
        case DialogKey::Up:
        case DialogKey::Down:
        case DialogKey::Home:
        case DialogKey::End:
            return true;
        default:
            return false;
    }
}

bool dialogKey(HWND dialog, const DialogKey& key) {
    if (windowKind(dialog) != WindowKind::Dialog || controlOwnsKey(dialogFocus(dialog), key)) {
        return false;
    }
    // Without a focus Tab starts at the first (or last) tab stop; another key finds the focus
    // first.
    if (dialogFocus(dialog) == nullptr && key.code != DialogKey::Tab) {
        settleDialogFocus(dialog);
    }
    HWND focus = dialogFocus(dialog);
    const LRESULT code = codeOf(focus);

    if (key.code == DialogKey::F1) {
        SendMessageW(dialog, WM_HELP, 0, 0);
        return true;
    }
    if (focus != nullptr && isDropDown(focus) && SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0) != FALSE &&
        openListKey(focus, key)) {
        return true;
    }
    switch (key.code) {
        case DialogKey::Tab:
            focusByKey(nextTabItem(dialog, focus, key.shift));
            return true;
        case DialogKey::Enter: {
            HWND button = enterButton(dialog);
            if (button != nullptr) {
                pressCommand(dialog, GetDlgCtrlID(button));
            } else {
                pressCommand(dialog, IDOK);
            }
            return true;
        }
        case DialogKey::Escape:
            sendCommand(dialog, IDCANCEL);
            return true;
        default:
            break;
    }
    if (focus != nullptr && isDropDown(focus) && closedListKey(focus, key)) {
        return true;
    }
    if (key.code == DialogKey::Character && key.ch == L' ' && !key.alt && focus != nullptr &&
        isButton(focus)) {
        userClick(focus);
        return true;
    }
    if (key.code == DialogKey::Character && (key.alt || (code & DLGC_WANTCHARS) == 0)) {
        return mnemonic(dialog, focus, key.ch) || key.alt;
    }
    const bool arrow = key.code == DialogKey::Up || key.code == DialogKey::Down ||
                       key.code == DialogKey::Left || key.code == DialogKey::Right;
    if (arrow && !key.alt && focus != nullptr && (code & DLGC_WANTARROWS) == 0) {
        return groupArrow(focus, key.code == DialogKey::Up || key.code == DialogKey::Left);
    }
    return false;
}

}  // namespace win32
