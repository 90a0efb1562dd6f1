// KsApplicationFrame: the host's task dialogs behind a small C interface, so that a module can
// bind the library when it first shows one. Definitions come from a text file of our own beside
// the library (TaskDialogs.def; its format is in task_dialog_definitions.h).
#include <host/kstaskdialog.h>

#include <ksframe/task_dialog_definitions.h>

#include <win32/ui.h>

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

// Holds a definitions path and the definition last loaded from it behind an opaque handle, and
// puts that definition to the current user interface as a modal question. A caller creates a
// handle, loads by file and id, shows, then destroys; showing answers 0 until a load has
// succeeded. Exceptions in creating, loading and showing stop at the C boundary and come out as
// null or 0.
struct KsTaskDialogHandle {
    std::filesystem::path definitionsFile;
    std::optional<ksframe::TaskDialogDefinition> loaded;
};

namespace {

// Definitions files are small; anything larger is not one of ours.
constexpr std::uintmax_t kMaxDefinitionsSize = 1u << 20;

// dladdr finds the file that holds this library's own code, so the folder does not depend on the
// program or its working directory. When the lookup fails the path is empty, and each load on that
// handle then answers 0.
std::filesystem::path besideLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KsTaskDialogCreate), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::path(info.dli_fname).parent_path() / kKsTaskDialogDefinitionsFile;
}

std::optional<ksframe::TaskDialogDefinition> findDefinition(const std::filesystem::path& path,
                                                            std::wstring_view file, std::wstring_view id) {
    std::error_code ec;
    // The error_code form makes a missing file an ordinary "no definition". Checking the size
    // first bounds what is read into memory; exactly 1048576 bytes still passes.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxDefinitionsSize) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ksframe::findTaskDialogDefinition(content, file, id);
}

// A modal dialog disables its owner while it is up.
class OwnerDisabled {
  public:
    explicit OwnerDisabled(HWND owner) : owner_(IsWindow(owner) ? owner : nullptr) {
        if (owner_ != nullptr) {
            // EnableWindow answers nonzero when the window was disabled already; such an owner
            // stays disabled afterwards, as when an outer dialog has disabled it.
            wasDisabled_ = EnableWindow(owner_, FALSE) != 0;
        }
    }
    ~OwnerDisabled() {
        // Asked again because the owner may have been destroyed while the dialog was up.
        if (owner_ != nullptr && !wasDisabled_ && IsWindow(owner_)) {
            EnableWindow(owner_, TRUE);
        }
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

  private:
    HWND owner_;
    bool wasDisabled_ = false;
};

}  // namespace

extern "C" {

KsTaskDialogHandle* KsTaskDialogCreate() {
    try {
        return new KsTaskDialogHandle{besideLibrary(), std::nullopt};
    } catch (...) {
        return nullptr;
    }
}

KsTaskDialogHandle* KsTaskDialogCreateWithDefinitions(const char* definitionsFile) {
    if (definitionsFile == nullptr) {
        return nullptr;
    }
    try {
        return new KsTaskDialogHandle{std::filesystem::path(definitionsFile), std::nullopt};
    } catch (...) {
        return nullptr;
    }
}

void KsTaskDialogDestroy(KsTaskDialogHandle* dialog) {
    delete dialog;
}

int KsTaskDialogLoadFromFile(KsTaskDialogHandle* dialog, const wchar_t* file, const wchar_t* id,
                             const TASKDIALOG_KEYVALUE* /*keyValues*/, int /*flag*/) {
    if (dialog == nullptr) {
        return 0;
    }
    // Cleared before the arguments are checked, so a failed load never leaves the previous
    // definition to be shown.
    dialog->loaded.reset();
    if (file == nullptr || id == nullptr || dialog->definitionsFile.empty()) {
        return 0;
    }
    try {
        dialog->loaded = findDefinition(dialog->definitionsFile, file, id);
    } catch (...) {
        dialog->loaded.reset();
    }
    return dialog->loaded ? 1 : 0;
}

int KsTaskDialogShowDialog(KsTaskDialogHandle* dialog, HWND owner) {
    if (dialog == nullptr || !dialog->loaded) {
        return 0;
    }
    try {
        // Lives until taskDialog has returned or thrown, so the owner is enabled again on both
        // ways out.
        const OwnerDisabled guard(owner);
        return win32::currentUserInterface().taskDialog(dialog->loaded->title, dialog->loaded->text,
                                                        dialog->loaded->choices);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
