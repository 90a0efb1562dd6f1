/*
 * Shows the drawing's unit settings in lists, a check box and a two-line sample, and writes a
 * change to its system variable as soon as it is made. OnInitDialog copies seven variables to
 * m_saved, fills the controls from that copy and then sets m_initialized, without which
 * UpdateSample and RestoreSavedSettings do nothing. The handlers write the variable before they
 * refresh the sample, because the host formats with the values in force. OK therefore has nothing
 * left to write, while Cancel puts the seven saved values back.
 */
#include "dialogs/units_dialog.h"

#include "dialogs/ins_units_warning.h"
#include "dialogs/units_dir_dialog.h"
#include "entry/resource_module.h"
#include "units/units_catalogue.h"

#include <host/kstaskdialog.h>
#include <host/mvhost.h>

#include <algorithm>
#include <string_view>

namespace {

// Room for any value the host formats; it is given no length of its own.
constexpr std::size_t kSampleValueSize = 64;

// No row with the value leaves the list without a selection (CB_SETCURSEL with -1).
void selectRowByValue(CWnd& list, std::int32_t value) {
    // Rows are matched as unsigned 32-bit values: -1 is looked for as 0xFFFFFFFF, and listValue
    // turns the same bits back into -1.
    const int row = findRowByItemData(list, static_cast<std::uint32_t>(value));
    // CB_SETCURSEL sent by the program raises no CBN_SELCHANGE, so selecting a row here runs no
    // handler and writes no variable.
    list.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<INT_PTR>(row)));
}

// The selected row's item data as a 32-bit signed value; 0 without a selection.
std::int32_t listValue(CWnd& list) {
    const LRESULT row = list.SendMessage(CB_GETCURSEL);
    if (row < 0) {
        return 0;
    }
    const auto data = static_cast<DWORD_PTR>(list.SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(row)));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(data & 0xFFFFFFFFu));
}

// The selected row itself, for the list whose rows carry no item data; 0 without a selection.
int selectedRow(CWnd& list) {
    const LRESULT row = list.SendMessage(CB_GETCURSEL);
    return row >= 0 ? static_cast<int>(row) : 0;
}

}  // namespace

CUnitsDialog::CUnitsDialog() : CMvUiDialog(IDD_UNITS, nullptr, resourceModule.dialogHandle) {
    m_initialized = false;
    SetContextHelpPrefix(L"UNIT");
    SetDialogName(L"drawing_units_dialog");
}

CUnitsDialog::~CUnitsDialog() = default;

// clang-format off
BEGIN_MESSAGE_MAP(CUnitsDialog, CMvUiDialog)
ON_CBN_SELCHANGE(IDC_ANGULAR_UNITS, OnSelchangeAngularUnits)
ON_CBN_SELCHANGE(IDC_ANGULAR_PRECISION, OnSelchangeAngularPrecision)
ON_BN_CLICKED(IDC_ANGLE_DIRECTION, OnClickedAngleDirection)
ON_BN_CLICKED(IDC_DIRECTION, OnClickedDirection)
ON_CBN_SELCHANGE(IDC_LINEAR_UNITS, OnSelchangeLinearUnits)
ON_CBN_SELCHANGE(IDC_LINEAR_PRECISION, OnSelchangeLinearPrecision)
ON_CBN_SELCHANGE(IDC_INSERT_UNITS, OnSelchangeInsertUnits)
ON_CBN_SELCHANGE(IDC_LIGHTING_UNITS, OnSelchangeLightingUnits)
ON_BN_CLICKED(ID_HELP, OnClickedHelp)
END_MESSAGE_MAP()
// clang-format on

void CUnitsDialog::DoDataExchange(CDataExchange* pDX) {
    CMvUiDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ANGULAR_UNITS, m_angularUnitsCombo);
    DDX_Control(pDX, IDC_ANGULAR_PRECISION, m_angularPrecisionCombo);
    DDX_Control(pDX, IDC_LINEAR_UNITS, m_linearUnitsCombo);
    DDX_Control(pDX, IDC_LINEAR_PRECISION, m_linearPrecisionCombo);
    DDX_Control(pDX, IDC_ANGLE_DIRECTION, m_angleDirectionCheck);
    DDX_Control(pDX, IDC_SAMPLE, m_sampleText);
    DDX_Control(pDX, IDC_INSERT_UNITS, m_insertUnitsCombo);
    DDX_Control(pDX, IDC_LIGHTING_UNITS, m_lightingUnitsCombo);
}

