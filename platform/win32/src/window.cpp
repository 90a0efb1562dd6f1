// The handle table, dialog creation and destruction, and the window functions of windows.h.
#include "window_model.h"

#include <win32/dialog_template.h>
#include <win32/resources.h>
#include <win32/text.h>

#include <win32/ui.h>

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <unordered_map>

namespace win32::detail {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepsSpareWindows = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepsSpareWindows = false;
#else
constexpr bool kKeepsSpareWindows = true;
#endif
#else
constexpr bool kKeepsSpareWindows = true;
#endif

// Back to a new window's state, keeping the buffers of its texts, rows and children unless
// they grew past what a usual dialog needs.
void recycle(Window& window) {
    constexpr std::size_t kKeptText = 1024;
    constexpr std::size_t kKeptRows = 256;
    static_cast<WindowState&>(window) = WindowState{};
    if (window.text.capacity() <= kKeptText && window.rowText.capacity() <= kKeptRows * 16 &&
        window.rows.capacity() <= kKeptRows && window.children.capacity() <= kKeptRows) {
        window.text.clear();
        window.rowText.clear();
        window.rows.clear();
        window.children.clear();
        if (window.handler.use_count() == 1) {
            *window.handler = nullptr;
        } else {
            window.handler.reset();
        }
    } else {
        window.handler.reset();
        window.text = std::wstring();
        window.rowText = std::wstring();
        window.rows = std::vector<ComboRow>();
        window.children = std::vector<HWND>();
    }
}

struct WindowTable {
    // By handle, which only grows: a new window goes at the end, and a lookup is a binary
    // search of the few windows alive.
    std::vector<std::pair<HWND, std::unique_ptr<Window>>> windows;

