// The host's dialog framework: help topics, editor commands and the validity reports of angle
// edits.
#include <host/mvui.h>

#include <morvane/editor_command.h>
#include <morvane/help.h>
#include <win32/ui.h>
#include <win32/window.h>

namespace {

// Runs the host's modal dialogs and tells them when an angle edit turns valid or invalid. DoModal
// clears the state of the previous run; during a run BeginEditorCommand hides the window, and
// CompleteEditorCommand or CancelEditorCommand ends the command through endEditorCommand. Both
// ends are reported to the current user interface if it also implements the listener, which this
// cast finds out. Help requests join the dialog's prefix and name into one topic.
morvane::EditorCommandListener* editorCommandListener() {
    return dynamic_cast<morvane::EditorCommandListener*>(&win32::currentUserInterface());
}

}  // namespace

BOOL MvUiIsInputPending() {
    return win32::currentUserInterface().inputPending() ? TRUE : FALSE;
}

// --- CKsUiBaseDialog --------------------------------------------------------------------------
CKsUiBaseDialog::CKsUiBaseDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CKsUiBaseDialog::~CKsUiBaseDialog() = default;

void CKsUiBaseDialog::SetContextHelpPrefix(const wchar_t* prefix) {
    m_helpPrefix = prefix;
}

void CKsUiBaseDialog::SetDialogName(const wchar_t* name) {
    m_dialogName = name;
}

// --- CKsUiDialog ------------------------------------------------------------------------------
CKsUiDialog::CKsUiDialog(UINT templateId, CWnd* parent) : CKsUiBaseDialog(templateId, parent) {}

CKsUiDialog::~CKsUiDialog() = default;

INT_PTR CKsUiDialog::DoModal() {
    // The same dialog object can run again: an active flag left over would make BeginEditorCommand
    // return at once.
    m_editorCommandCancelled = false;
    m_editorCommandActive = false;
    m_reportedValidity.clear();
    // Also when a handler throws: an editor command does not outlive its dialog.
    struct RunEnd {
        CKsUiDialog& dialog;
        ~RunEnd() {
            // If the window is already gone here, endEditorCommand only clears the flag and the
            // listener hears nothing.
            if (dialog.m_editorCommandActive) {
                dialog.endEditorCommand(false);
            }
            // The keys are window handles of this run's controls, and the system may give the same
            // values to later windows.
            dialog.m_reportedValidity.clear();
        }
    } runEnd{*this};
    return CKsUiBaseDialog::DoModal();
}

// PreTranslateCommand calls this when an edit's validity changes and ignores the reply.
KSUI_REPLY CKsUiDialog::OnNotifyControlValid(UINT /*controlId*/, BOOL /*isValid*/) {
    return 0;
}

void CKsUiDialog::EnableFloatingWindows(BOOL enable) {
    m_floatingWindows = enable;
}

void CKsUiDialog::BeginEditorCommand() {
    // Commands do not nest: a second begin is ignored, so a single CompleteEditorCommand ends the
    // command however often it was begun.
    if (m_hWnd == nullptr || m_editorCommandActive) {
        return;
    }
    m_editorCommandActive = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
    if (auto* listener = editorCommandListener()) {
        listener->editorCommandBegan(m_hWnd);
    }
}

void CKsUiDialog::endEditorCommand(bool restore) {
    // Cleared before the listener is called, so that a complete or cancel made from within that
    // call does not end the command twice.
    m_editorCommandActive = false;
    if (m_hWnd == nullptr) {
        return;
    }
    if (restore) {
        ::ShowWindow(m_hWnd, SW_SHOW);
    }
    if (auto* listener = editorCommandListener()) {
        listener->editorCommandEnded(m_hWnd, restore);
    }
}

void CKsUiDialog::CompleteEditorCommand(BOOL restore) {
    if (m_editorCommandActive) {
        endEditorCommand(restore != FALSE);
    }
}

void CKsUiDialog::CancelEditorCommand() {
    if (m_editorCommandActive) {
        endEditorCommand(false);
    }
    // Set before OnCancel runs, so a handler can tell this cancel from one by the user. It is set
    // even when no command was active or the window is gone.
    m_editorCommandCancelled = true;
    if (m_hWnd == nullptr) {
        return;
    }
    OnCancel();
    // An OnCancel that keeps the dialog open would leave it hidden for good.
    if (m_hWnd != nullptr && IsWindow(m_hWnd) && !win32::isDialogEnded(m_hWnd)) {
        EndDialog(IDCANCEL);
    }
}

BOOL CKsUiDialog::PreTranslateCommand(WPARAM wParam, LPARAM lParam) {
    const auto control = reinterpret_cast<HWND>(lParam);
    if (HIWORD(wParam) == EN_CHANGE && control != nullptr && m_hWnd != nullptr &&
        ::GetParent(control) == m_hWnd) {
        // FromHandlePermanent finds only controls that have a lasting CWnd object attached; for
        // others it gives null and the change goes unreported.
        auto* edit = dynamic_cast<CMvUiAngleEdit*>(CWnd::FromHandlePermanent(control));
        if (edit != nullptr && edit->m_hWnd == control) {
            const bool valid = edit->Validate() != 0;
            // try_emplace stores the value only for a control not seen in this run, so the first
            // change is reported whatever its result. After that only a flip is: valid, valid,
            // invalid, invalid gives reports at the first and third change.
            const auto [entry, first] = m_reportedValidity.try_emplace(control, valid);
            if (first || entry->second != valid) {
                entry->second = valid;
                OnNotifyControlValid(static_cast<UINT>(::GetDlgCtrlID(control)), valid ? TRUE : FALSE);
            }
        }
    }
    // The command goes on to the base class in every case, so the validity report does not swallow
    // the notification.
    return CKsUiBaseDialog::PreTranslateCommand(wParam, lParam);
}

// --- CMvUiDialog ------------------------------------------------------------------------------
CMvUiDialog::CMvUiDialog(UINT templateId, CWnd* parent, HINSTANCE resourceInstance)
    : CKsUiDialog(templateId, parent) {
    m_hTemplateInstance = resourceInstance;
}

CMvUiDialog::~CMvUiDialog() = default;

void CMvUiDialog::OnDialogHelp() {
    const CString& prefix = GetContextHelpPrefix();
    const CString& name = GetDialogName();
    CString topic = prefix;
    // The slash stands only between two parts: prefix "a" and name "b" give "a/b", while either
    // one alone is used as it is.
    if (!prefix.IsEmpty() && !name.IsEmpty()) {
        topic += L'/';
    }
    topic += name;
    if (topic.IsEmpty()) {
        win32::currentUserInterface().write(L"No help topic for this dialog.\n");
        return;
    }
    morvane::showHelp(topic.str());
}

BOOL CMvUiDialog::OnHelpInfo() {
    OnDialogHelp();
    return TRUE;
}

void CMvUiDialog::OnHelpButton() {
    OnDialogHelp();
}

// The help button takes the same path as OnHelpInfo; commands without an entry here go on to the
// map of CKsUiDialog.
BEGIN_MESSAGE_MAP(CMvUiDialog, CKsUiDialog)
ON_BN_CLICKED(ID_HELP, OnHelpButton)
END_MESSAGE_MAP()
