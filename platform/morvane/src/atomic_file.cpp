#include <morvane/atomic_file.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace morvane {

namespace {

// The new file of the save in progress, removed by SIGTERM or SIGHUP before the process ends:
// a long save must not leave hundreds of MB behind a closed terminal.
char gTempPath[PATH_MAX];
volatile sig_atomic_t gTempSet = 0;
struct sigaction gPreviousTerm {};
struct sigaction gPreviousHup {};

extern "C" void removeTempAndEnd(int signal) {
    if (gTempSet != 0) {
        ::unlink(gTempPath);
        gTempSet = 0;
    }
    // Then whatever the signal did before, which ends the process by default.
    ::sigaction(signal, signal == SIGTERM ? &gPreviousTerm : &gPreviousHup, nullptr);
    ::raise(signal);
}

bool guardTemp(const std::string& path) {
    if (gTempSet != 0 || path.size() >= sizeof gTempPath) {
        return false;
    }
    std::memcpy(gTempPath, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = removeTempAndEnd;
    sigemptyset(&action.sa_mask);
    gTempSet = 1;
    // A signal ignored (nohup) stays ignored: it ends nothing, so the save goes on.
    for (auto [signal, previous] : {std::pair{SIGTERM, &gPreviousTerm}, std::pair{SIGHUP, &gPreviousHup}}) {
        ::sigaction(signal, nullptr, previous);
        if (previous->sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    return true;
}

void unguardTemp() {
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGHUP, &gPreviousHup, nullptr);
    gTempSet = 0;
}

// The file a chain of links names; the path itself when it is no link or cannot be followed.
std::filesystem::path followLinks(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error)) || error) {
            return at;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(at, error);
        if (error) {
            return at;
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

}  // namespace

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

AtomicFile::AtomicFile(const std::filesystem::path& target, SaveStep failAt)
    : target_(followLinks(target)), failAt_(failAt) {
    // Beside the target, so that the rename stays on one file system.
    folder_ = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
}

AtomicFile::~AtomicFile() {
    fd_.reset();
    if (!temp_.empty() && !committed_) {
        ::unlink(temp_.c_str());
    }
    if (guarded_) {
        unguardTemp();
    }
}

std::optional<FileFailure> AtomicFile::create(int modelFd) {
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            return FileFailure{SaveStep::None, 0, "it is not a regular file"};
        }
        // Even where the system would let the owner or root write it: read-only was meant.
        if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0) {
            return FileFailure{SaveStep::None, 0, "the file is read-only (SAVEAS saves a copy elsewhere)"};
        }
        // Renaming over a file with other names would leave them with the old content.
        if (st.st_nlink > 1) {
            return FileFailure{
                SaveStep::None, 0,
                "the file has " + std::to_string(st.st_nlink) +
                    " hard links, which replacing it would split (SAVEAS saves a copy elsewhere)"};
        }
    }
    if (failAt_ == SaveStep::Creating) {
        return FileFailure{SaveStep::Creating, EACCES};
    }
    // Named after the target, unless that name would be longer than a folder entry may be.
    const long most = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
    const std::string name = target_.filename().string();
    const bool fits = name.size() + 8 <= static_cast<std::size_t>(most > 0 ? most : 255);
    std::string temp =
        (folder_ / (fits ? "." + name + ".XXXXXX" : std::string(".morv-save.XXXXXX"))).string();
    fd_.reset(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd_.valid()) {
        return FileFailure{SaveStep::Creating, errno};
    }
    temp_ = std::move(temp);
    guarded_ = guardTemp(temp_);
    if (exists || (modelFd >= 0 && ::fstat(modelFd, &st) == 0)) {
        if (::fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
            // Not ours to give away; the group may still be one of ours.
            const bool groupKept = ::fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid) == 0;
            if (exists) {
                notes_.push_back(groupKept ? "the file's owner could not be kept"
                                           : "the file's owner and group could not be kept");
            }
        }
        // After the owner: changing it may clear the set-id bits. A new file takes the model's
        // permissions but is its owner's to write: the copy of a read-only drawing is where its
        // changes go from now on.
        const mode_t mode = exists ? st.st_mode & 07777 : (st.st_mode & 0777) | S_IWUSR;
        if (::fchmod(fd_.get(), mode) != 0) {
            return FileFailure{SaveStep::Creating, errno};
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
    wrote(size);
    return std::nullopt;
}

void AtomicFile::wrote(std::uint64_t bytes) {
    written_ += bytes;
    // The disk starts on what is written while the rest is copied: the flush at the end then
    // waits for little instead of for the whole file. Only a hint; the flush is what counts.
    constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
    if (written_ - writtenBack_ >= kWritebackStep) {
        ::sync_file_range(fd_.get(), static_cast<off_t>(writtenBack_),
                          static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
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
    // Eight megabytes a call: the disk is set to work on each as the next one is copied.
    constexpr std::uint64_t kMostPerCall = std::uint64_t{8} << 20;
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
        wrote(static_cast<std::uint64_t>(n));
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