    auto position(HWND handle) {
        // Windows made one after the other sit side by side at the end: a dialog's controls
        // are found where their handles say, without a search.
        if (!windows.empty() && handle <= windows.back().first) {
            const auto back = reinterpret_cast<std::uintptr_t>(windows.back().first);
            const std::size_t behind = (back - reinterpret_cast<std::uintptr_t>(handle)) / kHandleStep;
            if (behind < windows.size()) {
                const auto guess = windows.end() - 1 - static_cast<std::ptrdiff_t>(behind);
                if (guess->first == handle) {
                    return guess;
                }
            }
        }
        return std::lower_bound(windows.begin(), windows.end(), handle,
                                [](const auto& entry, HWND h) { return entry.first < h; });
    }
    void erase(HWND handle) {
        if (const auto it = position(handle); it != windows.end() && it->first == handle) {
            std::unique_ptr<Window> gone = std::move(it->second);
            windows.erase(it);
            keepSpare(std::move(gone));
        }
    }
    // Windows that have gone, kept with their buffers for the next ones made: a dialog opened
    // again gets back the objects it had, the last gone made first. Under the address sanitizer
    // each window is freed, so that a reference kept past its window's end is still caught.
    std::vector<std::unique_ptr<Window>> spare;
    static constexpr std::size_t kSpareWindows = 64;
    void keepSpare(std::unique_ptr<Window> window) {
        if (kKeepsSpareWindows && spare.size() < kSpareWindows) {
            recycle(*window);
            spare.push_back(std::move(window));
        }
    }
    std::unique_ptr<Window> takeSpare() {
        if (spare.empty()) {
            return std::make_unique<Window>();
        }
        std::unique_ptr<Window> window = std::move(spare.back());
        spare.pop_back();
        return window;
    }
    // The dialogs, the only windows that another owns without being among its children.
    std::vector<HWND> dialogs;
    // Handles are never reused, so a stale handle cannot reach a newer window.
    static constexpr std::uintptr_t kHandleStep = 0x10;
    std::uintptr_t nextHandle = 0x10000;
    HWND focus = nullptr;  // the keyboard focus
};

// Made before any code runs and gone after all of it, so that windows of static objects stay
// reachable; and no first-use check on each look-up.
constinit WindowTable theTable;

WindowTable& table() {
    return theTable;
}

// find's body, for this file's hottest callers to have without a call through the library's
// symbol table.
inline Window* lookUp(HWND handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    WindowTable& t = table();
    const auto it = t.position(handle);
    return it == t.windows.end() || it->first != handle ? nullptr : it->second.get();
}

bool sameClass(std::wstring_view a, std::wstring_view b) {
    return equalNoCase(a, b);
}

WindowKind kindOfClass(std::wstring_view className) {
    struct Entry {
        std::wstring_view name;
        WindowKind kind;
    };
    static constexpr Entry kClasses[] = {
        {L"Button", WindowKind::Button},   {L"Edit", WindowKind::Edit},
        {L"Static", WindowKind::Static},   {L"ComboBox", WindowKind::ComboBox},
        {L"ListBox", WindowKind::ListBox}, {L"ScrollBar", WindowKind::ScrollBar},
    };
    for (const Entry& entry : kClasses) {
        if (sameClass(className, entry.name)) {
            return entry.kind;
        }
    }
    return WindowKind::Other;
}

bool within(HWND window, HWND ancestor) {
    for (const Window* w = find(window); w != nullptr; w = find(w->parent)) {
        if (w->handle == ancestor) {
            return true;
        }
    }
    return false;
}

// `parentGoing`: the caller is taking the window's parent down and has its list of children in
// hand already, so the window need not take itself out of it.
void destroyTree(HWND handle, bool parentGoing = false) {
    Window* window = lookUp(handle);
    if (window == nullptr) {
        return;
    }
    WindowTable& t = table();
    const auto ownsDialogs = [&t](HWND owner) {
        return std::any_of(t.dialogs.begin(), t.dialogs.end(), [owner](HWND dialog) {
            const Window* other = lookUp(dialog);
            return other != nullptr && other->parent == owner;
        });
    };
    // Taken out whole, so that the children need not take themselves out of it one by one,
    // and the last made first, so that each leaves the end of the table.
    std::vector<HWND> children;
    children.swap(window->children);
    bool othersWent = !children.empty();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // A control with nothing of its own, the usual case, only leaves the table.
        if (const Window* control = lookUp(*child); control != nullptr && control->children.empty() &&
                                                    control->kind != WindowKind::Dialog &&
                                                    !ownsDialogs(*child)) {
            t.erase(*child);
        } else {
            destroyTree(*child, true);
        }
    }
    // Owned dialogs go with their owner, as in Windows.
    std::vector<HWND> owned;
    if (ownsDialogs(handle)) {
        for (HWND dialog : t.dialogs) {
            if (const Window* other = lookUp(dialog); other != nullptr && other->parent == handle) {
                owned.push_back(dialog);
            }
        }
    }
    for (HWND other : owned) {
        destroyTree(other);
        othersWent = true;
    }
    if (othersWent) {
        window = lookUp(handle);
        if (window == nullptr) {
            return;
        }
    }
    children.clear();
    window->children.swap(children);  // the buffer stays with the window, for its next use
    if (!parentGoing) {
        if (Window* parent = lookUp(window->parent)) {
            std::erase(parent->children, handle);
        }
    }
    if (window->kind == WindowKind::Dialog) {
        std::erase(t.dialogs, handle);
    }
    t.erase(handle);
}

LRESULT copyText(std::wstring_view text, WPARAM capacity, LPARAM buffer) {
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(text.size(), capacity - 1);
    std::copy_n(text.data(), count, out);
    out[count] = L'\0';
    return static_cast<LRESULT>(count);
}

LRESULT setText(HWND handle, Window& window, LPARAM lParam) {
    // A drop-down list has no text of its own: it shows the selected row.
    if (window.kind == WindowKind::ComboBox && (window.style & CBS_TYPEMASK) == CBS_DROPDOWNLIST) {
        return CB_ERR;
    }
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    window.text = text != nullptr ? text : L"";
    notifyChange(handle, win32::ControlChange::Text);
    if (window.kind == WindowKind::Edit) {
        window.modified = false;
        window.selectionStart = window.selectionEnd = 0;
        notifyTextChanged(handle);
    }
    return TRUE;
}

// The styles the dialog manager adds to what the template says.
void adjustStyles(Window& control) {
    control.exStyle |= WS_EX_NOPARENTNOTIFY;
    if (control.kind == WindowKind::Edit && (control.style & WS_BORDER) != 0) {
        control.style &= ~WS_BORDER;
        control.exStyle |= WS_EX_CLIENTEDGE;  // the border is drawn sunken instead
    }
    if (control.kind == WindowKind::ComboBox && (control.style & CBS_TYPEMASK) != CBS_SIMPLE) {
        control.style &= ~WS_VSCROLL;  // the scroll bar belongs to the list that drops down
    }
}

}  // namespace

Window* find(HWND handle) {
    return lookUp(handle);
}

