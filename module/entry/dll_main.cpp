#include "entry/resource_module.h"

#include <host/mvexport.h>

// Called by the loader with the operating system's arguments; FALSE fails the module's load.
MV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return attach(instance, kResourceLibraryName) != 0 ? TRUE : FALSE;
        case DLL_PROCESS_DETACH:
            detach();
            return TRUE;
        default:
            return TRUE;
    }
}
