/*
 * Owns a POSIX file descriptor, with a negative value for none, and writes whole buffers by going
 * on after short or interrupted writes.
 */
#include <morvane/file_descriptor.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane {

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

bool FileDescriptor::close() {
    if (fd_ < 0) {
        return true;
    }
    return ::close(release()) == 0;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            // A write of nothing sets no errno, so one is supplied: the caller can read errno
            // after either failure.
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string errnoText(int error) {
    return std::strerror(error);
}

}  // namespace morvane
