// Our side of library loading: the search list, and code modules known by handle.
#pragma once

#include <win32/windows.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace win32 {

// Folders that LoadLibraryW searches for a bare file name, in order. The default, also restored
// by an empty list, is the folder of the module being loaded (see ModuleFolderScope), then the
// folder of the running program.
void setLibrarySearchPath(std::vector<std::filesystem::path> folders);
std::vector<std::filesystem::path> librarySearchPath();

// While a module loads, the libraries it loads by bare name come from its own folder first (a
// search path that was set replaces that, as it replaces the whole default).
class ModuleFolderScope {
  public:
    explicit ModuleFolderScope(std::filesystem::path folder);
    ~ModuleFolderScope();
    ModuleFolderScope(const ModuleFolderScope&) = delete;
    ModuleFolderScope& operator=(const ModuleFolderScope&) = delete;

  private:
    std::optional<std::filesystem::path> previous_;
};

// A code module (a shared object the host loaded) gets a handle of its own, so that it can be
// named as an instance like any module; it has no resources. Registering the same file again
// answers the same handle and counts a reference; unregistering counts one down.
HMODULE registerCodeModule(const std::filesystem::path& file);
void unregisterCodeModule(HMODULE module);

// The file a handle was loaded from; empty for an unknown handle.
std::filesystem::path moduleFileName(HMODULE module);
// Reference count of a loaded library (0 when the handle is not loaded).
int moduleReferenceCount(HMODULE module);

}  // namespace win32
