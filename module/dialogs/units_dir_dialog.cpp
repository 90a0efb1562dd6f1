/*
 * Sets the drawing's base angle, ANGBASE, from one of four compass buttons, a typed angle or a
 * pick in the drawing. Each way writes ANGBASE at once; OnInitDialog keeps the value found at
 * opening and OnCancel puts it back. Angles are formatted and read inside an AbsoluteAngleScope,
 * so that they are not measured from the very base angle being edited. The OK button follows the
 * validity of the typed text, except that a compass button or a successful pick enables it
 * directly.
 */
#include "dialogs/units_dir_dialog.h"

#include "entry/resource_module.h"
#include "units/absolute_angle_scope.h"
#include "units/units_catalogue.h"

#include <host/mvhost.h>

#include <cmath>

namespace {

// Floating windows are allowed only for the length of one pick.
class FloatingWindowsScope {
  public:
    // The destructor withdraws the permission on every way out of the pick, so no return path
    // needs its own call.
    explicit FloatingWindowsScope(CKsUiDialog& dialog) : m_dialog(dialog) {
        m_dialog.EnableFloatingWindows(TRUE);
    }
    ~FloatingWindowsScope() { m_dialog.EnableFloatingWindows(FALSE); }
    FloatingWindowsScope(const FloatingWindowsScope&) = delete;
    FloatingWindowsScope& operator=(const FloatingWindowsScope&) = delete;

  private:
    CKsUiDialog& m_dialog;
};

bool isChecked(const CButton& button) {
    return button.SendMessage(BM_GETCHECK) != 0;
}

}  // namespace

CUnitsDirDialog::CUnitsDirDialog(CWnd* parent)
    : CMvUiDialog(IDD_DIRECTION, parent, resourceModule.dialogHandle),
      m_initDone(0),
      m_savedAngBase(0.0),
      m_direction(0) {
    SetDialogName(L"direction_control_dialog");
    SetContextHelpPrefix(L"UNIT");
}

CUnitsDirDialog::~CUnitsDirDialog() = default;

// clang-format off
BEGIN_MESSAGE_MAP(CUnitsDirDialog, CMvUiDialog)
ON_EN_CHANGE(IDC_ANGLE_EDIT, OnChangeAngle)
ON_BN_CLICKED(IDC_EAST, OnRadioEast)
ON_BN_CLICKED(IDC_NORTH, OnRadioNorth)
ON_BN_CLICKED(IDC_WEST, OnRadioWest)
ON_BN_CLICKED(IDC_SOUTH, OnRadioSouth)
ON_BN_CLICKED(IDC_OTHER, OnRadioOther)
ON_BN_CLICKED(IDC_PICK, OnPickAngle)
END_MESSAGE_MAP()
// clang-format on

void CUnitsDirDialog::DoDataExchange(CDataExchange* pDX) {
    CMvUiDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ANGLE_LABEL, m_angleLabel);
    DDX_Control(pDX, IDOK, m_okButton);
    DDX_Control(pDX, IDC_EAST, m_eastRadio);
    DDX_Control(pDX, IDC_NORTH, m_northRadio);
    DDX_Control(pDX, IDC_SOUTH, m_southRadio);
    DDX_Control(pDX, IDC_WEST, m_westRadio);
    DDX_Control(pDX, IDC_OTHER, m_otherRadio);
    DDX_Control(pDX, IDC_ANGLE_EDIT, m_angleEdit);
    DDX_Control(pDX, IDC_EAST_ANGLE, m_eastAngle);
    DDX_Control(pDX, IDC_NORTH_ANGLE, m_northAngle);
    DDX_Control(pDX, IDC_WEST_ANGLE, m_westAngle);
    DDX_Control(pDX, IDC_SOUTH_ANGLE, m_southAngle);
    DDX_Control(pDX, IDC_PICK, m_pickButton);
    DDX_Radio(pDX, IDC_EAST, m_direction);
}

BOOL CUnitsDirDialog::OnInitDialog() {
    m_initDone = 0;
    m_savedAngBase = ShareMVSysVar::getANGBASE();
    // Chosen before the base OnInitDialog, whose data exchange passes m_direction to DDX_Radio and
    // so checks the matching button. The index counts the buttons of the group from IDC_EAST, so
    // their order has to agree with DirectionIndex.
    m_direction = kOtherDirection;
    // Only an angle within 0.01 rad of a compass angle itself counts: no reduction modulo 2π.
    for (int d = 0; d < 4; ++d) {
        // For a compass angle of 1.5708, a saved 1.575 is 0.0042 away and matches; 1.59 is 0.0192
        // away and falls to the "other" button.
        if (std::fabs(m_savedAngBase - baseAngleOf(static_cast<DirectionIndex>(d))) < 0.01) {
            m_direction = d;
            break;
        }
    }
    CMvUiDialog::OnInitDialog();
    m_pickButton.AutoLoad();
    updateOtherControls(m_direction == kOtherDirection ? TRUE : FALSE);
    showDirectionAngles();
    m_initDone = 1;
    return TRUE;
}

void CUnitsDirDialog::updateOtherControls(BOOL enable) {
    // Has to stay alive through the formatting: measured from itself, the base angle would read as
    // zero whatever its value.
    const AbsoluteAngleScope absolute;
    m_angleLabel.EnableWindow(enable);
    m_angleEdit.EnableWindow(enable);
    m_pickButton.EnableWindow(enable);
    wchar_t text[41] = {};
    mvdbAngToS(absolute.saved(), -1, -1, text);
    // The edit raises EN_CHANGE for this text too; the framework does not offer it for reading.
    m_angleEdit.SetWindowText(text);
}

