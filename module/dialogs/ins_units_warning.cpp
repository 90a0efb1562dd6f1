#include "dialogs/ins_units_warning.h"

#include <host/kstaskdialog.h>
#include <host/mvhost.h>
#include <mfc/afxwin.h>

namespace {

// CMDACTIVE bits under which nothing is asked: a script runs (4), or bit 32.
constexpr int kQuietCmdActiveBits = 4 | 32;

// The status is not looked at: a record the host leaves as it was (no type) reads as 0, and the
// user is asked.
int cmdActive() {
    mvresbuf result;
    mvedGetVar(L"CMDACTIVE", &result);
    switch (result.restype) {
        case MVRT_SHORT:
            return result.resval.rint;
        case MVRT_LONG:
            return result.resval.rlong;
        default:
            return 0;
    }
}

HWND mainWindow() {
    CWinThread* thread = AfxGetThread();
    if (thread == nullptr) {
        return nullptr;
    }
    CWnd* window = thread->GetMainWnd();
    return window != nullptr ? window->GetSafeHwnd() : nullptr;
}

}  // namespace

MV_EXPORT int showInsUnitsWarning() {
    if ((cmdActive() & kQuietCmdActiveBits) != 0) {
        return 1;
    }
    KsTaskDialog dialog;
    if (dialog.LoadFromFile(kInsUnitsTaskDialogFile, kInsUnitsTaskDialogId, nullptr, 1) == 0) {
        return 2;
    }
    return dialog.ShowDialog(mainWindow()) == kInsUnitsKeepAnswer ? 2 : 1;
}
