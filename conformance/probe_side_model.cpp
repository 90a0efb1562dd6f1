// Our side: positions come from the template the dialog was built from, and the user's actions
// are the window model's own.
#include "probe_side.h"

#include <win32/dialog_manager.h>
#include <win32/library.h>
#include <win32/window.h>

namespace probe {

bool controlRect(HWND dialog, HWND control, DialogRect& out) {
    const win32::DialogTemplate* dialogTemplate = win32::dialogTemplateOf(dialog);
    const auto controls = win32::childWindows(dialog);
    if (dialogTemplate == nullptr || controls.size() != dialogTemplate->items.size()) {
        return false;
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == control) {
            const win32::DialogItemTemplate& item = dialogTemplate->items[i];
            out = {item.x, item.y, item.cx, item.cy};
            return true;
        }
    }
    return false;
}

bool userClick(HWND button) {
    return win32::userClick(button);
}

bool userSelectRow(HWND combo, int row) {
    return win32::userSelectRow(combo, row);
}

bool userType(HWND edit, const std::wstring& text) {
    return win32::userType(edit, text);
}

bool userBackspace(HWND edit) {
    std::wstring text = win32::windowText(edit);
    if (!text.empty()) {
        text.pop_back();
    }
    return win32::userEdit(edit, text);
}

void userKey(HWND dialog, Key key, wchar_t ch) {
    using win32::DialogKey;
    DialogKey k;
    switch (key) {
        case Key::Tab:
            k.code = DialogKey::Tab;
            break;
        case Key::ShiftTab:
            k.code = DialogKey::Tab;
            k.shift = true;
            break;
        case Key::Up:
            k.code = DialogKey::Up;
            break;
        case Key::AltUp:
            k.code = DialogKey::Up;
            k.alt = true;
            break;
        case Key::Down:
            k.code = DialogKey::Down;
            break;
        case Key::AltDown:
            k.code = DialogKey::Down;
            k.alt = true;
            break;
        case Key::Left:
            k.code = DialogKey::Left;
            break;
        case Key::Right:
            k.code = DialogKey::Right;
            break;
        case Key::Home:
            k.code = DialogKey::Home;
            break;
        case Key::End:
            k.code = DialogKey::End;
            break;
        case Key::PageUp:
            k.code = DialogKey::PageUp;
            break;
        case Key::PageDown:
            k.code = DialogKey::PageDown;
            break;
        case Key::Enter:
            k.code = DialogKey::Enter;
            break;
        case Key::Escape:
            k.code = DialogKey::Escape;
            break;
        case Key::F1:
            k.code = DialogKey::F1;
            break;
        case Key::F4:
            k.code = DialogKey::F4;
            break;
        case Key::Space:
            k.code = DialogKey::Character;
            k.ch = L' ';
            break;
        case Key::Char:
            k.code = DialogKey::Character;
            k.ch = ch;
            break;
        case Key::AltChar:
            k.code = DialogKey::Character;
            k.ch = ch;
            k.alt = true;
            break;
    }
    win32::dialogKey(dialog, k);
}

void settle() {}

}  // namespace probe
