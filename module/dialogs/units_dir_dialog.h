// The Direction Control dialog: sets the drawing's base angle ANGBASE from one of the four compass
// directions, an angle typed in the current angular units, or an angle picked in the drawing.
// Every choice is written at once; Cancel writes back the angle of the moment the dialog opened.
#pragma once

#include "resources/unitsres_ids.h"

#include <host/mvui.h>

#include <cstdint>

// The radio group of template 501 runs East, North, West, South, Other, so that its index is the
// DirectionIndex, or kOtherDirection for any other angle.
inline constexpr int kOtherDirection = 4;

class CUnitsDirDialog : public CMvUiDialog {
  public:
    explicit CUnitsDirDialog(CWnd* parent);
    ~CUnitsDirDialog() override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    KSUI_REPLY OnNotifyControlValid(UINT controlId, BOOL isValid) override;

    afx_msg void OnChangeAngle();
    afx_msg void OnRadioEast();
    afx_msg void OnRadioNorth();
    afx_msg void OnRadioWest();
    afx_msg void OnRadioSouth();
    afx_msg void OnRadioOther();
    afx_msg void OnPickAngle();

    DECLARE_MESSAGE_MAP()

    // Enables or disables the other-angle controls and shows the current base angle in the edit.
    void updateOtherControls(BOOL enable);
    // The four compass angles, formatted at precision 2, in their labels.
    void showDirectionAngles();

    std::int32_t m_initDone;
    double m_savedAngBase;
    CStatic m_angleLabel;          // 1062
    CButton m_okButton;            // IDOK
    CButton m_eastRadio;           // 1051
    CButton m_northRadio;          // 1052
    CButton m_southRadio;          // 1054
    CButton m_westRadio;           // 1053
    CButton m_otherRadio;          // 1055
    CMvUiAngleEdit m_angleEdit;    // 1063
    CStatic m_eastAngle;           // 1056
    CStatic m_northAngle;          // 1057
    CStatic m_westAngle;           // 1058
    CStatic m_southAngle;          // 1059
    CMvUiPickButton m_pickButton;  // 1061
    int m_direction;               // radio group from 1051

  private:
    void onRadioDirection(CButton& radio, int direction);
};
