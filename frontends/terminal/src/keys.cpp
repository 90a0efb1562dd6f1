// Keys and clicks on dialogs, message boxes and task dialogs, as a Windows dialog takes them:
// the focus moves between tab stops, and what changes a control goes to the window model as the
// user's action, which notifies the dialog.
#include "controls.h"
#include "screen.h"

#include <win32/dialog_manager.h>
#include <win32/message_box.h>
#include <win32/text.h>
#include <win32/window.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>

namespace frontend::terminal {
namespace {

using win32::WindowKind;

// clickAt asks this of the control it hits, because the rectangles it searches date from the last
// drawing and the window may have been disabled, hidden or destroyed since.
bool usable(HWND window) {
    return IsWindow(window) != FALSE && IsWindowEnabled(window) != FALSE && IsWindowVisible(window) != FALSE;
}

// The null test comes first because syncView passes the focus on as it gets it, and a dialog may
// have none.
bool isDropped(HWND combo) {
    return combo != nullptr && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

// What the view shows of the model: the focus, the open list and its row, an edit's caret at
// the end of its text when the focus arrives.
void syncView(DialogView& view) {
    HWND focus = win32::dialogFocus(view.dialog);
    // The caret goes to the end only when the focus has changed, so the comparison with the old
    // view.focus must come before the assignment below. On later calls with the same focus the
    // stored caret stays.
    if (focus != view.focus && focus != nullptr && win32::windowKind(focus) == WindowKind::Edit) {
        view.cursors[focus] = win32::windowText(focus).size();
    }
    view.focus = focus;
    if (isDropped(focus)) {
        // The scroll position is reset only when the list has just opened. While the same list
        // stays open, listTop survives from key to key and drawOpenList moves it no further than
        // the highlight needs.
        if (view.openList != focus) {
            view.listTop = 0;
        }
        view.openList = focus;
        // CB_GETCURSEL answers CB_ERR (-1) when no row is selected; the highlight then starts on
        // row 0.
        view.highlight = std::max(0, static_cast<int>(SendMessageW(focus, CB_GETCURSEL, 0, 0)));
    } else {
        view.openList = nullptr;
    }
    if (focus != nullptr && win32::windowKind(focus) == WindowKind::Edit) {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // True only when the selection spans the whole of a text that is not empty: "abc" with 0
        // to 3 counts, 0 to 2 does not. editKey then replaces everything at once, and drawEdit
        // shows the text reversed. A partial selection is treated as a plain caret.
        view.selectAll = start == 0 && end > 0 && end == win32::windowText(focus).size();
    } else {
        view.selectAll = false;
    }
}

// The terminal's keys as the dialog manager knows them; nullopt for keys it has no name for.
std::optional<win32::DialogKey> dialogKeyOf(const Key& key) {
    using win32::DialogKey;
    // BackTab and Tab share one code here and differ only in the shift flag set below. Click has
    // no entry: handleDialogKey takes it before it asks for a translation.
    static constexpr std::pair<Key::Code, DialogKey::Code> kCodes[] = {
        {Key::Character, DialogKey::Character},
        {Key::Tab, DialogKey::Tab},
        {Key::BackTab, DialogKey::Tab},
        {Key::Enter, DialogKey::Enter},
        {Key::Escape, DialogKey::Escape},
        {Key::Up, DialogKey::Up},
        {Key::Down, DialogKey::Down},
        {Key::Left, DialogKey::Left},
        {Key::Right, DialogKey::Right},
        {Key::Home, DialogKey::Home},
        {Key::End, DialogKey::End},
        {Key::PageUp, DialogKey::PageUp},
        {Key::PageDown, DialogKey::PageDown},
        {Key::Backspace, DialogKey::Backspace},
        {Key::Delete, DialogKey::Delete},
        {Key::Help, DialogKey::F1},
        {Key::F4, DialogKey::F4},
    };
    for (const auto& [ours, theirs] : kCodes) {
        if (ours == key.code) {
            DialogKey out;
            out.code = theirs;
            out.ch = key.ch;
            out.alt = key.alt;
            out.shift = key.code == Key::BackTab;
            return out;
        }
    }
    return std::nullopt;
}

// The edit's own keys: typing replaces a selection, then edits at the caret.
bool editKey(DialogView& view, HWND edit, const Key& key) {
    // This is a copy: the model's text changes only when `typed` hands the new text to userEdit.
    std::wstring text = win32::windowText(edit);
    std::size_t cursor = editCursor(view, edit);
    const bool all = view.selectAll;
    // Puts the caret in both places that hold it, the view's map and the model's selection. Equal
    // start and end leave nothing selected, so the next syncView clears selectAll.
    auto place = [&](std::size_t at) {
        view.cursors[edit] = at;
        SendMessageW(edit, EM_SETSEL, at, static_cast<LPARAM>(at));
    };
    auto typed = [&](std::wstring next, std::size_t at) {
        // userEdit notifies the dialog, whose handler may destroy the edit. That is why the window
        // is tested again before the caret is placed.
        const bool done = win32::userEdit(edit, std::move(next));
        if (IsWindow(edit) != FALSE) {
            place(at);
        }
        return done;
    };
    switch (key.code) {
        case Key::Character:
            // Characters with Alt and control characters are not text: they are reported as
            // unused.
            if (key.alt || key.ch < L' ') {
                return false;
            }
            // With everything selected the character becomes the whole text: "abc" and a typed 'x'
            // give "x" with the caret at 1.
            if (all) {
                return typed(std::wstring(1, key.ch), 1);
            }
            // With "ac" and the caret at 1, a typed 'b' gives "abc" and the caret moves to 2.
            text.insert(cursor, 1, key.ch);
            return typed(std::move(text), cursor + 1);
        case Key::Backspace:
            if (all) {
                return typed(std::wstring(), 0);
            }
            // Nothing stands before the caret, so no edit is made and the dialog gets no
            // notification.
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
            // The target is kept between 0 and the text's length, and the key counts as used even
            // when the caret cannot move. A whole-text selection ends here too, since `place`
            // collapses it.
            place(key.code == Key::Left    ? (cursor > 0 ? cursor - 1 : 0)
                  : key.code == Key::Right ? std::min(text.size(), cursor + 1)
                  : key.code == Key::Home  ? 0
                                           : text.size());
            return true;
        default:
            return false;
    }
}

// A group box or a label is passed over, so that a click on it can still reach a control that was
// drawn beneath it.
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

// An open list has the first claim on a click, then the controls are searched. The answer says
// whether the click was used.
bool clickAt(DialogView& view, int x, int y) {
    if (HWND combo = view.openList; combo != nullptr) {
        if (view.list.contains(x, y)) {
            // Row 0 lies just below the list's top border. With list.y 5 and listTop 3, a click at
            // y 7 means row 3 + 7 - 5 - 1 = 4.
            const int row = view.listTop + y - view.list.y - 1;
            // The two border lines are excluded, and so is an empty line below the last row. Such
            // a click is still used up, and the list stays open.
            if (y > view.list.y && y < view.list.y + view.list.height - 1 &&
                row < static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0))) {
                // The row under the mouse is chosen, then the list closes with it.
                win32::userMoveInList(combo, row);
                win32::userCloseList(combo, true);
            }
            return true;
        }
        // A click outside closes the list without taking the highlighted row, then goes on to
        // whatever control lies there.
        win32::userCloseList(combo, false);
    }
    // Searched from the last drawn to the first, so the control on top wins where two overlap;
    // group boxes were drawn before the rest.
    for (auto it = view.controls.rbegin(); it != view.controls.rend(); ++it) {
        const auto& [window, r] = *it;
        if (!r.contains(x, y) || !focusable(window) || !usable(window)) {
            continue;
        }
        if (window != win32::dialogFocus(view.dialog)) {
            SetFocus(window);
        }
        switch (win32::windowKind(window)) {
            case WindowKind::ComboBox:
                win32::userOpenList(window);
                return true;
            case WindowKind::Edit: {
                // The same border, inner width and scroll as drawEdit uses; they must stay alike,
                // or the click would mean another character than the one shown.
                const std::size_t length = win32::windowText(window).size();
                // The model turns an edit's WS_BORDER into a sunken client edge, as Windows does.
                const bool border =
                    ((win32::windowStyle(window) & WS_BORDER) != 0 ||
                     (static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE) != 0) &&
                    r.width >= 3;
                const int inner = border ? r.width - 2 : r.width;
                const std::size_t scroll = editScroll(editCursor(view, window), inner);
                const int offset = std::max(0, x - r.x - (border ? 1 : 0));
                // For a bordered edit at x 10 and 12 cells wide, the inner width is 10. With the
                // caret at 15 the text is scrolled by 6, so a click at x 14 is offset 3 and gives
                // index 9. Clicks past the text give its end.
                const std::size_t at = std::min(length, scroll + static_cast<std::size_t>(offset));
                view.cursors[window] = at;
                SendMessageW(window, EM_SETSEL, at, static_cast<LPARAM>(at));
                return true;
            }
            case WindowKind::Button:
                return win32::userClick(window);
            default:
                return true;
        }
    }
    return false;
}

}  // namespace

