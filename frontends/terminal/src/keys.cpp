// Keys and clicks on dialogs, message boxes and task dialogs, as a Windows dialog takes them:
// the focus moves between tab stops, and what changes a control goes to the window model as the
// user's action, which notifies the dialog.
#include "controls.h"
#include "screen.h"

#include <win32/dialog_template.h>
#include <win32/text.h>
#include <win32/window.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace frontend::terminal {
namespace {

using win32::WindowKind;

bool usable(HWND window) {
    return IsWindow(window) != FALSE && IsWindowEnabled(window) != FALSE && IsWindowVisible(window) != FALSE;
}

bool isRadio(HWND window) {
    return win32::windowKind(window) == WindowKind::Button && buttonKind(window) == ButtonKind::Radio;
}

bool isPushButton(HWND window) {
    return win32::windowKind(window) == WindowKind::Button && buttonKind(window) == ButtonKind::Push;
}

// Controls that can have the focus.
bool focusable(HWND window) {
    switch (win32::windowKind(window)) {
        case WindowKind::Button:
            return buttonKind(window) != ButtonKind::Group;
        case WindowKind::ComboBox:
        case WindowKind::Edit:
        case WindowKind::ListBox:
            return true;
        default:
            return false;
    }
}

// Where the focus lands in a radio group: its checked button, as Windows moves the tab stop to
// the checked one; otherwise the first usable button.
HWND radioEntry(HWND button) {
    const std::vector<HWND> group = win32::radioGroup(button);
    for (HWND radio : group) {
        if (usable(radio) && SendMessageW(radio, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED)) {
            return radio;
        }
    }
    return usable(button) ? button : nullptr;
}

// The tab stops in template order; a radio group counts once, at the button the focus takes.
std::vector<HWND> tabStops(HWND dialog) {
    std::vector<HWND> stops;
    for (HWND control : win32::childWindows(dialog)) {
        if ((win32::windowStyle(control) & WS_TABSTOP) == 0 || !focusable(control)) {
            continue;
        }
        HWND stop = isRadio(control) ? radioEntry(control) : control;
        if (stop != nullptr && usable(stop) && std::find(stops.begin(), stops.end(), stop) == stops.end()) {
            stops.push_back(stop);
        }
    }
    return stops;
}

// The index of the stop that stands for `window` (its radio group's stop when it is a radio
// button); -1 when none does.
int stopIndex(const std::vector<HWND>& stops, HWND window) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (stops[i] == window) {
            return static_cast<int>(i);
        }
    }
    if (window != nullptr && isRadio(window)) {
        const std::vector<HWND> group = win32::radioGroup(window);
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (std::find(group.begin(), group.end(), stops[i]) != group.end()) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

void focusOn(DialogView& view, HWND window, bool fromTab) {
    view.focus = window;
    if (window != nullptr && win32::windowKind(window) == WindowKind::Edit) {
        view.cursors[window] = win32::windowText(window).size();
        view.selectAll = fromTab;
    } else {
        view.selectAll = false;
    }
}

void moveFocus(DialogView& view, int step) {
    const std::vector<HWND> stops = tabStops(view.dialog);
    if (stops.empty()) {
        return;
    }
    const int count = static_cast<int>(stops.size());
    int index = stopIndex(stops, view.focus);
    if (index < 0) {
        index = step > 0 ? -1 : 0;
    }
    focusOn(view, stops[static_cast<std::size_t>(((index + step) % count + count) % count)], true);
}

bool click(HWND button) {
    return button != nullptr && win32::userClick(button);
}

// Enter, Esc: the button when the dialog has one (and it takes input), otherwise the command
// as the dialog manager sends it.
bool pressCommand(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
        return true;
    }
    return usable(button) && click(button);
}

bool pressDefault(DialogView& view) {
    HWND button = defaultButton(view);
    if (button != nullptr) {
        return usable(button) && click(button);
    }
    return pressCommand(view.dialog, IDOK);
}

