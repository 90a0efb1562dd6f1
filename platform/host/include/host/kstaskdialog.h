// The host's task dialog, as a module calls it. Its member functions live in the host library
// KsApplicationFrame, which a module binds on first use rather than at load: the library
// exports the small C interface below, and the module's own binder opens the library on the
// first call of a member and forwards to it.
#pragma once

#include <win32/windows.h>

// Substitutions for the texts of a definition; the host does not use any yet.
struct TASKDIALOG_KEYVALUE;
// A task dialog of the library, behind its C interface.
struct KsTaskDialogHandle;

class KsTaskDialog {
  public:
    KsTaskDialog();
    ~KsTaskDialog();
    KsTaskDialog(const KsTaskDialog&) = delete;
    KsTaskDialog& operator=(const KsTaskDialog&) = delete;

    // Loads definition `id` from definition file `file`; non-zero when loaded.
    int LoadFromFile(const wchar_t* file, const wchar_t* id, const TASKDIALOG_KEYVALUE* keyValues, int flag);
    // Shows the loaded dialog modally over `owner` and answers the result of the choice taken
    // (0 when nothing is loaded).
    int ShowDialog(HWND owner);

  private:
    KsTaskDialogHandle* m_handle = nullptr;
};

// --- The library's C interface ----------------------------------------------------------------
extern "C" {
// A task dialog that reads the definitions file beside the library; null when out of memory.
KsTaskDialogHandle* KsTaskDialogCreate();
// The same with another definitions file (UTF-8 path), for hosts and tests with their own.
KsTaskDialogHandle* KsTaskDialogCreateWithDefinitions(const char* definitionsFile);
// Null is ignored.
void KsTaskDialogDestroy(KsTaskDialogHandle* dialog);
int KsTaskDialogLoadFromFile(KsTaskDialogHandle* dialog, const wchar_t* file, const wchar_t* id,
                             const TASKDIALOG_KEYVALUE* keyValues, int flag);
int KsTaskDialogShowDialog(KsTaskDialogHandle* dialog, HWND owner);
}

using KsTaskDialogCreateFn = KsTaskDialogHandle* (*)();
using KsTaskDialogDestroyFn = void (*)(KsTaskDialogHandle*);
using KsTaskDialogLoadFromFileFn = int (*)(KsTaskDialogHandle*, const wchar_t*, const wchar_t*,
                                           const TASKDIALOG_KEYVALUE*, int);
using KsTaskDialogShowDialogFn = int (*)(KsTaskDialogHandle*, HWND);

// What a binder opens and looks up; the build puts the library beside the host program.
inline constexpr char kKsApplicationFrameLibrary[] = "KsApplicationFrame.so";
inline constexpr char kKsTaskDialogCreateSymbol[] = "KsTaskDialogCreate";
inline constexpr char kKsTaskDialogDestroySymbol[] = "KsTaskDialogDestroy";
inline constexpr char kKsTaskDialogLoadFromFileSymbol[] = "KsTaskDialogLoadFromFile";
inline constexpr char kKsTaskDialogShowDialogSymbol[] = "KsTaskDialogShowDialog";
// The definitions file that the library reads, beside itself.
inline constexpr char kKsTaskDialogDefinitionsFile[] = "TaskDialogs.def";
