// CDialog's modal run, message maps over two classes, DDX and the clean-up on every exit.
#include "test_support.h"

#include <win32/dialog_template.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mfctest::control;
using mfctest::QueuedUserInterface;

// Handlers append a label to calls instead of doing real work, so a test can compare the complete
// sequence afterwards. The derived class below adds a second message map and hooks, which lets the
// tests tell which map answered a command.
class CBaseTestDialog : public CDialog {
  public:
    explicit CBaseTestDialog(const win32::DialogTemplate* dialogTemplate, CWnd* parent = nullptr)
        : CDialog(100, parent) {
        // Only the pointer is stored here, so the template must outlive the dialog. The fixture
        // holds its templates as members, while the dialogs are locals of the test bodies. A null
        // pointer leaves only the lookup of id 100.
        m_pTemplate = dialogTemplate;
    }

    // Both classes write to this one list in call order, so a handler that runs twice, or not at
    // all, breaks the comparison.
    std::vector<std::string> calls;
    CComboBox m_combo;
    CButton m_check;
    CStatic m_sample;
    CEdit m_edit;
    CButton m_missing;
    // Zero-based position in the radio group that starts at 1051: 0 is 1051, 1 is 1052, 2 is 1053.
    // -1 means that none is checked.
    int m_radio = 1;
    bool m_failSave = false;