BOOL CUnitsDialog::OnInitDialog() {
    // Cleared at each opening. The base call below runs DoDataExchange, which attaches the control
    // members, so no list may be filled before it.
    m_initialized = false;
    CMvUiDialog::OnInitDialog();

    // Only "exactly 1" is kept of ANGDIR; RestoreSavedSettings writes any other value back as 0.
    m_saved.ANGDIR = ShareMVSysVar::getANGDIR() == 1;
    m_saved.AUNITS = ShareMVSysVar::getAUNITS();
    m_saved.AUPREC = ShareMVSysVar::getAUPREC();
    m_saved.INSUNITS = ShareMVSysVar::getINSUNITS();
    m_saved.LUNITS = ShareMVSysVar::getLUNITS();
    m_saved.LUPREC = ShareMVSysVar::getLUPREC();
    m_saved.LIGHTINGUNITS = ShareMVSysVar::getLIGHTINGUNITS();

    addRows(m_linearUnitsCombo, rowsOf(linearUnitsEntries));
    selectRowByValue(m_linearUnitsCombo, m_saved.LUNITS);
    fillLinearPrecisionList(m_linearPrecisionCombo);

    addRows(m_angularUnitsCombo, rowsOf(angularUnitsEntries));
    selectRowByValue(m_angularUnitsCombo, m_saved.AUNITS);
    fillAngularPrecisionList(m_angularPrecisionCombo);

    m_angleDirectionCheck.SendMessage(BM_SETCHECK, m_saved.ANGDIR ? BST_CHECKED : BST_UNCHECKED);

    addRows(m_insertUnitsCombo, insertionUnitsRows());
    selectRowByValue(m_insertUnitsCombo, m_saved.INSUNITS);

    addRows(m_lightingUnitsCombo, rowsOf(lightingUnitsEntries));
    selectRowByValue(m_lightingUnitsCombo, m_saved.LIGHTINGUNITS);
    // Lighting units can be chosen only with an insertion unit, so INSUNITS 0 opens the dialog
    // with this list greyed.
    m_lightingUnitsCombo.EnableWindow(m_saved.INSUNITS != 0 ? TRUE : FALSE);

    // Must come before UpdateSample, which returns at once while the flag is false.
    m_initialized = true;
    UpdateSample();
    return TRUE;
}

void CUnitsDialog::UpdateSample() {
    if (!m_initialized) {
        return;
    }
    // Empty to begin with: a value the host cannot format shows as an empty field.
    wchar_t angle[kSampleValueSize] = {};
    wchar_t distance[kSampleValueSize] = {};
    wchar_t pointX[kSampleValueSize] = {};
    wchar_t pointY[kSampleValueSize] = {};
    wchar_t zero[kSampleValueSize] = {};
    // The two -1 arguments stand for the unit type and precision in force, which is why a handler
    // has to write its variable first. A quarter of pi is 45 degrees.
    mvdbAngToS(unitsPi() * 0.25, -1, -1, angle);
    mvdbRToS(3.0, -1, -1, distance);
    mvdbRToS(1.5, -1, -1, pointX);
    // 2.00390625 is exactly 2 + 1/256, so a change of precision shows: two decimals give 2.00,
    // four give 2.0039.
    mvdbRToS(2.00390625, -1, -1, pointY);
    mvdbRToS(0.0, -1, -1, zero);

    // "x,y,z" over "distance<angle,z", put together in place: the one text of the sample.
    wchar_t sample[kSampleValueSize * 6 + 8];
    // The buffer cannot overflow: six values of at most 64 characters make 384, the separators add
    // 6 and the terminator 1, which is 391 of the 392 places. A further value or a longer
    // separator needs a larger array.
    std::size_t length = 0;
    const auto append = [&sample, &length](std::wstring_view part) {
        part.copy(sample + length, part.size());
        length += part.size();
    };
    // The search for the terminator stops at the end of the array, so a full buffer gives 64
    // characters and an untouched one an empty view. The separators are written either way.
    const auto value = [](const wchar_t(&text)[kSampleValueSize]) {
        return std::wstring_view(
            text, static_cast<std::size_t>(std::find(text, text + kSampleValueSize, L'\0') - text));
    };
    append(value(pointX));
    append(L",");
    append(value(pointY));
    append(L",");
    append(value(zero));
    append(L"\r\n");
    append(value(distance));
    append(L"<");
    append(value(angle));
    append(L",");
    append(value(zero));
    sample[length] = L'\0';
    m_sampleText.SetWindowText(sample);
}

void CUnitsDialog::OnClickedHelp() {
    OnDialogHelp();
}

void CUnitsDialog::OnSelchangeAngularUnits() {
    // Written before the refill, since fillAngularPrecisionList is handed only the list and not
    // the new type.
    ShareMVSysVar::setAUNITS(listValue(m_angularUnitsCombo));
    fillAngularPrecisionList(m_angularPrecisionCombo);
    UpdateSample();
}

void CUnitsDialog::OnSelchangeAngularPrecision() {
    ShareMVSysVar::setAUPREC(listValue(m_angularPrecisionCombo));
    UpdateSample();
}

void CUnitsDialog::OnClickedAngleDirection() {
    ShareMVSysVar::setANGDIR(m_angleDirectionCheck.SendMessage(BM_GETCHECK) != 0 ? 1 : 0);
    UpdateSample();
}

void CUnitsDialog::OnClickedDirection() {
    // The direction dialog writes ANGBASE itself and puts it back on its own Cancel, so here only
    // the sample has to follow.
    CUnitsDirDialog direction(this);
    direction.DoModal();
    // A pick cancelled in the drawing cancels this dialog too.
    if (direction.EditorCommandCancelled() != 0) {
        OnCancel();
    } else {
        UpdateSample();
    }
}

