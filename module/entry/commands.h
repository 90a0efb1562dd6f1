// The command functions of UNITS, DDUNITS and the dialog runner; -UNITS is runUnitsCommandLine
// (cmdline/units_command_line.h).
#pragma once

#include <host/mvexport.h>

// The dialog in an interactive invocation (command version above 1), else the command line.
MV_EXPORT void UNITS();
// The Drawing Units dialog at any command version.
MV_EXPORT void DDUNITS();
// Runs the Drawing Units dialog with the resource library as the current resource module.
void runUnitsDialog();
