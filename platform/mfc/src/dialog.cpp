// CDialog's modal run on the window model and the current user interface.
#include "handle_map.h"

#include <win32/dialog_template.h>
#include <win32/ui.h>

#include <optional>
#include <utility>

namespace {

int g_modalDepth = 0;

// Runs a clean-up step on every way out of a scope. A step that throws while an exception is
// already on its way would end the process, so failures in clean-up are swallowed.
template <class F>
class ScopeExit {
  public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() {
        try {
            f_();
        } catch (...) {  // NOLINT(bugprone-empty-catch)
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    F f_;
};

bool runningAndOpen(HWND dialog) {
    return IsWindow(dialog) != FALSE && !win32::isDialogEnded(dialog);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    if (m_hWnd != nullptr) {
        return -1;  // this object is already running a dialog
    }
    std::shared_ptr<const win32::DialogTemplate> loaded;
    if (m_pTemplate == nullptr) {
        const HINSTANCE instance = m_hTemplateInstance != nullptr
                                       ? m_hTemplateInstance
                                       : AfxFindResourceHandle(m_nIDTemplate, RT_DIALOG_ID);
        if (instance != nullptr) {
            loaded = win32::sharedDialogTemplate(instance, static_cast<int>(m_nIDTemplate));
        }
        if (!loaded) {
            return -1;
        }
    }

    HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    if (parent == nullptr) {
        if (const CWnd* main = AfxGetMainWnd()) {
            parent = main->m_hWnd;
        }
    }
    if (parent != nullptr && IsWindow(parent) == FALSE) {
        parent = nullptr;
    }

    // The parent takes no input while the dialog runs; it gets back the state it had.
    const bool reenableParent = parent != nullptr && ::IsWindowEnabled(parent) != FALSE;
    if (reenableParent) {
        ::EnableWindow(parent, FALSE);
    }
    const ScopeExit restoreParent([parent, reenableParent] {
        if (reenableParent && IsWindow(parent) != FALSE) {
            ::EnableWindow(parent, TRUE);
        }
    });

    const HWND dialog =
        loaded ? win32::createDialog(loaded, parent) : win32::createDialog(*m_pTemplate, parent);
    if (dialog == nullptr) {
        return -1;
    }
    ++g_modalDepth;
    win32::UserInterface* opened = nullptr;
    const ScopeExit destroy([this, dialog, &opened] {
        --g_modalDepth;
        if (opened != nullptr) {
            opened->dialogClosed(dialog);
        }
        mfc::detail::releaseDialogWindows(dialog);
        if (m_hWnd == dialog) {
            Detach();
        }
        if (IsWindow(dialog) != FALSE) {
            DestroyWindow(dialog);
        }
    });

    Attach(dialog);
    win32::setMessageHandler(dialog, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_HELP) {
            return OnHelpInfo();
        }
        return message == WM_COMMAND ? OnCommand(wParam, lParam) : 0;
    });
    // TRUE leaves the focus to the dialog manager: the first tab stop.
    if (OnInitDialog() != FALSE && IsWindow(dialog) != FALSE) {
        ::SetFocus(::GetNextDlgTabItem(dialog, nullptr, FALSE));
    }
    ::ShowWindow(dialog, SW_SHOW);

    opened = &win32::currentUserInterface();
    opened->dialogOpened(dialog);
    while (runningAndOpen(dialog)) {
        if (!win32::currentUserInterface().dialogAction(dialog)) {
            // No input left: cancel as Esc would, and end even if OnCancel declines.
            OnCancel();
            if (runningAndOpen(dialog)) {
                ::EndDialog(dialog, IDCANCEL);
            }
        }
    }
    // A dialog destroyed without EndDialog has no result.
    return IsWindow(dialog) != FALSE ? win32::dialogResult(dialog) : -1;
}

BOOL CDialog::OnHelpInfo() {
    return FALSE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int nResult) {
    if (m_hWnd != nullptr) {
        ::EndDialog(m_hWnd, nResult);
    }
}

namespace mfc {

int modalDialogDepth() {
    return g_modalDepth;
}

}  // namespace mfc