// F1 asks the dialog itself, as Windows sends WM_HELP: a dialog without a Help button has help too.
bool askForHelp(HWND dialog) {
    return SendMessageW(dialog, WM_HELP, 0, 0) != FALSE;
}

int rowCount(HWND combo) {
    return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
}

// The next row after `from` whose text starts with `letter`, round the list; -1 when none does.
int rowStartingWith(HWND combo, int from, wchar_t letter) {
    const int count = rowCount(combo);
    for (int step = 1; step <= count; ++step) {
        const int row = ((from + step) % count + count) % count;
        const std::wstring text = comboRowText(combo, row);
        if (!text.empty() && win32::lowerCase(text.front()) == win32::lowerCase(letter)) {
            return row;
        }
    }
    return -1;
}

// The row that a movement key leads to from `row`; `row` itself when it leads nowhere.
int movedRow(HWND combo, int row, const Key& key) {
    const int last = rowCount(combo) - 1;
    const int page = std::max(1, listRowsOf(combo) - 1);
    switch (key.code) {
        case Key::Up:
        case Key::Left:
            return row < 0 ? 0 : std::max(0, row - 1);
        case Key::Down:
        case Key::Right:
            return std::min(last, row + 1);
        case Key::PageUp:
            return std::max(0, row - page);
        case Key::PageDown:
            return std::min(last, std::max(0, row) + page);
        case Key::Home:
            return 0;
        case Key::End:
            return last;
        case Key::Character:
            return rowStartingWith(combo, row, key.ch);
        default:
            return row;
    }
}

