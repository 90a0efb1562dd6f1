// A file replaced whole or not at all: the new content is written beside it, flushed, and renamed
// over it, so that a failure at any step leaves the old file as it was. The file replaced is the
// one a link names (the link stays); its mode, owner and group go to the new file.
#pragma once

#include <morvane/file_descriptor.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The steps of a save, in order; a failure names its step.
enum class SaveStep { None, Reading, Creating, Writing, Flushing, Renaming };
// What the step does, for messages: "writing the new file".
const char* saveStepText(SaveStep step);

struct FileFailure {
    SaveStep step = SaveStep::None;
    int error = 0;       // errno
    std::string reason;  // instead of errno's text, for what the system did not refuse
};

class AtomicFile {
  public:
    // `failAt` is a test seam: that step fails as if the system had refused it (Writing part-way).
    explicit AtomicFile(const std::filesystem::path& target, SaveStep failAt = SaveStep::None);
    // Removes the new file unless it has replaced the target.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the new file beside the target, with the mode and owner of the target, or of the
    // file open as `modelFd` when there is no target yet (-1: the defaults). Refuses a target that
    // is no regular file, is read-only, or has other hard links (a rename would split them from
    // it). Until the new file replaces the target or goes, SIGTERM and SIGHUP remove it first.
    std::optional<FileFailure> create(int modelFd = -1);
    std::optional<FileFailure> write(const char* data, std::size_t size);
    // Appends the bytes of `in` from `offset`: `length` of them, or up to its end (nullopt).
    // Copied inside the kernel where the file systems allow it, through a buffer where they
    // refuse. A source that ends before `length` is a Reading failure (ESTALE): it changed.
    std::optional<FileFailure> copyFrom(int in, std::uint64_t offset, std::optional<std::uint64_t> length);
    // Flushes the new file, renames it over the target and flushes the folder.
    std::optional<FileFailure> commit();

    // What could not be kept (an owner or group not ours to give), said after a save.
    const std::vector<std::string>& notes() const { return notes_; }
    // The file replaced: the target with its links followed.
    const std::filesystem::path& replaced() const { return target_; }

  private:
    // Counts bytes appended to the new file, and starts their way to the disk.
    void wrote(std::uint64_t bytes);

    std::filesystem::path target_;
    std::filesystem::path folder_;
    std::string temp_;
    FileDescriptor fd_;
    SaveStep failAt_;
    bool committed_ = false;
    bool guarded_ = false;
    std::uint64_t written_ = 0;      // bytes appended so far
    std::uint64_t writtenBack_ = 0;  // of which the disk was set to work on
    std::vector<std::string> notes_;
};

}  // namespace morvane
