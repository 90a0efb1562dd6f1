// Drawing files: one streaming pass finds the unit variables and where their value lines are;
// a save streams the file again into a new one beside it, replacing or adding only those lines.
#include <morvane/drawing_file.h>

#include "host_internal.h"

#include <win32/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace morvane {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Longer lines are never among those looked at: only their start is kept.
constexpr std::size_t kLineCap = 4096;
// Real files have a handful of dictionary variables; a hostile one may not hold memory hostage.
constexpr std::size_t kMaxDictVars = 1024;
// A dictionary variable copied as the pattern of a new one is small.
constexpr std::uint64_t kMaxPatternSize = 64 * 1024;

constexpr std::string_view kLightingUnits = "LIGHTINGUNITS";
constexpr std::string_view kDictVarType = "DICTIONARYVAR";
constexpr std::string_view kDictType = "DICTIONARY";

enum class Kind { Int16, Degrees };

struct HeaderVar {
    std::string_view name;
    int group;
    Kind kind;
    short DrawingUnits::*member;  // null for ANGBASE
};

constexpr std::array<HeaderVar, 8> kHeaderVars{{
    {"$LUNITS", 70, Kind::Int16, &DrawingUnits::lunits},
    {"$LUPREC", 70, Kind::Int16, &DrawingUnits::luprec},
    {"$AUNITS", 70, Kind::Int16, &DrawingUnits::aunits},
    {"$AUPREC", 70, Kind::Int16, &DrawingUnits::auprec},
    {"$ANGBASE", 50, Kind::Degrees, nullptr},
    {"$ANGDIR", 70, Kind::Int16, &DrawingUnits::angdir},
    {"$INSUNITS", 70, Kind::Int16, &DrawingUnits::insunits},
    {"$UNITMODE", 70, Kind::Int16, &DrawingUnits::unitmode},
}};
constexpr std::string_view kHandSeed = "$HANDSEED";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

template <class T>
std::optional<T> number(std::string_view text) {
    text = trim(text);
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

// Group codes are short decimal integers between blanks: read without the general parser.
std::optional<int> groupCode(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n && (t[i] == ' ' || t[i] == '\t')) {
        ++i;
    }
    const bool negative = i < n && t[i] == '-';
    if (i < n && (t[i] == '-' || t[i] == '+')) {
        ++i;
    }
    const std::size_t digits = i;
    int value = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9' && i - digits < 9) {
        value = value * 10 + (t[i] - '0');
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r')) {
        ++i;
    }
    if (i != n) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::uint64_t> hexHandle(std::string_view text) {
    text = trim(text);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string hexText(std::uint64_t value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    std::string out(buffer, end);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? c - 32 : c; });
    return out;
}

std::string errnoText(int error) {
    return std::strerror(error);
}

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { return std::exchange(fd, -1); }
};

struct Line {
    std::string_view text;  // without its ending; only the start of an over-long line
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // of the content, without the ending
    std::string_view ending;
    std::uint64_t number = 0;
};

