// The host's dialog framework over a real template: editor commands on the same user interface,
// validity reports of angle edits, KsUiNotify and help topics.
#include <host/mvhost.h>
#include <host/mvui.h>
#include <morvane/drawing.h>
#include "support/test_ui.h"
#include <win32/window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Runs a small angle dialog modally over template 501 of unitsRes.dll and checks how the dialog
// framework serves it. A test installs a scripted user interface, queues clicks, typing and prompt
// answers, and then calls DoModal, which plays the script until the dialog ends. On the way the
// dialog's handlers append replies, statuses and validity reports to its public fields, which the
// test compares afterwards together with what the interface recorded. The script has to be queued
// first, since DoModal returns only when the run is over.
static_assert(std::is_base_of_v<CMvUiDialog, CMvUiDialog> && std::is_base_of_v<CKsUiDialog, CMvUiDialog> &&
              std::is_base_of_v<CKsUiBaseDialog, CKsUiDialog> && std::is_base_of_v<CDialog, CKsUiBaseDialog>);
static_assert(std::is_base_of_v<CMvUiEdit, CMvUiAngleEdit> && std::is_base_of_v<CEdit, CMvUiEdit> &&
              std::is_base_of_v<CKsUiOwnerDrawButton, CMvUiPickButton> &&
              std::is_base_of_v<CButton, CKsUiOwnerDrawButton> &&
              std::is_base_of_v<CComboBox, CMvUiComboBox>);
static_assert(std::has_virtual_destructor_v<CMvUiDialog> && std::has_virtual_destructor_v<CMvUiAngleEdit>);

// The ids have to match the template in unitsRes.dll, as DoDataExchange binds members by them:
// 1063 is the angle edit, 1061 the Pick button and 1055 the Other radio button.
constexpr int kTemplate = 501;
constexpr int kEdit = 1063;
constexpr int kPick = 1061;
constexpr int kOther = 1055;

// A dialog that uses the framework as the Direction Control dialog does.
class AngleDialog : public CMvUiDialog {
  public:
    explicit AngleDialog(HINSTANCE resources, CWnd* parent = nullptr)
        : CMvUiDialog(kTemplate, parent, resources) {
        SetContextHelpPrefix(L"UNIT");
        SetDialogName(L"direction_control_dialog");
    }

    CButton m_okButton;
    CButton m_otherRadio;
    CMvUiAngleEdit m_angleEdit;
    CMvUiPickButton m_pickButton;

    // Nothing clears these records between runs, so a second DoModal on the same object appends to
    // what the first one left.
    std::vector<std::pair<UINT, BOOL>> reports;  // OnNotifyControlValid calls
    std::vector<KSUI_REPLY> replies;             // KsUiNotify on each EN_CHANGE
    std::vector<int> pickStatus;
    double picked = 0.0;
    int cancelCalls = 0;
    std::wstring initialText = L"45";

    // Makes the OK button follow the validity of the angle edit. The reply is 1 for the edit,
    // which is handled here, and 0 for other controls, which are only recorded.
    KSUI_REPLY OnNotifyControlValid(UINT controlId, BOOL isValid) override {
        reports.emplace_back(controlId, isValid);
        if (controlId != static_cast<UINT>(kEdit)) {
            return 0;
        }
        m_okButton.EnableWindow(isValid);
        return 1;
    }

  protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CMvUiDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDOK, m_okButton);
        DDX_Control(pDX, kOther, m_otherRadio);
        DDX_Control(pDX, kEdit, m_angleEdit);
        DDX_Control(pDX, kPick, m_pickButton);
    }
    BOOL OnInitDialog() override {
        // The base call comes first because it runs DoDataExchange; before that the button and the
        // edit have no window to work on.
        CMvUiDialog::OnInitDialog();
        m_pickButton.AutoLoad();
        // This already counts as a change of text, so a run starts with one entry in reports and
        // one in replies.
        m_angleEdit.SetWindowText(initialText.c_str());
        return TRUE;
    }
    void OnCancel() override {
        ++cancelCalls;
        CMvUiDialog::OnCancel();
    }
    afx_msg void OnChangeAngle() { replies.push_back(KsUiNotify(&m_angleEdit, 0, 19, 0)); }
    // Prompts for an angle while the dialog is hidden. BeginEditorCommand is paired with one
    // CompleteEditorCommand or CancelEditorCommand whatever the status: completing shows the
    // dialog again, cancelling ends it through OnCancel.
    afx_msg void OnPickAngle() {
        EnableFloatingWindows(TRUE);
        BeginEditorCommand();
        double result = 0.0;
        const int status = mvedGetOrient(nullptr, L"\nPick an angle: ", &result);
        pickStatus.push_back(status);
        if (status == MVRT_NORM) {
            CompleteEditorCommand(TRUE);
            picked = result;
        } else if (status != MVRT_NONE && MvUiIsInputPending()) {
            // Reached only when no angle was given and further input is waiting. A cancelled line
            // followed by "more input" ends the dialog; a cancelled line alone takes the next
            // branch and keeps it open.
            CancelEditorCommand();
        } else {
            CompleteEditorCommand(TRUE);
        }
        EnableFloatingWindows(FALSE);
    }
    // Sets the edit's text as the program would (a compass choice, a pick).
    afx_msg void OnOther() { m_angleEdit.SetWindowText(L"60"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(AngleDialog, CMvUiDialog)
ON_EN_CHANGE(kEdit, OnChangeAngle)
ON_BN_CLICKED(kPick, OnPickAngle)
ON_BN_CLICKED(kOther, OnOther)
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        morvane::resetHostForTests();
        resources_ = LoadLibraryW(MV_BIN_DIR L"/unitsRes.dll");
        ASSERT_NE(resources_, nullptr) << "unitsRes.dll is built with the tests";
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and then there may be no library to free.
        if (resources_ != nullptr) {
            FreeLibrary(resources_);
        }
        EXPECT_THAT(ui_.errors(), ::testing::IsEmpty());
    }

    HINSTANCE resources_ = nullptr;
    morvane::TestUserInterface ui_;
};

