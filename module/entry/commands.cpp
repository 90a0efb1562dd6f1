#include "entry/commands.h"

#include "cmdline/units_command_line.h"
#include "dialogs/units_dialog.h"
#include "entry/resource_module.h"

#include <host/mvhost.h>

MV_EXPORT void UNITS() {
    if (mvedGetCommandVersion() > 1) {
        runUnitsDialog();
    } else {
        runUnitsCommandLine();
    }
}

MV_EXPORT void DDUNITS() {
    runUnitsDialog();
}

void runUnitsDialog() {
    // Declared in this order so that the dialog goes before the resource module is restored,
    // also when its constructor or DoModal throws.
    const ResourceScope scope;
    CUnitsDialog dialog;
    dialog.DoModal();
}
