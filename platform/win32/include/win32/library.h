// Our side of library loading: the search list, code modules known by handle, and typed access
// to the resources of a loaded resource-only library.
#pragma once

#include <win32/windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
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

// The string `id` of a module, nullopt when missing (length 0 counts as missing).
std::optional<std::wstring> loadString(HINSTANCE instance, UINT id);
// The raw bytes of resource type/name (first language), empty when missing. They stay valid
// until the module is freed.
std::optional<std::span<const std::byte>> findResource(HINSTANCE instance, WORD type, WORD name);

// The resource that LoadResource gave out at `data`, empty when it gave out none there (or its
// module is gone).
std::optional<std::span<const std::byte>> loadedResourceAt(const void* data);

// A DLGTEMPLATEEX, decoded. Ordinal class names come back as their names ("Button", "Edit",
// "Static", "ListBox", "ScrollBar", "ComboBox").
struct DialogItemTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::wstring className;
    std::wstring title;
    std::vector<BYTE> extra;
};

struct DialogTemplate {
    int id = 0;  // the resource id it was loaded under (0 when built in code)
    HINSTANCE instance = nullptr;  // the module it was loaded from (null when built in code)
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu;
    std::wstring windowClass;
    std::wstring title;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring typeface;
    std::vector<DialogItemTemplate> items;
};

// Decodes a DLGTEMPLATEEX; nullopt when it is damaged or ends early.
std::optional<DialogTemplate> parseDialogTemplate(std::span<const std::byte> data);
// Finds and decodes dialog template `id` of a module; nullopt when missing or damaged.
std::optional<DialogTemplate> loadDialogTemplate(HINSTANCE instance, int id);

// Where the platform says, one line each, why a library that exists was refused and why a
// dialog template could not be read: the module's own messages cannot tell a damaged file from
// a missing one. None by default; null removes it.
using ProblemReporter = std::function<void(const std::wstring&)>;
void setProblemReporter(ProblemReporter reporter);
void reportProblem(const std::wstring& line);

// For tests: asked before each library, string and dialog template load; when it answers true
// the load fails as for a missing resource. Null removes it.
void setResourceFaultHook(std::function<bool()> hook);

}  // namespace win32