// The mask keeps the type apart from the other style bits. Types not listed, among them the plain
// and the default push button, count as Push; three-state boxes count as Check, and drawButton
// shows their third state.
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
    return win32::droppedListRows(combo);
}

HWND defaultButton(const DialogView& view) {
    return win32::enterButton(view.dialog);
}

// An edit with no stored caret has it at the end. A stored one is cut to the present length
// because the dialog may have set a shorter text since: 8 in a text of 5 gives 5.
std::size_t editCursor(const DialogView& view, HWND edit) {
    const auto it = view.cursors.find(edit);
    const std::size_t length = win32::windowText(edit).size();
    return it == view.cursors.end() ? length : std::min(it->second, length);
}

// Scrolls just far enough to keep the caret in the last cell: at width 10 a caret at 9 gives 0,
// and one at 12 gives 3. A field of one cell starts at the caret itself.
std::size_t editScroll(std::size_t cursor, int width) {
    if (width <= 1) {
        return cursor;
    }
    // The cursor may stand after the last character: keep a cell for it.
    const auto room = static_cast<std::size_t>(width - 1);
    return cursor > room ? cursor - room : 0;
}

// The model settles its focus first, as syncView copies the result. Both key handling and the
// drawing of the active dialog begin here, so both work from the same state.
void settleFocus(DialogView& view) {
    win32::settleDialogFocus(view.dialog);
    syncView(view);
}

