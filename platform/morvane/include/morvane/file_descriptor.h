// Plain descriptor calls for the host's files: a failed write must be seen (a stream hides it),
// and every way out of a function closes what it opened.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace morvane {

// Owns a descriptor and closes it on every way out.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    // Closes now and answers whether the close succeeded (a late write error shows here).
    bool close();

  private:
    int fd_ = -1;
};

// Writes all of `data`, going on after interrupted or partial writes. False with errno set when a
// write fails (a write of nothing counts as failing, with EIO).
bool writeAll(int fd, const char* data, std::size_t size);

// The system's text for an errno value.
std::string errnoText(int error);

}  // namespace morvane