// Lines of a file, read through one fixed buffer.
class LineReader {
  public:
    LineReader(int fd, std::uint64_t offset, std::uint64_t firstLine)
        : fd_(fd), buffer_(kBufferSize), bufferOffset_(offset), nextLine_(firstLine) {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            error_ = errno;
        }
    }

    // False at the end of the file or on a read error (see error()). The line's text stays valid
    // until the next call.
    bool next(Line& line) {
        line.offset = bufferOffset_ + pos_;
        line.number = nextLine_;
        std::uint64_t length = 0;
        bool capped = false;
        bool ended = false;
        for (;;) {
            const std::size_t avail = end_ - pos_;
            const char* start = buffer_.data() + pos_;
            if (const auto* nl = static_cast<const char*>(std::memchr(start, '\n', avail))) {
                const auto n = static_cast<std::size_t>(nl - start);
                if (!capped) {
                    line.text = std::string_view(start, n);
                }
                length += n;
                pos_ += n + 1;
                ended = true;
                break;
            }
            if (capped) {
                length += avail;
                pos_ = end_;
            } else if (avail == buffer_.size()) {
                // No ending within a whole buffer: keep the line's start and skip the rest.
                long_.assign(start, kLineCap);
                capped = true;
                length += avail;
                pos_ = end_;
            }
            if (pos_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
                bufferOffset_ += pos_;
                end_ -= pos_;
                pos_ = 0;
            }
            const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error_ = errno;
                return false;
            }
            if (got == 0) {
                const std::size_t rest = end_ - pos_;
                if (rest == 0 && length == 0 && !capped) {
                    return false;
                }
                if (!capped) {
                    line.text = std::string_view(buffer_.data() + pos_, rest);
                }
                length += rest;
                pos_ = end_;
                break;
            }
            end_ += static_cast<std::size_t>(got);
        }
        if (capped) {
            line.text = long_;
        }
        line.ending = ended ? "\n" : "";
        if (ended && !capped && line.text.ends_with('\r')) {
            line.text.remove_suffix(1);
            line.ending = "\r\n";
            length -= 1;
        }
        line.length = length;
        ++nextLine_;
        return true;
    }

    // Skips whole pairs whose group code is a number other than 0, looking at nothing else: the
    // sections without unit variables pass through here. Stops before a pair that next() must read
    // (code 0, a code that is not a number, a line longer than the buffer, the end of the file).
    void skipOtherPairs() {
        for (;;) {
            const char* base = buffer_.data();
            const char* const end = base + end_;
            const char* at = base + pos_;
            for (;;) {
                // The code line is read as it is scanned: no search for its end.
                const char* const pairStart = at;
                while (at < end && *at == ' ') {
                    ++at;
                }
                const char* const digits = at;
                char seen = 0;
                while (at < end && *at >= '0' && *at <= '9') {
                    seen |= static_cast<char>(*at - '0');
                    ++at;
                }
                const bool number = at != digits && at - digits <= 9;
                while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) {
                    ++at;
                }
                if (at == end) {
                    at = pairStart;
                    break;
                }
                if (*at != '\n' || !number || seen == 0) {
                    pos_ = static_cast<std::size_t>(pairStart - base);
                    return;
                }
                ++at;
                // Most values are short: a plain scan beats a call; longer ones get memchr.
                const char* const shortEnd = std::min(end, at + 24);
                while (at < shortEnd && *at != '\n') {
                    ++at;
                }
                if (at == shortEnd) {
                    at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
                    if (at == nullptr) {
                        at = pairStart;
                        break;
                    }
                }
                ++at;
                nextLine_ += 2;
            }
            pos_ = static_cast<std::size_t>(at - base);
            // The pair runs past the buffer: move what is left to the front and read on.
            if (pos_ == 0 && end_ == buffer_.size()) {
                return;
            }
            std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
            bufferOffset_ += pos_;
            end_ -= pos_;
            pos_ = 0;
            ssize_t got = 0;
            do {
                got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                if (got < 0) {
                    error_ = errno;
                }
                return;
            }
            end_ += static_cast<std::size_t>(got);
        }
    }

    // The number of the last line read.
    std::uint64_t lastLine() const { return nextLine_ - 1; }

    int error() const { return error_; }

  private:
    int fd_;
    std::vector<char> buffer_;
    std::string long_;
    std::uint64_t bufferOffset_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t nextLine_;
    int error_ = 0;
};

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

struct FileId {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return FileId{static_cast<std::uint64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                  static_cast<std::uint64_t>(st.st_ino)};
}

bool isInteger(const HeaderVar& v) {
    return v.kind == Kind::Int16;
}

}  // namespace

struct DrawingFile::Layout {
    FileId id;
    std::string ending = "\n";
    std::size_t codeWidth = 0;  // right-alignment of group codes, 0 for none
    std::size_t intWidth = 0;   // right-alignment of header integers, 0 for none
    std::array<std::vector<ValueLine>, kHeaderVars.size()> vars;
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

namespace {

using Layout = DrawingFile::Layout;

struct Failure {
    std::uint64_t line;
    std::string reason;
};

class Scanner {
  public:
    Scanner(int fd, Layout& layout, DrawingUnits& units) : fd_(fd), layout_(layout), units_(units) {}

