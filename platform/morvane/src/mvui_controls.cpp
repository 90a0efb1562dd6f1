// The framework's controls and its questions about them.
#include <host/mvhost.h>
#include <host/mvui.h>

// Lets an angle edit judge its own text and answers the framework's query whether a control has
// text ready. KsUiNotify handles only KSUI_QUERY_TEXT, and offers an edit's text when the user has
// modified it and Validate accepts it. The other controls add little beyond construction.
CMvUiComboBox::CMvUiComboBox() = default;
CMvUiComboBox::~CMvUiComboBox() = default;

CMvUiEdit::CMvUiEdit() = default;
CMvUiEdit::~CMvUiEdit() = default;

CMvUiAngleEdit::CMvUiAngleEdit() = default;
CMvUiAngleEdit::~CMvUiAngleEdit() = default;

int CMvUiAngleEdit::Validate() {
    // Without a window there is no text to read, so the edit counts as invalid.
    if (m_hWnd == nullptr) {
        return 0;
    }
    CString text;
    GetWindowText(text);
    double angle = 0.0;
    return mvdbAngToF(text.GetString(), -1, &angle) == MVRT_NORM ? 1 : 0;
}

CKsUiOwnerDrawButton::CKsUiOwnerDrawButton() = default;
CKsUiOwnerDrawButton::~CKsUiOwnerDrawButton() = default;

CMvUiPickButton::CMvUiPickButton() = default;
CMvUiPickButton::~CMvUiPickButton() = default;

void CMvUiPickButton::AutoLoad() {
    m_autoLoaded = TRUE;
}

KSUI_REPLY KsUiNotify(CWnd* control, int /*reserved*/, int notification, int /*extra*/) {
    if (notification != KSUI_QUERY_TEXT) {
        return 0;
    }
    // The cast also gives null for a null control, so one test covers both that and controls of
    // another kind.
    auto* edit = dynamic_cast<CMvUiAngleEdit*>(control);
    if (edit == nullptr || edit->m_hWnd == nullptr) {
        return 0;
    }
    // Only what the user typed is offered: WM_SETTEXT clears the modified flag.
    if (!edit->GetModify()) {
        return 0;
    }
    return edit->Validate() != 0 ? KSUI_TEXT_READY : 0;
}
