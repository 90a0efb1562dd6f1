// The edit plan: which bytes of a drawing's file to replace, and what to add where, so that it
// holds other unit values; and streaming the file into a new one with the edits applied.
#pragma once

#include "drawing_scan.h"

#include <morvane/atomic_file.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane::detail {

struct Edit {
    std::uint64_t offset;
    std::uint64_t length;  // bytes replaced
    std::string text;
    std::string expected;  // what those bytes must be
};

struct EditPlan {
    std::vector<Edit> edits;  // sorted by offset
    std::vector<std::wstring> warnings;
    bool lightingSaved = true;  // false when the file has no place for LIGHTINGUNITS
};

// The edits that take the file open as `in`, laid out as `layout` and holding `held`, to `units`.
// Reads the file where a new object is copied from another. A failure names the step.
std::optional<FileFailure> planEdits(int in, const DrawingLayout& layout, const DrawingUnits& held,
                                     const DrawingUnits& units, EditPlan& plan);

// Streams `in` into `out` with the edits applied; a file that no longer holds what an edit
// replaces fails as changed (ESTALE).
std::optional<FileFailure> writeEdited(int in, AtomicFile& out, const std::vector<Edit>& edits);

}  // namespace morvane::detail
