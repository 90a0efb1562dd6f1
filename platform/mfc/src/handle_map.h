// Which CWnd objects stand for which windows: objects bound to a window (Attach, DDX_Control, a
// running dialog) and the temporary wrappers that FromHandle makes for the others.
#pragma once

#include <mfc/afxwin.h>

namespace mfc::detail {

void bindPermanent(HWND window, CWnd* object);
void unbindPermanent(const CWnd* object);
// A dialog run ends: the objects bound to its controls let go of them (their m_hWnd becomes
// null) and the temporary wrappers of the dialog and its controls are destroyed.
void releaseDialogWindows(HWND dialog);

}  // namespace mfc::detail
