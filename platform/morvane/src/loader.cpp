// Loading and unloading modules: the shared object, its process attach, the API-version
// handshake and the initialise and unload messages.
#include <morvane/loader.h>
#include <win32/text.h>

#include <win32/elf_check.h>
#include <morvane/registry.h>
#include <host/mvapiversion.h>
#include <host/mvrx.h>
#include <win32/format.h>
#include <win32/library.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

namespace morvane {
namespace {

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);
using ApiVersionFn = std::uint32_t (*)(std::uint32_t);
using EntryPointFn = std::int32_t (*)(std::int32_t, void*);

// What the host hands a module with its initialise message; the module only passes it on.
struct ModulePacket {
    std::uint32_t size = sizeof(ModulePacket);
    HINSTANCE instance = nullptr;
    const wchar_t* name = nullptr;
};

struct Segment {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    unsigned flags = 0;
};

struct Module {
    std::wstring name;
    std::filesystem::path file;
    // The file's identity, and the name the object gives itself (empty when it gives none): a
    // second load of either would share or shadow this module's commands.
    dev_t device = 0;
    ino_t inode = 0;
    std::wstring ownName;
    void* handle = nullptr;
    HINSTANCE instance = nullptr;
    std::vector<Segment> segments;
    DllMainFn dllMain = nullptr;
    EntryPointFn entryPoint = nullptr;
    ModulePacket packet;
};

std::vector<std::unique_ptr<Module>>& modules() {
    static std::vector<std::unique_ptr<Module>> list;
    return list;
}

// Paths go through our own UTF-8 conversion: the library's throws on text it cannot convert.
std::wstring widePath(const std::filesystem::path& path) {
    return win32::fromUtf8(path.native());
}
std::filesystem::path narrowPath(std::wstring_view text) {
    return std::filesystem::path(win32::toUtf8(text));
}
// A path or name in a message: file names may hold what a terminal would act on.
std::wstring shown(const std::filesystem::path& path) {
    return win32::visibleText(widePath(path));
}
std::wstring shownName(std::wstring_view name) {
    return win32::visibleText(name);
}

std::wstring hex(std::uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(value));
    return text;
}

std::wstring lastDlError() {
    const char* error = dlerror();
    return error == nullptr ? std::wstring(L"unknown error") : win32::visibleText(win32::fromUtf8(error));
}

// The load segments of the object behind a dlopen handle.
std::vector<Segment> segmentsOf(void* handle) {
    struct Search {
        const link_map* map = nullptr;
        std::vector<Segment> segments;
    } search;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &search.map) != 0 || search.map == nullptr) {
        return {};
    }
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            const char* name = info->dlpi_name == nullptr ? "" : info->dlpi_name;
            const char* wanted = s->map->l_name == nullptr ? "" : s->map->l_name;
            if (info->dlpi_addr != s->map->l_addr || std::strcmp(name, wanted) != 0) {
                return 0;
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD) {
                    const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
                    s->segments.push_back({begin, begin + ph.p_memsz, ph.p_flags});
                }
            }
            return 1;
        },
        &search);
    return search.segments;
}

// The name the object behind a dlopen handle gives itself, its DT_SONAME; empty when none.
std::wstring ownNameOf(void* handle) {
    const link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr) {
        return {};
    }
    std::uintptr_t strings = 0;
    std::optional<std::uintptr_t> soname;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) {
            strings = entry->d_un.d_ptr;
        } else if (entry->d_tag == DT_SONAME) {
            soname = entry->d_un.d_val;
        }
    }
    if (!soname || strings == 0) {
        return {};
    }
    // Where the dynamic section is read-only the loader leaves its addresses unrelocated.
    if (strings < map->l_addr) {
        strings += map->l_addr;
    }
    return win32::fromUtf8(reinterpret_cast<const char*>(strings + *soname));
}

// Whether [address, address + size) lies in one segment carrying all of `flags`.
bool within(const std::vector<Segment>& segments, const void* address, std::size_t size, unsigned flags) {
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    return std::any_of(segments.begin(), segments.end(), [&](const Segment& s) {
        return (s.flags & flags) == flags && begin >= s.begin && begin < s.end && size <= s.end - begin;
    });
}

// An export of the module's own code: dlsym also finds symbols of the libraries it uses.
void* ownCode(const Module& module, const char* symbol, std::size_t size = 1) {
    dlerror();
    void* address = dlsym(module.handle, symbol);
    if (address == nullptr || !within(module.segments, address, size, PF_X | PF_R)) {
        return nullptr;
    }
    return address;
}

std::uint32_t nonZeroRandom(std::mt19937& engine) {
    std::uniform_int_distribution<std::uint32_t> pick(1, 0xFFFFFFFFu);
    return pick(engine);
}

