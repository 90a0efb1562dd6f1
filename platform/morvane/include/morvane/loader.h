// The module loader: opens a module's shared object, runs its process attach, checks the
// API-version handshake and sends the initialise message; unloading reverses it. Any step that
// fails undoes the steps before it, and the result says why in one line.
#pragma once

#include <morvane/result.h>

#include <win32/windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One line for the user: what was done, or why it failed.
using ModuleResult = Result<std::wstring>;

struct LoadedModule {
    std::wstring name;  // the file stem, e.g. L"units"
    std::filesystem::path file;
    HINSTANCE instance = nullptr;
};

// Loads a module from a file. A module whose name or file is loaded already is refused.
ModuleResult loadModule(const std::filesystem::path& file);
// Unloads a module named by its file stem or file name (any case) or by its path.
ModuleResult unloadModule(std::wstring_view name);
// Unloads every module, the last loaded first.
void unloadAllModules();

std::vector<LoadedModule> loadedModules();

// The address of an export of a loaded module (null when it has none); the export must lie in
// the module's own code, not in a library it uses.
void* findModuleExport(std::wstring_view moduleName, const char* symbol);
// The first loaded module (in load order) that exports `symbol`; `moduleName` receives its name.
void* findAnyModuleExport(const char* symbol, std::wstring* moduleName = nullptr);

}  // namespace morvane