    std::optional<Failure> run() {
        if (auto f = firstPass()) {
            return f;
        }
        if (!dictVars_.empty() && objectsStart_) {
            if (auto f = dictionaryPass()) {
                return f;
            }
        }
        return std::nullopt;
    }

  private:
    std::optional<Failure> readError(const LineReader& reader, std::uint64_t line) {
        return Failure{line, "cannot read the file: " + errnoText(reader.error())};
    }

    // Reads a pair: false at the end of the file (`failure` set when the end cut a pair).
    bool pair(LineReader& reader, int& code, Line& codeLine, Line& value, std::optional<Failure>& failure) {
        if (!reader.next(codeLine)) {
            if (reader.error() != 0) {
                failure = readError(reader, codeLine.number);
            }
            return false;
        }
        const auto parsed = groupCode(codeLine.text);
        if (!parsed) {
            std::string shown(trim(codeLine.text).substr(0, 40));
            failure = Failure{codeLine.number, "the group code \"" + shown + "\" is not a number"};
            return false;
        }
        code = *parsed;
        // Kept where the file's own way of writing codes is copied.
        if (code == 3 || code == 350 || code == 360 || (code == 0 && layout_.codeWidth == 0)) {
            codeText_.assign(codeLine.text);
        }
        if (!reader.next(value)) {
            failure = reader.error() != 0
                          ? readError(reader, codeLine.number)
                          : Failure{codeLine.number,
                                    "truncated: group code " + std::to_string(code) + " has no value"};
            return false;
        }
        return true;
    }