// The API-version handshake; empty when the module answered as expected.
std::wstring checkHandshake(const Module& module, ApiVersionFn getApiVersion) {
#if defined(__x86_64__)
    // The export's code begins with a short jump over a field holding the version.
    unsigned char code[6];
    std::memcpy(code, reinterpret_cast<const void*>(getApiVersion), sizeof code);
    if (code[0] != kMvApiJumpOpcode || code[1] != kMvApiJumpLength) {
        return L"mvrxGetApiVersion does not begin with its version field";
    }
    std::uint32_t field = static_cast<std::uint32_t>(code[2]) | (static_cast<std::uint32_t>(code[3]) << 8) |
                          (static_cast<std::uint32_t>(code[4]) << 16) |
                          (static_cast<std::uint32_t>(code[5]) << 24);
    if (field != kMvApiVersion) {
        return L"the version field of mvrxGetApiVersion holds " + hex(field) + L" where " +
               hex(kMvApiVersion) + L" was expected";
    }
#else
    (void)module;
#endif
    std::random_device seed;
    std::mt19937 engine(seed());
    const std::uint32_t first = nonZeroRandom(engine);
    const std::uint32_t second = nonZeroRandom(engine);
    std::wstring problem;
    try {
        const std::uint32_t version = getApiVersion(first);
        if (version != kMvApiVersion) {
            problem = L"the API-version handshake answered " + hex(version) + L" where " +
                      hex(kMvApiVersion) + L" was expected";
        } else {
            const std::uint32_t expected = mvApiMix(first) ^ second;
            const std::uint32_t mixed = getApiVersion(second);
            if (mixed != expected) {
                problem = L"the API-version handshake answered " + hex(mixed) +
                          L" to the second value where " + hex(expected) + L" was expected";
            }
        }
        // Leave the module's handshake state as it found it.
        getApiVersion(0);
    } catch (...) {
        problem = L"mvrxGetApiVersion threw an exception";
    }
    (void)module;
    return problem;
}

bool callDllMain(const Module& module, DWORD reason) {
    try {
        return module.dllMain(module.instance, reason, nullptr) != FALSE;
    } catch (...) {
        return false;
    }
}

// Commands whose code lies in the module would be left dangling once it is closed.
std::size_t dropCommandsOf(const Module& module) {
    return removeCommandsIf([&](const RegisteredCommand& c) {
        return within(module.segments, reinterpret_cast<const void*>(c.function), 1, 0);
    });
}

// The last steps of every unload, also of a load that failed after the attach.
void detachAndClose(Module& module) {
    callDllMain(module, DLL_PROCESS_DETACH);
    dropCommandsOf(module);
    dlclose(module.handle);
    win32::unregisterCodeModule(module.instance);
}

ModuleResult failure(const std::filesystem::path& file, const std::wstring& reason) {
    return Failure{L"Cannot load " + shown(file) + L": " + reason + L"."};
}

Module* findModule(std::wstring_view name) {
    if (name.empty()) {
        return nullptr;
    }
    const std::wstring wanted = win32::upperCase(name);
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical(narrowPath(name), error);
    for (auto& m : modules()) {
        if (win32::upperCase(m->name) == wanted || win32::upperCase(widePath(m->file.filename())) == wanted ||
            (!error && path == m->file)) {
            return m.get();
        }
    }
    return nullptr;
}

}  // namespace

