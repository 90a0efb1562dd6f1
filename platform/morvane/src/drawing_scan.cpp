// The scanner. Sections without unit variables are passed over by searching for their end, not
// read pair by pair; the OBJECTS section is read a second time only when it holds dictionary
// variables, to find the dictionary that names them.
#include "drawing_scan.h"

#include <morvane/conversions.h>
#include <morvane/dxf_tags.h>
#include <morvane/file_descriptor.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace morvane::detail {

namespace {

using dxf::Tag;
using dxf::TagError;
using dxf::TagReader;
using dxf::trimmed;

// Real files have a handful of dictionary variables; a hostile one may not hold memory hostage.
constexpr std::size_t kMaxDictVars = 1024;
// A dictionary variable copied as the pattern of a new one is small.
constexpr std::uint64_t kMaxPatternSize = 64 * 1024;

// Found in the header so that planEdits can pick an unused handle and move the seed on.
constexpr std::string_view kHandSeed = "$HANDSEED";
constexpr std::string_view kDictVarType = "DICTIONARYVAR";
constexpr std::string_view kDictType = "DICTIONARY";
// A root dictionary names a few dozen things; a hostile one may not hold memory hostage.
constexpr std::size_t kMaxRootEntries = 4096;

// System variables that drawings keep as dictionary variables. The variable dictionary holds the
// drawing's own; a writer's metadata dictionary holds names of its own.
constexpr std::array<std::string_view, 18> kSystemDictionaryVariables = {
    "CANNOSCALE",   "DIMASSOC",       "DRAWORDERCTL",  "FIELDEVAL",         "HALOGAP",
    "HIDETEXT",     "HIDEXREFSCALES", "INDEXCTL",      "INTERSECTIONCOLOR", "INTERSECTIONDISPLAY",
    kLightingUnits, "MSLTSCALE",      "OBSCUREDCOLOR", "OBSCUREDLTYPE",     "PROJECTNAME",
    "SORTENTS",     "WIPEOUTFRAME",   "XCLIPFRAME"};

// Matches exactly, including case; the names in the table are all upper case.
bool isSystemDictionaryVariable(std::string_view name) {
    return std::find(kSystemDictionaryVariables.begin(), kSystemDictionaryVariables.end(), name) !=
           kSystemDictionaryVariables.end();
}

using Failure = TagError;

// Finds values and their byte positions in up to two passes. The first reads the whole file, fills
// the header part of the layout and collects dictionary variables in dictVars_. The second goes
// back to objectsStart_ and learns from the dictionaries which of those variables is which, as a
// variable object does not carry its own name.
class Scanner {
  public:
    Scanner(int fd, DrawingLayout& layout, DrawingUnits& units) : fd_(fd), layout_(layout), units_(units) {}

    std::optional<Failure> run() {
        if (auto f = firstPass()) {
            return f;
        }
        // With nothing collected there is nothing to name, so lighting and pattern stay unset and
        // the second read is saved.
        if (!dictVars_.empty() && objectsStart_) {
            if (auto f = dictionaryPass()) {
                return f;
            }
        }
        return std::nullopt;
    }

  private:
    // Reads a pair: false at the end of the file (`failure` set when a fault ended it).
    bool pair(TagReader& reader, Tag& tag, std::optional<Failure>& failure) {
        // A plain end of the file leaves `failure` empty; the caller decides whether the file may
        // end there.
        if (!reader.next(tag)) {
            failure = reader.error();
            return false;
        }
        // Kept where the file's own way of writing codes is copied.
        if (tag.code == dxf::kEntryName || tag.code == dxf::kEntry || tag.code == dxf::kHardEntry ||
            (tag.code == dxf::kStructureMarker && layout_.codeWidth == 0)) {
            codeText_.assign(tag.codeLine.text);
        }
        return true;
    }