    std::optional<Failure> firstPass() {
        LineReader reader(fd_, 0, 1);
        if (reader.error() != 0) {
            return readError(reader, 1);
        }
        std::string section;
        bool header = false, objects = false;  // which section it is
        bool inSection = false;
        bool awaitingName = false;
        bool first = true;
        std::string pendingVar;
        std::optional<DictVar> object;  // the dictionary variable being read
        int code = 0;
        Line codeLine, value;
        std::optional<Failure> failure;
        std::uint64_t lastLine = 0;
        for (;;) {
            if (inSection && !header && !objects && !awaitingName) {
                reader.skipOtherPairs();
                lastLine = std::max(lastLine, reader.lastLine());
            }
            if (!pair(reader, code, codeLine, value, failure)) {
                break;
            }
            lastLine = value.number;
            if (first) {
                layout_.ending = std::string(codeLine.ending.empty() ? "\n" : codeLine.ending);
                first = false;
            }
            const std::string_view v = trim(value.text);
            if (awaitingName) {
                awaitingName = false;
                section = code == 2 ? std::string(v) : std::string();
                header = section == "HEADER";
                objects = section == "OBJECTS";
            }
            // Some writers end a section early and go on with it: it resumes.
            if (!inSection && !section.empty() && code != 999 &&
                !(code == 0 && (v == "SECTION" || v == "EOF" || v == "ENDSEC"))) {
                inSection = true;
            }
            if (code == 0) {
                if (layout_.codeWidth == 0 && codeText_.size() > 1 && codeText_.front() == ' ') {
                    layout_.codeWidth = codeText_.size();
                }
                if (object) {
                    object->end = codeLine.offset;
                    finishDictVar(*object);
                    object.reset();
                }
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
                    if (section.empty()) {
                        return Failure{codeLine.number, "an end of section outside any section"};
                    }
                    if (header && inSection) {
                        layout_.headerEnd = codeLine.offset;
                    }
                    inSection = false;
                    continue;
                }
                if (v == "EOF") {
                    if (inSection) {
                        return missingEnd(section, codeLine.number);
                    }
                    layout_.eofLine = codeLine.offset;
                    return std::nullopt;
                }
                if (objects) {
                    if (!objectsStart_) {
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
            if (code == 5) {
                const auto h = hexHandle(v);
                if (h && !object->handleLine) {
                    object->handle = *h;
                    object->handleLine = ValueLine{value.offset, std::string(value.text)};
                }
            } else if (object && code == 1 && !object->valueLine) {
                object->valueLine = ValueLine{value.offset, std::string(value.text)};
                object->valueLineNumber = value.number;
            }
        }
        if (failure) {
            return failure;
        }
        if (first) {
            return Failure{1, "the file is empty, not a drawing"};
        }
        return Failure{lastLine,
                       inSection ? "truncated: the file ends inside section " + section
                                 : std::string("truncated: the file ends without its end-of-file marker")};
    }

    static std::optional<Failure> missingEnd(const std::string& section, std::uint64_t line) {
        return Failure{line, "section " + section + " has no end of section"};
    }

    void finishDictVar(DictVar& var) {
        if (var.handleLine && dictVars_.size() < kMaxDictVars) {
            dictVars_.push_back(std::move(var));
        }
    }

    std::optional<Failure> headerPair(int code, const Line& value, std::string_view v,
                                      std::string& pendingVar) {
        if (code == 9) {
            pendingVar.assign(v);
            return std::nullopt;
        }
        if (pendingVar.empty()) {
            return std::nullopt;
        }
        const std::string name = std::exchange(pendingVar, std::string());
        if (name == kHandSeed) {
            if (code == 5 && hexHandle(v)) {
                layout_.handSeed = ValueLine{value.offset, std::string(value.text)};
            }
            return std::nullopt;
        }
        for (std::size_t i = 0; i < kHeaderVars.size(); ++i) {
            const HeaderVar& var = kHeaderVars[i];
            if (name != var.name) {
                continue;
            }
            if (code != var.group) {
                return Failure{value.number - 1, name + " has group code " + std::to_string(code) + ", not " +
                                                     std::to_string(var.group)};
            }
            if (isInteger(var)) {
                const auto n = number<long long>(v);
                if (!n) {
                    return Failure{value.number,
                                   name + " value \"" + std::string(v.substr(0, 40)) + "\" is not a number"};
                }
                if (*n < -32768 || *n > 32767) {
                    return Failure{value.number,
                                   name + " value " + std::string(v) + " does not fit in 16 bits"};
                }
                units_.*var.member = static_cast<short>(*n);
                if (layout_.intWidth == 0 && value.text.size() > 1 && value.text.front() == ' ') {
                    layout_.intWidth = value.text.size();
                }
            } else {
                const auto d = number<double>(v);
                if (!d || !std::isfinite(*d)) {
                    return Failure{value.number, name + " value \"" + std::string(v.substr(0, 40)) +
                                                     "\" is not a finite number"};
                }
                units_.angbase = radiansFromDegrees(*d);
            }
            layout_.vars[i].push_back(ValueLine{value.offset, std::string(value.text)});
            break;
        }
        return std::nullopt;
    }

    // The dictionary of the dictionary variables: the first whose entries point at one.
    std::optional<Failure> dictionaryPass() {
        std::unordered_set<std::uint64_t> handles;
        for (const DictVar& d : dictVars_) {
            handles.insert(d.handle);
        }
        LineReader reader(fd_, objectsStart_->first, objectsStart_->second);
        int code = 0;
        Line codeLine, value;
        std::optional<Failure> failure;
        bool inDict = false;
        bool found = false;
        std::string entryName, nameCode;
        std::optional<std::uint64_t> lighting, pattern;
        while (pair(reader, code, codeLine, value, failure)) {
            const std::string_view v = trim(value.text);
            if (code == 0) {
                if (found) {
                    layout_.dictEnd = codeLine.offset;
                    break;
                }
                inDict = v == kDictType;
                if (v == "ENDSEC") {
                    break;
                }
                continue;
            }
            if (!inDict) {
                continue;
            }
            if (code == 3) {
                entryName.assign(v);
                nameCode = codeText_;
            } else if ((code == 350 || code == 360) && !entryName.empty()) {
                const auto h = hexHandle(v);
                if (h && handles.contains(*h)) {
                    if (!found) {
                        found = true;
                        layout_.nameCode = nameCode;
                        layout_.handleCode = codeText_;
                    }
                    if (entryName == kLightingUnits) {
                        lighting = *h;
                    } else if (!pattern) {
                        pattern = *h;
                    }
                }
                entryName.clear();
            }
        }
        if (failure) {
            return failure;
        }
        if (!found) {
            return std::nullopt;
        }
        for (const DictVar& d : dictVars_) {
            if (lighting && d.handle == *lighting) {
                layout_.lighting = d;
            }
            if (pattern && d.handle == *pattern) {
                layout_.pattern = d;
            }
        }
        if (layout_.lighting) {
            if (!layout_.lighting->valueLine) {
                layout_.lighting.reset();
            } else {
                const std::string_view t = trim(layout_.lighting->valueLine->text);
                const auto n = number<long long>(t);
                if (!n) {
                    return Failure{
                        layout_.lighting->valueLineNumber,
                        "LIGHTINGUNITS value \"" + std::string(t.substr(0, 40)) + "\" is not a number"};
                }
                if (*n < -32768 || *n > 32767) {
                    return Failure{layout_.lighting->valueLineNumber,
                                   "LIGHTINGUNITS value " + std::string(t) + " does not fit in 16 bits"};
                }
                units_.lightingunits = static_cast<short>(*n);
            }
        }
        if (layout_.pattern &&
            (!layout_.pattern->valueLine || layout_.pattern->end <= layout_.pattern->start ||
             layout_.pattern->end - layout_.pattern->start > kMaxPatternSize)) {
            layout_.pattern.reset();
        }
        return std::nullopt;
    }

    int fd_;
    Layout& layout_;
    DrawingUnits& units_;
    std::vector<DictVar> dictVars_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> objectsStart_;
    std::string codeText_;
};

// The highest handle in the file (the seed's own line aside), read only when a new object needs
// one: the seed may lag behind.
std::optional<std::uint64_t> highestHandle(int fd, std::optional<std::uint64_t> seedLine) {
    LineReader reader(fd, 0, 1);
    std::uint64_t highest = 0;
    Line codeLine, value;
    while (reader.next(codeLine) && reader.next(value)) {
        const auto code = groupCode(codeLine.text);
        if (code && (*code == 5 || *code == 105) && value.offset != seedLine) {
            highest = std::max(highest, hexHandle(value.text).value_or(0));
        }
    }
    if (reader.error() != 0) {
        return std::nullopt;
    }
    return highest;
}

// A binary drawing starts with a line of text followed by control bytes.
bool looksBinary(int fd) {
    char head[64];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    return n > 0 && std::memchr(head, '\0', static_cast<std::size_t>(n)) != nullptr;
}

std::string displayPath(const std::filesystem::path& p) {
    return p.string();
}

std::unique_ptr<Layout> scan(const std::filesystem::path& file, DrawingUnits& units, std::string& error) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) {
        error = displayPath(file) + ":0: cannot open the file: " + errnoText(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = displayPath(file) + ":0: a folder, not a drawing";
        return nullptr;
    }
    if (looksBinary(fd.fd)) {
        error = displayPath(file) + ":1: a binary drawing file; only text drawings are read";
        return nullptr;
    }
    auto layout = std::make_unique<Layout>();
    DrawingUnits read;
    Scanner scanner(fd.fd, *layout, read);
    if (const auto failure = scanner.run()) {
        std::string reason = failure->reason;
        if (failure->line == 1 && reason.starts_with("the group code")) {
            reason = "not a drawing file: " + reason;
        }
        error = displayPath(file) + ":" + std::to_string(failure->line) + ": " + reason;
        return nullptr;
    }
    const auto id = fileId(fd.fd);
    if (!id) {
        error = displayPath(file) + ":0: cannot read the file: " + errnoText(errno);
        return nullptr;
    }
    layout->id = *id;
    units = read;
    return layout;
}

std::string alignedInt(long long value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

std::string codeText(int code, std::size_t width) {
    return alignedInt(code, width == 0 ? 0 : std::max<std::size_t>(width, 3));
}

// A changed integer keeps the alignment of the line it replaces.
std::string replacedInt(short value, const std::string& old) {
    return alignedInt(value, !old.empty() && old.front() == ' ' ? old.size() : 0);
}

struct Edit {
    std::uint64_t offset;
    std::uint64_t length;  // bytes replaced
    std::string text;
    std::string expected;  // what those bytes must be
};

struct SaveError {
    SaveStep step;
    int error;
};

const char* stepText(SaveStep step) {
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

bool writeAll(int fd, const char* data, std::size_t size, bool failPartWay) {
    if (failPartWay) {
        size /= 2;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    if (failPartWay) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// Streams `in` into `out` with the edits (sorted by offset) applied.
std::optional<SaveError> stream(int in, int out, const std::vector<Edit>& edits, bool failPartWay) {
    std::vector<char> buffer(kBufferSize);
    std::uint64_t pos = 0;
    auto copy = [&](std::optional<std::uint64_t> until) -> std::optional<SaveError> {
        while (!until || pos < *until) {
            std::size_t want = buffer.size();
            if (until) {
                want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *until - pos));
            }
            const ssize_t n = ::pread(in, buffer.data(), want, static_cast<off_t>(pos));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return SaveError{SaveStep::Reading, errno};
            }
            if (n == 0) {
                if (until) {
                    return SaveError{SaveStep::Reading, ESTALE};
                }
                return std::nullopt;
            }
            if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n), failPartWay)) {
                return SaveError{SaveStep::Writing, errno};
            }
            pos += static_cast<std::uint64_t>(n);
        }
        return std::nullopt;
    };
    for (const Edit& e : edits) {
        if (auto err = copy(e.offset)) {
            return err;
        }
        if (e.length > 0) {
            std::string old(e.length, '\0');
            const ssize_t n = ::pread(in, old.data(), old.size(), static_cast<off_t>(pos));
            if (n < 0) {
                return SaveError{SaveStep::Reading, errno};
            }
            if (static_cast<std::size_t>(n) != old.size() || old != e.expected) {
                return SaveError{SaveStep::Reading, ESTALE};
            }
        }
        if (!writeAll(out, e.text.data(), e.text.size(), failPartWay)) {
            return SaveError{SaveStep::Writing, errno};
        }
        pos += e.length;
    }
    return copy(std::nullopt);
}

}  // namespace

