// Code libraries behind LoadLibraryW: shared objects opened with the system's dynamic linker and
// known by a handle of the library table like any module.
#pragma once

#include <win32/windows.h>

#include <filesystem>

namespace win32::detail {

// Whether `file` starts as a shared object of this system does.
bool isCodeLibraryFile(const std::filesystem::path& file);
// Opens `file` and answers its handle, counting a reference; null (last error set) when the
// dynamic linker refuses it. A bare `name` is looked up by the system's own search.
HMODULE loadCodeLibrary(const std::filesystem::path& file);
// Called once the last reference of `module` is gone; nothing for a module not opened here.
void closeCodeLibrary(HMODULE module);

// The loaded module whose file is `name`: with a folder the file itself, without one any loaded
// file of that name. Null when none is loaded.
HMODULE findLoadedModule(const std::filesystem::path& name);

}  // namespace win32::detail