    // Walks the file as a state machine. `inSection` and `awaitingName` follow the section
    // markers, while `header` and `objects` say how the pairs in between are read. Success is
    // returned only at the EOF marker; leaving the loop means that the file was faulty, empty or
    // cut short.
    std::optional<Failure> firstPass() {
        TagReader reader(fd_, 0, 1);
        std::string section;
        bool header = false, objects = false;  // which section it is
        bool inSection = false;
        bool awaitingName = false;
        bool first = true;
        std::string pendingVar;
        std::optional<DictVar> object;  // the dictionary variable being read
        Tag tag;
        std::optional<Failure> failure;
        std::uint64_t lastLine = 0;
        for (;;) {
            // The name pair after SECTION is no structure marker, so skipping has to wait until it
            // has been read.
            if (inSection && !header && !objects && !awaitingName) {
                // Such a section is copied as it stands: only where it ends matters.
                reader.skipToStructure();
                // Keeps the line number of a truncation message right when the file ends within
                // the skipped part.
                lastLine = std::max(lastLine, reader.lastLine());
            }
            if (!pair(reader, tag, failure)) {
                break;
            }
            const int code = tag.code;
            const dxf::Line& codeLine = tag.codeLine;
            const dxf::Line& value = tag.value;
            lastLine = value.number;
            if (first) {
                // The file's first line ending is used for all lines added later; a first line
                // without one falls back to "\n".
                layout_.ending = std::string(codeLine.ending.empty() ? "\n" : codeLine.ending);
                first = false;
            }
            const std::string_view v = trimmed(value.text);
            if (awaitingName) {
                awaitingName = false;
                // A section whose first pair is not a name gets an empty name and is passed over
                // like the ones without unit variables.
                section = code == dxf::kName ? std::string(v) : std::string();
                header = section == "HEADER";
                objects = section == "OBJECTS";
            }
            // Some writers end a section early and go on with it: it resumes.
            if (!inSection && !section.empty() && code != dxf::kComment &&
                !(code == dxf::kStructureMarker && (v == "SECTION" || v == "EOF" || v == "ENDSEC"))) {
                // `section`, `header` and `objects` keep their values after ENDSEC, so pairs that
                // follow an early end of HEADER are still read as header variables. The resumed
                // section then needs an end of its own.
                inSection = true;
            }
            if (code == dxf::kStructureMarker) {
                // The first padded marker sets the width: "  0" gives 3. Unpadded "0" lines leave
                // it at 0, which tells planEdits not to pad.
                if (layout_.codeWidth == 0 && codeText_.size() > 1 && codeText_.front() == ' ') {
                    layout_.codeWidth = codeText_.size();
                }
                if (object) {
                    // An object runs up to the code line of the next structure marker, so start to
                    // end covers whole lines and can be copied as a block.
                    object->end = codeLine.offset;
                    finishDictVar(*object);
                    object.reset();
                }
                // A variable name with no value before the marker is dropped, so it cannot claim a
                // pair of a later section.
                pendingVar.clear();
                if (v == "SECTION") {
                    if (inSection) {
                        return missingEnd(section, codeLine.number);
                    }
                    if (!layout_.firstSection) {
                        layout_.firstSection = codeLine.offset;
                    }
                    inSection = true;
                    awaitingName = true;
                    continue;
                }
                if (v == "ENDSEC") {
                    // Since the name outlives the section, a repeated ENDSEC is accepted; this
                    // fails only where no section name has been read.
                    if (section.empty()) {
                        return Failure{codeLine.number, "an end of section outside any section"};
                    }
                    // Variables go before the first end: a reader may stop there.
                    if (header && inSection && !layout_.headerEnd) {
                        layout_.headerEnd = codeLine.offset;
                    }
                    inSection = false;
                    continue;
                }
                if (v == "EOF") {
                    if (inSection) {
                        return missingEnd(section, codeLine.number);
                    }
                    // Reading stops at the first EOF marker, and what follows it is not looked at.
                    // The position also serves as the place for a new header in a file without
                    // sections.
                    layout_.eofLine = codeLine.offset;
                    return std::nullopt;
                }
                if (objects) {
                    if (!objectsStart_) {
                        // The line number is kept with the offset so that messages from the second
                        // pass count from the top of the file.
                        objectsStart_ = std::pair{codeLine.offset, codeLine.number};
                    }
                    if (v == kDictVarType) {
                        object = DictVar{};
                        object->start = codeLine.offset;
                    }
                }
                continue;
            }
            if (header) {
                if (auto f = headerPair(code, value, v, pendingVar)) {
                    return f;
                }
                continue;
            }
            if (!object) {
                continue;
            }
            if (code == dxf::kHandle) {
                const auto h = dxf::handle(v);
                // Only the first readable handle counts; later pairs with the same code leave it
                // alone.
                if (h && !object->handleLine) {
                    object->handle = *h;
                    object->handleLine = ValueLine{value.offset, std::string(value.text)};
                }
            } else if (code == dxf::kPrimaryText && !object->valueLine) {
                object->valueLine = ValueLine{value.offset, std::string(value.text)};
                // Kept separately because the value is only parsed in the second pass, where a bad
                // one must still be reported with its line.
                object->valueLineNumber = value.number;
            }
        }
        // A fault of the reader comes first, as it explains why the pairs stopped; only then is
        // the file judged to be empty or truncated.
        if (failure) {
            return failure;
        }
        if (first) {
            return Failure{1, "the file is empty, not a drawing"};
        }
        // Tells a section left open apart from a file that merely lacks its EOF marker.
        return Failure{lastLine,
                       inSection ? "truncated: the file ends inside section " + dxf::visibleText(section)
                                 : std::string("truncated: the file ends without its end-of-file marker")};
    }