  protected:
    // Runs in both directions: with m_bSaveAndValidate false it shows the members in the controls,
    // with true it reads the controls back. The same run also binds the control members to their
    // windows.
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, 1002, m_combo);
        DDX_Control(pDX, 1010, m_check);
        DDX_Control(pDX, 1014, m_sample);
        DDX_Control(pDX, 1063, m_edit);
        DDX_Control(pDX, 4242, m_missing);
        DDX_Radio(pDX, 1051, m_radio);
        // Failing only in the save direction lets the dialog open normally with m_failSave already
        // set; the failure then appears when OK reads the data back.
        if (pDX->m_bSaveAndValidate && m_failSave) {
            pDX->Fail();
        }
    }
    afx_msg void OnClickedCheck() { calls.emplace_back("base check"); }
    afx_msg void OnSelchangeCombo() { calls.emplace_back("base combo"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTestDialog, CDialog)
ON_BN_CLICKED(1010, OnClickedCheck)
ON_CBN_SELCHANGE(1002, OnSelchangeCombo)
END_MESSAGE_MAP()

class CDerivedTestDialog : public CBaseTestDialog {
  public:
    using CBaseTestDialog::CBaseTestDialog;

    // Empty hooks are skipped. A test sets them to run its own code inside OnInitDialog or inside
    // the handler of button 1015, including code that throws, destroys the window or opens another
    // dialog.
    std::function<void(CDerivedTestDialog&)> onInit;
    std::function<void(CDerivedTestDialog&)> onDirection;
    std::vector<std::wstring> commands;  // as PreTranslateCommand saw them: "id:code"
    bool swallowEditChange = false;
    // When set, OnCancel still records its call but does not reach the base class, so the handler
    // itself does not end the dialog.
    bool cancelDeclines = false;

    // The base call has to come before AddString, because its data exchange is what binds m_combo
    // to a window. The hook runs last and therefore sees bound members and a filled list.
    BOOL OnInitDialog() override {
        calls.emplace_back("init");
        CBaseTestDialog::OnInitDialog();
        m_combo.AddString(L"Decimal");
        m_combo.AddString(L"Feet");
        if (onInit) {
            onInit(*this);
        }
        return TRUE;
    }
    // Recorded before the base call, so an OK whose exchange fails still leaves an entry.
    void OnOK() override {
        calls.emplace_back("ok");
        CBaseTestDialog::OnOK();
    }
    void OnCancel() override {
        calls.emplace_back("cancel");
        if (!cancelDeclines) {
            CBaseTestDialog::OnCancel();
        }
    }

  protected:
    // The low word of wParam is the control id and the high word the notification code. The
    // command is recorded before the decision, so one that is swallowed appears in commands but
    // not in calls. Returning TRUE keeps it from the message maps.
    BOOL PreTranslateCommand(WPARAM wParam, LPARAM /*lParam*/) override {
        commands.push_back(std::to_wstring(LOWORD(wParam)) + L":" + std::to_wstring(HIWORD(wParam)));
        return swallowEditChange && HIWORD(wParam) == EN_CHANGE ? TRUE : FALSE;
    }
    afx_msg void OnSelchangeComboDerived() { calls.emplace_back("derived combo"); }
    afx_msg void OnChangeEdit() { calls.emplace_back("edit change"); }
    afx_msg void OnClickedDirection() {
        calls.emplace_back("direction");
        if (onDirection) {
            onDirection(*this);
        }
    }

    DECLARE_MESSAGE_MAP()
};

// Control 1002 is in the base map as well; the entry here is found first and the base handler does
// not run. Control 1010 is absent here, so its click goes on to the base map.
BEGIN_MESSAGE_MAP(CDerivedTestDialog, CBaseTestDialog)
ON_CBN_SELCHANGE(1002, OnSelchangeComboDerived)
ON_EN_CHANGE(1063, OnChangeEdit)
ON_BN_CLICKED(1015, OnClickedDirection)
END_MESSAGE_MAP()

class DialogTest : public testing::Test {
  protected:
    // Must be declared before scope, which is constructed from it. Members are destroyed in
    // reverse order, so ui also outlives scope.
    QueuedUserInterface ui;
    win32::ScopedUserInterface scope{ui};
    win32::DialogTemplate outerTemplate = mfctest::testTemplate(L"Outer");
    win32::DialogTemplate innerTemplate = mfctest::testTemplate(L"Inner");

    // Queues one step of simulated input. Steps run in order while a dialog is running, and each
    // receives the window of the dialog that is running at that moment. Once the queue is empty,
    // the run ends through OnCancel.
    void then(std::function<void(HWND)> action) { ui.actions.push_back(std::move(action)); }
};

using Calls = std::vector<std::string>;

TEST_F(DialogTest, EachUserActionReachesExactlyOneHandlerMostDerivedMapFirst) {
    CDerivedTestDialog dlg(&outerTemplate);
    then([](HWND d) { EXPECT_TRUE(win32::userSelectRow(control(d, 1002), 1)); });  // both maps: derived wins
    then([](HWND d) { EXPECT_TRUE(win32::userClick(control(d, 1010))); });         // base map only
    then([](HWND d) { EXPECT_TRUE(win32::userType(control(d, 1063), L"12")); });
    then([](HWND d) { EXPECT_TRUE(win32::userClick(control(d, 1052))); });  // in no map
    then([](HWND d) { EXPECT_TRUE(win32::userClick(control(d, IDOK))); });

    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Typing "12" is two keystrokes, each with EN_UPDATE then EN_CHANGE.
    EXPECT_EQ(dlg.calls, (Calls{"init", "derived combo", "base check", "edit change", "edit change", "ok"}));
    // The hook sees more than the maps handle. Selecting a row sends 9 (CBN_SELENDOK) and then 1
    // (CBN_SELCHANGE); each typed character sends 1024 (EN_UPDATE) and then 768 (EN_CHANGE).
    // 1052:0 is a click with no handler, so it has no counterpart in calls.
    EXPECT_EQ(dlg.commands,
              (std::vector<std::wstring>{L"1002:9", L"1002:1", L"1010:0", L"1063:1024", L"1063:768",
                                         L"1063:1024", L"1063:768", L"1052:0", L"1:0"}));
}

TEST_F(DialogTest, CommandHookSeesCommandsFirstAndCanKeepThemFromTheMap) {
    CDerivedTestDialog dlg(&outerTemplate);
    dlg.swallowEditChange = true;
    // Setting the text in one go gives a single update and change pair for "45", where typing two
    // characters would give two.
    then([](HWND d) { SetWindowTextW(control(d, 1063), L"45"); });  // EN_CHANGE also for WM_SETTEXT
    then([](HWND d) { win32::userClick(control(d, IDCANCEL)); });

    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.calls, (Calls{"init", "cancel"}));
    EXPECT_EQ(dlg.commands, (std::vector<std::wstring>{L"1063:1024", L"1063:768", L"2:0"}));
}