void openList(DialogView& view, HWND combo) {
    if (rowCount(combo) <= 0) {
        return;
    }
    view.openList = combo;
    view.highlight = std::max(0, static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
    view.listTop = 0;
}

// Choosing closes the list first: the notification may open other dialogs.
bool chooseFromList(DialogView& view, int row) {
    HWND combo = view.openList;
    view.openList = nullptr;
    return row >= 0 && win32::userSelectRow(combo, row);
}

bool clickAt(DialogView& view, int x, int y);

bool listKey(DialogView& view, const Key& key) {
    HWND combo = view.openList;
    if (!usable(combo)) {
        view.openList = nullptr;
        return true;
    }
    switch (key.code) {
        case Key::Enter:
            return chooseFromList(view, view.highlight);
        case Key::Escape:
        case Key::F4:
            view.openList = nullptr;
            return true;
        case Key::Tab:
        case Key::BackTab:
            view.openList = nullptr;
            moveFocus(view, key.code == Key::Tab ? 1 : -1);
            return true;
        case Key::Up:
        case Key::Down:
            if (key.alt) {
                return chooseFromList(view, view.highlight);
            }
            [[fallthrough]];
        case Key::PageUp:
        case Key::PageDown:
        case Key::Home:
        case Key::End:
        case Key::Character: {
            const int row = movedRow(combo, view.highlight, key);
            if (row >= 0) {
                view.highlight = row;
            }
            return true;
        }
        case Key::Click:
            if (view.list.contains(key.x, key.y)) {
                const int row = view.listTop + key.y - view.list.y - 1;
                if (key.y > view.list.y && key.y < view.list.y + view.list.height - 1 &&
                    row < rowCount(combo)) {
                    return chooseFromList(view, row);
                }
                return true;
            }
            view.openList = nullptr;
            return clickAt(view, key.x, key.y);
        default:
            return false;
    }
}

bool comboKey(DialogView& view, HWND combo, const Key& key) {
    // Enter belongs to the dialog's default button, as on Windows; F4 and Alt-Down open the list.
    if (key.code == Key::Enter) {
        return pressDefault(view);
    }
    if (key.code == Key::F4 || (key.code == Key::Character && key.ch == L' ' && !key.alt) ||
        (key.alt && (key.code == Key::Down || key.code == Key::Up))) {
        openList(view, combo);
        return true;
    }
    const int current = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    const int row = movedRow(combo, current, key);
    if (row < 0 || row == current || row >= rowCount(combo)) {
        return key.code != Key::Character;
    }
    return win32::userSelectRow(combo, row);
}

bool editKey(DialogView& view, HWND edit, const Key& key) {
    std::wstring text = win32::windowText(edit);
    std::size_t cursor = editCursor(view, edit);
    const bool all = view.selectAll;
    auto typed = [&](std::wstring next, std::size_t at) {
        view.selectAll = false;
        view.cursors[edit] = at;
        return win32::userEdit(edit, std::move(next));
    };
    switch (key.code) {
        case Key::Character:
            if (key.alt || key.ch < L' ') {
                return false;
            }
            if (all) {
                return typed(std::wstring(1, key.ch), 1);
            }
            text.insert(cursor, 1, key.ch);
            return typed(std::move(text), cursor + 1);
        case Key::Backspace:
            if (all) {
                return typed(std::wstring(), 0);
            }
            if (cursor == 0) {
                return false;
            }
            text.erase(cursor - 1, 1);
            return typed(std::move(text), cursor - 1);
        case Key::Delete:
            if (all) {
                return typed(std::wstring(), 0);
            }
            if (cursor >= text.size()) {
                return false;
            }
            text.erase(cursor, 1);
            return typed(std::move(text), cursor);
        case Key::Left:
        case Key::Right:
        case Key::Home:
        case Key::End:
            view.selectAll = false;
            cursor = key.code == Key::Left    ? (cursor > 0 ? cursor - 1 : 0)
                     : key.code == Key::Right ? std::min(text.size(), cursor + 1)
                     : key.code == Key::Home  ? 0
                                              : text.size();
            view.cursors[edit] = cursor;
            return true;
        case Key::Enter:
            return pressDefault(view);
        default:
            return false;
    }
}

// Arrows within a radio group move to the next usable button round the group and check it.
bool radioArrow(DialogView& view, HWND radio, int step) {
    HWND next = radio;
    do {
        next = win32::nextGroupItem(next, step < 0);
    } while (next != nullptr && next != radio && !isRadio(next));
    if (next == nullptr || next == radio) {
        return false;
    }
    focusOn(view, next, false);
    return click(next);
}

bool buttonKey(DialogView& view, HWND button, const Key& key) {
    const bool radio = isRadio(button);
    switch (key.code) {
        case Key::Character:
            if (key.ch == L' ' && !key.alt) {
                return click(button);
            }
            return false;
        case Key::Enter:
            return pressDefault(view);
        case Key::Up:
        case Key::Left:
        case Key::Down:
        case Key::Right: {
            const int step = key.code == Key::Up || key.code == Key::Left ? -1 : 1;
            if (radio) {
                return radioArrow(view, button, step);
            }
            moveFocus(view, step);
            return true;
        }
        default:
            return false;
    }
}

bool clickAt(DialogView& view, int x, int y) {
    for (auto it = view.controls.rbegin(); it != view.controls.rend(); ++it) {
        const auto& [window, r] = *it;
        if (!r.contains(x, y) || !focusable(window) || !usable(window)) {
            continue;
        }
        if (window != view.focus) {
            focusOn(view, window, false);
        }
        switch (win32::windowKind(window)) {
            case WindowKind::ComboBox:
                openList(view, window);
                return true;
            case WindowKind::Edit: {
                const std::size_t length = win32::windowText(window).size();
                // The model turns an edit's WS_BORDER into a sunken client edge, as Windows does.
    const bool border = ((win32::windowStyle(window) & WS_BORDER) != 0 ||
                         (static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE) != 0) &&
                        r.width >= 3;
                const int inner = border ? r.width - 2 : r.width;
                const std::size_t scroll = editScroll(editCursor(view, window), inner);
                const int offset = std::max(0, x - r.x - (border ? 1 : 0));
                view.cursors[window] = std::min(length, scroll + static_cast<std::size_t>(offset));
                return true;
            }
            case WindowKind::Button:
                return click(window);
            default:
                return true;
        }
    }
    return false;
}

}  // namespace

