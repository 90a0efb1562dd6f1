// The ids of unitsRes.rc: its strings, dialog templates and controls, named once for the script
// and the module alike. The resource compiler also takes the style constants from here; C++ code
// has them from win32/windows.h. Values of styles and standard ids are the published Windows ones.
#ifndef UNITSRES_IDS_H
#define UNITSRES_IDS_H

#ifdef RC_INVOKED
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L

#define DS_FIXEDSYS 0x0008L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_AUTOCHECKBOX 0x0003L
#define BS_GROUPBOX 0x0007L
#define BS_AUTORADIOBUTTON 0x0009L

#define CBS_DROPDOWNLIST 0x0003L

#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L

#define SS_LEFT 0x0000L

#define IDOK 1
#define IDCANCEL 2
#define ID_HELP 57670
#define IDC_STATIC -1
#endif

// Local names of the commands UNITS, DDUNITS and -UNITS
#define IDS_UNITS_COMMAND 1
#define IDS_DDUNITS_COMMAND 2
#define IDS_UNITS_COMMAND_LINE 3
// Pick prompt of the Direction Control dialog
#define IDS_PICK_ANGLE 5

// Linear units types
#define IDS_ARCHITECTURAL 27
#define IDS_DECIMAL 28
#define IDS_ENGINEERING 29
#define IDS_FRACTIONAL 30
#define IDS_SCIENTIFIC 31
// Angular units types
#define IDS_DECIMAL_DEGREES 32
#define IDS_DEG_MIN_SEC 33
#define IDS_GRADS 34
#define IDS_RADIANS 35
#define IDS_SURVEYORS_UNITS 36

// Command-line questions
#define IDS_INTEGER_RANGE 37
#define IDS_NO 38
#define IDS_YES 39
#define IDS_YES_NO_KEYWORDS 40
#define IDS_YES_NO_PROMPT 41

// -UNITS: linear report and questions; the examples come joined (UNITMODE not 0) and separated
#define IDS_LINEAR_REPORT 42
#define IDS_ENGINEERING_JOINED 43
#define IDS_ENGINEERING_SEPARATED 44
#define IDS_ARCHITECTURAL_JOINED 45
#define IDS_ARCHITECTURAL_SEPARATED 46
#define IDS_FRACTIONAL_JOINED 47
#define IDS_FRACTIONAL_SEPARATED 48
#define IDS_LINEAR_REPORT_NOTE 49
#define IDS_LINEAR_UNITS_CHOICE 50
#define IDS_LINEAR_PLACES 51
#define IDS_DENOMINATOR 52
#define IDS_DENOMINATOR_NOT_POWER_OF_TWO 53

// -UNITS: angular report and questions
#define IDS_ANGULAR_REPORT 54
#define IDS_SURVEYOR_JOINED 55
#define IDS_SURVEYOR_SEPARATED 56
#define IDS_ANGULAR_UNITS_CHOICE 57
#define IDS_ANGULAR_PLACES 58
#define IDS_DIRECTION_HEADING 59
#define IDS_DIRECTION_EAST 60
#define IDS_DIRECTION_NORTH 61
#define IDS_DIRECTION_WEST 62
#define IDS_DIRECTION_SOUTH 63
#define IDS_DIRECTION_PROMPT 64
#define IDS_CLOCKWISE_QUESTION 65

// Drawing Units: the question of OK when feet and inches meet insertion units other than inches
#define IDS_FEET_INCHES_QUESTION 66

// Lighting units
#define IDS_LIGHTING_INTERNATIONAL 504
#define IDS_LIGHTING_AMERICAN 505
#define IDS_LIGHTING_GENERIC 506

// Drawing Units
#define IDD_UNITS 500
#define IDC_LINEAR_UNITS 1002
#define IDC_LINEAR_PRECISION 1004
#define IDC_ANGULAR_UNITS 1007
#define IDC_ANGULAR_PRECISION 1009
#define IDC_ANGLE_DIRECTION 1010
#define IDC_INSERT_UNITS 1012
#define IDC_SAMPLE 1014
#define IDC_DIRECTION 1015
#define IDC_LIGHTING_UNITS 1102

// Direction Control
#define IDD_DIRECTION 501
#define IDC_EAST 1051
#define IDC_NORTH 1052
#define IDC_WEST 1053
#define IDC_SOUTH 1054
#define IDC_OTHER 1055
#define IDC_EAST_ANGLE 1056
#define IDC_NORTH_ANGLE 1057
#define IDC_WEST_ANGLE 1058
#define IDC_SOUTH_ANGLE 1059
#define IDC_PICK 1061
#define IDC_ANGLE_LABEL 1062
#define IDC_ANGLE_EDIT 1063

#endif