    static std::optional<Failure> missingEnd(const std::string& section, std::uint64_t line) {
        return Failure{line, "section " + dxf::visibleText(section) + " has no end of section"};
    }

    void finishDictVar(DictVar& var) {
        // Without a handle no dictionary entry can refer to the variable, so it is of no use to
        // the second pass. Those beyond the limit are dropped without an error.
        if (var.handleLine && dictVars_.size() < kMaxDictVars) {
            dictVars_.push_back(std::move(var));
        }
    }

    // A header variable is a name pair followed by its value. The name waits in `pendingVar` until
    // the next pair arrives.
    std::optional<Failure> headerPair(int code, const dxf::Line& value, std::string_view v,
                                      std::string& pendingVar) {
        if (code == dxf::kHeaderVariable) {
            pendingVar.assign(v);
            return std::nullopt;
        }
        if (pendingVar.empty()) {
            return std::nullopt;
        }
        // Taking the name out means that only the first pair after it counts; further pairs, such
        // as the other coordinates of a point, find no name and are ignored.
        const std::string name = std::exchange(pendingVar, std::string());
        if (name == kHandSeed) {
            // An unreadable seed is no error: it stays unset, and planEdits then relies on the
            // highest handle found.
            if (code == dxf::kHandle && dxf::handle(v)) {
                layout_.handSeed = ValueLine{value.offset, std::string(value.text)};
            }
            return std::nullopt;
        }
        for (const UnitVariableInfo& var : kUnitVariables) {
            if (var.place != VariablePlace::Header || name != var.fileName) {
                continue;
            }
            if (code != var.groupCode) {
                // The group code stands on the line before the value, hence the minus one.
                return Failure{value.number - 1, name + " has group code " + std::to_string(code) + ", not " +
                                                     std::to_string(var.groupCode)};
            }
            if (var.kind == VariableKind::Integer16) {
                // Parsed wider than it is stored, so that 40000 is recognised as a number and
                // refused by the range check below instead of wrapping.
                const auto n = dxf::number<long long>(v);
                if (!n) {
                    return Failure{value.number, name + " value " + dxf::quotedText(v) + " is not a number"};
                }
                if (*n < -32768 || *n > 32767) {
                    return Failure{value.number,
                                   name + " value " + std::string(v) + " does not fit in 16 bits"};
                }
                units_.set(var.id, static_cast<double>(*n));
                // The first padded integer sets the width for variables added later: "     1"
                // gives 6.
                if (layout_.intWidth == 0 && value.text.size() > 1 && value.text.front() == ' ') {
                    layout_.intWidth = value.text.size();
                }
            } else {
                const auto d = dxf::number<double>(v);
                if (!d || !std::isfinite(*d)) {
                    return Failure{value.number,
                                   name + " value " + dxf::quotedText(v) + " is not a finite number"};
                }
                // The file holds degrees and the units radians, so 180 is stored as pi.
                units_.set(var.id, radiansFromDegrees(*d));
            }
            // Repeated variables add a line each, while the last value read is the one that stays
            // in units_.
            layout_.vars[static_cast<std::size_t>(var.id)].push_back(
                ValueLine{value.offset, std::string(value.text)});
            break;
        }
        return std::nullopt;
    }