double radiansFromDegrees(double degrees) {
    return degrees * (kPi / 180.0);
}

std::string degreesText(double radians) {
    const double start = radians * (180.0 / kPi);
    // The degrees closest to the radians, and their neighbours: the conversion rounds.
    std::vector<double> candidates{start};
    double up = start, down = start;
    for (int i = 0; i < 8; ++i) {
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, -HUGE_VAL);
        candidates.push_back(up);
        candidates.push_back(down);
    }
    char buffer[400];
    auto first = [&](const char* format, int most) -> std::optional<std::string> {
        for (int digits = 0; digits <= most; ++digits) {
            for (const double c : candidates) {
                const int n = std::snprintf(buffer, sizeof buffer, format, digits, c);
                const std::string_view text(buffer, static_cast<std::size_t>(std::max(n, 0)));
                const auto back = number<double>(text);
                if (back && radiansFromDegrees(*back) == radians) {
                    return std::string(text);
                }
            }
        }
        return std::nullopt;
    };
    // Plain decimals as files have them; the exponent form only for the very small or large.
    if (std::fabs(start) >= 1e-4 && std::fabs(start) < 1e15) {
        if (auto text = first("%.*f", 20)) {
            return *text;
        }
    }
    if (auto text = first("%.*g", 17)) {
        return *text;
    }
    const int n = std::snprintf(buffer, sizeof buffer, "%.17g", start);
    return std::string(buffer, static_cast<std::size_t>(n));
}