// A click goes to clickAt; other keys go to the dialog manager first, and only what it leaves
// unused reaches the focused edit.
bool handleDialogKey(DialogView& view, const Key& key) {
    if (IsWindow(view.dialog) == FALSE) {
        return false;
    }
    settleFocus(view);
    bool used = false;
    if (key.code == Key::Click) {
        used = clickAt(view, key.x, key.y);
    } else if (const auto translated = dialogKeyOf(key)) {
        // Remembered before the call, because the key may move the focus or destroy the control.
        // The edit gets the key only if it still exists and still has the focus.
        HWND focus = view.focus;
        used = win32::dialogKey(view.dialog, *translated);
        if (!used && focus != nullptr && IsWindow(focus) != FALSE &&
            focus == win32::dialogFocus(view.dialog) && win32::windowKind(focus) == WindowKind::Edit) {
            used = editKey(view, focus, key);
        }
    }
    // The key may have closed the dialog, and then there is nothing left to read the view from.
    if (IsWindow(view.dialog) != FALSE) {
        syncView(view);
    }
    return used;
}

// While only the notice of drawTooSmall shows, Esc alone reaches the dialog, so no other key can
// change a control the user cannot see.
bool handleTooSmallKey(HWND dialog, const Key& key) {
    if (key.code != Key::Escape) {
        return false;
    }
    win32::DialogKey escape;
    escape.code = win32::DialogKey::Escape;
    return win32::dialogKey(dialog, escape);
}

// --- Message boxes and task dialogs -----------------------------------------------------------
namespace {

// The focus is an index into the choices, whereas escape and endOfInput are finished results,
// returned as they are.
ChoiceBox choiceBoxOf(std::wstring_view caption, std::wstring_view text, win32::ChoiceSet set) {
    ChoiceBox box;
    box.caption = caption;
    box.text = text;
    box.choices = std::move(set.choices);
    box.focus = static_cast<int>(set.defaultChoice);
    box.escape = set.escape;
    box.endOfInput = set.endOfInput;
    return box;
}

}  // namespace

ChoiceBox messageChoiceBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    // A box without a caption still says whose it is: the host's.
    return choiceBoxOf(caption.empty() ? std::wstring_view(L"morv") : caption, text,
                       win32::messageBoxChoices(type));
}

ChoiceBox taskChoiceBox(std::wstring_view title, std::wstring_view text,
                        const std::vector<win32::UserInterface::Choice>& choices) {
    return choiceBoxOf(title, text, win32::taskDialogChoices(choices));
}

int choiceFallback(const ChoiceBox& box) {
    return box.endOfInput;
}

// nullopt means that the box stays open; a value is the result that ends it.
std::optional<int> handleChoiceKey(ChoiceBox& box, const Key& key) {
    const int count = static_cast<int>(box.choices.size());
    // This must come before the lines below: the clamp would get its bounds reversed, and the
    // focus keys would divide by zero.
    if (count == 0) {
        return IDCANCEL;
    }
    box.focus = std::clamp(box.focus, 0, count - 1);
    auto chosen = [&](int index) { return box.choices[static_cast<std::size_t>(index)].result; };
    switch (key.code) {
        case Key::Left:
        case Key::Up:
        case Key::BackTab:
            // Adding count - 1 steps back without going negative: with 3 choices, focus 0 gives (0
            // + 2) % 3 = 2, the last one.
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
            // These rectangles come from drawChoiceBox, in the order of the choices. Before the
            // first drawing there are none, and a click chooses nothing.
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
