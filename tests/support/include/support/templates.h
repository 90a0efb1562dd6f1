// Dialog templates built in code, for tests that need a dialog without a resource library.
#pragma once

#include <win32/dialog_template.h>
#include <win32/windows.h>

#include <utility>
#include <vector>

namespace testsupport {

// What a visible control carries in its style.
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

// Where a control lies, in dialog units.
struct Place {
    short x = 0, y = 0, cx = 0, cy = 0;
};

// One control as a resource script gives it; `style` is the whole style (kShown included).
inline win32::DialogItemTemplate control(const wchar_t* className, int id, DWORD style,
                                         const wchar_t* title = L"", Place at = {}) {
    win32::DialogItemTemplate item;
    item.className = className;
    item.id = static_cast<DWORD>(id);
    item.style = style;
    item.title = title;
    item.x = at.x;
    item.y = at.y;
    item.cx = at.cx;
    item.cy = at.cy;
    return item;
}

// A dialog with these controls, in this (tab) order.
inline win32::DialogTemplate dialogTemplate(const wchar_t* title,
                                            std::vector<win32::DialogItemTemplate> items,
                                            DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME) {
    win32::DialogTemplate dialog;
    dialog.style = style;
    dialog.title = title;
    dialog.items = std::move(items);
    return dialog;
}

}  // namespace testsupport