ButtonKind buttonKind(HWND button) {
    switch (win32::windowStyle(button) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return ButtonKind::Check;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return ButtonKind::Radio;
        case BS_GROUPBOX:
            return ButtonKind::Group;
        default:
            return ButtonKind::Push;
    }
}

int listRowsOf(HWND combo) {
    HWND dialog = GetParent(combo);
    const win32::DialogTemplate* layout = win32::dialogTemplateOf(dialog);
    const std::vector<HWND> children = win32::childWindows(dialog);
    const auto it = std::find(children.begin(), children.end(), combo);
    if (layout == nullptr || it == children.end() ||
        static_cast<std::size_t>(it - children.begin()) >= layout->items.size()) {
        return 8;
    }
    // The template's height is that of the closed field and the dropped list together.
    return std::max(3, (layout->items[static_cast<std::size_t>(it - children.begin())].cy - 12) / 8);
}

HWND defaultButton(const DialogView& view) {
    if (view.focus != nullptr && IsWindow(view.focus) != FALSE && isPushButton(view.focus)) {
        return view.focus;
    }
    for (HWND control : win32::childWindows(view.dialog)) {
        if (win32::windowKind(control) == WindowKind::Button &&
            (win32::windowStyle(control) & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            IsWindowVisible(control) != FALSE) {
            return control;
        }
    }
    return nullptr;
}

std::size_t editCursor(const DialogView& view, HWND edit) {
    const auto it = view.cursors.find(edit);
    const std::size_t length = win32::windowText(edit).size();
    return it == view.cursors.end() ? length : std::min(it->second, length);
}

std::size_t editScroll(std::size_t cursor, int width) {
    if (width <= 1) {
        return cursor;
    }
    // The cursor may stand after the last character: keep a cell for it.
    const auto room = static_cast<std::size_t>(width - 1);
    return cursor > room ? cursor - room : 0;
}

void settleFocus(DialogView& view) {
    if (view.focus != nullptr && usable(view.focus) && focusable(view.focus) &&
        GetParent(view.focus) == view.dialog) {
        return;
    }
    if (view.openList != nullptr && view.openList != view.focus) {
        view.openList = nullptr;
    }
    const std::vector<HWND> stops = tabStops(view.dialog);
    HWND next = stops.empty() ? nullptr : stops.front();
    // A control that can no longer take the focus hands it to the next stop after it.
    if (view.focus != nullptr && !stops.empty()) {
        const std::vector<HWND> controls = win32::childWindows(view.dialog);
        const auto self = std::find(controls.begin(), controls.end(), view.focus);
        if (self != controls.end()) {
            for (auto it = self + 1; it != controls.end(); ++it) {
                if (const int index = stopIndex(stops, *it); index >= 0) {
                    next = stops[static_cast<std::size_t>(index)];
                    break;
                }
            }
        }
    }
    if (view.openList != nullptr && view.openList != next) {
        view.openList = nullptr;
    }
    focusOn(view, next, false);
}

bool handleDialogKey(DialogView& view, const Key& key) {
    if (IsWindow(view.dialog) == FALSE) {
        return false;
    }
    settleFocus(view);
    if (view.openList != nullptr) {
        return listKey(view, key);
    }
    switch (key.code) {
        case Key::Tab:
        case Key::BackTab:
            moveFocus(view, key.code == Key::Tab ? 1 : -1);
            return true;
        case Key::Escape:
            return pressCommand(view.dialog, IDCANCEL);
        case Key::Help:
            return askForHelp(view.dialog);
        case Key::Click:
            return clickAt(view, key.x, key.y);
        default:
            break;
    }
    HWND focus = view.focus;
    if (focus == nullptr) {
        return key.code == Key::Enter && pressDefault(view);
    }
    switch (win32::windowKind(focus)) {
        case WindowKind::ComboBox:
            return comboKey(view, focus, key);
        case WindowKind::Edit:
            return editKey(view, focus, key);
        case WindowKind::Button:
            return buttonKey(view, focus, key);
        default:
            return key.code == Key::Enter && pressDefault(view);
    }
}

bool handleTooSmallKey(HWND dialog, const Key& key) {
    return key.code == Key::Escape && pressCommand(dialog, IDCANCEL);
}

// --- Message boxes and task dialogs -----------------------------------------------------------
ChoiceBox messageChoiceBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    ChoiceBox box;
    // A box without a caption still says whose it is: the host's.
    box.caption = caption.empty() ? std::wstring_view(L"morv") : caption;
    box.text = text;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            box.choices = {{L"OK", IDOK}, {L"Cancel", IDCANCEL}};
            break;
        case 0x2:  // abort, retry, ignore
            box.choices = {{L"Abort", IDABORT}, {L"Retry", IDRETRY}, {L"Ignore", IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            box.choices = {{L"Yes", IDYES}, {L"No", IDNO}, {L"Cancel", IDCANCEL}};
            break;
        case MB_YESNO:
            box.choices = {{L"Yes", IDYES}, {L"No", IDNO}};
            break;
        case 0x5:  // retry, cancel
            box.choices = {{L"Retry", IDRETRY}, {L"Cancel", IDCANCEL}};
            break;
        default:
            box.choices = {{L"OK", IDOK}};
            break;
    }
    // Esc closes a box that has Cancel, or only OK; a Yes/No question must be answered.
    for (const auto& choice : box.choices) {
        if (choice.result == IDCANCEL) {
            box.escape = IDCANCEL;
        }
    }
    if (box.choices.size() == 1) {
        box.escape = IDOK;
    }
    return box;
}

ChoiceBox taskChoiceBox(std::wstring_view title, std::wstring_view text,
                        const std::vector<win32::UserInterface::Choice>& choices) {
    ChoiceBox box;
    box.caption = title;
    box.text = text;
    box.choices = choices.empty() ? std::vector<win32::UserInterface::Choice>{{L"OK", IDOK}} : choices;
    for (const auto& choice : box.choices) {
        if (choice.result == IDCANCEL) {
            box.escape = IDCANCEL;
        }
    }
    if (box.choices.size() == 1) {
        box.escape = box.choices.front().result;
    }
    return box;
}

int choiceFallback(const ChoiceBox& box) {
    if (box.escape) {
        return *box.escape;
    }
    return box.choices.empty() ? IDCANCEL : box.choices.back().result;
}

std::optional<int> handleChoiceKey(ChoiceBox& box, const Key& key) {
    const int count = static_cast<int>(box.choices.size());
    if (count == 0) {
        return IDCANCEL;
    }
    box.focus = std::clamp(box.focus, 0, count - 1);
    auto chosen = [&](int index) { return box.choices[static_cast<std::size_t>(index)].result; };
    switch (key.code) {
        case Key::Left:
        case Key::Up:
        case Key::BackTab:
            box.focus = (box.focus + count - 1) % count;
            return std::nullopt;
        case Key::Right:
        case Key::Down:
        case Key::Tab:
            box.focus = (box.focus + 1) % count;
            return std::nullopt;
        case Key::Enter:
            return chosen(box.focus);
        case Key::Escape:
            return box.escape;
        case Key::Character:
            if (key.ch == L' ') {
                return chosen(box.focus);
            }
            return std::nullopt;
        case Key::Click:
            for (std::size_t i = 0; i < box.drawnChoices.size() && i < box.choices.size(); ++i) {
                if (box.drawnChoices[i].contains(key.x, key.y)) {
                    return chosen(static_cast<int>(i));
                }
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace frontend::terminal