DrawingUnits currentDrawingUnits() {
    using detail::Var;
    DrawingUnits u;
    u.lunits = static_cast<short>(detail::intVariable(Var::LUnits));
    u.luprec = static_cast<short>(detail::intVariable(Var::LUPrec));
    u.aunits = static_cast<short>(detail::intVariable(Var::AUnits));
    u.auprec = static_cast<short>(detail::intVariable(Var::AUPrec));
    u.angbase = detail::angBase();
    u.angdir = static_cast<short>(detail::intVariable(Var::AngDir));
    u.insunits = static_cast<short>(detail::intVariable(Var::InsUnits));
    u.lightingunits = static_cast<short>(detail::intVariable(Var::LightingUnits));
    u.unitmode = static_cast<short>(detail::intVariable(Var::UnitMode));
    return u;
}

void loadDrawingUnits(const DrawingUnits& u) {
    using detail::Var;
    detail::writeInt(Var::LUnits, u.lunits);
    detail::writeInt(Var::LUPrec, u.luprec);
    detail::writeInt(Var::AUnits, u.aunits);
    detail::writeInt(Var::AUPrec, u.auprec);
    detail::writeAngBase(u.angbase);
    detail::writeInt(Var::AngDir, u.angdir);
    detail::writeInt(Var::InsUnits, u.insunits);
    detail::writeInt(Var::LightingUnits, u.lightingunits);
    detail::writeInt(Var::UnitMode, u.unitmode);
}

