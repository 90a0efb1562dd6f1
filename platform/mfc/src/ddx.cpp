// Dialog data exchange.
#include <mfc/afxwin.h>

#include <algorithm>

namespace {

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct DataExchangeFailure {};

// Moves values between a dialog's controls and variables. UpdateData builds a CDataExchange and
// passes it to DoDataExchange, where the DDX functions find their control through PrepareCtrl.
// DDX_Control binds an object to the window; the others copy in the direction of
// m_bSaveAndValidate, TRUE reading the controls and FALSE filling them. A control that isn't found
// leaves its variable as it was, while Fail abandons the whole exchange.
bool isRadioButton(HWND window) {
    if (win32::windowKind(window) != win32::WindowKind::Button) {
        return false;
    }
    // The button type is a number in the masked bits, not a set of flags, so it is compared as a
    // whole.
    const DWORD type = win32::windowStyle(window) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int id) {
    if (m_pDlgWnd == nullptr || m_pDlgWnd->m_hWnd == nullptr) {
        return nullptr;
    }
    return ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
}

void CDataExchange::Fail() {
    throw DataExchangeFailure{};
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    if (m_hWnd == nullptr || IsWindow(m_hWnd) == FALSE) {
        return FALSE;
    }
    CDataExchange exchange(this, bSaveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const DataExchangeFailure&) {
        // Nothing is rolled back: variables exchanged before the failure keep their new values.
        return FALSE;
    }
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (pDX == nullptr) {
        return;
    }
    // Bound already in this run: nothing to do. A handle left over from a window that has gone
    // is replaced.
    if (control.m_hWnd != nullptr && IsWindow(control.m_hWnd) != FALSE) {
        return;
    }
    const HWND window = pDX->PrepareCtrl(id);
    if (window == nullptr) {
        return;
    }
    // Attach refuses an object that still holds a handle, so a stale one has to go first.
    control.Detach();
    control.Attach(window);
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
    if (pDX == nullptr) {
        return;
    }
    const HWND first = pDX->PrepareCtrl(firstId);
    if (first == nullptr) {
        return;
    }
    const std::vector<HWND> controls = win32::childWindows(pDX->m_pDlgWnd->m_hWnd);
    std::vector<HWND> group;
    // The group runs from the first control up to the next one with WS_GROUP. The first is exempt
    // from that test, as it normally carries the style itself. Other controls in between are
    // skipped and take no index.
    for (auto it = std::find(controls.begin(), controls.end(), first); it != controls.end(); ++it) {
        if (*it != first && (win32::windowStyle(*it) & WS_GROUP) != 0) {
            break;
        }
        if (isRadioButton(*it)) {
            group.push_back(*it);
        }
    }
    if (pDX->m_bSaveAndValidate) {
        // Stays -1 if no button is checked. In the other direction -1 equals no index, so it
        // clears the whole group.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (SendMessageW(group[i], BM_GETCHECK, 0, 0) != 0) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        const bool checked = static_cast<int>(i) == value;
        SendMessageW(group[i], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    if (pDX == nullptr) {
        return;
    }
    const HWND window = pDX->PrepareCtrl(id);
    if (window == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = CString(win32::windowText(window));
    } else {
        SetWindowTextW(window, value);
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    if (pDX == nullptr) {
        return;
    }
    const HWND window = pDX->PrepareCtrl(id);
    if (window == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(SendMessageW(window, BM_GETCHECK, 0, 0));
    } else {
        SendMessageW(window, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}
