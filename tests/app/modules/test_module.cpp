// A small module for the loader's tests. Built several times: each MVT_* definition makes one
// step of loading go wrong; without any it is a good module with a few commands.
//   MVT_NO_DLLMAIN, MVT_ATTACH_FALSE, MVT_NO_API_VERSION, MVT_NO_ENTRY_POINT,
//   MVT_WRONG_CONSTANT, MVT_WRONG_SECOND, MVT_FIELD=<value>, MVT_REFUSE_INIT, MVT_LEAKY
// It tells what happens to it on the command line, so that tests can follow its lifecycle.
#include <host/mvapiversion.h>
#include <host/mvexport.h>
#include <host/mvhost.h>
#include <host/mvrx.h>
#include <win32/library.h>
#include <win32/ui.h>
#include <win32/windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#ifndef MVT_NAME
#define MVT_NAME "test"
#endif

namespace {

[[maybe_unused]] constexpr const wchar_t* kGroup = L"MVT_" MVT_NAME;
[[maybe_unused]] constexpr const wchar_t* kService = L"MvtService_" MVT_NAME;

void say(const std::wstring& what) {
    win32::currentUserInterface().write(L"[" MVT_NAME L"] " + what + L"\n");
}

[[maybe_unused]] MvRxObject* lookup(const wchar_t* key, MvRxClass* cls) {
    MvRxObject* object = mvrxSysRegistry()->lookup(key);
    return (object != nullptr && object->classOf() != nullptr && object->classOf()->derivesFrom(cls))
               ? object
               : nullptr;
}

[[maybe_unused]] MvEdCommandStack* commandStack() {
    return static_cast<MvEdCommandStack*>(lookup(L"MORV_REGISTERED_COMMANDS", MvEdCommandStack::desc()));
}

[[maybe_unused]] void hello() {
    say(L"Hello from the test module.");
}

[[maybe_unused]] void boom() {
    throw std::runtime_error("boom went the command");
}

// What the module sees of the session while its command runs.
[[maybe_unused]] void state() {
    mvresbuf value;
    mvedGetVar(L"CMDACTIVE", &value);
    say(L"command version " + std::to_wstring(mvedGetCommandVersion()) + L", CMDACTIVE " +
        std::to_wstring(value.resval.rint));
}

// Where a library loaded by bare name is found.
[[maybe_unused]] void find() {
    HMODULE library = LoadLibraryW(L"unitsRes.dll");
    if (library == nullptr) {
        say(L"unitsRes.dll not found");
        return;
    }
    say(L"unitsRes.dll found in " + win32::moduleFileName(library).parent_path().wstring());
    FreeLibrary(library);
}

std::uint32_t handshakeState = 0;

}  // namespace

#ifndef MVT_NO_DLLMAIN
MV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        say(instance != nullptr ? L"attach" : L"attach without an instance");
#ifdef MVT_ATTACH_FALSE
        return FALSE;
#endif
    } else if (reason == DLL_PROCESS_DETACH) {
        say(L"detach");
    }
    return TRUE;
}
#endif

extern "C" __attribute__((visibility("hidden"))) std::uint32_t mvtApiVersion(std::uint32_t value) {
    std::uint32_t answer;
    if (handshakeState != 0) {
        handshakeState ^= value;
#ifdef MVT_WRONG_SECOND
        handshakeState ^= 1u;
#endif
        answer = handshakeState;
    } else {
        answer = kMvApiVersion;
#ifdef MVT_WRONG_CONSTANT
        answer ^= 0x100u;
#endif
        handshakeState = mvApiMix(value);
    }
    if (value == 0) {
        handshakeState = 0;
    }
    return answer;
}

#ifndef MVT_NO_API_VERSION
#if defined(__x86_64__)
#ifndef MVT_FIELD
#define MVT_FIELD 0x4D560117
#endif
#define MVT_STR2(x) #x
#define MVT_STR(x) MVT_STR2(x)
// The export begins with a short jump over the version field, as the host expects.
asm(".text\n"
    ".globl mvrxGetApiVersion\n"
    ".type mvrxGetApiVersion, @function\n"
    "mvrxGetApiVersion:\n"
    ".byte 0xEB, 0x04\n"
    ".long " MVT_STR(MVT_FIELD) "\n"
    "jmp mvtApiVersion\n"
    ".size mvrxGetApiVersion, . - mvrxGetApiVersion\n");
#else
MV_EXPORT std::uint32_t mvrxGetApiVersion(std::uint32_t value) {
    return mvtApiVersion(value);
}
#endif
#endif

#ifndef MVT_NO_ENTRY_POINT
MV_EXPORT std::int32_t mvrxEntryPoint(std::int32_t message, void* packet) {
    if (message == kMvrxInitAppMsg) {
        say(packet != nullptr ? L"init" : L"init without a packet");
        MvEdCommandStack* stack = commandStack();
        if (stack != nullptr) {
            stack->registerCommand(kGroup, L"HELLO", L"SALUT", 0x10001, hello);
            stack->registerCommand(kGroup, L"BOOM", L"BOOM", 0x10001, boom);
            stack->registerCommand(kGroup, L"MVTSTATE", L"MVTSTATE", 0x10001, state);
            stack->registerCommand(kGroup, L"MVTFIND", L"MVTFIND", 0x10001, find);
        }
        if (!mvrxServiceIsRegistered(kService)) {
            mvrxRegisterService(kService);
        }
#ifdef MVT_REFUSE_INIT
        return kMvrxRetError;
#endif
    } else if (message == kMvrxUnloadAppMsg) {
        say(L"unload");
        auto* services = static_cast<MvRxDictionary*>(lookup(L"ServiceDictionary", MvRxDictionary::desc()));
        if (services != nullptr) {
            delete services->removeEntry(kService);
        }
#ifndef MVT_LEAKY
        if (MvEdCommandStack* stack = commandStack()) {
            stack->removeGroup(kGroup);
        }
#endif
    }
    return kMvrxRetOk;
}
#endif

MV_EXPORT std::int32_t showInsUnitsWarning() {
    return 7;
}
