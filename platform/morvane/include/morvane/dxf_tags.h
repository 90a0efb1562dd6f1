// A text drawing file as the pairs of lines it is made of: a group code and its value, each line
// with where it starts, its number and how it ends. Reads a file through one fixed buffer (so any
// size takes the same memory) or a buffer in memory.
#pragma once

#include <morvane/file_descriptor.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::dxf {

// Group codes by what they mean.
inline constexpr int kStructureMarker = 0;  // SECTION, ENDSEC, EOF, or the type of what follows
inline constexpr int kPrimaryText = 1;      // e.g. the value of a dictionary variable
inline constexpr int kName = 2;             // of a section, block or table entry
inline constexpr int kEntryName = 3;        // of a dictionary's entry
inline constexpr int kHandle = 5;
inline constexpr int kHeaderVariable = 9;  // names a header variable; its value pairs follow
inline constexpr int kAngle = 50;          // degrees
inline constexpr int kInteger16 = 70;
inline constexpr int kSubclass = 100;
inline constexpr int kControlGroup = 102;
inline constexpr int kDimStyleHandle = 105;  // a handle too
inline constexpr int kInteger8 = 280;
inline constexpr int kOwner = 330;
inline constexpr int kEntry = 350;      // the handle of a dictionary's entry
inline constexpr int kHardEntry = 360;  // the same, hard-owned (some writers)
inline constexpr int kComment = 999;
inline constexpr int kExtendedData = 1001;  // an application's extended data starts here

// One line of the file.
struct Line {
    std::string_view text;     // without its ending; only the start of a line longer than the buffer
    std::uint64_t offset = 0;  // of its first byte in the file
    std::uint64_t length = 0;  // of the whole content, without the ending
    std::string_view ending;   // "\n", "\r\n", or empty at the end of the file
    std::uint64_t number = 0;  // from 1
};

// Lines, read through one buffer. A line's text stays valid until the next call (for a buffer in
// memory: as long as that buffer).
class LineReader {
  public:
    // Reads the descriptor (not owned) from `offset`, numbering the first line `firstLine`.
    LineReader(int fd, std::uint64_t offset, std::uint64_t firstLine);
    // Reads bytes in memory, which must outlive the reader.
    explicit LineReader(std::string_view bytes);

    // False at the end of the file or on a read error (see error()).
    bool next(Line& line);
    // Skips whole pairs whose group code is a number other than 0, looking at nothing else: the
    // pairs of an object that a reader has no use for pass through here. Stops before a pair that
    // next() must read (code 0, a code that is not a number, a line longer than the buffer, the
    // end).
    void skipOtherPairs();
    // Skips whole pairs up to the next code-0 pair whose value is SECTION, ENDSEC or EOF, found by
    // searching for those words at memory speed: no other line is looked at, so a fault in the
    // pairs passed goes unseen (what only copies them loses nothing). Lines are counted, which
    // keeps the pairs aligned: a word on a code line is no marker. At the end of the bytes, stops
    // before the last pair, whole or not, so that next() reads it; also before a pair longer than
    // the buffer.
    void skipToStructure();
    // The number of the last line read.
    std::uint64_t lastLine() const { return nextLine_ - 1; }
    // errno of a failed read; 0 when none failed.
    int error() const { return error_; }

  private:
    // Moves what is left to the front and reads more; the bytes read, 0 at the end, -1 on error.
    long refill();

    int fd_ = -1;
    std::vector<char> storage_;
    char* data_ = nullptr;  // storage_, or the bytes in memory
    std::size_t capacity_ = 0;
    std::string long_;
    std::uint64_t bufferOffset_ = 0;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t nextLine_ = 1;
    int error_ = 0;
};

// A group code and its value; both texts stay valid until the next pair is read.
struct Tag {
    int code = 0;
    Line codeLine;
    Line value;
};

// Why the pairs stopped before the end: a line and a reason, e.g. 7, "truncated: ...".
struct TagError {
    std::uint64_t line = 0;
    std::string reason;
};

// Pairs of a file, checked as they are read: a group code that is not a number, a code without
// its value and a failed read end them with an error.
class TagReader {
  public:
    TagReader(int fd, std::uint64_t offset = 0, std::uint64_t firstLine = 1)
        : lines_(fd, offset, firstLine) {}
    explicit TagReader(std::string_view bytes) : lines_(bytes) {}

    // The next pair; false at the end of the file, or at a fault (error() then says where and why).
    bool next(Tag& tag);
    const std::optional<TagError>& error() const { return error_; }

    // See LineReader::skipOtherPairs and skipToStructure.
    void skipOtherPairs() { lines_.skipOtherPairs(); }
    void skipToStructure() { lines_.skipToStructure(); }
    std::uint64_t lastLine() const { return lines_.lastLine(); }

  private:
    LineReader lines_;
    std::string codeText_;
    std::optional<TagError> error_;
};

// Every pair of a whole file, in order, to `visit(const Tag&)`; a visitor answering false stops
// early. The error of a file that cannot be opened or read, or of a fault in its pairs, as
// "line N: reason" is answered (line 0 when it could not be opened); nullopt when all went well.
template <class Visit>
std::optional<TagError> forEachTag(const std::filesystem::path& file, Visit&& visit);

// --- Reading values ---

// Without blanks (and a CR) around it.
std::string_view trimmed(std::string_view text);
// A group code: a short decimal integer between blanks; nullopt for anything else.
std::optional<int> groupCode(std::string_view text);
// A number as the whole of `text` (blanks around it and a plus sign allowed).
template <class T>
std::optional<T> number(std::string_view text) {
    text = trimmed(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}
// Outside text in a message: at most `most` bytes of it, in quotes, what a terminal would act on
// or nobody could see shown visibly (\x1b, <U+FEFF>).
std::string quotedText(std::string_view bytes, std::size_t most = 40);
// The same without quotes or a limit.
std::string visibleText(std::string_view bytes);
// A handle: hexadecimal digits.
std::optional<std::uint64_t> handle(std::string_view text);
// A handle as files write it: upper-case hexadecimal.
std::string handleText(std::uint64_t value);

// Opens a file to read its pairs; without a descriptor, and `error` set (line 0), when it cannot.
FileDescriptor openTagFile(const std::filesystem::path& file, std::optional<TagError>& error);

template <class Visit>
std::optional<TagError> forEachTag(const std::filesystem::path& file, Visit&& visit) {
    std::optional<TagError> error;
    const FileDescriptor fd = openTagFile(file, error);
    if (!fd.valid()) {
        return error;
    }
    TagReader reader(fd.get());
    Tag tag;
    while (reader.next(tag)) {
        if (!visit(static_cast<const Tag&>(tag))) {
            return std::nullopt;
        }
    }
    return reader.error();
}

}  // namespace morvane::dxf
