// Our side: positions come from the template the dialog was built from, and the user's actions
// are the window model's own.
#include "probe_side.h"

#include <win32/dialog_manager.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <map>
#include <string>

namespace probe {

// Template items and child windows are matched by position: the third child takes the third item's
// rectangle. The equal counts guard that pairing, so a dialog with a child added or missing
// answers false and leaves `out` as it was.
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

// The model is given the whole text that one backspace at the end would leave: "abc" goes in as
// "ab". An empty text is passed on unchanged, so userEdit still decides the answer.
bool userBackspace(HWND edit) {
    std::wstring text = win32::windowText(edit);
    if (!text.empty()) {
        text.pop_back();
    }
    return win32::userEdit(edit, text);
}

void userKey(HWND dialog, const std::string& name) {
    using win32::DialogKey;
    static const std::map<std::string, DialogKey::Code> kCodes = {
        {"Tab", DialogKey::Tab},   {"Up", DialogKey::Up},       {"Down", DialogKey::Down},
        {"Left", DialogKey::Left}, {"Right", DialogKey::Right}, {"Home", DialogKey::Home},
        {"End", DialogKey::End},   {"PgUp", DialogKey::PageUp}, {"PgDn", DialogKey::PageDown},
        {"F1", DialogKey::F1},     {"F4", DialogKey::F4},       {"Enter", DialogKey::Enter},
        {"Esc", DialogKey::Escape}};
    const KeyName parts = keyModifiers(name);
    DialogKey key;
    key.shift = parts.shift;
    key.alt = parts.alt;
    if (const auto it = kCodes.find(parts.base); it != kCodes.end()) {
        key.code = it->second;
    } else {
        // Names outside the table become character keys, so "Shift-a" gives 'a' with the shift
        // flag set, not 'A'. Only the first character counts, and the name must have one left
        // after its modifiers.
        key.code = DialogKey::Character;
        key.ch = parts.base == "Space" ? L' ' : static_cast<wchar_t>(parts.base.front());
    }
    win32::dialogKey(dialog, key);
}

// The functions here call the model directly and post no messages themselves, so there is no queue
// to drain.
void settle() {}

}  // namespace probe
