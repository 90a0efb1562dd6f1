// Drawing files: the scanner finds the unit variables and where their value lines are; a save
// plans the edits and streams the file through them into an atomic replacement.
#include <morvane/drawing_file.h>

#include "drawing_edits.h"
#include "drawing_scan.h"

#include <win32/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>

namespace morvane {

namespace {

// The same bitwise test that planEdits uses, so both agree on what counts as a change.
bool sameValue(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// O_NONBLOCK keeps the open from waiting if a FIFO has since taken the file's place. On failure
// errno is left for the caller to report.
FileDescriptor reopen(const std::filesystem::path& file) {
    return FileDescriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace

DrawingFile::DrawingFile() = default;
DrawingFile::~DrawingFile() = default;

Result<std::unique_ptr<DrawingFile>> DrawingFile::open(const std::filesystem::path& file) {
    std::string message;
    FileDescriptor fd = detail::openDrawingFile(file, message);
    std::unique_ptr<DrawingFile> drawing(new DrawingFile());
    if (fd.valid()) {
        drawing->layout_ = detail::scan(fd.get(), detail::displayPath(file), drawing->units_, message);
    }
    // Taken from the descriptor that was scanned, not from the path, so stamp and layout describe
    // the same file.
    const auto stamp = drawing->layout_ ? detail::stampOf(fd.get()) : std::nullopt;
    if (!stamp) {
        // The opener and the scanner explain their own failures; an empty message means that only
        // the stamp failed, and errno tells why.
        if (message.empty()) {
            message = detail::displayPath(file) + ": cannot read the file: " + errnoText(errno);
        }
        return Failure{win32::fromUtf8(message)};
    }
    drawing->layout_->stamp = *stamp;
    drawing->source_ = std::move(fd);
    drawing->path_ = file;
    return drawing;
}

bool DrawingFile::hasLightingUnitsPlace() const {
    return layout_->lighting || layout_->pattern;
}

bool DrawingFile::changedOnDisk() const {
    const FileDescriptor now = reopen(path_);
    // A path that cannot be opened is reported as unchanged; saveAs deals with a missing file
    // through source_.
    if (!now.valid()) {
        return false;
    }
    const auto stamp = detail::stampOf(now.get());
    return !stamp || !(*stamp == layout_->stamp);
}

SaveResult DrawingFile::save(const DrawingUnits& units, SaveStep failAt) {
    return saveAs(units, path_, failAt);
}

// Applies the caller's changes to what the file holds now, not to what it held when it was opened.
// units_ and path_ are updated only after the commit, so a failed save leaves the caller's changes
// still to be saved.
SaveResult DrawingFile::saveAs(const DrawingUnits& units, const std::filesystem::path& target,
                               SaveStep failAt) {
    Saved saved;
    const std::string targetText = detail::displayPath(target);
    auto failWith = [&](const std::string& why) -> SaveResult {
        return Failure{win32::fromUtf8(targetText + " not saved: " + why)};
    };
    auto fail = [&](const FileFailure& f) {
        if (!f.reason.empty()) {
            return failWith(f.reason);
        }
        if (f.step == SaveStep::Reading && f.error == ESTALE) {
            return failWith("the file changed on disk while it was being saved");
        }
        return failWith(std::string(saveStepText(f.step)) + " failed: " + errnoText(f.error));
    };
    // This step is made to fail here; the other steps are passed on to AtomicFile.
    if (failAt == SaveStep::Reading) {
        return fail({SaveStep::Reading, EIO, {}});
    }
    FileDescriptor in = reopen(path_);
    if (!in.valid()) {
        // Gone (removed or renamed away): what was read is still open.
        if (errno != ENOENT || !source_.valid()) {
            return fail({SaveStep::Reading, errno, {}});
        }
        in = FileDescriptor(::dup(source_.get()));
        if (!in.valid()) {
            return fail({SaveStep::Reading, errno, {}});
        }
    }
    const auto now = detail::stampOf(in.get());
    if (!now) {
        return fail({SaveStep::Reading, errno, {}});
    }
    // What the file holds now is what the changes apply to.
    DrawingUnits held = units_;
    // After a save the recorded offsets belong to the earlier file, so `stale` forces a new scan
    // even when the stamps match. The scan also refreshes `held`.
    if (!(*now == layout_->stamp) || layout_->stale) {
        std::string error;
        auto fresh = detail::scan(in.get(), detail::displayPath(path_), held, error);
        if (!fresh) {
            return failWith(std::string(saveStepText(SaveStep::Reading)) + " failed: " + error);
        }
        fresh->stamp = *now;
        layout_ = std::move(fresh);
    }
    // This drawing's changes, over what the file holds.
    DrawingUnits merged = held;
    // Only values that differ from units_ are the caller's changes. If a variable was 1 at opening
    // and is 4 on disk now, a caller still passing 1 leaves the 4, while one passing 2 writes 2.
    for (const UnitVariableInfo& v : kUnitVariables) {
        if (!sameValue(units.get(v.id), units_.get(v.id))) {
            merged.set(v.id, units.get(v.id));
        }
    }
    detail::EditPlan plan;
    if (const auto failed = detail::planEdits(in.get(), *layout_, held, merged, plan)) {
        return fail(*failed);
    }
    saved.warnings = std::move(plan.warnings);

    AtomicFile out(target, failAt);
    if (auto failed = out.create(in.get())) {
        return fail(*failed);
    }
    if (auto failed = detail::writeEdited(in.get(), out, plan.edits)) {
        return fail(*failed);
    }
    if (auto failed = out.commit()) {
        return fail(*failed);
    }
    // The new file is already in place here, so these notes become warnings and not a failure.
    for (const std::string& note : out.notes()) {
        saved.warnings.push_back(win32::fromUtf8(targetText + " saved, but " + note + "."));
    }

    // The file now holds these units; where is found again at the next save.
    units_ = merged;
    // Keeping the file's own value makes the next save see the difference again and try once more.
    if (!plan.lightingSaved) {
        units_.lightingunits = held.lightingunits;
    }
    path_ = target;
    // The old descriptor still refers to the file as it was before the save.
    source_ = reopen(out.replaced());
    const auto stamp = source_.valid() ? detail::stampOf(source_.get()) : std::nullopt;
    layout_->stamp = stamp.value_or(detail::FileStamp{});
    layout_->stale = true;
    return saved;
}

}  // namespace morvane
