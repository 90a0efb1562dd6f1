// The pairs of a text drawing file, read through one fixed buffer.
#include <morvane/dxf_tags.h>

#include <win32/format.h>
#include <win32/text.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace morvane::dxf {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Longer lines are never among those looked at: only their start is kept.
constexpr std::size_t kLineCap = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

LineReader::LineReader(int fd, std::uint64_t offset, std::uint64_t firstLine)
    : fd_(fd), storage_(kBufferSize), bufferOffset_(offset), nextLine_(firstLine) {
    data_ = storage_.data();
    capacity_ = storage_.size();
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error_ = errno;
    }
}

LineReader::LineReader(std::string_view bytes)
    // Never written through: a buffer in memory is only read.
    : data_(const_cast<char*>(bytes.data())), capacity_(bytes.size()), end_(bytes.size()) {}

long LineReader::refill() {
    if (fd_ < 0) {
        return 0;  // all of it is there already
    }
    if (pos_ > 0) {
        std::memmove(data_, data_ + pos_, end_ - pos_);
        bufferOffset_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, data_ + end_, capacity_ - end_);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error_ = errno;
            return -1;
        }
        end_ += static_cast<std::size_t>(got);
        return static_cast<long>(got);
    }
}

bool LineReader::next(Line& line) {
    line.offset = bufferOffset_ + pos_;
    line.number = nextLine_;
    if (error_ != 0) {
        return false;
    }
    std::uint64_t length = 0;
    bool capped = false;
    bool ended = false;
    for (;;) {
        const std::size_t avail = end_ - pos_;
        const char* start = data_ + pos_;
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
        } else if (fd_ >= 0 && avail == capacity_) {
            // No ending within a whole buffer: keep the line's start and skip the rest.
            long_.assign(start, kLineCap);
            capped = true;
            length += avail;
            pos_ = end_;
        }
        const long got = refill();
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            const std::size_t rest = end_ - pos_;
            if (rest == 0 && length == 0 && !capped) {
                return false;
            }
            if (!capped) {
                line.text = std::string_view(data_ + pos_, rest);
            }
            length += rest;
            pos_ = end_;
            break;
        }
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
    // A byte order mark is no part of the first line; it stays in the file.
    if (line.offset == 0 && line.text.starts_with(kByteOrderMark)) {
        line.text.remove_prefix(kByteOrderMark.size());
        line.offset = kByteOrderMark.size();
        length -= kByteOrderMark.size();
    }
    line.length = length;
    ++nextLine_;
    return true;
}

namespace {

// The line ends of a stretch of bytes, in order, found 64 bytes at a time: one bit per byte of a
// block, so that the lines between them pass without a look at each of their bytes.
class LineEnds {
  public:
    LineEnds(const char* from, const char* end) : block_(from), end_(end), tail_(from) {
        if (end_ - block_ >= 64) {
            bits_ = newlines(block_);
        } else {
            block_ = nullptr;  // what is left is searched as it stands
        }
    }

    // The next '\n', or null when the bytes end first.
    const char* next() {
        while (bits_ == 0) {
            if (block_ == nullptr) {
                const auto* nl = static_cast<const char*>(
                    std::memchr(tail_, '\n', static_cast<std::size_t>(end_ - tail_)));
                tail_ = nl != nullptr ? nl + 1 : end_;
                return nl;
            }
            block_ += 64;
            if (end_ - block_ < 64) {
                tail_ = block_;
                block_ = nullptr;
            } else {
                bits_ = newlines(block_);
            }
        }
        const char* nl = block_ + std::countr_zero(bits_);
        bits_ &= bits_ - 1;
        return nl;
    }

  private:
    static std::uint64_t newlines(const char* p) {
#if defined(__SSE2__)
        const __m128i nl = _mm_set1_epi8('\n');
        const auto mask = [&](int i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            return static_cast<std::uint64_t>(
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, nl))));
        };
        return mask(0) | (mask(1) << 16) | (mask(2) << 32) | (mask(3) << 48);
#else
        std::uint64_t bits = 0;
        for (int i = 0; i < 64; ++i) {
            bits |= static_cast<std::uint64_t>(p[i] == '\n') << i;
        }
        return bits;
#endif
    }

    const char* block_;
    const char* end_;
    const char* tail_;
    std::uint64_t bits_ = 0;
};

// What a code line (without its '\n') holds, in the plain form that the pairs to pass have:
// blanks, one to nine digits, blanks.
enum class CodeLine { Other, Zero, NotPlain };