void CUnitsDialog::OnSelchangeLinearUnits() {
    ShareMVSysVar::setLUNITS(listValue(m_linearUnitsCombo));
    fillLinearPrecisionList(m_linearPrecisionCombo);
    UpdateSample();
}

void CUnitsDialog::OnSelchangeLinearPrecision() {
    // The row number is the precision: the fourth row, index 3, writes LUPREC 3.
    ShareMVSysVar::setLUPREC(selectedRow(m_linearPrecisionCombo));
    UpdateSample();
}

void CUnitsDialog::OnSelchangeInsertUnits() {
    const std::int32_t chosen = listValue(m_insertUnitsCombo);
    // With LIGHTINGUNITS 2 and INSUNITS 4, choosing the row with value 0 comes in here and ends
    // with both at 0, unless the keep answer is given. With LIGHTINGUNITS 0 the same choice goes
    // straight to the plain write below.
    if (ShareMVSysVar::getLIGHTINGUNITS() >= 1 && chosen == 0) {
        // Unitless insertion turns lighting units off; a person is asked first.
        if (mvedGetCommandVersion() > 1) {
            KsTaskDialog question;
            // A task dialog that does not load counts as consent here and the change goes on;
            // showInsUnitsWarning answers "keep" in that case.
            if (question.LoadFromFile(kInsUnitsTaskDialogFile, kInsUnitsTaskDialogId, nullptr, 1) != 0 &&
                question.ShowDialog(m_hWnd) == kInsUnitsKeepAnswer) {
                selectRowByValue(m_insertUnitsCombo, m_saved.INSUNITS);
                return;
            }
        }
        // Selecting the row by program does not run OnSelchangeLightingUnits, so the variable, the
        // shown row and the greyed state are each set by hand.
        ShareMVSysVar::setLIGHTINGUNITS(0);
        selectRowByValue(m_lightingUnitsCombo, 0);
        m_lightingUnitsCombo.EnableWindow(FALSE);
        ShareMVSysVar::setINSUNITS(chosen);
        fillLinearPrecisionList(m_linearPrecisionCombo);
        UpdateSample();
        return;
    }
    // Has to read the old INSUNITS before it is overwritten below. Going from 0 to 4 enables the
    // lighting list, going from 4 to 6 leaves it alone; LIGHTINGUNITS itself is not changed.
    if (ShareMVSysVar::getINSUNITS() == 0 && chosen != 0) {
        m_lightingUnitsCombo.EnableWindow(TRUE);
    }
    ShareMVSysVar::setINSUNITS(chosen);
    fillLinearPrecisionList(m_linearPrecisionCombo);
    UpdateSample();
}

void CUnitsDialog::OnSelchangeLightingUnits() {
    ShareMVSysVar::setLIGHTINGUNITS(listValue(m_lightingUnitsCombo));
}

void CUnitsDialog::OnOK() {
    // Read from the variables and not from the lists, as the handlers have already written the
    // choices there.
    const int insUnits = ShareMVSysVar::getINSUNITS();
    const int lUnits = ShareMVSysVar::getLUNITS();
    // Both feet-and-inches formats count drawing units as inches, so any other insertion unit,
    // unitless included, has to be confirmed.
    const bool feetAndInches = lUnits == valueOf(LinearUnitsType::FeetDecimalInches) ||
                               lUnits == valueOf(LinearUnitsType::FeetFractionalInches);
    if (feetAndInches && insUnits != MvDb::kUnitsInches) {
        CString question;
        if (!question.LoadString(IDS_FEET_INCHES_QUESTION)) {
            return;
        }
        // Any answer but OK leaves the dialog open with the settings as written, so the user can
        // still change them or cancel.
        if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION, 0) != IDOK) {
            return;
        }
    }
    CMvUiDialog::OnOK();
}

void CUnitsDialog::OnCancel() {
    // Also reached from OnClickedDirection when a pick was cancelled. The values go back before
    // the base class ends the dialog.
    RestoreSavedSettings();
    CMvUiDialog::OnCancel();
}

void CUnitsDialog::RestoreSavedSettings() {
    // Before OnInitDialog has finished, m_saved may still hold its initial zeros, and writing them
    // would overwrite the drawing's settings.
    if (!m_initialized) {
        return;
    }
    ShareMVSysVar::setANGDIR(m_saved.ANGDIR ? 1 : 0);
    ShareMVSysVar::setAUNITS(m_saved.AUNITS);
    ShareMVSysVar::setAUPREC(m_saved.AUPREC);
    ShareMVSysVar::setINSUNITS(m_saved.INSUNITS);
    ShareMVSysVar::setLUNITS(m_saved.LUNITS);
    ShareMVSysVar::setLUPREC(m_saved.LUPREC);
    ShareMVSysVar::setLIGHTINGUNITS(m_saved.LIGHTINGUNITS);
}
