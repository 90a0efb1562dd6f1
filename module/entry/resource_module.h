// The resource library "unitsRes.dll": every text and both dialog templates of the module. It is
// opened twice, through MFC at process attach for dialogs and the resource search, and with a
// plain LoadLibraryW at the host's initialise message for loading strings by id.
#pragma once

#include <mfc/afxwin.h>
#include <win32/windows.h>

inline constexpr const wchar_t* kResourceLibraryName = L"unitsRes.dll";

struct ResourceModule {
    // Strings by id (command names, command-line texts); null until openStringModule.
    HINSTANCE stringHandle = nullptr;

    // The dialog-resource part, from process attach to process detach.
    int attached = 0;
    HINSTANCE dialogHandle = nullptr;
    AFX_EXTENSION_MODULE extensionModule{};
    bool ownsDialogHandle = false;
};

// The module-wide record.
extern ResourceModule resourceModule;

// Process attach: initialises the extension module and opens `fileName` for dialogs. Non-zero
// for success; without the library the user is told and nothing stays registered.
int attach(HINSTANCE instance, const wchar_t* fileName);
// Process detach: releases what attach took. Nothing happens when attach did not succeed.
void detach();

// The string handle, taken at the host's initialise message and released at unload.
void openStringModule();
void closeStringModule();

// Loads string `id` from the string handle; FALSE (and an empty text) when it is missing or the
// string module is not open.
BOOL loadModuleString(CString& text, UINT id);

// Makes dialogHandle the host's current resource module for a scope; the previous one comes back
// on every exit.
class ResourceScope {
  public:
    ResourceScope();
    ~ResourceScope();
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

  private:
    // The host may refuse a push (a null handle); then there is nothing of ours to pop, and a pop
    // would take an outer scope's module away.
    bool m_pushed = false;
};