TEST_F(FrameworkTest, TemplateComesFromTheResourceInstance) {
    const win32::ScopedUserInterface scope(ui_);
    AngleDialog dialog(resources_);
    ui_.ok();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_THAT(ui_.dialogsOpened(), ::testing::ElementsAre(kTemplate));
    EXPECT_TRUE(dialog.m_pickButton.IsAutoLoaded());
    EXPECT_EQ(dialog.EditorCommandCancelled(), 0);
}

TEST_F(FrameworkTest, EditorCommandPromptsOnTheSameInterfaceWhileTheDialogIsHidden) {
    const win32::ScopedUserInterface scope(ui_);
    AngleDialog dialog(resources_);
    HWND shown = nullptr;
    ui_.then([&](HWND d) {
           shown = d;
           ui_.clickNow(d, kPick);
       })
        .then([&](HWND d) { EXPECT_TRUE(IsWindowVisible(d)); })
        .ok();
    // Prompt answers are queued apart from the dialog steps, so this line waits until
    // mvedGetOrient asks, though it is queued after ok().
    ui_.line(L"30");
    EXPECT_EQ(dialog.DoModal(), IDOK);

    EXPECT_THAT(dialog.pickStatus, ::testing::ElementsAre(MVRT_NORM));
    // atan(1) * 4 is pi, so the expected value is pi / 6, about 0.5236: the 30 entered in degrees
    // comes back in radians.
    EXPECT_NEAR(dialog.picked, std::atan(1.0) * 4 / 6, 1e-12);
    EXPECT_THAT(ui_.prompts(), ::testing::ElementsAre(L"\nPick an angle: "));
    EXPECT_THAT(ui_.promptsWhileDialogHidden(), ::testing::ElementsAre(true));
    ASSERT_EQ(ui_.editorCommands().size(), 2u);
    EXPECT_TRUE(ui_.editorCommands()[0].began);
    EXPECT_EQ(ui_.editorCommands()[0].dialog, shown);
    EXPECT_FALSE(ui_.editorCommands()[1].began);
    EXPECT_TRUE(ui_.editorCommands()[1].restored);
    EXPECT_EQ(dialog.EditorCommandCancelled(), 0);
    EXPECT_EQ(dialog.FloatingWindowsEnabled(), FALSE);
}

TEST_F(FrameworkTest, CancelledEditorCommandEndsTheDialogThroughOnCancel) {
    const win32::ScopedUserInterface scope(ui_);
    AngleDialog dialog(resources_);
    ui_.click(kPick);
    // The prompt takes the cancelled line and "more input" stays queued, which sends OnPickAngle
    // to CancelEditorCommand. No ok() step is needed, as that ends the dialog.
    ui_.cancelLine().line(L"more input");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.cancelCalls, 1);
    EXPECT_NE(dialog.EditorCommandCancelled(), 0);
    EXPECT_EQ(ui_.pendingLines(), 1u);
    ASSERT_EQ(ui_.editorCommands().size(), 2u);
    EXPECT_FALSE(ui_.editorCommands()[1].restored);

    // The next run starts afresh: a cancelled prompt without more input completes the command
    // and the dialog stays open.
    morvane::TestUserInterface next;
    const win32::ScopedUserInterface nextScope(next);
    next.click(kPick).then([](HWND d) { EXPECT_TRUE(IsWindowVisible(d)); }).ok();
    next.cancelLine();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_THAT(dialog.pickStatus, ::testing::ElementsAre(MVRT_CAN, MVRT_CAN));
    EXPECT_EQ(dialog.EditorCommandCancelled(), 0);
    EXPECT_EQ(dialog.cancelCalls, 1);
    // TearDown looks at ui_ alone, so the second interface is checked here.
    EXPECT_THAT(next.errors(), ::testing::IsEmpty());
}