ModuleResult loadModule(const std::filesystem::path& file) {
    if (file.empty()) {
        return Failure{L"Cannot load a module without a file name."};
    }
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) {
        return failure(file, L"no such file");
    }
    if (!std::filesystem::is_regular_file(status)) {
        return failure(file, L"not a file");
    }
    auto canonical = std::filesystem::canonical(file, error);
    if (error) {
        return failure(file, L"its path cannot be resolved");
    }

    auto module = std::make_unique<Module>();
    module->name = widePath(canonical.stem());
    module->file = canonical;
    if (findModule(module->name) != nullptr || findModule(widePath(canonical)) != nullptr) {
        return failure(file, L"a module named " + shownName(module->name) + L" is loaded already");
    }

    // The same file under another name (a hard link) is the same object to the dynamic loader:
    // a second attach and init would run on the loaded module's code and state.
    struct stat identity {};
    if (::stat(canonical.c_str(), &identity) == 0) {
        module->device = identity.st_dev;
        module->inode = identity.st_ino;
        for (const auto& loaded : modules()) {
            if (loaded->device == module->device && loaded->inode == module->inode) {
                return failure(file, L"it is the file of the module " + shownName(loaded->name) +
                                         L", loaded already from " + shown(loaded->file));
            }
        }
    }

    const win32::ModuleFolderScope ownFolder(canonical.parent_path());
    // The dynamic loader maps a damaged file as it is and faults on what is missing.
    if (std::wstring problem = win32::elfFileProblem(canonical); !problem.empty()) {
        return failure(file, problem);
    }
    dlerror();
    module->handle = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr) {
        return failure(file, L"not a shared object (" + lastDlError() + L")");
    }
    // A copy registers the same commands: unloading it would take them from the loaded one.
    module->ownName = ownNameOf(module->handle);
    for (const auto& loaded : modules()) {
        if (!module->ownName.empty() && loaded->ownName == module->ownName) {
            dlclose(module->handle);
            return failure(file, L"it is a copy of the module " + shownName(loaded->name) +
                                     L" (both name themselves " + shownName(module->ownName) +
                                     L"), loaded already from " + shown(loaded->file));
        }
    }
    module->segments = segmentsOf(module->handle);
    module->dllMain = reinterpret_cast<DllMainFn>(ownCode(*module, "DllMain"));
    if (module->dllMain == nullptr) {
        dlclose(module->handle);
        return failure(file, L"it lacks the export DllMain");
    }

    module->instance = win32::registerCodeModule(canonical);
    if (!callDllMain(*module, DLL_PROCESS_ATTACH)) {
        // As the system does for a refused attach: the entry gets its detach, then the unload.
        detachAndClose(*module);
        return failure(file, L"its process attach (DllMain) failed");
    }

    // The version field is read as code: it must lie in the module's code.
    auto getApiVersion = reinterpret_cast<ApiVersionFn>(ownCode(*module, "mvrxGetApiVersion", 6));
    module->entryPoint = reinterpret_cast<EntryPointFn>(ownCode(*module, "mvrxEntryPoint"));
    const char* missing = getApiVersion == nullptr        ? "mvrxGetApiVersion"
                          : module->entryPoint == nullptr ? "mvrxEntryPoint"
                                                          : nullptr;
    if (missing != nullptr) {
        detachAndClose(*module);
        return failure(file, L"it lacks the export " + win32::fromUtf8(missing));
    }
    if (std::wstring problem = checkHandshake(*module, getApiVersion); !problem.empty()) {
        detachAndClose(*module);
        return failure(file, problem);
    }

    module->packet.instance = module->instance;
    module->packet.name = module->name.c_str();
    std::int32_t answer = kMvrxRetError;
    bool threw = false;
    try {
        answer = module->entryPoint(kMvrxInitAppMsg, &module->packet);
    } catch (...) {
        threw = true;
    }
    if (threw || answer != kMvrxRetOk) {
        // A refused initialisation gets no unload message; what it registered goes with its code.
        detachAndClose(*module);
        return failure(file, threw ? L"its initialisation threw an exception"
                                   : L"it refused initialisation (mvrxEntryPoint answered " +
                                         std::to_wstring(answer) + L")");
    }

    std::wstring message = L"Loaded " + shownName(module->name) + L" from " + shown(canonical) + L".";
    modules().push_back(std::move(module));
    return message;
}

namespace {

ModuleResult unload(const Module* found) {
    auto& list = modules();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == found; });
    // Off the list first: whatever the module does while it unloads, it is no longer loaded.
    std::unique_ptr<Module> module = std::move(*it);
    list.erase(it);

    std::int32_t answer = kMvrxRetOk;
    try {
        answer = module->entryPoint(kMvrxUnloadAppMsg, &module->packet);
    } catch (...) {
        answer = kMvrxRetError;
    }
    callDllMain(*module, DLL_PROCESS_DETACH);
    const std::size_t leftovers = dropCommandsOf(*module);
    dlclose(module->handle);
    win32::unregisterCodeModule(module->instance);

    std::wstring message = L"Unloaded " + shownName(module->name) + L".";
    if (answer != kMvrxRetOk) {
        message += L" Its unload message answered " + std::to_wstring(answer) + L".";
    }
    if (leftovers != 0) {
        message += L" " + std::to_wstring(leftovers) + L" command(s) it left registered were removed.";
    }
    return message;
}

}  // namespace

ModuleResult unloadModule(std::wstring_view name) {
    const Module* found = findModule(name);
    if (found == nullptr) {
        return Failure{L"No module named " + shownName(name) + L" is loaded."};
    }
    return unload(found);
}

void unloadAllModules() {
    while (!modules().empty()) {
        unload(modules().back().get());
    }
}

std::vector<LoadedModule> loadedModules() {
    std::vector<LoadedModule> out;
    for (const auto& m : modules()) {
        out.push_back({m->name, m->file, m->instance});
    }
    return out;
}

void* findModuleExport(std::wstring_view moduleName, const char* symbol) {
    const Module* module = findModule(moduleName);
    return (module == nullptr || symbol == nullptr) ? nullptr : ownCode(*module, symbol);
}

void* findAnyModuleExport(const char* symbol, std::wstring* moduleName) {
    if (symbol == nullptr) {
        return nullptr;
    }
    for (const auto& m : modules()) {
        if (void* address = ownCode(*m, symbol)) {
            if (moduleName != nullptr) {
                *moduleName = m->name;
            }
            return address;
        }
    }
    return nullptr;
}

}  // namespace morvane