TEST_F(DialogTest, DataExchangeBindsControlsForOneRunAndWrappersStandForTheRest) {
    CDerivedTestDialog dlg(&outerTemplate);
    // Kept outside the action so that the second run can compare its combo box with the one from
    // the first.
    HWND firstRunCombo = nullptr;
    then([&](HWND d) {
        firstRunCombo = control(d, 1002);
        EXPECT_EQ(dlg.m_hWnd, d);
        EXPECT_EQ(dlg.m_combo.m_hWnd, firstRunCombo);
        EXPECT_EQ(dlg.m_combo.GetCount(), 2);
        EXPECT_EQ(dlg.m_edit.m_hWnd, control(d, 1063));
        EXPECT_EQ(dlg.m_missing.m_hWnd, nullptr);  // no control 4242
        EXPECT_EQ(dlg.GetDlgItem(1002), &dlg.m_combo);
        EXPECT_EQ(dlg.m_combo.GetParent(), &dlg);
        EXPECT_EQ(CWnd::FromHandle(d), &dlg);

        CWnd* label = dlg.GetDlgItem(1070);  // not bound: a wrapper of its kind
        // A failed ASSERT leaves only this lambda. The OK click below is then skipped, the run
        // ends as IDCANCEL, and the ASSERT on DoModal stops the test.
        ASSERT_NE(label, nullptr);
        EXPECT_NE(dynamic_cast<CStatic*>(label), nullptr);
        EXPECT_EQ(dlg.GetDlgItem(1070), label);
        EXPECT_NE(dynamic_cast<CButton*>(dlg.GetDlgItem(1015)), nullptr);
        EXPECT_EQ(dlg.GetDlgItem(9999), nullptr);

        EXPECT_EQ(dlg.DoModal(), -1);  // the object is running already
        win32::userClick(control(d, IDOK));
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_combo.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_edit.m_hWnd, nullptr);

    // This action clicks nothing, so the second run ends by running out of input. The same object
    // binds to newly created windows, not to the handles of the first run.
    then([&](HWND d) {
        EXPECT_EQ(dlg.m_combo.m_hWnd, control(d, 1002));
        EXPECT_NE(dlg.m_combo.m_hWnd, firstRunCombo);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, RadioGroupIsExchangedBothWaysWithinItsGroup) {
    CDerivedTestDialog dlg(&outerTemplate);
    then([&](HWND d) {
        // m_radio 1 shown by OnInitDialog: only North of the first group
        EXPECT_EQ(SendMessageW(control(d, 1051), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        EXPECT_EQ(SendMessageW(control(d, 1052), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendMessageW(control(d, 1053), BM_GETCHECK, 0, 0), BST_UNCHECKED);

        // Checks a button of the next group, so that clearing the first group would be noticed if
        // it reached too far.
        SendMessageW(control(d, 1054), BM_SETCHECK, BST_CHECKED, 0);
        dlg.m_radio = 3;  // past the group's three buttons: none checked, 1054 (next group) untouched
        EXPECT_TRUE(dlg.UpdateData(FALSE));
        for (int id : {1051, 1052, 1053}) {
            EXPECT_EQ(SendMessageW(control(d, id), BM_GETCHECK, 0, 0), BST_UNCHECKED) << id;
        }
        EXPECT_EQ(SendMessageW(control(d, 1054), BM_GETCHECK, 0, 0), BST_CHECKED);
        // With nothing checked in the group, reading back replaces the out-of-range 3 with -1. The
        // later click on 1053 then makes it 2.
        EXPECT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.m_radio, -1);
    });
    then([](HWND d) { win32::userClick(control(d, 1053)); });
    then([](HWND d) { win32::userClick(control(d, IDOK)); });

    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_radio, 2);  // OnOK read it back; the static inside the group does not count
    // BM_SETCHECK notified nobody: only the user's two clicks came in
    EXPECT_EQ(dlg.commands, (std::vector<std::wstring>{L"1053:0", L"1:0"}));
}

TEST_F(DialogTest, OkClosesOnlyWhenTheExchangeSucceeds) {
    CDerivedTestDialog dlg(&outerTemplate);
    dlg.m_failSave = true;
    then([](HWND d) { win32::userClick(control(d, IDOK)); });
    then([&](HWND d) {
        // The first OK reached OnOK but its exchange failed, so the dialog must still be running.
        // Only after the flag is cleared does the second click close it.
        EXPECT_FALSE(win32::isDialogEnded(d));
        dlg.m_failSave = false;
        win32::userClick(control(d, IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.calls, (Calls{"init", "ok", "ok"}));
}

TEST_F(DialogTest, EndOfInputCancelsThroughOnCancelEvenWhenItDeclines) {
    for (const bool declines : {false, true}) {
        SCOPED_TRACE(declines);
        CDerivedTestDialog dlg(&outerTemplate);
        dlg.cancelDeclines = declines;
        // No action is queued, so the run is out of input at once. OnCancel is asked exactly once,
        // and the result is IDCANCEL even if it does not call the base class.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.calls, (Calls{"init", "cancel"}));
    }
}

TEST_F(DialogTest, DialogDestroyedByItsOwnHandlerEndsTheRunWithoutAResult) {
    CDerivedTestDialog dlg(&outerTemplate);
    // The window goes away in the middle of its own click handler and without EndDialog, so there
    // is no result to return and DoModal answers -1.
    dlg.onDirection = [](CDerivedTestDialog& d) { DestroyWindow(d.m_hWnd); };
    then([](HWND d) { win32::userClick(control(d, 1015)); });
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(mfc::modalDialogDepth(), 0);
}

TEST_F(DialogTest, NestedDialogRunsItsOwnLoopAndHandsBackItsResult) {
    CDerivedTestDialog outer(&outerTemplate);
    INT_PTR nestedResult = 0;
    outer.onDirection = [&](CDerivedTestDialog& self) {
        // Passing the outer dialog as parent is what gets it disabled while the inner one runs.
        // The outer click handler stays on the stack until inner.DoModal returns.
        CDerivedTestDialog inner(&innerTemplate, &self);
        nestedResult = inner.DoModal();
        EXPECT_EQ(inner.m_hWnd, nullptr);
    };
    HWND outerWindow = nullptr;
    then([&](HWND d) {
        outerWindow = d;
        EXPECT_EQ(mfc::modalDialogDepth(), 1);
        // This click does not return until the inner dialog has closed, so the next queued action
        // already runs in the inner loop.
        win32::userClick(control(d, 1015));
    });
    then([&](HWND d) {
        EXPECT_NE(d, outerWindow);
        EXPECT_EQ(mfc::modalDialogDepth(), 2);
        EXPECT_FALSE(IsWindowEnabled(outerWindow));
        EXPECT_FALSE(win32::userClick(control(outerWindow, 1010)));  // the outer dialog takes no input
        // The cast is valid because FromHandle returns the dialog object bound to the window.
        // EndDialog closes with 42 directly, without going through OnOK or OnCancel.
        static_cast<CDialog*>(CWnd::FromHandle(d))->EndDialog(42);
    });
    then([&](HWND d) {
        EXPECT_EQ(d, outerWindow);
        EXPECT_TRUE(IsWindowEnabled(d));
        EXPECT_EQ(mfc::modalDialogDepth(), 1);
        win32::userClick(control(d, IDOK));
    });

    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(nestedResult, 42);
    EXPECT_EQ(outer.calls, (Calls{"init", "direction", "ok"}));
    EXPECT_EQ(ui.events, (std::vector<std::wstring>{L"opened Outer", L"opened Inner", L"closed Inner",
                                                    L"closed Outer"}));
    EXPECT_EQ(mfc::modalDialogDepth(), 0);
}

TEST_F(DialogTest, MessageBoxAnswerReachesTheHandler) {
    CDerivedTestDialog dlg(&outerTemplate);
    std::vector<int> answers;
    dlg.onDirection = [&](CDerivedTestDialog&) {
        answers.push_back(AfxMessageBox(L"Close anyway?", MB_OKCANCEL | MB_ICONQUESTION, 0));
        answers.push_back(AfxMessageBox(L"Sure?", MB_YESNO));
    };
    ui.messageBoxAnswers = {IDOK, IDNO};
    then([](HWND d) { win32::userClick(control(d, 1015)); });
    dlg.DoModal();
    EXPECT_EQ(answers, (std::vector<int>{IDOK, IDNO}));
    // Index 0 holds the opening of the dialog. The last number is the sum of the style flags: 33
    // is MB_OKCANCEL (1) plus MB_ICONQUESTION (32), and 4 is MB_YESNO.
    EXPECT_EQ(ui.events[1], L"box:Close anyway?:33");
    EXPECT_EQ(ui.events[2], L"box:Sure?:4");
}

// Every way out destroys the window, unbinds the members and gives the parent back its state.
TEST_F(DialogTest, ExceptionFromInitOrHandlerStillCleansUp) {
    struct Case {
        const char* name;
        bool throwInInit;
        bool parentEnabled;
    };
    for (const Case& c : {Case{"handler", false, true}, Case{"init", true, true},
                          Case{"handler, disabled parent", false, false}}) {
        SCOPED_TRACE(c.name);
        ui.actions.clear();
        // The rerun at the end of the previous case logs its own opening and closing, which would
        // otherwise spoil the event count below.
        ui.events.clear();
        win32::DialogTemplate parentTemplate = mfctest::testTemplate(L"Parent");
        const HWND parentWindow = win32::createDialog(parentTemplate, nullptr);
        EnableWindow(parentWindow, c.parentEnabled);
        CWnd parent;
        parent.Attach(parentWindow);

        CDerivedTestDialog dlg(&outerTemplate, &parent);
        HWND running = nullptr;
        dlg.onInit = [&](CDerivedTestDialog& d) {
            // Saved during initialisation because the dialog's own m_hWnd is null again by the
            // time the exception reaches the test.
            running = d.m_hWnd;
            EXPECT_FALSE(IsWindowEnabled(parentWindow));
            if (c.throwInInit) {
                throw std::runtime_error("init");
            }
        };
        dlg.onDirection = [](CDerivedTestDialog&) { throw std::runtime_error("handler"); };
        then([](HWND d) { win32::userClick(control(d, 1015)); });

        EXPECT_THROW(dlg.DoModal(), std::runtime_error);
        ASSERT_NE(running, nullptr);
        EXPECT_FALSE(IsWindow(running));
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(dlg.m_combo.m_hWnd, nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(running), nullptr);
        EXPECT_EQ(mfc::modalDialogDepth(), 0);
        // The earlier state has to come back, not simply an enabled parent: in the third case the
        // parent was disabled before the run and must remain so.
        EXPECT_EQ(IsWindowEnabled(parentWindow) != FALSE, c.parentEnabled);
        // Opened and closed in pairs; a failed OnInitDialog never opened.
        EXPECT_EQ(ui.events.size(), c.throwInInit ? 0u : 2u);

        // The object runs again after the failure.
        dlg.onInit = nullptr;
        // The hooks would throw again in the rerun. After a throw from OnInitDialog the queued
        // click is still waiting; it now runs harmlessly, and the end of input then cancels the
        // dialog.
        dlg.onDirection = nullptr;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // Detach unbinds the wrapper and hands back the window handle, so the window is destroyed
        // by this explicit call.
        DestroyWindow(parent.Detach());
    }
}

TEST_F(DialogTest, NoTemplateAnswersMinusOneAndBuildsNothing) {
    CDerivedTestDialog dlg(nullptr);  // template 100 found nowhere
    EXPECT_EQ(dlg.DoModal(), -1);
    // An empty list shows that DoModal gave up before OnInitDialog.
    EXPECT_TRUE(dlg.calls.empty());
    EXPECT_TRUE(ui.events.empty());
    EXPECT_EQ(mfc::modalDialogDepth(), 0);
}

TEST(WindowWrapperTest, NullAndDeadWindowsAreHarmless) {
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    CButton unbound;
    EXPECT_EQ(unbound.GetCheck(), 0);
    unbound.SetCheck(BST_CHECKED);
    unbound.SetWindowText(nullptr);
    // Starts non-empty so that the check below proves GetWindowText clears the string when there
    // is no window.
    CString text(L"x");
    unbound.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(unbound.GetDlgItem(1), nullptr);
    EXPECT_FALSE(unbound.UpdateData(TRUE));
    CComboBox combo;
    combo.GetLBText(0, text);
    EXPECT_TRUE(text.IsEmpty());

    win32::DialogTemplate t = mfctest::testTemplate(L"Loose");
    const HWND dialog = win32::createDialog(t, nullptr);
    CWnd* wrapper = CWnd::FromHandle(mfctest::control(dialog, 1002));
    ASSERT_NE(dynamic_cast<CComboBox*>(wrapper), nullptr);
    EXPECT_EQ(static_cast<CComboBox*>(wrapper)->AddString(L"row"), 0);
    {
        // The combo box already has a wrapper from FromHandle. Attaching an object of our own
        // takes precedence, and FromHandle then returns that object. A second Attach is refused
        // while it is bound and leaves the first binding in place.
        CComboBox bound;
        EXPECT_TRUE(bound.Attach(mfctest::control(dialog, 1002)));
        EXPECT_FALSE(bound.Attach(mfctest::control(dialog, 1010)));
        EXPECT_EQ(CWnd::FromHandle(mfctest::control(dialog, 1002)), &bound);
    }  // destroyed while bound: it unbinds itself
    // FromHandlePermanent is used because FromHandle would supply a wrapper for the window and
    // hide whether the binding is gone.
    EXPECT_EQ(CWnd::FromHandlePermanent(mfctest::control(dialog, 1002)), nullptr);
    DestroyWindow(dialog);
}

}  // namespace
