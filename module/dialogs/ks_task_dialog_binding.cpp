// KsTaskDialog's members. The library is bound on the first call of any of them, not when the
// module loads, and stays bound until the module is unloaded.
#include "dialogs/ks_task_dialog_binding.h"

#include <host/kstaskdialog.h>
#include <win32/format.h>
#include <win32/windows.h>

#include <string>
#include <system_error>

namespace {

// Room for a module's file name, as long as a path may be.
constexpr std::size_t kModuleFileRoom = 32768;

// The folder of a module's file; empty when the module is unknown.
std::filesystem::path folderOf(HMODULE module) {
    if (module == nullptr) {
        return {};
    }
    std::wstring file(kModuleFileRoom, L'\0');
    const DWORD length = GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size()));
    if (length == 0 || length >= file.size()) {
        return {};
    }
    file.resize(length);
    return std::filesystem::path(win32::toUtf8(file)).parent_path();
}

std::wstring wideName(const std::filesystem::path& file) {
    return win32::fromUtf8(file.native());
}

class Binding {
  public:
    Binding() = default;
    ~Binding() { close(); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // Binds once; later calls answer what the first one found.
    bool bind() {
        if (!m_tried) {
            m_tried = true;
            open();
        }
        return m_library != nullptr;
    }
    bool bound() const { return m_library != nullptr; }

    void reset(std::filesystem::path onlyFile) {
        close();
        m_tried = false;
        m_onlyFile = std::move(onlyFile);
    }

    KsTaskDialogCreateFn create = nullptr;
    KsTaskDialogDestroyFn destroy = nullptr;
    KsTaskDialogLoadFromFileFn load = nullptr;
    KsTaskDialogShowDialogFn show = nullptr;

  private:
    // Beside the module, then beside the host program, then wherever the usual search finds it.
    void open() {
        if (!m_onlyFile.empty()) {
            openFile(wideName(m_onlyFile));
            return;
        }
        for (const std::filesystem::path& folder : {moduleFolder(), folderOf(GetModuleHandleW(nullptr))}) {
            std::error_code error;
            const std::filesystem::path file = folder / kKsApplicationFrameLibrary;
            if (!folder.empty() && std::filesystem::is_regular_file(file, error)) {
                openFile(wideName(file));
                if (m_library != nullptr) {
                    return;
                }
            }
        }
        openFile(wideName(kKsApplicationFrameLibrary));
    }

    // The folder of the module that holds this code (units.mvx, or a test program).
    static std::filesystem::path moduleFolder() {
        HMODULE self = nullptr;
        if (GetModuleHandleExW(
                GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                reinterpret_cast<LPCWSTR>(&ksTaskDialogLibraryBound), &self) == FALSE) {
            return {};
        }
        return folderOf(self);
    }

    template <class Function>
    static Function lookUp(HMODULE library, const char* name) {
        return reinterpret_cast<Function>(GetProcAddress(library, name));
    }

    // Takes the library only when it has the whole interface.
    void openFile(const std::wstring& file) {
        const HMODULE library = LoadLibraryW(file.c_str());
        if (library == nullptr) {
            return;
        }
        create = lookUp<KsTaskDialogCreateFn>(library, kKsTaskDialogCreateSymbol);
        destroy = lookUp<KsTaskDialogDestroyFn>(library, kKsTaskDialogDestroySymbol);
        load = lookUp<KsTaskDialogLoadFromFileFn>(library, kKsTaskDialogLoadFromFileSymbol);
        show = lookUp<KsTaskDialogShowDialogFn>(library, kKsTaskDialogShowDialogSymbol);
        if (create == nullptr || destroy == nullptr || load == nullptr || show == nullptr) {
            FreeLibrary(library);
            clearFunctions();
            return;
        }
        m_library = library;
    }

    void close() {
        if (m_library != nullptr) {
            FreeLibrary(m_library);
            m_library = nullptr;
        }
        clearFunctions();
    }

    void clearFunctions() {
        create = nullptr;
        destroy = nullptr;
        load = nullptr;
        show = nullptr;
    }

    bool m_tried = false;
    HMODULE m_library = nullptr;
    std::filesystem::path m_onlyFile;
};

Binding& binding() {
    static Binding instance;
    return instance;
}

}  // namespace

bool ksTaskDialogLibraryBound() {
    return binding().bound();
}

void rebindKsTaskDialogLibraryForTests(const std::filesystem::path& file) {
    binding().reset(file);
}

KsTaskDialog::KsTaskDialog() {
    Binding& b = binding();
    if (b.bind()) {
        m_handle = b.create();
    }
}

KsTaskDialog::~KsTaskDialog() {
    Binding& b = binding();
    if (m_handle != nullptr && b.bound()) {
        b.destroy(m_handle);
    }
}

int KsTaskDialog::LoadFromFile(const wchar_t* file, const wchar_t* id, const TASKDIALOG_KEYVALUE* keyValues,
                               int flag) {
    Binding& b = binding();
    if (!b.bind() || m_handle == nullptr) {
        return 0;
    }
    return b.load(m_handle, file, id, keyValues, flag);
}

int KsTaskDialog::ShowDialog(HWND owner) {
    Binding& b = binding();
    if (!b.bind() || m_handle == nullptr) {
        return 0;
    }
    return b.show(m_handle, owner);
}
