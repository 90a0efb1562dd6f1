// Typed access to the resources of a loaded resource-only library.
#pragma once

#include <win32/windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace win32 {

// The string `id` of a module, nullopt when missing (length 0 counts as missing).
std::optional<std::wstring> loadString(HINSTANCE instance, UINT id);
// The same without a copy: the module's own, valid until the module is freed.
std::optional<std::wstring_view> loadStringView(HINSTANCE instance, UINT id);
// The raw bytes of resource type/name (first language), empty when missing. They stay valid
// until the module is freed.
std::optional<std::span<const std::byte>> findResource(HINSTANCE instance, WORD type, WORD name);

// The resource that LoadResource gave out at `data`, empty when it gave out none there (or its
// module is gone).
std::optional<std::span<const std::byte>> loadedResourceAt(const void* data);

}  // namespace win32
