// The host's entry point: the initialise and unload messages, with the registration of the
// commands of MORV_UNITS and of the service MorvUnitsService, and the API-version handshake.
#pragma once

#include <host/mvexport.h>

#include <cstdint>

inline constexpr const wchar_t* kUnitsCommandGroup = L"MORV_UNITS";
inline constexpr const wchar_t* kUnitsServiceName = L"MorvUnitsService";
// How the host is to treat the module's commands; the bits are the host's.
inline constexpr std::int32_t kUnitsCommandFlags = 0x10001;

// Message 1 initialises (3 when the resource library is not open), 2 unloads; any other value
// does nothing. 0 for success.
MV_EXPORT std::int32_t mvrxEntryPoint(std::int32_t message, void* modulePacket);

// The answer to the host's handshake value; see host/mvapiversion.h.
MV_EXPORT std::uint32_t mvrxGetApiVersion(std::uint32_t value);

// Opens the string module and registers the commands whose local names load.
void initModule();
// Closes the string module and removes the command group.
void unloadModule();