Window* require(HWND handle) {
    Window* window = find(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

Window& makeWindow(WindowKind kind) {
    WindowTable& t = table();
    const auto handle = reinterpret_cast<HWND>(t.nextHandle);
    t.nextHandle += WindowTable::kHandleStep;
    Window& window = *t.windows.emplace_back(handle, t.takeSpare()).second;
    window.handle = handle;
    window.kind = kind;
    if (kind == WindowKind::Dialog) {
        t.dialogs.push_back(handle);
    }
    return window;
}

void notifyParent(HWND control, WORD code) {
    const Window* window = find(control);
    if (window == nullptr || find(window->parent) == nullptr) {
        return;
    }
    SendMessageW(window->parent, WM_COMMAND,
                 MAKEWPARAM(LOWORD(static_cast<std::uintptr_t>(window->id)), code),
                 reinterpret_cast<LPARAM>(control));
}

void notifyTextChanged(HWND edit) {
    notifyParent(edit, EN_UPDATE);
    if (find(edit) != nullptr) {
        notifyParent(edit, EN_CHANGE);
    }
}

}  // namespace win32::detail

using win32::WindowKind;
using win32::detail::find;
using win32::detail::require;
using win32::detail::Window;

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = win32::detail::lookUp(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (message) {
        case WM_SETTEXT:
            return win32::detail::setText(handle, *window, lParam);
        case WM_GETTEXT:
            return win32::detail::copyText(window->text, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(window->text.size());
        default:
            break;
    }
    switch (window->kind) {
        case WindowKind::ComboBox:
            return win32::detail::comboMessage(*window, message, wParam, lParam);
        case WindowKind::Button:
            return win32::detail::buttonMessage(*window, message, wParam, lParam);
        case WindowKind::Edit:
            return win32::detail::editMessage(*window, message, wParam, lParam);
        case WindowKind::Static:
            return message == WM_GETDLGCODE ? DLGC_STATIC : 0;
        case WindowKind::Dialog: {
            if (message == DM_GETDEFID) {
                return window->defaultId != 0 ? static_cast<LRESULT>(MAKEWPARAM(
                                                    static_cast<WORD>(window->defaultId), DC_HASDEFID))
                                              : 0;
            }
            if (message == DM_SETDEFID) {
                window->defaultId = static_cast<int>(LOWORD(wParam));
                win32::detail::showDefaultLook(handle, nullptr);  // whatever has the focus
                return TRUE;
            }
            // A copy keeps the handler alive if it destroys its dialog or replaces itself.
            const std::shared_ptr<win32::MessageHandler> handler = window->handler;
            return handler != nullptr && *handler ? (*handler)(handle, message, wParam, lParam) : 0;
        }
        default:
            return 0;
    }
}

BOOL EnableWindow(HWND handle, BOOL enable) {
    Window* window = require(handle);
    if (window == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = !window->enabled();
    if (enable) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
        // A disabled window takes no keys: the focus in it is gone (its dialog still knows where
        // it was).
        if (HWND focus = GetFocus(); focus != nullptr && win32::detail::within(focus, handle)) {
            win32::detail::table().focus = nullptr;
            win32::detail::notifyChange(focus, win32::ControlChange::Focus);
            if (find(handle) == nullptr) {
                return wasDisabled ? TRUE : FALSE;
            }
        }
    }
    win32::detail::notifyChange(handle, win32::ControlChange::Enabled);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle) {
    const Window* window = require(handle);
    return window != nullptr && window->enabled() ? TRUE : FALSE;
}

BOOL IsWindow(HWND handle) {
    return find(handle) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle) {
    // Visible only when the window and the windows it sits in all are.
    const Window* window = require(handle);
    if (window == nullptr) {
        return FALSE;
    }
    for (; window != nullptr; window = window->kind == WindowKind::Dialog ? nullptr : find(window->parent)) {
        if (!window->visible()) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    Window* window = require(handle);
    if (window == nullptr) {
        return FALSE;
    }
    const bool wasVisible = window->visible();
    if (command == SW_HIDE) {
        window->style &= ~WS_VISIBLE;
    } else {
        window->style |= WS_VISIBLE;
    }
    win32::detail::notifyChange(handle, win32::ControlChange::Shown);
    return wasVisible ? TRUE : FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
    const Window* window = require(dialog);
    if (window == nullptr) {
        return nullptr;
    }
    // A dialog's controls lie in the table in the order of its list: walk both side by side,
    // and search only where they part.
    auto& windows = win32::detail::table().windows;
    auto at = windows.end();
    for (HWND child : window->children) {
        at = at != windows.end() && at->first == child ? at : win32::detail::table().position(child);
        if (at != windows.end() && at->first == child && at->second->id == id) {
            return child;
        }
        if (at != windows.end()) {
            ++at;
        }
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

LONG GetWindowLongW(HWND handle, int index) {
    const Window* window = require(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (index) {
        case GWL_STYLE:
            return static_cast<LONG>(window->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(window->exStyle);
        case GWL_ID:
            return window->id;
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

HWND GetWindow(HWND handle, UINT relation) {
    const Window* window = require(handle);
    if (window == nullptr) {
        return nullptr;
    }
    if (relation == GW_CHILD) {
        return window->children.empty() ? nullptr : window->children.front();
    }
    const Window* parent = find(window->parent);
    if (relation != GW_HWNDNEXT || parent == nullptr || window->kind == WindowKind::Dialog) {
        return nullptr;
    }
    const auto self = std::find(parent->children.begin(), parent->children.end(), handle);
    return self == parent->children.end() || self + 1 == parent->children.end() ? nullptr : *(self + 1);
}

int GetClassNameW(HWND handle, LPWSTR buffer, int max) {
    const Window* window = require(handle);
    if (window == nullptr || buffer == nullptr || max <= 0) {
        return 0;
    }
    return static_cast<int>(win32::detail::copyText(window->className, static_cast<WPARAM>(max),
                                                    reinterpret_cast<LPARAM>(buffer)));
}

int GetDlgCtrlID(HWND handle) {
    const Window* window = require(handle);
    return window != nullptr ? window->id : 0;
}

HWND GetParent(HWND handle) {
    const Window* window = require(handle);
    return window != nullptr && find(window->parent) != nullptr ? window->parent : nullptr;
}

BOOL SetWindowTextW(HWND handle, LPCWSTR text) {
    if (find(handle) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The message's own answer, so CB_ERR from a drop-down list comes through as it is.
    return static_cast<BOOL>(SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND handle, LPWSTR buffer, int max) {
    if (max <= 0) {
        require(handle);
        return 0;
    }
    return static_cast<int>(
        SendMessageW(handle, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND handle) {
    return static_cast<int>(SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0));
}

BOOL DestroyWindow(HWND handle) {
    if (require(handle) == nullptr) {
        return FALSE;
    }
    // The focus goes with the window; a dialog that goes hands it back to the dialog it sat over.
    HWND back = nullptr;
    auto& focus = win32::detail::table().focus;
    if (focus != nullptr && win32::detail::within(focus, handle)) {
        focus = nullptr;
        const Window* window = find(handle);
        if (const Window* owner = find(window->parent);
            window->kind == WindowKind::Dialog && owner != nullptr) {
            back = owner->focus;
        }
    }
    win32::detail::destroyTree(handle);
    if (back != nullptr && focus == nullptr && find(back) != nullptr) {
        SetFocus(back);
    }
    return TRUE;
}

HWND SetFocus(HWND handle) {
    if (handle != nullptr && require(handle) == nullptr) {
        return nullptr;
    }
    auto& focus = win32::detail::table().focus;
    const HWND previous = focus;
    if (previous == handle) {
        return previous;
    }
    focus = handle;
    if (find(previous) != nullptr) {
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
        win32::detail::notifyChange(previous, win32::ControlChange::Focus);
    }
    if (Window* window = find(handle); window != nullptr && focus == handle) {
        if (Window* dialog = find(window->parent); dialog != nullptr && dialog->kind == WindowKind::Dialog) {
            dialog->focus = handle;
        }
        SendMessageW(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
        win32::detail::notifyChange(handle, win32::ControlChange::Focus);
    }
    return find(previous) != nullptr ? previous : nullptr;
}

HWND GetFocus() {
    return win32::detail::table().focus;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* window = require(dialog);
    if (window == nullptr) {
        return FALSE;
    }
    if (window->kind != WindowKind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    window->ended = true;
    window->result = result;
    return TRUE;
}

int MessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT type) {
    // A null caption is Windows' "Error".
    return win32::currentUserInterface().messageBox(text != nullptr ? text : L"",
                                                    caption != nullptr ? caption : L"Error", type);
}

namespace win32 {

HWND createDialog(const DialogTemplate& dialogTemplate, HWND parent) {
    return createDialog(std::make_shared<const DialogTemplate>(dialogTemplate), parent);
}

HWND createDialog(std::shared_ptr<const DialogTemplate> shared, HWND parent) {
    if (shared == nullptr || (parent != nullptr && detail::require(parent) == nullptr)) {
        return nullptr;
    }
    const DialogTemplate& dialogTemplate = *shared;
    Window& dialog = detail::makeWindow(WindowKind::Dialog);
    dialog.className = L"#32770";  // the dialog class's published atom name
    dialog.style = dialogTemplate.style | WS_CLIPSIBLINGS | DS_3DLOOK;
    dialog.exStyle = dialogTemplate.exStyle;
    dialog.text = dialogTemplate.title;
    dialog.parent = parent;
    dialog.dialogTemplate = std::move(shared);
    const HWND handle = dialog.handle;
    dialog.children.reserve(dialogTemplate.items.size());
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        Window& control = detail::makeWindow(detail::kindOfClass(item.className));
        control.style = item.style;
        control.exStyle = item.exStyle;
        control.id = static_cast<int>(item.id);
        control.className = item.className;
        detail::adjustStyles(control);
        control.text = item.title;
        control.parent = handle;
        dialog.children.push_back(control.handle);
        if (dialog.defaultId == 0 && control.kind == WindowKind::Button &&
            (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            dialog.defaultId = control.id;
        }
    }
    return handle;
}

}  // namespace win32

HWND CreateDialogIndirectParamW(HINSTANCE /*instance*/, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM initParam) {
    const auto bytes = win32::loadedResourceAt(dialogTemplate);
    auto decoded = bytes ? win32::parseDialogTemplate(*bytes) : std::nullopt;
    if (!decoded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HWND dialog = win32::createDialog(*decoded, parent);
    if (dialog == nullptr) {
        return nullptr;
    }
    if (proc != nullptr) {
        win32::setMessageHandler(dialog, [proc](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            return static_cast<LRESULT>(proc(window, message, wParam, lParam));
        });
    }
    // The first control with a tab stop gets the focus, and WM_INITDIALOG names it.
    HWND focus = nullptr;
    for (HWND control : win32::childWindows(dialog)) {
        if ((win32::windowStyle(control) & WS_TABSTOP) != 0) {
            focus = control;
            break;
        }
    }
    // TRUE leaves the focus to the dialog manager; FALSE says the dialog set it itself.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam) != FALSE &&
        IsWindow(dialog) != FALSE && IsWindow(focus) != FALSE) {
        SetFocus(focus);
    }
    return IsWindow(dialog) ? dialog : nullptr;
}

namespace win32 {

void setMessageHandler(HWND dialog, MessageHandler handler) {
    Window* window = detail::find(dialog);
    if (window != nullptr && window->kind == WindowKind::Dialog) {
        if (window->handler.use_count() == 1) {
            *window->handler = std::move(handler);  // no call runs the one it has: reuse it
        } else {
            window->handler = std::make_shared<MessageHandler>(std::move(handler));
        }
    }
}

WindowKind windowKind(HWND window) {
    const Window* w = detail::find(window);
    return w != nullptr ? w->kind : WindowKind::Other;
}

DWORD windowStyle(HWND window) {
    const Window* w = detail::find(window);
    return w != nullptr ? w->style : 0;
}

std::wstring windowText(HWND window) {
    const Window* w = detail::find(window);
    return w != nullptr ? w->text : std::wstring();
}

std::vector<HWND> childWindows(HWND dialog) {
    const Window* w = detail::find(dialog);
    return w != nullptr ? w->children : std::vector<HWND>();
}

std::span<const HWND> childWindowsInPlace(HWND dialog) {
    const Window* w = detail::find(dialog);
    return w != nullptr ? std::span<const HWND>(w->children) : std::span<const HWND>();
}

const DialogTemplate* dialogTemplateOf(HWND dialog) {
    const Window* w = detail::find(dialog);
    return w != nullptr ? w->dialogTemplate.get() : nullptr;
}

bool isDialogEnded(HWND dialog) {
    const Window* w = detail::find(dialog);
    return w != nullptr && w->ended;
}

INT_PTR dialogResult(HWND dialog) {
    const Window* w = detail::find(dialog);
    return w != nullptr ? w->result : 0;
}

}  // namespace win32
