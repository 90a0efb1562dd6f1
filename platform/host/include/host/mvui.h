// The host's dialog framework as a module calls it: the dialog classes that a module's dialogs
// derive from, the framework's controls, and the framework's questions about its controls.
// The host (platform/morvane) defines all of it on the MFC-style classes.
#pragma once

#include <mfc/afxwin.h>

#include <map>

using KSUI_REPLY = int;

// KsUiNotify(control, 0, KSUI_QUERY_TEXT, 0) asks whether the text of an angle edit may be read:
// the answer is KSUI_TEXT_READY exactly when the user typed it (since the program last set it)
// and it reads as an angle in the current units. Text the program set itself is not offered.
constexpr int KSUI_QUERY_TEXT = 19;
constexpr KSUI_REPLY KSUI_TEXT_READY = 3;
KSUI_REPLY KsUiNotify(CWnd* control, int reserved, int notification, int extra);

// Non-zero when more input is waiting on the user interface (a script's next lines).
BOOL MvUiIsInputPending();

// --- Dialogs ----------------------------------------------------------------------------------
class CKsUiBaseDialog : public CDialog {
  public:
    CKsUiBaseDialog(UINT templateId, CWnd* parent);
    ~CKsUiBaseDialog() override;

    // The dialog's help topic is "<prefix>/<dialog name>".
    void SetContextHelpPrefix(const wchar_t* prefix);
    void SetDialogName(const wchar_t* name);
    const CString& GetContextHelpPrefix() const { return m_helpPrefix; }
    const CString& GetDialogName() const { return m_dialogName; }

  private:
    CString m_helpPrefix;
    CString m_dialogName;
};

class CKsUiDialog : public CKsUiBaseDialog {
  public:
    CKsUiDialog(UINT templateId, CWnd* parent);
    ~CKsUiDialog() override;

    INT_PTR DoModal() override;

    // The framework reports here that the content of a control turned valid or invalid (for
    // its angle edits, whenever their text changes and the validity is not the one last
    // reported). An override answers 1 for a control it handles; the base answers 0.
    virtual KSUI_REPLY OnNotifyControlValid(UINT controlId, BOOL isValid);
    // Whether palettes of the host may float over the drawing during an editor command. The
    // stand-in host has none; the state is only kept.
    virtual void EnableFloatingWindows(BOOL enable);
    BOOL FloatingWindowsEnabled() const { return m_floatingWindows; }

    // Editor commands: input in the drawing while the dialog is open. Begin hides the dialog and
    // tells the user interface, so that prompts run on it; Complete shows the dialog again (or
    // leaves it hidden with restore FALSE); Cancel ends the dialog through OnCancel.
    void BeginEditorCommand();
    void CompleteEditorCommand(BOOL restore = TRUE);
    void CancelEditorCommand();
    // Non-zero when the last run ended through CancelEditorCommand; kept after DoModal returns
    // until the next run.
    int EditorCommandCancelled() const { return m_editorCommandCancelled ? 1 : 0; }

  protected:
    BOOL PreTranslateCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void endEditorCommand(bool restore);

    bool m_editorCommandActive = false;
    bool m_editorCommandCancelled = false;
    BOOL m_floatingWindows = FALSE;
    // The validity last reported for each angle edit of this run, by window.
    std::map<HWND, bool> m_reportedValidity;
};

class CMvUiDialog : public CKsUiDialog {
  public:
    // The template `templateId` comes from `resourceInstance` (null: the resource search).
    CMvUiDialog(UINT templateId, CWnd* parent, HINSTANCE resourceInstance);
    ~CMvUiDialog() override;

    // Shows the dialog's help topic; the stand-in host writes it to the command line as
    // "Help topic: <prefix>/<dialog name>".
    virtual void OnDialogHelp();

  protected:
    // F1 asks every dialog of the framework for its topic, with or without a Help button.
    BOOL OnHelpInfo() override;
    // The help button (ID_HELP) of any dialog of the framework shows its topic.
    afx_msg void OnHelpButton();

    DECLARE_MESSAGE_MAP()
};

// --- Controls ---------------------------------------------------------------------------------
class CMvUiComboBox : public CComboBox {
  public:
    CMvUiComboBox();
    ~CMvUiComboBox() override;
};

class CMvUiEdit : public CEdit {
  public:
    CMvUiEdit();
    ~CMvUiEdit() override;
};

// An edit for an angle in the drawing's current angular units.
class CMvUiAngleEdit : public CMvUiEdit {
  public:
    CMvUiAngleEdit();
    ~CMvUiAngleEdit() override;

    // Non-zero when the text reads as an angle in the current units.
    int Validate();
};

class CKsUiOwnerDrawButton : public CButton {
  public:
    CKsUiOwnerDrawButton();
    ~CKsUiOwnerDrawButton() override;
};

// The button that hands over to the drawing to pick a value there.
class CMvUiPickButton : public CKsUiOwnerDrawButton {
  public:
    CMvUiPickButton();
    ~CMvUiPickButton() override;

    // Gives the button the host's pick look. The stand-in host draws no bitmaps: it only notes
    // that the look was loaded.
    void AutoLoad();
    BOOL IsAutoLoaded() const { return m_autoLoaded; }

  private:
    BOOL m_autoLoaded = FALSE;
};
