// Drawings on disk: the unit variables of a text drawing file, read without loading the file and
// written back by streaming it, with only the changed value lines replaced.
#pragma once

#include <morvane/atomic_file.h>
#include <morvane/file_descriptor.h>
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
void loadDrawingUnits(const DrawingUnits& units, bool onlyDifferent = false);

// A save that was done, or why it failed (naming the step).
struct Saved {
    std::vector<std::wstring> warnings;  // saved, but something could not be written
};
using SaveResult = Result<Saved>;

class DrawingFile {
  public:
    // Reads the unit variables of a text drawing file; the reason on failure is "FILE:LINE: reason"
    // (or "FILE: reason" where no line is to blame).
    static Result<std::unique_ptr<DrawingFile>> open(const std::filesystem::path& file);

    ~DrawingFile();
    DrawingFile(const DrawingFile&) = delete;
    DrawingFile& operator=(const DrawingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // What the file holds now (defaults for what it lacks).
    const DrawingUnits& units() const { return units_; }
    bool changedBy(const DrawingUnits& units) const { return !(units == units_); }
    // False when the file has no variable dictionary for LIGHTINGUNITS: its value then cannot be
    // saved.
    bool hasLightingUnitsPlace() const;
    // Whether the file at path() is no longer what this drawing read or last saved there: another
    // program changed or replaced it. False when it is gone (a save writes it anew).
    bool changedOnDisk() const;

    // Writes the file anew with `units` (to its own path, or to `target`, which then becomes this
    // drawing's file). Only the variables that differ from units() are written, in the value lines
    // that hold them: unchanged units give an identical file, and what another program changed in
    // the file meanwhile stays where this drawing did not change it too (units() then holds the
    // merged values). The new file is written beside the target, flushed and renamed over it, so
    // that on failure the target is untouched; a link is followed and stays. A read-only target,
    // one with other hard links or one that is no regular file is refused. When the file went
    // away, what was read is saved. `failAt` is a test seam: that step fails as if the system had
    // refused it (Writing fails part-way).
    SaveResult save(const DrawingUnits& units, SaveStep failAt = SaveStep::None);
    SaveResult saveAs(const DrawingUnits& units, const std::filesystem::path& target,
                      SaveStep failAt = SaveStep::None);

  private:
    DrawingFile();
    std::filesystem::path path_;
    DrawingUnits units_;
    std::unique_ptr<detail::DrawingLayout> layout_;
    FileDescriptor source_;  // the file as read or last saved, for when its name went away
};

}  // namespace morvane
