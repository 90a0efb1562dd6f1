// CWnd and the control wrappers: thin layers over the window model's messages.
#include "handle_map.h"

#include <algorithm>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>

namespace mfc::detail {
namespace {

// Links CWnd objects to window handles and turns member calls into window calls and messages.
// Attach enters an object in the permanent list, and Detach or the destructor takes it out;
// FromHandle returns that object, or else a wrapper owned by the temporary map. The permanent list
// owns nothing, so an object must be unbound before its memory goes. Commands enter at OnCommand,
// which offers them to PreTranslateCommand and then to the message maps.
struct HandleMaps {
    // In binding order: the first object bound to a window answers for it.
    std::vector<std::pair<HWND, CWnd*>> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};

// Never destroyed: CWnd objects with static storage unbind themselves at exit.
HandleMaps& maps() {
    static auto* instance = new HandleMaps;
    return *instance;
}

// The wrapper gets the class that fits the kind of window, so a caller may cast the result of
// FromHandle or GetDlgItem to CButton, CEdit and so on.
std::unique_ptr<CWnd> makeWrapper(HWND window) {
    switch (win32::windowKind(window)) {
        case win32::WindowKind::Button:
            return std::make_unique<CButton>();
        case win32::WindowKind::ComboBox:
            return std::make_unique<CComboBox>();
        case win32::WindowKind::Edit:
            return std::make_unique<CEdit>();
        case win32::WindowKind::Static:
            return std::make_unique<CStatic>();
        default:
            return std::make_unique<CWnd>();
    }
}

void dropTemporary(HWND window) {
    auto& temporary = maps().temporary;
    const auto it = temporary.find(window);
    if (it != temporary.end()) {
        // Moved out before the erase, which would destroy the wrapper while it is still needed; it
        // is destroyed at the end of this block, when the map no longer lists it.
        const std::unique_ptr<CWnd> wrapper = std::move(it->second);
        temporary.erase(it);
        wrapper->m_hWnd = nullptr;
    }
}

}  // namespace

// Duplicates are not refused: if two objects are bound to one window, the second answers for it
// once the first is unbound.
void bindPermanent(HWND window, CWnd* object) {
    maps().permanent.emplace_back(window, object);
}

void unbindPermanent(const CWnd* object) {
    // Searches by object, not by window, so other objects on the same window stay bound. An object
    // that was never bound, such as a temporary wrapper, is no error.
    std::erase_if(maps().permanent, [object](const auto& entry) { return entry.second == object; });
}

void releaseDialogWindows(HWND dialog) {
    // Nothing below makes or destroys a window, so the controls are read where they lie.
    const std::span<const HWND> windows = win32::childWindowsInPlace(dialog);
    const auto isControl = [&windows](HWND window) {
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    };
    auto& permanent = maps().permanent;
    for (auto& [window, object] : permanent) {
        if (isControl(window)) {
            // Has to happen before the entries are erased, as they are the only way to reach the
            // objects here. With a null handle an object can be bound again by DDX_Control in the
            // next run.
            object->m_hWnd = nullptr;
        }
    }
    std::erase_if(permanent, [&isControl](const auto& entry) { return isControl(entry.first); });
    if (maps().temporary.empty()) {
        return;
    }
    for (HWND window : windows) {
        dropTemporary(window);
    }
    dropTemporary(dialog);
}

}  // namespace mfc::detail

// Removes the object's entries so that no lookup returns a dead pointer. The window itself is not
// destroyed.
CWnd::~CWnd() {
    mfc::detail::unbindPermanent(this);
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    for (const auto& [handle, object] : mfc::detail::maps().permanent) {
        if (handle == window) {
            return object;
        }
    }
    return nullptr;
}

// The caller doesn't own the result. A wrapper lasts until its dialog is released or until a later
// call finds its window gone, so the pointer is not for keeping.
CWnd* CWnd::FromHandle(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    if (CWnd* bound = FromHandlePermanent(window)) {
        return bound;
    }
    auto& temporary = mfc::detail::maps().temporary;
    // Wrappers of windows that have gone are no longer valid; handles are never reused.
    std::erase_if(temporary, [](const auto& entry) { return !IsWindow(entry.first); });
    // Adds an empty slot for a window not seen before. Otherwise it finds the existing wrapper, so
    // repeated calls give the same pointer.
    auto& slot = temporary[window];
    if (!slot) {
        slot = mfc::detail::makeWrapper(window);
        slot->m_hWnd = window;
    }
    return slot.get();
}