[[gnu::always_inline]] inline CodeLine codeLine(const char* at, const char* end) {
    if (end - at == 3) {
        // Codes as writers align them: "  8", " 10", "330"; decided without a branch per byte.
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const bool d0 = digit(at[0]);
        const bool d1 = digit(at[1]);
        const bool s0 = at[0] == ' ';
        const bool aligned = digit(at[2]) & ((d1 & (d0 | s0)) | ((at[1] == ' ') & s0));
        if (aligned) {
            const bool other = (d0 & (at[0] != '0')) | (d1 & (at[1] != '0')) | (at[2] != '0');
            return other ? CodeLine::Other : CodeLine::Zero;
        }
    }
    while (at < end && *at == ' ') {
        ++at;
    }
    const char* const digits = at;
    char seen = 0;
    while (at < end && *at >= '0' && *at <= '9') {
        seen = static_cast<char>(seen | (*at - '0'));
        ++at;
    }
    const bool isNumber = at != digits && at - digits <= 9;
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) {
        ++at;
    }
    if (at != end || !isNumber) {
        return CodeLine::NotPlain;
    }
    return seen != 0 ? CodeLine::Other : CodeLine::Zero;
}

// Whether the value of a code-0 pair starts, ends or closes a part of the file.
bool structureWord(const char* at, const char* end) {
    if (at < end && *at != 'S' && *at != 'E' && *at != ' ' && *at != '\t') {
        return false;  // most are the type of an object, decided at its first letter
    }
    const std::string_view v = trimmed(std::string_view(at, static_cast<std::size_t>(end - at)));
    return v == "SECTION" || v == "ENDSEC" || v == "EOF";
}

}  // namespace

void LineReader::skipOtherPairs() {
    for (;;) {
        const char* base = data_;
        const char* const end = base + end_;
        const char* at = base + pos_;
        LineEnds lineEnds(at, end);
        for (;;) {
            const char* const codeEnd = lineEnds.next();
            const char* const valueEnd = codeEnd != nullptr ? lineEnds.next() : nullptr;
            if (valueEnd == nullptr) {
                break;
            }
            const CodeLine kind = codeLine(at, codeEnd);
            if (kind != CodeLine::Other) {
                pos_ = static_cast<std::size_t>(at - base);
                return;
            }
            at = valueEnd + 1;
            nextLine_ += 2;
        }
        pos_ = static_cast<std::size_t>(at - base);
        // The pair runs past the buffer: move what is left to the front and read on.
        if (fd_ < 0 || (pos_ == 0 && end_ == capacity_)) {
            return;
        }
        if (refill() <= 0) {
            return;
        }
    }
}

namespace {

// The number of '\n' in [p, end).
std::uint64_t newlinesPlain(const char* p, const char* end) {
    std::uint64_t count = 0;
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        // A byte counter per lane, added up before it can overflow.
        __m128i counts = zero;
        for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, nl));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < end; ++p) {
        count += *p == '\n' ? 1 : 0;
    }
    return count;
}

// Where SECTION, ENDSEC or EOF may start, judged by its first letter and one further on.
[[gnu::always_inline]] inline bool mayBeMarker(const char* p, const char* end) {
    const std::ptrdiff_t left = end - p;
    return (*p == 'E' && ((left > 5 && p[5] == 'C') || (left > 2 && p[2] == 'F'))) ||
           (*p == 'S' && left > 6 && p[6] == 'N');
}

// The first place at or after `p` where a marker may start; `end` when there is none.
const char* markerCandidatePlain(const char* p, const char* end) {
#if defined(__SSE2__)
    const auto eq = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    while (end - p >= 16 + 6) {
        const auto at = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
        const __m128i first = at(0);
        const __m128i e = _mm_and_si128(eq(first, 'E'), _mm_or_si128(eq(at(5), 'C'), eq(at(2), 'F')));
        const __m128i s = _mm_and_si128(eq(first, 'S'), eq(at(6), 'N'));
        if (const int mask = _mm_movemask_epi8(_mm_or_si128(e, s)); mask != 0) {
            return p + std::countr_zero(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (mayBeMarker(p, end)) {
            return p;
        }
    }
    return end;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same 32 bytes at a time, where the processor has the instructions: the search then keeps
// up with the reads.
[[gnu::target("avx2")]] std::uint64_t newlinesWide(const char* p, const char* end) {
    std::uint64_t count = 0;
    const __m256i nl = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    while (end - p >= 32) {
        __m256i counts = zero;
        for (int i = 0; i < 255 && end - p >= 32; ++i, p += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(bytes, nl));
        }
        const __m256i sums = _mm256_sad_epu8(counts, zero);
        count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    return count + newlinesPlain(p, end);
}

[[gnu::target("avx2")]] const char* markerCandidateWide(const char* p, const char* end) {
    const __m256i letterE = _mm256_set1_epi8('E');
    const __m256i letterC = _mm256_set1_epi8('C');
    const __m256i letterF = _mm256_set1_epi8('F');
    const __m256i letterS = _mm256_set1_epi8('S');
    const __m256i letterN = _mm256_set1_epi8('N');
    while (end - p >= 32 + 6) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i at2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
        const __m256i at5 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 5));
        const __m256i at6 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 6));
        const __m256i e = _mm256_and_si256(
            _mm256_cmpeq_epi8(first, letterE),
            _mm256_or_si256(_mm256_cmpeq_epi8(at5, letterC), _mm256_cmpeq_epi8(at2, letterF)));
        const __m256i s =
            _mm256_and_si256(_mm256_cmpeq_epi8(first, letterS), _mm256_cmpeq_epi8(at6, letterN));
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(e, s)));
        if (mask != 0) {
            return p + std::countr_zero(mask);
        }
        p += 32;
    }
    return markerCandidatePlain(p, end);
}

