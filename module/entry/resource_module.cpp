#include "entry/resource_module.h"

#include <host/mvhost.h>

ResourceModule resourceModule;

namespace {

// Undoes AfxInitExtensionModule when the library did not load, also if the message box throws,
// so that nothing of this module stays known to the framework after a failed attach.
class FailedAttachCleanup {
  public:
    explicit FailedAttachCleanup(ResourceModule& module) : m_module(module) {}
    ~FailedAttachCleanup() {
        AfxTermExtensionModule(m_module.extensionModule, FALSE);
        m_module.attached = 0;
    }
    FailedAttachCleanup(const FailedAttachCleanup&) = delete;
    FailedAttachCleanup& operator=(const FailedAttachCleanup&) = delete;

  private:
    ResourceModule& m_module;
};

}  // namespace

int attach(HINSTANCE instance, const wchar_t* fileName) {
    ResourceModule& module = resourceModule;
    if (module.attached != 0) {
        return 0;
    }
    module.attached = AfxInitExtensionModule(module.extensionModule, instance);
    if (module.attached == 0) {
        return 0;
    }
    module.dialogHandle = AfxLoadLibrary(fileName);
    if (module.dialogHandle != nullptr) {
        module.ownsDialogHandle = true;
        module.extensionModule.hResource = module.dialogHandle;
        new CDynLinkLibrary(module.extensionModule, FALSE);  // the framework owns it
        return module.attached;
    }

    const FailedAttachCleanup cleanup(module);
    CString text;
    text.Format(L"%s not found", kResourceLibraryName);
    AfxMessageBox(text, 0, 0);
    return 0;
}

void detach() {
    ResourceModule& module = resourceModule;
    if (module.attached == 0) {
        return;
    }
    if (module.ownsDialogHandle && module.dialogHandle != nullptr) {
        AfxFreeLibrary(module.dialogHandle);
        module.ownsDialogHandle = false;
        module.dialogHandle = nullptr;
    }
    AfxTermExtensionModule(module.extensionModule, FALSE);
    module.attached = 0;
}

void openStringModule() {
    // A failed load leaves the handle null: string loads then find nothing, and the next
    // initialise message tries again.
    if (resourceModule.stringHandle == nullptr) {
        resourceModule.stringHandle = LoadLibraryW(kResourceLibraryName);
    }
}

void closeStringModule() {
    if (resourceModule.stringHandle != nullptr) {
        FreeLibrary(resourceModule.stringHandle);
        resourceModule.stringHandle = nullptr;
    }
}

BOOL loadModuleString(CString& text, UINT id) {
    if (resourceModule.stringHandle == nullptr) {
        text.Empty();
        return FALSE;
    }
    return text.LoadString(resourceModule.stringHandle, id);
}

ResourceScope::ResourceScope() {
    if (MvApDocManager* manager = mvDocManagerPtr()) {
        m_pushed = manager->pushResourceModule(resourceModule.dialogHandle);
    }
}

ResourceScope::~ResourceScope() {
    if (!m_pushed) {
        return;
    }
    if (MvApDocManager* manager = mvDocManagerPtr()) {
        manager->popResourceModule();
    }
}
