// Drawings on disk: the unit variables of a text drawing file, read without loading the file and
// written back by streaming it, with only the changed value lines replaced.
#pragma once

#include <morvane/atomic_file.h>
#include <morvane/result.h>
#include <morvane/unit_variables.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

namespace detail {
struct DrawingLayout;
}

// The current drawing's unit variables, and putting a whole set into it (each a journalled write,
// as SETVAR's are).
DrawingUnits currentDrawingUnits();
void loadDrawingUnits(const DrawingUnits& units);

// A save that was done, or why it failed (naming the step).
struct Saved {
    std::vector<std::wstring> warnings;  // saved, but something could not be written
};
using SaveResult = Result<Saved>;

class DrawingFile {
  public:
    // Reads the unit variables of a text drawing file; the reason on failure is
    // "FILE:LINE: reason".
    static Result<std::unique_ptr<DrawingFile>> open(const std::filesystem::path& file);

    ~DrawingFile();
    DrawingFile(const DrawingFile&) = delete;
    DrawingFile& operator=(const DrawingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // What the file holds now (defaults for what it lacks).
    const DrawingUnits& units() const { return units_; }
    bool changedBy(const DrawingUnits& units) const { return !(units == units_); }
    // False when the file has no dictionary for LIGHTINGUNITS: its value then cannot be saved.
    bool hasLightingUnitsPlace() const;

    // Writes the file anew with `units` (to its own path, or to `target`, which then becomes this
    // drawing's file). Only the value lines that differ from what the file holds are replaced;
    // unchanged units give an identical file. The new file is written beside the target, flushed
    // and renamed over it, so that on failure the target is untouched. `failAt` is a test seam:
    // that step fails as if the system had refused it (Writing fails part-way).
    SaveResult save(const DrawingUnits& units, SaveStep failAt = SaveStep::None);
    SaveResult saveAs(const DrawingUnits& units, const std::filesystem::path& target,
                      SaveStep failAt = SaveStep::None);

  private:
    DrawingFile();
    std::filesystem::path path_;
    DrawingUnits units_;
    std::unique_ptr<detail::DrawingLayout> layout_;
};

}  // namespace morvane
