// The insertion-units question that other parts of the host ask through the module: the host
// task dialog "Units.InsertUnits". The Drawing Units dialog shows the same task dialog.
#pragma once

#include <host/mvexport.h>

// Where the host keeps the definition of the task dialog, and its id.
inline constexpr const wchar_t* kInsUnitsTaskDialogFile = L"/MvTaskDialogs;component/TaskDialogs.xaml";
inline constexpr const wchar_t* kInsUnitsTaskDialogId = L"Units.InsertUnits";
// The task dialog's answer that keeps the insertion units.
inline constexpr int kInsUnitsKeepAnswer = 2;

// 1 at once while a script runs or CMDACTIVE has bit 32; otherwise shows the task dialog and
// answers 2 for its keep answer or when its definition does not load, 1 for any other answer.
MV_EXPORT int showInsUnitsWarning();
