// Drawing files: the scanner finds the unit variables and where their value lines are; a save
// plans the edits and streams the file through them into an atomic replacement.
#include <morvane/drawing_file.h>

#include "drawing_edits.h"
#include "drawing_scan.h"

#include <morvane/file_descriptor.h>
#include <win32/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace morvane {

DrawingFile::DrawingFile() = default;
DrawingFile::~DrawingFile() = default;

Result<std::unique_ptr<DrawingFile>> DrawingFile::open(const std::filesystem::path& file) {
    std::unique_ptr<DrawingFile> drawing(new DrawingFile());
    std::string message;
    drawing->layout_ = detail::scan(file, drawing->units_, message);
    if (!drawing->layout_) {
        return Failure{win32::fromUtf8(message)};
    }
    drawing->path_ = file;
    return drawing;
}

bool DrawingFile::hasLightingUnitsPlace() const {
    return layout_->lighting || layout_->pattern;
}

SaveResult DrawingFile::save(const DrawingUnits& units, SaveStep failAt) {
    return saveAs(units, path_, failAt);
}

SaveResult DrawingFile::saveAs(const DrawingUnits& units, const std::filesystem::path& target,
                               SaveStep failAt) {
    Saved saved;
    const std::string targetText = detail::displayPath(target);
    auto failWith = [&](SaveStep step, const std::string& why) -> SaveResult {
        return Failure{win32::fromUtf8(targetText + " not saved: " + saveStepText(step) + " failed: " + why)};
    };
    auto fail = [&](const FileFailure& f) { return failWith(f.step, errnoText(f.error)); };
    if (failAt == SaveStep::Reading) {
        return fail({SaveStep::Reading, EIO});
    }
    const FileDescriptor in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        return fail({SaveStep::Reading, errno});
    }
    // The file changed since it was read: what it holds now is what the changes apply to.
    const auto id = detail::fileId(in.get());
    if (!id) {
        return fail({SaveStep::Reading, errno});
    }
    if (!(*id == layout_->id)) {
        std::string error;
        DrawingUnits now;
        auto fresh = detail::scan(path_, now, error);
        if (!fresh) {
            return failWith(SaveStep::Reading, error);
        }
        layout_ = std::move(fresh);
        units_ = now;
    }
    detail::EditPlan plan;
    if (const auto failed = detail::planEdits(in.get(), *layout_, units_, units, plan)) {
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

    // The file now holds these units; where it is is found again at the next save.
    const short lighting = units_.lightingunits;
    units_ = units;
    if (!plan.lightingSaved) {
        units_.lightingunits = lighting;
    }
    path_ = target;
    layout_->id = detail::FileId{};
    return saved;
}

}  // namespace morvane