BOOL CWnd::Attach(HWND window) {
    // An object stands for one window at a time: a second Attach fails, even with the same handle,
    // until Detach is called.
    if (window == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    m_hWnd = window;
    mfc::detail::bindPermanent(window, this);
    return TRUE;
}

// Unbinds the object but leaves the window alive; the caller gets the handle back, or null if
// there was none.
HWND CWnd::Detach() {
    const HWND window = m_hWnd;
    mfc::detail::unbindPermanent(this);
    m_hWnd = nullptr;
    return window;
}

CWnd* CWnd::GetDlgItem(int id) const {
    // An id without a control ends as null too, since FromHandle passes a null handle through.
    return m_hWnd != nullptr ? FromHandle(::GetDlgItem(m_hWnd, id)) : nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::ShowWindow(int command) {
    return ::ShowWindow(m_hWnd, command);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

void CWnd::SetWindowText(LPCWSTR text) {
    SetWindowTextW(m_hWnd, text != nullptr ? text : L"");
}

void CWnd::GetWindowText(CString& text) const {
    text = CString(win32::windowText(m_hWnd));
}

int CWnd::GetWindowText(LPWSTR buffer, int max) const {
    return GetWindowTextW(m_hWnd, buffer, max);
}

int CWnd::GetWindowTextLength() const {
    return GetWindowTextLengthW(m_hWnd);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::SetDlgItemText(int id, LPCWSTR text) {
    SetWindowTextW(::GetDlgItem(m_hWnd, id), text != nullptr ? text : L"");
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    text = CString(win32::windowText(::GetDlgItem(m_hWnd, id)));
    // Measured on the string just stored, so it is the full length of the text.
    return text.GetLength();
}

void CWnd::CheckDlgButton(int id, UINT check) {
    SendMessageW(::GetDlgItem(m_hWnd, id), BM_SETCHECK, check, 0);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    return static_cast<UINT>(SendMessageW(::GetDlgItem(m_hWnd, id), BM_GETCHECK, 0, 0));
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (PreTranslateCommand(wParam, lParam)) {
        return TRUE;
    }
    // The low word is the control or command id and the high word the notification code:
    // 0x00010064 gives id 100 and code 1. The maps don't see lParam.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

BOOL CWnd::PreTranslateCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return FALSE;
}

// The base class exchanges nothing, so UpdateData succeeds on a plain window without moving a
// value.
void CWnd::DoDataExchange(CDataExchange* /*pDX*/) {}

// --- Controls ---------------------------------------------------------------------------------

int CButton::GetCheck() const {
    return static_cast<int>(SendMessage(BM_GETCHECK));
}

void CButton::SetCheck(int check) {
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}

BOOL CEdit::GetModify() const {
    return SendMessage(EM_GETMODIFY) != 0 ? TRUE : FALSE;
}

void CEdit::SetModify(BOOL modified) {
    SendMessage(EM_SETMODIFY, modified != FALSE ? TRUE : FALSE);
}

// Returns the row of the new string, or a negative value on failure. In a sorted list that row
// need not be the last.
int CComboBox::AddString(LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::GetCount() const {
    return static_cast<int>(SendMessage(CB_GETCOUNT));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessage(CB_GETCURSEL));
}

// By Win32 convention a row of -1 clears the selection, and the call then returns -1 although
// nothing went wrong.
int CComboBox::SetCurSel(int row) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(row)));
}

DWORD_PTR CComboBox::GetItemData(int row) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(row)));
}

int CComboBox::SetItemData(int row, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(data)));
}

void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}

int CComboBox::GetLBTextLen(int row) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(row)));
}

// Nothing here limits the copy, so the buffer must hold GetLBTextLen(row) + 1 characters.
int CComboBox::GetLBText(int row, LPWSTR buffer) const {
    return static_cast<int>(
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer)));
}

void CComboBox::GetLBText(int row, CString& text) const {
    const int length = GetLBTextLen(row);
    // A negative length means the row doesn't exist; it must be caught before the cast to size_t
    // makes it huge.
    if (length < 0) {
        text.Empty();
        return;
    }
    // One extra character for the terminator that CB_GETLBTEXT writes.
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetLBText(row, buffer.data());
    // Drops the terminator again: a length of 5 gives a buffer of 6, and 5 copied characters leave
    // 5. An error code or zero leaves an empty string.
    buffer.resize(copied > 0 ? std::min(static_cast<std::size_t>(copied), buffer.size() - 1) : 0);
    text = CString(buffer);
}