void CUnitsDirDialog::showDirectionAngles() {
    wchar_t east[21] = {};
    wchar_t north[21] = {};
    wchar_t west[21] = {};
    wchar_t south[21] = {};
    // The order is that of DirectionIndex, as the loop uses one number for both the angle and its
    // text.
    wchar_t* const texts[4] = {east, north, west, south};
    const AbsoluteAngleScope absolute;
    for (int d = 0; d < 4; ++d) {
        mvdbAngToS(baseAngleOf(static_cast<DirectionIndex>(d)), -1, 2, texts[d], 21);
    }
    m_eastAngle.SetWindowText(east);
    m_northAngle.SetWindowText(north);
    m_westAngle.SetWindowText(west);
    m_southAngle.SetWindowText(south);
}

void CUnitsDirDialog::onRadioDirection(CButton& radio, int direction) {
    if (!isChecked(radio)) {
        return;
    }
    // Written before updateOtherControls, which puts the base angle then in force into the edit.
    ShareMVSysVar::setANGBASE(baseAngleOf(static_cast<DirectionIndex>(direction)));
    // An invalid text in the edit may have disabled OK; a compass angle does not depend on that
    // text.
    m_okButton.EnableWindow(TRUE);
    updateOtherControls(FALSE);
}

void CUnitsDirDialog::OnRadioEast() {
    onRadioDirection(m_eastRadio, static_cast<int>(DirectionIndex::East));
}

void CUnitsDirDialog::OnRadioNorth() {
    onRadioDirection(m_northRadio, static_cast<int>(DirectionIndex::North));
}

void CUnitsDirDialog::OnRadioWest() {
    onRadioDirection(m_westRadio, static_cast<int>(DirectionIndex::West));
}

void CUnitsDirDialog::OnRadioSouth() {
    onRadioDirection(m_southRadio, static_cast<int>(DirectionIndex::South));
}

void CUnitsDirDialog::OnRadioOther() {
    if (!isChecked(m_otherRadio)) {
        return;
    }
    // The typed text is checked before updateOtherControls replaces it. ANGBASE stays as it is
    // until an angle is typed or picked.
    m_okButton.EnableWindow(m_angleEdit.Validate() != 0 ? TRUE : FALSE);
    updateOtherControls(TRUE);
}

void CUnitsDirDialog::OnChangeAngle() {
    // Keeps text set by the program from being read back. It is rounded to the current precision:
    // a base angle of 30.4 degrees shown as 30 would otherwise be stored as 30.
    if (KsUiNotify(&m_angleEdit, 0, KSUI_QUERY_TEXT, 0) != KSUI_TEXT_READY) {
        return;
    }
    CString text;
    m_angleEdit.GetWindowText(text);
    // Read as the angle itself; a text that does not convert after all leaves ANGBASE as it was.
    AbsoluteAngleScope absolute;
    double angle = 0.0;
    if (mvdbAngToF(text.GetString(), -1, &angle) == MVRT_NORM) {
        absolute.keep(angle);
    }
}

void CUnitsDirDialog::OnPickAngle() {
    CString prompt(L"\n");
    CString pickText;
    // Loaded before the editor command begins, so a missing text leaves nothing to complete or
    // cancel.
    if (!pickText.LoadString(IDS_PICK_ANGLE)) {
        return;
    }
    const FloatingWindowsScope floating(*this);
    prompt += pickText;
    // From here each branch below must end in exactly one CompleteEditorCommand or
    // CancelEditorCommand.
    BeginEditorCommand();
    double angle = 0.0;
    // Stays an error when the scope is not in force, so that case takes the failure branches below
    // without a prompt.
    int status = MVRT_ERROR;
    {
        // A typed angle is a direction of its own, as in the edit: not one added to the base
        // angle that the dialog has put in force meanwhile. A picked one is absolute anyway.
        // Without it an answer would mean something else: the pick fails as a prompt would.
        AbsoluteAngleScope absolute;
        if (absolute.inForce()) {
            status = mvedGetOrient(nullptr, prompt.GetString(), &angle);
        }
        if (status == MVRT_NORM) {
            absolute.keep(angle);
        }
    }
    // Tested after the block, so the scope has ended and the kept angle is in force when
    // updateOtherControls opens a scope of its own to show it.
    if (status == MVRT_NORM) {
        CompleteEditorCommand(TRUE);
        m_okButton.EnableWindow(TRUE);
        updateOtherControls(TRUE);
    } else if (status == MVRT_NONE) {
        // An empty answer returns to the dialog and keeps the base angle.
        CompleteEditorCommand(TRUE);
    } else if (MvUiIsInputPending() != 0) {
        // CUnitsDialog::OnClickedDirection asks for this cancellation through
        // EditorCommandCancelled and then cancels the outer dialog as well.
        CancelEditorCommand();
    } else {
        CompleteEditorCommand(TRUE);
    }
}

void CUnitsDirDialog::OnCancel() {
    // Until OnInitDialog has read ANGBASE, m_savedAngBase is the constructor's 0.0, which must not
    // be written to the drawing.
    if (m_initDone != 0) {
        ShareMVSysVar::setANGBASE(m_savedAngBase);
    }
    CMvUiDialog::OnCancel();
}

KSUI_REPLY CUnitsDirDialog::OnNotifyControlValid(UINT controlId, BOOL isValid) {
    // Only the angle edit decides about OK; for other controls 0 is returned and nothing changes.
    if (controlId != static_cast<UINT>(IDC_ANGLE_EDIT)) {
        return 0;
    }
    m_okButton.EnableWindow(isValid != 0 ? TRUE : FALSE);
    return 1;
}
