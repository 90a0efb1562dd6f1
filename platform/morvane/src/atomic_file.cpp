#include <morvane/atomic_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace morvane {

const char* saveStepText(SaveStep step) {
    switch (step) {
        case SaveStep::Reading:
            return "reading the drawing's file";
        case SaveStep::Creating:
            return "creating the new file";
        case SaveStep::Writing:
            return "writing the new file";
        case SaveStep::Flushing:
            return "flushing the new file to disk";
        case SaveStep::Renaming:
            return "renaming the new file over the old one";
        case SaveStep::None:
            break;
    }
    return "saving";
}

AtomicFile::AtomicFile(std::filesystem::path target, SaveStep failAt)
    : target_(std::move(target)), failAt_(failAt) {
    // Beside the target, so that the rename stays on one file system.
    folder_ = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
}

AtomicFile::~AtomicFile() {
    fd_.reset();
    if (!temp_.empty() && !committed_) {
        ::unlink(temp_.c_str());
    }
}

std::optional<FileFailure> AtomicFile::create(int modelFd) {
    if (failAt_ == SaveStep::Creating) {
        return FileFailure{SaveStep::Creating, EACCES};
    }
    std::string temp = (folder_ / ("." + target_.filename().string() + ".XXXXXX")).string();
    fd_.reset(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd_.valid()) {
        return FileFailure{SaveStep::Creating, errno};
    }
    temp_ = std::move(temp);
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 || (modelFd >= 0 && ::fstat(modelFd, &st) == 0)) {
        if (::fchmod(fd_.get(), st.st_mode & 07777) != 0) {
            return FileFailure{SaveStep::Creating, errno};
        }
        if (::fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the new file stays the saver's.
        }
    }
    return std::nullopt;
}

std::optional<FileFailure> AtomicFile::write(const char* data, std::size_t size) {
    if (failAt_ == SaveStep::Writing) {
        (void)writeAll(fd_.get(), data, size / 2);
        return FileFailure{SaveStep::Writing, ENOSPC};
    }
    if (!writeAll(fd_.get(), data, size)) {
        return FileFailure{SaveStep::Writing, errno};
    }
    return std::nullopt;
}

std::optional<FileFailure> AtomicFile::commit() {
    if (failAt_ == SaveStep::Flushing) {
        return FileFailure{SaveStep::Flushing, EIO};
    }
    if (::fsync(fd_.get()) != 0) {
        return FileFailure{SaveStep::Flushing, errno};
    }
    if (!fd_.close()) {
        return FileFailure{SaveStep::Flushing, errno};
    }
    if (failAt_ == SaveStep::Renaming) {
        return FileFailure{SaveStep::Renaming, EXDEV};
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        return FileFailure{SaveStep::Renaming, errno};
    }
    committed_ = true;
    // The rename itself reaches the disk with the folder.
    const FileDescriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        ::fsync(folder.get());
    }
    return std::nullopt;
}

}  // namespace morvane
