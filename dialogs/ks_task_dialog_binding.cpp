// KsTaskDialog's members. The library is bound on the first call of any of them, not when the
// module loads, and stays bound until the module is unloaded.
#include "dialogs/ks_task_dialog_binding.h"

#include <host/kstaskdialog.h>

#include <dlfcn.h>

#include <string>
#include <system_error>

namespace {

class Binding {
  public:
    Binding() = default;
    ~Binding() { close(); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // Binds once; later calls answer what the first one found.
    bool bind() {
        // The flag is set before the search, so a failed search is remembered too and later calls
        // don't repeat it.
        if (!tried_) {
            tried_ = true;
            open();
        }
        return library_ != nullptr;
    }
    bool bound() const { return library_ != nullptr; }

    // Clearing `tried_` makes the next bind() search again. An empty path brings back the ordinary
    // search.
    void reset(std::filesystem::path onlyFile) {
        close();
        tried_ = false;
        onlyFile_ = std::move(onlyFile);
    }

    KsTaskDialogCreateFn create = nullptr;
    KsTaskDialogDestroyFn destroy = nullptr;
    KsTaskDialogLoadFromFileFn load = nullptr;
    KsTaskDialogShowDialogFn show = nullptr;

  private:
    // Beside the module, then beside the host program, then wherever the default search finds it.
    void open() {
        // A named file has no fallback: if it can't be taken, the binding stays empty.
        if (!onlyFile_.empty()) {
            openFile(onlyFile_.string());
            return;
        }
        for (const std::filesystem::path& folder : {moduleFolder(), programFolder()}) {
            std::error_code error;
            const std::filesystem::path file = folder / kKsApplicationFrameLibrary;
            // An unknown folder comes back empty and is skipped, since joining it would give a
            // path relative to the current directory. A file that is present but can't be taken
            // doesn't end the search; the next place is tried.
            if (!folder.empty() && std::filesystem::is_regular_file(file, error)) {
                openFile(file.string());
                if (library_ != nullptr) {
                    return;
                }
            }
        }
        openFile(kKsApplicationFrameLibrary);
    }

    // The folder of the object that holds this code (units.mvx, or a test program).
    static std::filesystem::path moduleFolder() {
        Dl_info info{};
        // The address of a function compiled into this object makes dladdr report this object's
        // own file, whichever program loaded it.
        if (dladdr(reinterpret_cast<const void*>(&ksTaskDialogLibraryBound), &info) == 0 ||
            info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
            return {};
        }
        return std::filesystem::path(info.dli_fname).parent_path();
    }

    static std::filesystem::path programFolder() {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : self.parent_path();
    }

    // Takes the library only when it has the whole interface.
    void openFile(const std::string& file) {
        // RTLD_NOW makes unresolved functions fail here and not in the middle of a later call;
        // RTLD_LOCAL keeps the library's symbols from satisfying those of libraries loaded
        // afterwards.
        void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return;
        }
        create = reinterpret_cast<KsTaskDialogCreateFn>(dlsym(library, kKsTaskDialogCreateSymbol));
        destroy = reinterpret_cast<KsTaskDialogDestroyFn>(dlsym(library, kKsTaskDialogDestroySymbol));
        load = reinterpret_cast<KsTaskDialogLoadFromFileFn>(dlsym(library, kKsTaskDialogLoadFromFileSymbol));
        show = reinterpret_cast<KsTaskDialogShowDialogFn>(dlsym(library, kKsTaskDialogShowDialogSymbol));
        // One missing symbol rejects the library, and the pointers already found are cleared
        // because they would lead into unloaded code. As `library_` is set only after this check,
        // a non-null `library_` means all four functions can be called.
        if (create == nullptr || destroy == nullptr || load == nullptr || show == nullptr) {
            dlclose(library);
            clearFunctions();
            return;
        }
        library_ = library;
    }

    void close() {
        if (library_ != nullptr) {
            dlclose(library_);
            library_ = nullptr;
        }
        clearFunctions();
    }

    void clearFunctions() {
        create = nullptr;
        destroy = nullptr;
        load = nullptr;
        show = nullptr;
    }

    bool tried_ = false;
    void* library_ = nullptr;
    std::filesystem::path onlyFile_;
};

// Built on first use. A KsTaskDialog with static storage calls this in its constructor, so the
// binding is complete before the dialog is and is destroyed after it.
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

// Asks bound(), not bind(), so that destroying a dialog never loads the library.
KsTaskDialog::~KsTaskDialog() {
    Binding& b = binding();
    if (m_handle != nullptr && b.bound()) {
        b.destroy(m_handle);
    }
}

// Answers 0 without calling the library when it isn't bound or the constructor got no handle;
// otherwise the library's own answer is returned.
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
