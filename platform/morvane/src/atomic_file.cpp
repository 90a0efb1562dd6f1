#include <morvane/atomic_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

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

namespace {

// What copy_file_range answers for a pair of files it cannot copy between; a plain copy can.
bool kernelCopyRefused(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EPERM;
}

}  // namespace

std::optional<FileFailure> AtomicFile::copyFrom(int in, std::uint64_t offset,
                                                std::optional<std::uint64_t> length) {
    if (failAt_ == SaveStep::Writing) {
        return FileFailure{SaveStep::Writing, ENOSPC};
    }
    // One gigabyte a call at most: any more is no faster, and a signal waits less.
    constexpr std::uint64_t kMostPerCall = std::uint64_t{1} << 30;
    std::uint64_t left = length.value_or(~std::uint64_t{0});
    bool inKernel = true;
    std::vector<char> buffer;
    while (left > 0) {
        const auto want = static_cast<std::size_t>(std::min(left, kMostPerCall));
        ssize_t n = -1;
        if (inKernel) {
            auto from = static_cast<off_t>(offset);
            n = ::copy_file_range(in, &from, fd_.get(), nullptr, want, 0);
            if (n < 0 && errno != EINTR && kernelCopyRefused(errno)) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) {
                buffer.resize(std::size_t{1} << 20);
            }
            n = ::pread(in, buffer.data(), std::min(want, buffer.size()), static_cast<off_t>(offset));
            if (n > 0 && !writeAll(fd_.get(), buffer.data(), static_cast<std::size_t>(n))) {
                return FileFailure{SaveStep::Writing, errno};
            }
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A kernel copy fails on the new file when there is no room for it, else on reading.
            const bool room = errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO;
            return FileFailure{inKernel && room ? SaveStep::Writing : SaveStep::Reading, errno};
        }
        if (n == 0) {
            return length ? std::optional<FileFailure>(FileFailure{SaveStep::Reading, ESTALE}) : std::nullopt;
        }
        offset += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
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
