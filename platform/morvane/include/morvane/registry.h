// The host's side of the runtime registry (host/mvrx.h): what the command line and the loader
// ask of the command stack, and what tests read back from the dynamic linker and help bindings.
#pragma once

#include <host/mvrx.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A command as the command stack holds it; the names are the host's own copies.
struct RegisteredCommand {
    std::wstring group;
    std::wstring globalName;
    std::wstring localName;
    std::int32_t flags = 0;
    MvRxFunctionPtr function = nullptr;
    void* uiContext = nullptr;
    std::int32_t functionCode = -1;
    void* resourceHandle = nullptr;
    void* commandObject = nullptr;
};

// Finds a command by global name, then by local name, ignoring case. Nullopt when there is
// none, or when the registry no longer holds a command stack.
std::optional<RegisteredCommand> findCommand(std::wstring_view name);
// Group names in the order they first appeared.
std::vector<std::wstring> commandGroups();
// The commands of one group (case-insensitive), in order of registration; all commands for an
// empty group name.
std::vector<RegisteredCommand> commandsOf(std::wstring_view group = {});
// Removes every command for which `pred` answers true (the loader uses it to drop commands whose
// code is gone); answers how many went.
std::size_t removeCommandsIf(const std::function<bool(const RegisteredCommand&)>& pred);

// One mvedSetFunHelp call; a later binding for the same function replaces it.
struct HelpBinding {
    std::wstring function;
    std::wstring text;
    std::wstring topic;
    int flag = 0;
};
std::optional<HelpBinding> findHelpBinding(std::wstring_view function);
std::vector<HelpBinding> helpBindings();

// Each packetNoticeFirst / packetNoticeSecond call, in order.
struct PacketNotice {
    int which = 0;  // 1 first, 2 second
    void* packet = nullptr;
    bool operator==(const PacketNotice&) const = default;
};
std::vector<PacketNotice> packetNotices();

// Typed lookup of a registry object by key: null when missing or of another class.
MvRxObject* lookupTyped(const wchar_t* key, const MvRxClass* expected);

// For tests: a fresh registry holding only the three standard objects; everything filed before
// is destroyed, and help bindings and packet notices are forgotten.
void resetRegistryForTests();

}  // namespace morvane