    // The variable dictionary: among the dictionaries that the root dictionary (the first object)
    // names, the first whose entries name dictionary variables that are system variables. Other
    // dictionaries may hold dictionary variables of their own (a writer's metadata); they are not
    // the drawing's. Each dictionary the root names is decided at its end.
    std::optional<Failure> dictionaryPass() {
        std::unordered_set<std::uint64_t> handles;
        for (const DictVar& d : dictVars_) {
            // Lets an entry of a dictionary be recognised as pointing to a dictionary variable
            // without searching the list.
            handles.insert(d.handle);
        }
        TagReader reader(fd_, objectsStart_->first, objectsStart_->second);
        Tag tag;
        std::optional<Failure> failure;
        // Where the pairs are: the root, another object, a dictionary before its handle, one the
        // root names.
        enum class In { Root, Other, Candidate, Named } in = In::Root;
        bool first = true;
        // Handles that the root dictionary lists; only a dictionary among them can be chosen.
        std::unordered_set<std::uint64_t> named;
        // What the dictionary being read gives, if it proves to be the one.
        struct Reading {
            bool holdsSystemVariable = false;
            bool afterEntry = false;  // the pair before was an entry's handle
            // Where a new entry would go; it becomes the layout's dictEnd if this dictionary is
            // chosen.
            std::uint64_t end = 0;
            std::string nameCode, handleCode;
            std::optional<std::uint64_t> lighting, pattern;
        } reading;
        std::string entryName, nameCode;
        while (pair(reader, tag, failure)) {
            const int code = tag.code;
            const std::string_view v = trimmed(tag.value.text);
            // Has to come before the pair itself is looked at, as its code line marks the end of
            // the entry before. With entries A and B followed by extended data, the place moves
            // past A, then past B, and stays there.
            if (reading.afterEntry) {
                // A new entry goes here: after the last entry, before any extended data.
                reading.end = tag.codeLine.offset;
                reading.afterEntry = false;
            }
            if (code == dxf::kStructureMarker) {
                // Leaves `in` as Named when the dictionary qualifies, which is what the check
                // after the loop looks for.
                if ((in == In::Named && reading.holdsSystemVariable) || v == "ENDSEC") {
                    break;  // the one, decided at its end; or no more
                }
                if (first) {
                    if (v != kDictType) {
                        break;  // no root dictionary: no variable dictionary either
                    }
                    first = false;
                    continue;
                }
                if (named.empty()) {
                    break;  // the root names nothing
                }
                in = v == kDictType ? In::Candidate : In::Other;
                // Starts each object afresh, so that nothing from a rejected dictionary reaches
                // the layout.
                reading = Reading{};
                entryName.clear();
                continue;
            }
            // The handle decides whether the root names this dictionary. Until it has been read,
            // the dictionary's other pairs are ignored.
            if (in == In::Candidate && code == dxf::kHandle) {
                const auto h = dxf::handle(v);
                in = h && named.contains(*h) ? In::Named : In::Other;
                continue;
            }
            if (in != In::Root && in != In::Named) {
                continue;
            }
            if (code == dxf::kEntryName) {
                entryName.assign(v);
                // The entry's handle pair will overwrite codeText_, so the code line of the name
                // is saved now.
                nameCode = codeText_;
                continue;
            }
            // Entries may refer to their object by either of two codes. A handle without a name
            // before it is no entry.
            if ((code != dxf::kEntry && code != dxf::kHardEntry) || entryName.empty()) {
                continue;
            }
            const auto h = dxf::handle(v);
            if (in == In::Root) {
                if (h && named.size() < kMaxRootEntries) {
                    named.insert(*h);
                }
            } else {
                // Set for any entry, even one that points elsewhere, because a new one goes after
                // the last of them all.
                reading.afterEntry = true;
                reading.nameCode = nameCode;
                reading.handleCode = codeText_;
                // A matching name is not enough: the entry must also point to a dictionary
                // variable collected in the first pass.
                if (h && handles.contains(*h)) {
                    reading.holdsSystemVariable =
                        reading.holdsSystemVariable || isSystemDictionaryVariable(entryName);
                    if (entryName == kLightingUnits) {
                        reading.lighting = *h;
                    } else if (!reading.pattern) {
                        // The first other variable of the dictionary serves as the model that
                        // planEdits copies when LIGHTINGUNITS is missing.
                        reading.pattern = *h;
                    }
                }
            }
            // A name is used up by one handle, so a second handle does not count as another entry
            // under it.
            entryName.clear();
        }
        if (failure) {
            return failure;
        }
        // Covers the ways out of the loop that found no dictionary; the layout then has no place
        // for LIGHTINGUNITS.
        if (in != In::Named || !reading.holdsSystemVariable) {
            return std::nullopt;
        }
        layout_.dictEnd = reading.end;
        layout_.nameCode = reading.nameCode;
        layout_.handleCode = reading.handleCode;
        for (const DictVar& d : dictVars_) {
            if (reading.lighting && d.handle == *reading.lighting) {
                layout_.lighting = d;
            }
            if (reading.pattern && d.handle == *reading.pattern) {
                layout_.pattern = d;
            }
        }
        if (layout_.lighting) {
            // planEdits dereferences the value line without a test, so a variable that lacks one
            // must not stay in the layout.
            if (!layout_.lighting->valueLine) {
                layout_.lighting.reset();
            } else {
                const std::string_view t = trimmed(layout_.lighting->valueLine->text);
                const auto n = dxf::number<long long>(t);
                if (!n) {
                    return Failure{layout_.lighting->valueLineNumber,
                                   "LIGHTINGUNITS value " + dxf::quotedText(t) + " is not a number"};
                }
                // The same range as for header integers, checked before the cast to short.
                if (*n < -32768 || *n > 32767) {
                    return Failure{layout_.lighting->valueLineNumber,
                                   "LIGHTINGUNITS value " + std::string(t) + " does not fit in 16 bits"};
                }
                units_.lightingunits = static_cast<short>(*n);
            }
        }
        // A pattern needs a value line to replace. The test of end against start comes first
        // because the subtraction is unsigned and would wrap.
        if (layout_.pattern &&
            (!layout_.pattern->valueLine || layout_.pattern->end <= layout_.pattern->start ||
             layout_.pattern->end - layout_.pattern->start > kMaxPatternSize)) {
            layout_.pattern.reset();
        }
        return std::nullopt;
    }

