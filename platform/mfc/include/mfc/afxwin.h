// MFC-style windows: message maps, CCmdTarget, CWnd, CDialog and the control wrappers, dialog
// data exchange, message boxes, the thread object and the extension-library machinery. Built on
// the window model of platform/win32; the module and the host's dialog framework derive from it.
#pragma once

#include <mfc/afx.h>

#include <win32/window.h>

#include <vector>

class CCmdTarget;
class CWnd;
class CDataExchange;

// --- Message maps -----------------------------------------------------------------------------
// Every handler takes no arguments and returns nothing.
using AFX_PMSG = void (CCmdTarget::*)();

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND; 0 ends the map
    UINT nCode;     // notification code (BN_CLICKED, CBN_SELCHANGE, EN_CHANGE, ...)
    UINT nID;       // first and last control id served
    UINT nLastID;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root map
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// clang-format off
// In the class declaration; leaves the access at `protected`, as MFC's does.
#define DECLARE_MESSAGE_MAP()                         \
  protected:                                          \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

// The map names its base class's map, so dispatch can walk from the most derived class down.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                      \
            {0, 0, 0, 0, nullptr}};                                                            \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, messageEntries}; \
        return &messageMap;                                                                    \
    }

// The static_cast accepts only `void (Class::*)()` members of a class derived from CCmdTarget.
#define ON_COMMAND_RANGE(id, lastId, memberFxn)                                               \
    {WM_COMMAND, 0u, static_cast<UINT>(id), static_cast<UINT>(lastId),                        \
     static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_CONTROL(code, id, memberFxn)                                                       \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),       \
     static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
// clang-format on

class CCmdTarget : public CObject {
  public:
    // Looks for (WM_COMMAND, code, id) in the most derived map first, then in each base map, and
    // calls the first handler found. TRUE when a handler ran.
    virtual BOOL OnCmdMsg(UINT id, int code);

  protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// --- Thread -----------------------------------------------------------------------------------
class CWinThread : public CCmdTarget {
  public:
    // The host's main window; null in a console host. Hosts with a main window set it.
    CWnd* m_pMainWnd = nullptr;
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
};

// The one thread object of the process; never null.
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();

// --- Windows ----------------------------------------------------------------------------------
class CWnd : public CCmdTarget {
  public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT(google-explicit-constructor)

    // The object for a window: the object bound to it (Attach, DDX_Control, a running dialog),
    // else a temporary wrapper of the window's kind (CButton, CComboBox, CEdit, CStatic or CWnd)
    // that lives until the window is destroyed or its dialog's modal run ends. Null for null.
    static CWnd* FromHandle(HWND window);
    // Only an object bound to the window; null otherwise.
    static CWnd* FromHandlePermanent(HWND window);
    // Binds this object to a window; FALSE when it is bound already or the window is null.
    BOOL Attach(HWND window);
    HWND Detach();

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    BOOL EnableWindow(BOOL enable = TRUE);  // TRUE when the window was disabled before
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    void SetWindowText(LPCWSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowText(LPWSTR buffer, int max) const;
    int GetWindowTextLength() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetDlgItemText(int id, LPCWSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    // Runs DoDataExchange: saveAndValidate TRUE reads the controls into the members, FALSE shows
    // the members in the controls. FALSE when there is no window or an exchange failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  protected:
    // WM_COMMAND: PreTranslateCommand first, then the message map.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Sees every WM_COMMAND before the message map; TRUE stops it there.
    virtual BOOL PreTranslateCommand(WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange* pDX);
};

class CButton : public CWnd {
  public:
    int GetCheck() const;
    void SetCheck(int check);  // BM_SETCHECK: no notification
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
  public:
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
};

class CComboBox : public CWnd {
  public:
    int AddString(LPCWSTR text);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int row);
    DWORD_PTR GetItemData(int row) const;
    int SetItemData(int row, DWORD_PTR data);
    void ResetContent();
    int GetLBTextLen(int row) const;
    int GetLBText(int row, LPWSTR buffer) const;   // buffer of at least GetLBTextLen + 1
    void GetLBText(int row, CString& text) const;  // empty for a row that does not exist
};

// --- Dialogs ----------------------------------------------------------------------------------
class CDialog : public CWnd {
  public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Builds the dialog from its template, runs OnInitDialog and takes the user's actions from the
    // current user interface until EndDialog; answers EndDialog's result, -1 without a template.
    // The end of input cancels as Esc would. Every exit destroys the window and gives the parent
    // back its enabled state.
    virtual INT_PTR DoModal();
    // Calls UpdateData(FALSE); TRUE.
    virtual BOOL OnInitDialog();
    // WM_HELP (F1): TRUE when the dialog gave help; this one gives none.
    virtual BOOL OnHelpInfo();
    // UpdateData(TRUE), then EndDialog(IDOK) only when it succeeded.
    virtual void OnOK();
    // EndDialog(IDCANCEL).
    virtual void OnCancel();
    void EndDialog(int nResult);

  protected:
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    // The module the template comes from; null: found through AfxFindResourceHandle.
    HINSTANCE m_hTemplateInstance = nullptr;
    // A template given directly (tests, generated dialogs); when set, no resource is read.
    const win32::DialogTemplate* m_pTemplate = nullptr;

    DECLARE_MESSAGE_MAP()
};

// --- Dialog data exchange ---------------------------------------------------------------------
class CDataExchange {
  public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd* m_pDlgWnd;

    // The control `id` of the dialog; null when there is none.
    HWND PrepareCtrl(int id);
    // Ends the exchange; UpdateData then answers FALSE.
    [[noreturn]] void Fail();
};

// Binds `control` to the dialog's control `id` the first time data is exchanged in a dialog run;
// an id the dialog does not have leaves it unbound.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The index of the checked button in the auto radio group that starts at `firstId` (up to the
// next control with WS_GROUP), -1 when none is checked; writing checks button `value` only.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);
// The control's text.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// A check box's state (BST_*).
void DDX_Check(CDataExchange* pDX, int id, int& value);

// --- Message boxes ----------------------------------------------------------------------------
// Through the current user interface, without an owner; answers the id of the button chosen.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text is string `promptId`, found through the resource search.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = UINT(-1));
// The caption of message boxes.
LPCWSTR AfxGetAppName();

// --- Extension libraries ----------------------------------------------------------------------
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized = FALSE;
    HMODULE hModule = nullptr;
    HMODULE hResource = nullptr;
};

// Records `module` as the record's module and resource handle; FALSE for a null handle.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Takes the module's libraries out of the chain, destroys them and clears the record.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// A library in the chain that the resource search walks. Made with `new`; the framework owns it
// from then on (AfxTermExtensionModule destroys it; so does delete, which also unchains it).
class CDynLinkLibrary : public CCmdTarget {
  public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    CDynLinkLibrary(HINSTANCE module, HINSTANCE resource);
    ~CDynLinkLibrary() override;

    HMODULE m_hModule = nullptr;
    HMODULE m_hResource = nullptr;
    BOOL m_bSystem = FALSE;
};

// --- Our own helpers --------------------------------------------------------------------------
namespace mfc {

// How many DoModal runs are in progress (nested dialogs count each).
int modalDialogDepth();

// The chain of extension libraries in search order.
std::vector<const CDynLinkLibrary*> extensionLibraries();
int extensionLibraryCount();

// The caption AfxMessageBox uses (empty by default).
void setAppName(std::wstring name);

}  // namespace mfc
