// The process's thread object and message boxes.
#include <mfc/afxwin.h>

namespace {

std::wstring& appName() {
    static auto* name = new std::wstring;
    return *name;
}

}  // namespace

CWinThread* AfxGetThread() {
    // Never destroyed: windows may still ask for it while the process ends.
    static auto* thread = new CWinThread;
    return thread;
}

CWnd* AfxGetMainWnd() {
    return AfxGetThread()->GetMainWnd();
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT /*helpId*/) {
    return MessageBoxW(nullptr, text != nullptr ? text : L"", AfxGetAppName(), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT /*helpId*/) {
    CString text;
    text.LoadString(promptId);
    return AfxMessageBox(text, type, 0);
}

LPCWSTR AfxGetAppName() {
    return appName().c_str();
}

namespace mfc {

void setAppName(std::wstring name) {
    appName() = std::move(name);
}

}  // namespace mfc