    int fd_;
    DrawingLayout& layout_;
    DrawingUnits& units_;
    std::vector<DictVar> dictVars_;
    // Byte offset and line number of the first object, where the second pass starts.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> objectsStart_;
    // Code line of the latest pair whose layout matters, with its padding; the next such pair
    // overwrites it.
    std::string codeText_;
};

enum class TextKind { Text, Utf16, Binary };

// A binary drawing starts with a line of text followed by control bytes; text in UTF-16 has a NUL
// beside every ASCII character, or starts with its byte order mark.
TextKind textKind(int fd) {
    unsigned char head[64];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    // An empty or unreadable file also counts as text, so that the scanner gets to report what is
    // wrong with it.
    if (n <= 0 || std::memchr(head, '\0', static_cast<std::size_t>(n)) == nullptr) {
        return TextKind::Text;
    }
    if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
        return TextKind::Utf16;
    }
    int evenNuls = 0, oddNuls = 0;
    for (ssize_t i = 0; i + 1 < n; i += 2) {
        // ASCII in big-endian UTF-16 has its NULs at even places, in little-endian at odd ones, so
        // the two are counted apart.
        evenNuls += head[i] == 0 && head[i + 1] != 0;
        oddNuls += head[i] != 0 && head[i + 1] == 0;
    }
    // Mostly: a character beyond ASCII has no NUL.
    const int most = static_cast<int>(n / 2) * 3 / 4;
    return evenNuls >= most || oddNuls >= most ? TextKind::Utf16 : TextKind::Binary;
}

}  // namespace

