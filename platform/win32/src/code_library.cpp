// Code libraries over the system's dynamic linker: LoadLibraryW's shared objects, their exported
// functions, and the questions which module holds an address and where a module came from.
#include "code_library.h"

#include <win32/elf_check.h>
#include <win32/format.h>
#include <win32/library.h>
#include <win32/problems.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace win32::detail {

namespace {

// The dynamic linker's handles of the libraries that LoadLibraryW opened.
struct OpenLibraries {
    std::mutex mutex;
    std::map<HMODULE, void*> handles;
};

// Never destroyed, as the library table is not.
OpenLibraries& openLibraries() {
    static OpenLibraries& instance = *new OpenLibraries;
    return instance;
}

std::filesystem::path programFile() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

// The program has a handle for as long as it runs.
HMODULE programModule() {
    static const HMODULE module = [] {
        const std::filesystem::path file = programFile();
        return file.empty() ? nullptr : registerCodeModule(file);
    }();
    return module;
}

std::filesystem::path loadedFile(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

// The module whose code holds `address`; null for an address of no loaded module.
HMODULE moduleOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        return nullptr;
    }
    // The program's own code comes without a file name, or with the name it was started by.
    if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        return programModule();
    }
    std::error_code error;
    const auto file = std::filesystem::weakly_canonical(info.dli_fname, error);
    if (error) {
        return nullptr;
    }
    if (file == std::filesystem::weakly_canonical(programFile(), error)) {
        return programModule();
    }
    return findLoadedModule(file);
}

DWORD copyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() + 1 > size) {
        text.copy(buffer, size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

}  // namespace

bool isCodeLibraryFile(const std::filesystem::path& file) {
    char magic[4] = {};
    std::ifstream stream(file, std::ios::binary);
    return stream.read(magic, sizeof magic) && std::memcmp(magic,
                                                           "\x7f"
                                                           "ELF",
                                                           sizeof magic) == 0;
}

HMODULE loadCodeLibrary(const std::filesystem::path& file) {
    // A truncated or foreign object faults inside the dynamic loader: refuse it first. A bare name
    // is left to the system's search, which finds the system's own libraries.
    if (const std::wstring problem = file.has_parent_path() ? elfFileProblem(file) : std::wstring();
        !problem.empty()) {
        reportProblem(L"Library " + fromUtf8(file.native()) + L" refused: " + problem + L".");
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::filesystem::path opened = file.has_parent_path() ? file : loadedFile(handle);
    const HMODULE module = registerCodeModule(opened.empty() ? file : opened);
    OpenLibraries& open = openLibraries();
    std::unique_lock lock(open.mutex);
    if (!open.handles.emplace(module, handle).second) {
        // Opened twice at once: one reference of the dynamic linker's is enough.
        lock.unlock();
        dlclose(handle);
    }
    return module;
}

void closeCodeLibrary(HMODULE module) {
    void* handle = nullptr;
    {
        OpenLibraries& open = openLibraries();
        std::lock_guard lock(open.mutex);
        const auto found = open.handles.find(module);
        if (found == open.handles.end()) {
            return;
        }
        handle = found->second;
        open.handles.erase(found);
    }
    dlclose(handle);
}

}  // namespace win32::detail

using win32::detail::openLibraries;

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (procName == nullptr || reinterpret_cast<std::uintptr_t>(procName) <= 0xFFFF) {
        // No export ordinals here: shared objects export by name only.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* handle = nullptr;
    bool borrowed = false;
    {
        auto& open = openLibraries();
        std::lock_guard lock(open.mutex);
        const auto found = open.handles.find(module);
        if (found != open.handles.end()) {
            handle = found->second;
        }
    }
    if (handle == nullptr) {
        // A module the host opened itself, or the program: ask the dynamic linker for it without
        // opening anything new.
        const std::filesystem::path file = win32::moduleFileName(module);
        if (file.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        handle = module == win32::detail::programModule() ? dlopen(nullptr, RTLD_LAZY)
                                                          : dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        borrowed = true;
    }
    void* symbol = dlsym(handle, procName);
    if (borrowed) {
        dlclose(handle);
    }
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName == nullptr) {
        return win32::detail::programModule();
    }
    const HMODULE module = win32::detail::findLoadedModule(std::filesystem::path(win32::toUtf8(moduleName)));
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0
                  ? win32::detail::moduleOfAddress(reinterpret_cast<const void*>(moduleName))
                  : GetModuleHandleW(moduleName);
    if (*module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0) {
        win32::registerCodeModule(win32::moduleFileName(*module));
    }
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    const std::filesystem::path file =
        win32::moduleFileName(module != nullptr ? module : win32::detail::programModule());
    if (file.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return win32::detail::copyOut(win32::fromUtf8(file.native()), fileName, size);
}
