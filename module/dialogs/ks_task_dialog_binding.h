// The module's own binding of the host's task-dialog library: KsTaskDialog's members open the
// library on their first call (beside the module, beside the host program, then by the default
// search) and forward to its C interface. A library that cannot be bound gives task dialogs that do not load.
#pragma once

#include <filesystem>

// Whether the library is bound now.
bool ksTaskDialogLibraryBound();

// For tests: forgets the binding, so that the next KsTaskDialog binds again; from then on only
// `file` is tried (an empty path: the usual search). No task dialog may be alive.
void rebindKsTaskDialogLibraryForTests(const std::filesystem::path& file);
