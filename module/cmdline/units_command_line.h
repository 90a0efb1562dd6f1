// The -UNITS dialogue: linear type and precision, angular type and precision, base angle and
// angle direction, one question after the other, each answer written to the drawing at once.
#pragma once

class MvDbDatabase;

// The command function of -UNITS (and of UNITS when dialogs are not shown).
void runUnitsCommandLine();
// 1 when every question of the half was answered, 0 when one was cancelled or failed.
int runLinearUnitsPrompts(MvDbDatabase* database);
int runAngularUnitsPrompts(MvDbDatabase* database);