DrawingFile::DrawingFile() = default;
DrawingFile::~DrawingFile() = default;

Result<std::unique_ptr<DrawingFile>> DrawingFile::open(const std::filesystem::path& file) {
    std::unique_ptr<DrawingFile> drawing(new DrawingFile());
    std::string message;
    drawing->layout_ = scan(file, drawing->units_, message);
    if (!drawing->layout_) {
        return morvane::Failure{win32::fromUtf8(message)};
    }
    drawing->path_ = file;
    return drawing;
}

bool DrawingFile::hasLightingUnitsPlace() const {
    return layout_->lighting || layout_->pattern;
}

SaveResult DrawingFile::save(const DrawingUnits& units, SaveStep failAt) {
    return saveAs(units, path_, failAt);
}

SaveResult DrawingFile::saveAs(const DrawingUnits& units, const std::filesystem::path& target,
                               SaveStep failAt) {
    Saved saved;
    const std::string targetText = displayPath(target);
    auto fail = [&](SaveStep step, int error) -> SaveResult {
        return morvane::Failure{
            win32::fromUtf8(targetText + " not saved: " + stepText(step) + " failed: " + errnoText(error))};
    };
    if (failAt == SaveStep::Reading) {
        return fail(SaveStep::Reading, EIO);
    }
    Fd in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) {
        return fail(SaveStep::Reading, errno);
    }
    // The file changed since it was read: what it holds now is what the changes apply to.
    const auto id = fileId(in.fd);
    if (!id) {
        return fail(SaveStep::Reading, errno);
    }
    if (!(*id == layout_->id)) {
        std::string error;
        DrawingUnits now;
        auto fresh = scan(path_, now, error);
        if (!fresh) {
            return morvane::Failure{win32::fromUtf8(targetText + " not saved: " + stepText(SaveStep::Reading) +
                                           " failed: " + error)};
        }
        layout_ = std::move(fresh);
        units_ = now;
    }
    const Layout& L = *layout_;
    const std::string& nl = L.ending;

    std::vector<Edit> edits;
    std::string added;
    for (std::size_t i = 0; i < kHeaderVars.size(); ++i) {
        const HeaderVar& var = kHeaderVars[i];
        const bool integer = isInteger(var);
        const bool same = integer ? units.*var.member == units_.*var.member
                                  : std::bit_cast<std::uint64_t>(units.angbase) ==
                                        std::bit_cast<std::uint64_t>(units_.angbase);
        if (same) {
            continue;
        }
        if (L.vars[i].empty()) {
            const std::string value =
                integer ? alignedInt(units.*var.member, L.intWidth) : degreesText(units.angbase);
            added += codeText(9, L.codeWidth) + nl + std::string(var.name) + nl +
                     codeText(var.group, L.codeWidth) + nl + value + nl;
            continue;
        }
        for (const ValueLine& line : L.vars[i]) {
            const std::string value =
                integer ? replacedInt(units.*var.member, line.text) : degreesText(units.angbase);
            edits.push_back({line.offset, line.text.size(), value, line.text});
        }
    }
    if (!added.empty()) {
        if (L.headerEnd) {
            edits.push_back({*L.headerEnd, 0, added, {}});
        } else {
            const std::string header = codeText(0, L.codeWidth) + nl + "SECTION" + nl +
                                       codeText(2, L.codeWidth) + nl + "HEADER" + nl + added +
                                       codeText(0, L.codeWidth) + nl + "ENDSEC" + nl;
            edits.push_back({L.firstSection.value_or(L.eofLine), 0, header, {}});
        }
    }
    bool lightingSaved = true;
    if (units.lightingunits != units_.lightingunits) {
        const std::string value = std::to_string(units.lightingunits);
        if (L.lighting) {
            const ValueLine& line = *L.lighting->valueLine;
            edits.push_back(
                {line.offset, line.text.size(), replacedInt(units.lightingunits, line.text), line.text});
        } else if (L.pattern) {
            // A copy of another variable of the dictionary, with a new handle and this value.
            const DictVar& p = *L.pattern;
            std::string object(p.end - p.start, '\0');
            const ssize_t n = ::pread(in.fd, object.data(), object.size(), static_cast<off_t>(p.start));
            if (n != static_cast<ssize_t>(object.size())) {
                return fail(SaveStep::Reading, n < 0 ? errno : ESTALE);
            }
            const std::uint64_t seed =
                L.handSeed ? hexHandle(L.handSeed->text).value_or(0) : std::uint64_t{0};
            const auto highest =
                highestHandle(in.fd, L.handSeed ? std::optional(L.handSeed->offset) : std::nullopt);
            if (!highest) {
                return fail(SaveStep::Reading, errno);
            }
            const std::uint64_t handle = std::max(seed, *highest + 1);
            const std::string handleText = hexText(handle);
            const std::size_t valueAt = p.valueLine->offset - p.start;
            const std::size_t handleAt = p.handleLine->offset - p.start;
            // The later line first, so that the earlier one's place holds.
            if (handleAt > valueAt) {
                object.replace(handleAt, p.handleLine->text.size(), handleText);
                object.replace(valueAt, p.valueLine->text.size(), value);
            } else {
                object.replace(valueAt, p.valueLine->text.size(), value);
                object.replace(handleAt, p.handleLine->text.size(), handleText);
            }
            edits.push_back({p.end, 0, object, {}});
            edits.push_back(
                {L.dictEnd,
                 0,
                 L.nameCode + nl + std::string(kLightingUnits) + nl + L.handleCode + nl + handleText + nl,
                 {}});
            if (L.handSeed) {
                edits.push_back(
                    {L.handSeed->offset, L.handSeed->text.size(), hexText(handle + 1), L.handSeed->text});
            }
        } else {
            lightingSaved = false;
            saved.warnings.push_back(
                L"LIGHTINGUNITS not saved: the drawing has no dictionary variables to hold it.");
        }
    }
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.offset < b.offset; });

    // Beside the target, so that the rename stays on one file system.
    const std::filesystem::path dir =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    if (failAt == SaveStep::Creating) {
        return fail(SaveStep::Creating, EACCES);
    }
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.fd < 0) {
        return fail(SaveStep::Creating, errno);
    }
    // Whatever fails from here on, the new file goes.
    struct Remove {
        std::string path;
        bool keep = false;
        ~Remove() {
            if (!keep) {
                ::unlink(path.c_str());
            }
        }
    } remove{temp};
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 || ::fstat(in.fd, &st) == 0) {
        if (::fchmod(out.fd, st.st_mode & 07777) != 0) {
            return fail(SaveStep::Creating, errno);
        }
        if (::fchown(out.fd, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the new file stays the saver's.
        }
    }
    if (const auto err = stream(in.fd, out.fd, edits, failAt == SaveStep::Writing)) {
        return fail(err->step, err->error);
    }
    if (failAt == SaveStep::Flushing) {
        return fail(SaveStep::Flushing, EIO);
    }
    if (::fsync(out.fd) != 0) {
        return fail(SaveStep::Flushing, errno);
    }
    if (::close(out.release()) != 0) {
        return fail(SaveStep::Flushing, errno);
    }
    if (failAt == SaveStep::Renaming) {
        return fail(SaveStep::Renaming, EXDEV);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(SaveStep::Renaming, errno);
    }
    remove.keep = true;
    // The rename itself reaches the disk with the folder.
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) {
        ::fsync(folder.fd);
    }

    // The file now holds these units; where it is is found again at the next save.
    const short lighting = units_.lightingunits;
    units_ = units;
    if (!lightingSaved) {
        units_.lightingunits = lighting;
    }
    path_ = target;
    layout_->id = FileId{};
    return saved;
}

}  // namespace morvane