// Identifies a file's state by device, inode, size, times and a digest of its ends. Nothing is
// returned if any of these cannot be read, and errno then tells why.
std::optional<FileStamp> stampOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    FileStamp stamp{static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::uint64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                    0};
    // FNV-1a over the first and the last 64 KiB, eight bytes a step: two reads, whatever the size.
    constexpr std::size_t kEnds = 64 * 1024;
    std::vector<char> bytes(kEnds);
    std::uint64_t digest = 14695981039346656037ull;
    const std::uint64_t size = stamp.size;
    // A file of 100000 bytes is read at 0 and at 34464. One of 64 KiB or less is read twice from
    // the start, which adds nothing but still gives the same digest each time.
    for (const std::uint64_t at : {std::uint64_t{0}, size > kEnds ? size - kEnds : std::uint64_t{0}}) {
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (got < 0) {
            return std::nullopt;
        }
        const auto n = static_cast<std::size_t>(got);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word = 0;
            // Copied rather than cast, since the buffer holds chars and a word must not be read
            // through a pointer of another type.
            std::memcpy(&word, bytes.data() + i, 8);
            digest = (digest ^ word) * 1099511628211ull;
        }
        // The bytes that do not fill a word: 20 bytes make two words and four single steps.
        for (; i < n; ++i) {
            digest = (digest ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
        }
    }
    stamp.digest = digest;
    return stamp;
}

// Reads the whole file as pairs of lines, whatever the section, so that handles in the sections
// the scanner skips are counted too. Without a seed line the comparison holds for every offset and
// nothing is left out.
std::optional<std::uint64_t> highestHandle(int fd, std::optional<std::uint64_t> seedLine) {
    dxf::LineReader reader(fd, 0, 1);
    std::uint64_t highest = 0;
    dxf::Line codeLine, value;
    while (reader.next(codeLine) && reader.next(value)) {
        const auto code = dxf::groupCode(codeLine.text);
        if (code && (*code == dxf::kHandle || *code == dxf::kDimStyleHandle) && value.offset != seedLine) {
            // Text that is no handle counts as 0 and cannot raise the result.
            highest = std::max(highest, dxf::handle(value.text).value_or(0));
        }
    }
    // A maximum over part of the file could be too low and lead to a handle that is already taken,
    // so a read error gives no result at all.
    if (reader.error() != 0) {
        return std::nullopt;
    }
    return highest;
}

std::string displayPath(const std::filesystem::path& p) {
    return dxf::visibleText(p.string());
}

// Sets `error` on each refusal and returns an invalid descriptor with it, so the caller can test
// either.
FileDescriptor openDrawingFile(const std::filesystem::path& file, std::string& error) {
    const std::string shown = displayPath(file);
    // What is no regular file is refused before it is opened: a FIFO would wait for a writer.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        error = shown + (errno == ENOENT ? ": the file does not exist"
                                         : ": cannot open the file: " + errnoText(errno));
        return FileDescriptor();
    }
    if (S_ISDIR(st.st_mode)) {
        error = shown + ": a folder, not a drawing";
        return FileDescriptor();
    }
    if (!S_ISREG(st.st_mode)) {
        error = shown + ": not a regular file, not a drawing";
        return FileDescriptor();
    }
    // The path may have come to name something else since the check above; O_NONBLOCK keeps a FIFO
    // from blocking the open.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        error = shown + ": cannot open the file: " + errnoText(errno);
        return FileDescriptor();
    }
    // Repeats the check on what was really opened, which a change of the path can no longer
    // affect.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = shown + ": not a regular file, not a drawing";
        return FileDescriptor();
    }
    return fd;
}

// Refuses files that are not 8-bit text, then runs the scanner. The caller's `units` are written
// only on success, so a failed scan leaves them as they were.
std::unique_ptr<DrawingLayout> scan(int fd, const std::string& shown, DrawingUnits& units,
                                    std::string& error) {
    switch (textKind(fd)) {
        case TextKind::Utf16:
            error = shown +
                    ":1: a text file in UTF-16; only drawings in 8-bit text (UTF-8 or a code page) are read";
            return nullptr;
        case TextKind::Binary:
            error = shown + ":1: a binary drawing file; only text drawings are read";
            return nullptr;
        case TextKind::Text:
            break;
    }
    auto layout = std::make_unique<DrawingLayout>();
    DrawingUnits read;
    Scanner scanner(fd, *layout, read);
    if (const auto failure = scanner.run()) {
        std::string reason = failure->reason;
        // A bad group code on the very first line suggests some other kind of file, so the message
        // says so. The test depends on how the tag reader words its error.
        if (failure->line == 1 && reason.starts_with("the group code")) {
            reason = "not a drawing file: " + reason;
        }
        error = shown + ":" + std::to_string(failure->line) + ": " + reason;
        return nullptr;
    }
    units = read;
    return layout;
}

}  // namespace morvane::detail
