// The scanner: one streaming pass over a text drawing file finds the unit variables and where
// their value lines are, the handle seed, and the variable dictionary with its entries.
#pragma once

#include <morvane/drawing_file.h>
#include <morvane/file_descriptor.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::detail {

inline constexpr std::string_view kLightingUnits = unitVariable(UnitVariable::LightingUnits).fileName;

// A value line of the file: where it is and what it held.
struct ValueLine {
    std::uint64_t offset = 0;
    std::string text;  // the whole content
};

struct DictVar {
    std::uint64_t handle = 0;
    std::uint64_t start = 0;  // its `0` code line
    std::uint64_t end = 0;    // the next `0` code line
    std::optional<ValueLine> handleLine;
    std::optional<ValueLine> valueLine;
    std::uint64_t valueLineNumber = 0;
};

// What tells that a file changed since it was read: where it is, its size and times, and a
// digest of its first and last bytes (a change in place whose time stamp was put back).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint64_t digest = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(int fd);

// Where things are in a drawing's file, and how it writes them.
struct DrawingLayout {
    FileStamp stamp;     // of the file when it was read or last saved
    bool stale = false;  // the file was saved since: the places are found again before a save
    std::string ending = "\n";
    std::size_t codeWidth = 0;  // right-alignment of group codes, 0 for none
    std::size_t intWidth = 0;   // right-alignment of header integers, 0 for none
    std::array<std::vector<ValueLine>, kUnitVariables.size()> vars;  // of the header variables
    std::optional<ValueLine> handSeed;
    std::optional<std::uint64_t> headerEnd;  // the header's closing `0` code line
    std::optional<std::uint64_t> firstSection;
    std::uint64_t eofLine = 0;  // the closing `0` code line of the file
    // LIGHTINGUNITS: its dictionary variable, or the dictionary to add one to.
    std::optional<DictVar> lighting;
    std::optional<DictVar> pattern;  // another variable of the same dictionary
    std::uint64_t dictEnd = 0;
    std::string nameCode, handleCode;  // the dictionary's entry code lines, as written
};

// Opens a drawing's file to read it. Refuses, with "FILE: reason" in `error`, what does not exist,
// is no regular file (before opening it: a FIFO would wait) or cannot be opened.
FileDescriptor openDrawingFile(const std::filesystem::path& file, std::string& error);

// Reads the file open as `fd` (`shown` is its name in messages): its layout, and in `units`
// what it holds. Null, with "FILE:LINE: reason" in `error`, when it is not a text drawing or is
// damaged.
std::unique_ptr<DrawingLayout> scan(int fd, const std::string& shown, DrawingUnits& units,
                                    std::string& error);

// The highest handle in the file (the seed's own line aside); nullopt when reading fails.
std::optional<std::uint64_t> highestHandle(int fd, std::optional<std::uint64_t> seedLine);

std::string displayPath(const std::filesystem::path& p);

}  // namespace morvane::detail
