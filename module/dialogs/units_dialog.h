// The Drawing Units dialog: the linear and angular units and precisions, the angle direction,
// the insertion units and the lighting units of the current drawing, with a live sample of how
// a point and a distance at an angle are written with the settings in force.
#pragma once

#include "resources/unitsres_ids.h"

#include <host/mvui.h>

#include <cstdint>

// The settings read when the dialog opened; written once, in OnInitDialog. The fields carry the
// names of the system variables they keep.
struct SavedUnitsSettings {
    bool ANGDIR = false;  // true when ANGDIR was exactly 1
    std::int32_t AUNITS = 0;
    std::int32_t AUPREC = 0;
    std::int32_t INSUNITS = 0;
    std::int32_t LUNITS = 0;
    std::int32_t LUPREC = 0;
    std::int32_t LIGHTINGUNITS = 0;
};

class CUnitsDialog : public CMvUiDialog {
  public:
    CUnitsDialog();
    ~CUnitsDialog() override;

    // Has the host format the sample point and distance with the current settings and shows
    // them; does nothing until every control has been filled.
    void UpdateSample();

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Writes the settings saved at opening back, all seven; nothing before OnInitDialog is done.
    virtual void RestoreSavedSettings();

    // Each change is written at once; see the message map for the controls.
    afx_msg void OnSelchangeAngularUnits();
    afx_msg void OnSelchangeAngularPrecision();
    afx_msg void OnClickedAngleDirection();
    afx_msg void OnClickedDirection();
    afx_msg void OnSelchangeLinearUnits();
    afx_msg void OnSelchangeLinearPrecision();
    afx_msg void OnSelchangeInsertUnits();
    afx_msg void OnSelchangeLightingUnits();
    afx_msg void OnClickedHelp();

    DECLARE_MESSAGE_MAP()

    bool m_initialized;
    SavedUnitsSettings m_saved;
    CMvUiComboBox m_angularUnitsCombo;      // 1007, item data AUNITS
    CMvUiComboBox m_angularPrecisionCombo;  // 1009, item data AUPREC
    CMvUiComboBox m_insertUnitsCombo;       // 1012, item data INSUNITS
    CMvUiComboBox m_linearUnitsCombo;       // 1002, item data LUNITS
    CMvUiComboBox m_linearPrecisionCombo;   // 1004, row = LUPREC
    CMvUiComboBox m_lightingUnitsCombo;     // 1102, item data LIGHTINGUNITS
    CButton m_angleDirectionCheck;          // 1010, checked: ANGDIR 1
    CStatic m_sampleText;                   // 1014
};
