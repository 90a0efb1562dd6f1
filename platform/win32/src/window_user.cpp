// The user's actions on controls, and the combo-box introspection and test hooks.
#include "window_model.h"

#include <win32/dialog_queries.h>

#include <algorithm>

namespace win32 {
namespace {

using detail::find;
using detail::Window;

// A control takes the user's input only when it and its dialog are enabled and visible, as a
// disabled or hidden window in Windows gets no mouse or keyboard input.
Window* acceptingInput(HWND control, WindowKind kind) {
    Window* window = find(control);
    if (window == nullptr || window->kind != kind || !window->enabled() || !window->visible()) {
        return nullptr;
    }
    const Window* dialog = find(window->parent);
    if (dialog != nullptr && (!dialog->enabled() || !dialog->visible())) {
        return nullptr;
    }
    return window;
}

// The auto radio buttons that share a group with `button`: from the nearest control at or before
// it that starts a group, to the control before the next one that does.
std::vector<Window*> radioGroupOf(const Window& button) {
    std::vector<Window*> group;
    for (HWND radio : radioGroup(button.handle)) {
        if (Window* control = find(radio); control->buttonType() == BS_AUTORADIOBUTTON) {
            group.push_back(control);
        }
    }
    return group;
}

}  // namespace

namespace {

// The user's choice of a row: the field shows it, then the parent hears `final` (CBN_SELENDOK,
// when the choice is made at once) and CBN_SELCHANGE. Windows notifies also when the row was
// already selected.
bool chooseRow(HWND combo, int row, bool final) {
    Window* window = acceptingInput(combo, WindowKind::ComboBox);
    if (window == nullptr || row < 0 || row >= static_cast<int>(window->rows.size())) {
        return false;
    }
    window->selection = row;
    window->text = window->rowTextAt(static_cast<std::size_t>(row));
    detail::notifyChange(combo, ControlChange::Selection);
    if (final) {
        detail::notifyParent(combo, CBN_SELENDOK);
    }
    if (find(combo) != nullptr) {
        detail::notifyParent(combo, CBN_SELCHANGE);
    }
    return true;
}

}  // namespace

bool userSelectRow(HWND combo, int row) {
    // Final at once, as with an arrow key on the closed list.
    return chooseRow(combo, row, true);
}

bool userMoveInList(HWND combo, int row) {
    return chooseRow(combo, row, false);
}

bool userOpenList(HWND combo) {
    Window* window = acceptingInput(combo, WindowKind::ComboBox);
    if (window == nullptr || window->rows.empty()) {
        return false;
    }
    detail::dropList(combo, true, false);
    return true;
}

bool userCloseList(HWND combo, bool accept) {
    const Window* window = find(combo);
    if (window == nullptr || !window->dropped) {
        return false;
    }
    detail::dropList(combo, false, accept);
    return true;
}

bool userClick(HWND button) {
    Window* window = acceptingInput(button, WindowKind::Button);
    if (window == nullptr || window->buttonType() == BS_GROUPBOX) {
        return false;
    }
    switch (window->buttonType()) {
        case BS_AUTOCHECKBOX:
            window->check = window->check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
            detail::notifyChange(button, ControlChange::Check);
            break;
        case BS_AUTO3STATE:
            window->check = (window->check + 1) % 3;
            detail::notifyChange(button, ControlChange::Check);
            break;
        case BS_AUTORADIOBUTTON:
            for (Window* other : radioGroupOf(*window)) {
                detail::setCheck(*other, BST_UNCHECKED);
            }
            detail::setCheck(*window, BST_CHECKED);
            break;
        default:
            break;  // push buttons and the non-auto kinds leave the state to their owner
    }
    detail::notifyParent(button, BN_CLICKED);
    return true;
}

bool userEdit(HWND edit, std::wstring newText) {
    Window* window = acceptingInput(edit, WindowKind::Edit);
    if (window == nullptr) {
        return false;
    }
    newText.resize(std::min(newText.find(L'\0'), newText.size()));  // as on Windows: text ends at a NUL
    if (window->text == newText) {
        return true;
    }
    window->text = std::move(newText);
    window->modified = true;
    window->selectionStart = window->selectionEnd = static_cast<DWORD>(window->text.size());
    detail::notifyChange(edit, ControlChange::Text);
    detail::notifyTextChanged(edit);
    return true;
}

bool userType(HWND edit, std::wstring text) {
    if (acceptingInput(edit, WindowKind::Edit) == nullptr) {
        return false;
    }
    text.resize(std::min(text.find(L'\0'), text.size()));
    if (text.empty()) {
        return userEdit(edit, L"");
    }
    // A handler may disable or destroy the edit between keystrokes; typing stops there.
    for (std::size_t length = 1; length <= text.size(); ++length) {
        if (!userEdit(edit, text.substr(0, length))) {
            return length > 1;
        }
    }
    return true;
}

bool comboRowHasItemData(HWND combo, int row) {
    const Window* window = find(combo);
    return window != nullptr && row >= 0 && row < static_cast<int>(window->rows.size()) &&
           window->rows[static_cast<std::size_t>(row)].hasData;
}

void setComboAddRefusal(HWND combo, std::function<bool(const std::wstring&)> refuse) {
    Window* window = find(combo);
    if (window != nullptr && window->kind == WindowKind::ComboBox) {
        window->refuseAdd = std::move(refuse);
    }
}

}  // namespace win32