const bool kWide = __builtin_cpu_supports("avx2") != 0;

std::uint64_t newlinesIn(const char* p, const char* end) {
    return kWide ? newlinesWide(p, end) : newlinesPlain(p, end);
}
const char* markerCandidate(const char* p, const char* end) {
    return kWide ? markerCandidateWide(p, end) : markerCandidatePlain(p, end);
}
#else
std::uint64_t newlinesIn(const char* p, const char* end) {
    return newlinesPlain(p, end);
}
const char* markerCandidate(const char* p, const char* end) {
    return markerCandidatePlain(p, end);
}
#endif

}  // namespace

void LineReader::skipToStructure() {
    while (error_ == 0) {
        const char* const base = data_;
        const char* const end = base + end_;
        const char* const from = base + pos_;  // the first line of a pair
        const char* counted = from;            // the line ends before it are in `lines`
        std::uint64_t lines = 0;
        const char* search = from;
        for (;;) {
            const char* const word = markerCandidate(search, end);
            if (word == end) {
                break;
            }
            search = word + 1;
            // Only a word that starts its line is looked at further: once a line, however long.
            const char* start = word;
            while (start > from && (start[-1] == ' ' || start[-1] == '\t')) {
                --start;
            }
            if (start == from || start[-1] != '\n') {
                continue;
            }
            const auto* const wordEnd =
                static_cast<const char*>(std::memchr(word, '\n', static_cast<std::size_t>(end - word)));
            if (wordEnd == nullptr) {
                break;  // on a line the next read completes
            }
            if (!structureWord(start, wordEnd)) {
                continue;
            }
            lines += newlinesIn(counted, start);
            counted = start;
            if (lines % 2 == 0) {
                continue;  // a code line: no marker
            }
            const char* const codeEnd = start - 1;
            const auto* const before =
                static_cast<const char*>(::memrchr(from, '\n', static_cast<std::size_t>(codeEnd - from)));
            const char* const code = before != nullptr ? before + 1 : from;
            if (groupCode(std::string_view(code, static_cast<std::size_t>(codeEnd - code))) != 0) {
                continue;
            }
            pos_ = static_cast<std::size_t>(code - base);
            nextLine_ += lines - 1;
            return;
        }
        // No marker among the whole lines: their pairs pass, and the rest is read on.
        lines += newlinesIn(counted, end);
        const char* pairStart = from;
        if (lines > 0) {
            const auto* last =
                static_cast<const char*>(::memrchr(from, '\n', static_cast<std::size_t>(end - from)));
            if (lines % 2 == 1) {
                // The line after the last ending is a value: its pair starts a line earlier.
                last = static_cast<const char*>(::memrchr(from, '\n', static_cast<std::size_t>(last - from)));
                --lines;
            }
            pairStart = last != nullptr ? last + 1 : from;
        }
        pos_ = static_cast<std::size_t>(pairStart - base);
        nextLine_ += lines;
        if (fd_ < 0 || (pos_ == 0 && end_ == capacity_)) {
            return;
        }
        if (refill() <= 0) {
            return;
        }
    }
}

bool TagReader::next(Tag& tag) {
    if (error_) {
        return false;
    }
    auto readFailed = [&](std::uint64_t line) {
        error_ = TagError{line, "cannot read the file: " + errnoText(lines_.error())};
        return false;
    };
    if (!lines_.next(tag.codeLine)) {
        return lines_.error() != 0 ? readFailed(tag.codeLine.number) : false;
    }
    const auto code = groupCode(tag.codeLine.text);
    if (!code) {
        error_ = TagError{tag.codeLine.number,
                          "the group code " + quotedText(trimmed(tag.codeLine.text)) + " is not a number"};
        return false;
    }
    tag.code = *code;
    // Reading the value may move the buffer under the code line's text: it is kept aside.
    codeText_.assign(tag.codeLine.text);
    tag.codeLine.text = codeText_;
    if (!lines_.next(tag.value)) {
        if (lines_.error() != 0) {
            return readFailed(tag.codeLine.number);
        }
        error_ = TagError{tag.codeLine.number,
                          "truncated: group code " + std::to_string(tag.code) + " has no value"};
        return false;
    }
    return true;
}

FileDescriptor openTagFile(const std::filesystem::path& file, std::optional<TagError>& error) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        error = TagError{0, "cannot open the file: " + errnoText(errno)};
    }
    return fd;
}

std::string visibleText(std::string_view bytes) {
    return win32::visibleText(bytes);
}

std::string quotedText(std::string_view bytes, std::size_t most) {
    return '"' + visibleText(bytes.substr(0, most)) + '"';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Read without the general parser: it is called for every code line.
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

std::optional<std::uint64_t> handle(std::string_view text) {
    text = trimmed(text);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string handleText(std::uint64_t value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    std::string out(buffer, end);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    return out;
}

}  // namespace morvane::dxf
