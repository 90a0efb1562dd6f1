/*
 * Dispatches the host's messages: initialising registers a table of commands and a service,
 * unloading takes both away again. Host objects are fetched by name from the system registry at
 * each use, with a class check, and no pointer to them is kept here. A missing one just skips the
 * step that needs it. Local command names come from the string module, so that is opened before
 * the first name is loaded, whereas the dialog handle must already have been set by the process
 * attach.
 */
#include "entry/entry_point.h"

#include "cmdline/units_command_line.h"
#include "entry/commands.h"
#include "entry/resource_module.h"
#include "resources/unitsres_ids.h"

#include <host/mvhost.h>
#include <host/mvrx.h>

namespace {

// The registry object under `key` when it is of class `expected` (or derives from it).
MvRxObject* lookupRegistryObject(const wchar_t* key, const MvRxClass* expected) {
    MvRxDictionary* registry = mvrxSysRegistry();
    if (registry == nullptr) {
        return nullptr;
    }
    MvRxObject* object = registry->lookup(key);
    if (object == nullptr) {
        return nullptr;
    }
    // The callers static_cast the result, so an object of another class, or one that reports no
    // class, has to come back as null.
    const MvRxClass* objectClass = object->classOf();
    if (objectClass == nullptr || !objectClass->derivesFrom(expected)) {
        return nullptr;
    }
    return object;
}

MvEdCommandStack* commandStack() {
    return static_cast<MvEdCommandStack*>(
        lookupRegistryObject(L"MORV_REGISTERED_COMMANDS", MvEdCommandStack::desc()));
}

MvRxDynamicLinker* dynamicLinker() {
    return static_cast<MvRxDynamicLinker*>(lookupRegistryObject(L"DynamicLinker", MvRxDynamicLinker::desc()));
}

MvRxDictionary* serviceDictionary() {
    return static_cast<MvRxDictionary*>(lookupRegistryObject(L"ServiceDictionary", MvRxDictionary::desc()));
}

struct UnitsCommand {
    const wchar_t* globalName;
    UINT localNameId;
    MvRxFunctionPtr function;
    bool helpBinding;
};

// DDUNITS is bound straight to runUnitsDialog, while UNITS goes through a function that chooses
// between dialog and command line by the command version.
const UnitsCommand unitsCommands[] = {
    {L"UNITS", IDS_UNITS_COMMAND, &UNITS, true},
    {L"DDUNITS", IDS_DDUNITS_COMMAND, &runUnitsDialog, false},
    {L"-UNITS", IDS_UNITS_COMMAND_LINE, &runUnitsCommandLine, false},
};

std::int32_t initialiseMessage(void* modulePacket) {
    // The handle is null when attach could not load the library; refusing here comes before the
    // linker is told and before any command or service is registered.
    if (resourceModule.dialogHandle == nullptr) {
        return kMvrxRetError;
    }
    if (MvRxDynamicLinker* linker = dynamicLinker()) {
        linker->packetNoticeFirst(modulePacket);
    }
    if (MvRxDynamicLinker* linker = dynamicLinker()) {
        linker->packetNoticeSecond(modulePacket);
    }
    initModule();
    // A service already registered under this name is left as it is, so a repeated initialise
    // message adds no second one.
    if (!mvrxServiceIsRegistered(kUnitsServiceName)) {
        mvrxRegisterService(kUnitsServiceName);
    }
    return kMvrxRetOk;
}

std::int32_t unloadMessage() {
    if (MvRxDictionary* services = serviceDictionary()) {
        // The entry taken out of the dictionary is deleted here; a null result makes the delete do
        // nothing.
        delete services->removeEntry(kUnitsServiceName);
    }
    unloadModule();
    return kMvrxRetOk;
}

}  // namespace

void initModule() {
    openStringModule();
    const ResourceScope scope;
    // The host keeps its own copies of the names.
    CString localName;
    for (const UnitsCommand& command : unitsCommands) {
        if (!loadModuleString(localName, command.localNameId)) {
            continue;
        }
        // Without a stack only the registration is skipped; the help binding below still runs.
        if (MvEdCommandStack* stack = commandStack()) {
            stack->registerCommand(kUnitsCommandGroup, command.globalName, localName.GetString(),
                                   kUnitsCommandFlags, command.function, nullptr, -1, nullptr, nullptr);
        }
        if (command.helpBinding) {
            mvedSetFunHelp(command.globalName, L"", command.globalName, 0);
        }
    }
}

void unloadModule() {
    closeStringModule();
    if (MvEdCommandStack* stack = commandStack()) {
        stack->removeGroup(kUnitsCommandGroup);
    }
}

MV_EXPORT std::int32_t mvrxEntryPoint(std::int32_t message, void* modulePacket) {
    switch (message) {
        case kMvrxInitAppMsg:
            return initialiseMessage(modulePacket);
        case kMvrxUnloadAppMsg:
            return unloadMessage();
        default:
            return kMvrxRetOk;
    }
}
