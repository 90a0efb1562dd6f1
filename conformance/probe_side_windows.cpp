// The Windows side: positions from the window manager, converted back to dialog units, and the
// user's actions as the keys and clicks a person would give.
#include "probe_side.h"

#include <cctype>
#include <map>
#include <string>

namespace probe {
namespace {

// Input reaches a window only when it and its dialog are enabled and shown.
bool takesInput(HWND control, const wchar_t* className) {
    wchar_t name[32] = {};
    GetClassNameW(control, name, 32);
    return IsWindow(control) && IsWindowEnabled(control) && IsWindowVisible(control) &&
           IsWindowEnabled(GetParent(control)) && lstrcmpiW(name, className) == 0;
}

// The dialog unit that maps to `pixels`, or -9999 when none does exactly.
int toDialogUnits(HWND dialog, int pixels, bool horizontal) {
    for (int units = -2000; units <= 2000; ++units) {
        RECT r = {0, 0, units, units};
        MapDialogRect(dialog, &r);
        if ((horizontal ? r.right : r.bottom) == pixels) {
            return units;
        }
    }
    return -9999;
}

void key(HWND window, UINT message, WPARAM code) {
    SendMessageW(window, message, code, 1);
    settle();
}

}  // namespace

bool controlRect(HWND dialog, HWND control, DialogRect& out) {
    RECT r;
    if (!GetWindowRect(control, &r)) {
        return false;
    }
    // A combo box's template height is that of the box with its list dropped.
    wchar_t name[32] = {};
    GetClassNameW(control, name, 32);
    if (lstrcmpiW(name, L"ComboBox") == 0) {
        SendMessageW(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
    }
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    out.x = toDialogUnits(dialog, r.left, true);
    out.y = toDialogUnits(dialog, r.top, false);
    out.cx = toDialogUnits(dialog, r.right - r.left, true);
    out.cy = toDialogUnits(dialog, r.bottom - r.top, false);
    return true;
}

bool userClick(HWND button) {
    if (!takesInput(button, L"Button")) {
        return false;
    }
    // Space pressed and released on the focused button is a click.
    SetFocus(button);
    settle();
    key(button, WM_KEYDOWN, VK_SPACE);
    key(button, WM_KEYUP, VK_SPACE);
    return true;
}

bool userSelectRow(HWND combo, int row) {
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (!takesInput(combo, L"ComboBox") || row < 0 || row >= count) {
        return false;
    }
    // One arrow key onto the row, from its neighbour (chosen silently beforehand).
    const bool fromAbove = row > 0;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(fromAbove ? row - 1 : row + 1), 0);
    key(combo, WM_KEYDOWN, fromAbove ? VK_DOWN : VK_UP);
    return true;
}

bool userType(HWND edit, const std::wstring& text) {
    if (!takesInput(edit, L"Edit")) {
        return false;
    }
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty()) {
        key(edit, WM_KEYDOWN, VK_DELETE);
    }
    for (wchar_t c : text) {
        key(edit, WM_CHAR, static_cast<WPARAM>(c));
    }
    return true;
}

bool userBackspace(HWND edit) {
    if (!takesInput(edit, L"Edit")) {
        return false;
    }
    const int length = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), length);
    key(edit, WM_CHAR, VK_BACK);
    return true;
}

namespace {

// Messages posted to the focus as the keyboard would give them, with the modifiers held in the
// key state that IsDialogMessage and the controls read; the loop hands each to IsDialogMessage.
void post(HWND target, UINT message, WPARAM vk, bool alt) {
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    LPARAM lParam = 1 | static_cast<LPARAM>(scan << 16);
    if (alt) {
        lParam |= 1 << 29;
    }
    if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        lParam |= static_cast<LPARAM>(3U << 30);
    }
    PostMessageW(target, message, vk, lParam);
}

void pump(HWND dialog) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

void userKey(HWND dialog, const std::string& name) {
    static const std::map<std::string, WPARAM> kCodes = {
        {"Tab", VK_TAB},   {"Up", VK_UP},        {"Down", VK_DOWN},  {"Left", VK_LEFT},  {"Right", VK_RIGHT},
        {"Home", VK_HOME}, {"End", VK_END},      {"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},  {"F1", VK_F1},
        {"F4", VK_F4},     {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE}, {"Space", VK_SPACE}};
    const KeyName parts = keyModifiers(name);
    const auto it = kCodes.find(parts.base);
    // A letter's key is its capital.
    const WPARAM vk = it != kCodes.end() ? it->second : static_cast<WPARAM>(std::toupper(parts.base.front()));
    BYTE state[256] = {};
    GetKeyboardState(state);
    BYTE held[256];
    CopyMemory(held, state, sizeof held);
    if (parts.shift) {
        held[VK_SHIFT] = held[VK_LSHIFT] = 0x80;
    }
    if (parts.alt) {
        held[VK_MENU] = held[VK_LMENU] = 0x80;
    }
    SetKeyboardState(held);
    const HWND target = GetFocus() != nullptr ? GetFocus() : dialog;
    post(target, parts.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, parts.alt);
    pump(dialog);
    const HWND after = GetFocus() != nullptr ? GetFocus() : dialog;
    post(after, parts.alt ? WM_SYSKEYUP : WM_KEYUP, vk, parts.alt);
    pump(dialog);
    SetKeyboardState(state);
}

void settle() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace probe
