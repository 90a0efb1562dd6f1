// A file replaced whole or not at all: the new content is written beside it, flushed, and renamed
// over it, so that a failure at any step leaves the old file as it was.
#pragma once

#include <morvane/file_descriptor.h>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace morvane {

// The steps of a save, in order; a failure names its step.
enum class SaveStep { None, Reading, Creating, Writing, Flushing, Renaming };
// What the step does, for messages: "writing the new file".
const char* saveStepText(SaveStep step);

struct FileFailure {
    SaveStep step = SaveStep::None;
    int error = 0;  // errno
};

class AtomicFile {
  public:
    // `failAt` is a test seam: that step fails as if the system had refused it (Writing part-way).
    explicit AtomicFile(std::filesystem::path target, SaveStep failAt = SaveStep::None);
    // Removes the new file unless it has replaced the target.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the new file beside the target, with the mode and owner of the target, or of the
    // file open as `modelFd` when there is no target yet (-1: the defaults).
    std::optional<FileFailure> create(int modelFd = -1);
    std::optional<FileFailure> write(const char* data, std::size_t size);
    // Flushes the new file, renames it over the target and flushes the folder.
    std::optional<FileFailure> commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path folder_;
    std::string temp_;
    FileDescriptor fd_;
    SaveStep failAt_;
    bool committed_ = false;
};

}  // namespace morvane