TEST_F(FrameworkTest, ValidityIsReportedWhenItChanges) {
    const win32::ScopedUserInterface scope(ui_);
    AngleDialog dialog(resources_);
    bool okEnabledWhileInvalid = true;
    // Three reports result: TRUE for the initial "45", FALSE once "abc" is typed and TRUE again
    // with "90".
    ui_.type(kEdit, L"abc")
        .then([&](HWND d) { okEnabledWhileInvalid = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0; })
        .type(kEdit, L"abd")  // still invalid: not reported again
        .type(kEdit, L"90")
        .type(kEdit, L"91")  // still valid
        .click(kOther)       // the program sets a valid text: no change
        .ok();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const UINT edit = kEdit;
    EXPECT_THAT(dialog.reports,
                ::testing::ElementsAre(std::pair{edit, TRUE}, std::pair{edit, FALSE}, std::pair{edit, TRUE}));
    EXPECT_FALSE(okEnabledWhileInvalid);

    // Text the program sets is reported too, and each run starts without a last report.
    AngleDialog invalidAtStart(resources_);
    invalidAtStart.initialText = L"not an angle";
    // Typing "1" already makes the text valid, so the TRUE report comes with the first key and
    // "12" adds none.
    ui_.type(kEdit, L"12").cancel();
    invalidAtStart.DoModal();
    EXPECT_THAT(invalidAtStart.reports,
                ::testing::ElementsAre(std::pair{edit, FALSE}, std::pair{edit, TRUE}));
}

TEST_F(FrameworkTest, KsUiNotifyOffersOnlyTypedTextThatReadsAsAnAngle) {
    const win32::ScopedUserInterface scope(ui_);
    AngleDialog dialog(resources_);
    KSUI_REPLY otherNotification = -1;
    KSUI_REPLY plainEdit = -1;
    ui_.type(kEdit, L"30")
        .type(kEdit, L"thirty")
        .click(kOther)  // program sets "60"
        .type(kEdit, L"N 45d E")
        .then([&](HWND) {
            // The edit still holds the typed "N 45d E", for which 19 was answered with 3, so the
            // different reply comes from the notification number alone.
            otherNotification = KsUiNotify(&dialog.m_angleEdit, 0, 18, 0);
            CMvUiEdit plain;
            plainEdit = KsUiNotify(&plain, 0, 19, 0);
        })
        .ok();
    dialog.DoModal();
    // One reply per keystroke: "3" and "30" read; none of "t" .. "thirty"; "N" and "N " read as
    // north, "N 4" to "N 45d " not, "N 45d E" again. Text set by the program is never offered.
    const std::vector<KSUI_REPLY> expected = {0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 3};
    EXPECT_EQ(dialog.replies, expected);
    EXPECT_NE(otherNotification, 3);
    EXPECT_NE(plainEdit, 3);
    EXPECT_NE(KsUiNotify(nullptr, 0, 19, 0), 3);
    EXPECT_NE(KsUiNotify(&dialog.m_angleEdit, 0, 19, 0), 3);  // the run is over: no window
    EXPECT_EQ(dialog.m_angleEdit.Validate(), 0);
}

TEST_F(FrameworkTest, HelpShowsPrefixAndDialogName) {
    const win32::ScopedUserInterface scope(ui_);
    AngleDialog dialog(resources_);
    dialog.OnDialogHelp();
    EXPECT_EQ(ui_.output(), L"Help topic: UNIT/direction_control_dialog\n");
    // Otherwise the first call's topic would still be in the output and the last check would fail.
    ui_.clearOutput();
    dialog.SetContextHelpPrefix(nullptr);
    dialog.SetDialogName(nullptr);
    dialog.OnDialogHelp();
    EXPECT_THAT(ui_.output(), ::testing::Not(::testing::HasSubstr(L"Help topic")));
}

TEST_F(FrameworkTest, InputPendingFollowsTheInterface) {
    const win32::ScopedUserInterface scope(ui_);
    EXPECT_EQ(MvUiIsInputPending(), FALSE);
    // A queued line counts as pending input even with no dialog or prompt open; OnPickAngle relies
    // on this answer after a failed prompt.
    ui_.line(L"x");
    EXPECT_NE(MvUiIsInputPending(), FALSE);
}

}  // namespace
