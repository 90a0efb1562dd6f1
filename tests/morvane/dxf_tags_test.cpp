// The tag reader: pairs with their lines, the same from a file as from memory, and the faults
// that end them.
#include <morvane/dxf_tags.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace dxf = morvane::dxf;

namespace {

struct Seen {
    int code;
    std::string value;
    std::uint64_t line;
    std::uint64_t offset;
    std::string ending;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> pairsOf(dxf::TagReader& reader) {
    std::vector<Seen> out;
    dxf::Tag tag;
    while (reader.next(tag)) {
        out.push_back({tag.code, std::string(tag.value.text), tag.value.number, tag.value.offset,
                       std::string(tag.value.ending)});
    }
    return out;
}

// Two descriptors of a file holding `bytes`, for a fast and a slow reader; the file's name is gone.
std::pair<morvane::FileDescriptor, morvane::FileDescriptor> twoReadersOf(const std::string& bytes) {
    const fs::path file = fs::temp_directory_path() / ("mv_readers_" + std::to_string(::getpid()) + ".dxf");
    std::ofstream(file, std::ios::binary) << bytes;
    std::optional<dxf::TagError> error;
    auto fast = dxf::openTagFile(file, error);
    auto slow = dxf::openTagFile(file, error);
    fs::remove(file);
    return {std::move(fast), std::move(slow)};
}

TEST(DxfTags, PairsOfAFileAndOfMemoryAgreeWithTheirLines) {
    // Mixed endings, blanks around codes, a value longer than a short one, no ending at the end.
    const std::string bytes = "  0\r\nSECTION\r\n  2\nHEADER\n 70 \n" + std::string(300, 'x') + "\n999\nend";
    const std::vector<Seen> expected{
        {0, "SECTION", 2, 5, "\r\n"},
        {2, "HEADER", 4, 18, "\n"},
        {70, std::string(300, 'x'), 6, 30, "\n"},
        {999, "end", 8, 335, ""},
    };
    dxf::TagReader memory(bytes);
    EXPECT_EQ(pairsOf(memory), expected);
    EXPECT_FALSE(memory.error());

    const fs::path file = fs::temp_directory_path() / ("mv_tags_" + std::to_string(::getpid()) + ".dxf");
    std::ofstream(file, std::ios::binary) << bytes;
    std::vector<int> codes;
    const auto error = dxf::forEachTag(file, [&](const dxf::Tag& tag) {
        codes.push_back(tag.code);
        return true;
    });
    fs::remove(file);
    EXPECT_FALSE(error);
    EXPECT_EQ(codes, (std::vector<int>{0, 2, 70, 999}));
    const auto missing = dxf::forEachTag(file, [](const dxf::Tag&) { return true; });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->line, 0u);
}

TEST(DxfTags, FaultsEndThePairsWithTheirLine) {
    const struct {
        const char* bytes;
        std::uint64_t line;
        const char* reason;
    } cases[] = {
        {"  0\nSECTION\n x9\nA\n", 3, "the group code \"x9\" is not a number"},
        {"  0\nSECTION\n  2", 3, "truncated: group code 2 has no value"},
        {"1234567890\nA\n", 1, "is not a number"},
    };
    for (const auto& c : cases) {
        dxf::TagReader reader(c.bytes);
        pairsOf(reader);
        ASSERT_TRUE(reader.error()) << c.bytes;
        EXPECT_EQ(reader.error()->line, c.line) << c.bytes;
        EXPECT_NE(reader.error()->reason.find(c.reason), std::string::npos) << reader.error()->reason;
    }
}

// Passing pairs without reading them stops exactly where reading them one by one would: at a
// code 0 (with objects passed, at one that starts, ends or closes a part), at a code line of any
// other form, at the end. Random pairs of many forms, through a file larger than the reader's
// buffer, so that pairs also straddle its refills and the 64-byte blocks of the scan.
TEST(DxfTags, SkippedPairsEndWhereReadPairsWould) {
    const char* const codes[] = {"  0", "  8", " 10", "330", "1001", "\t5", " 0 ",      "00",
                                 "7  ", "-5",  "+8",  "+10", "\t10", " 1 ", "000000000"};
    const char* const words[] = {"LINE", "SECTION", " ENDSEC ", "EOF", "", "SECTIONS", "E", "S"};
    std::mt19937 rng(64);
    std::string bytes;
    while (bytes.size() < (std::size_t{3} << 20)) {
        // Plain codes far more often than the rest, as in a real file.
        const std::size_t c = rng() % 4 != 0 ? rng() % 4 : rng() % std::size(codes);
        const char* ending = rng() % 8 == 0 ? "\r\n" : "\n";
        bytes += codes[c];
        bytes += ending;
        if (rng() % 2 == 0) {
            bytes += words[rng() % std::size(words)];
        } else {
            bytes += std::string(rng() % (rng() % 16 == 0 ? 200 : 12), 'v');
        }
        bytes += ending;
    }
    const auto [fastFd, slowFd] = twoReadersOf(bytes);
    ASSERT_TRUE(fastFd.valid() && slowFd.valid());

    const auto plain = [](std::string_view t) {
        std::size_t i = 0;
        while (i < t.size() && t[i] == ' ') {
            ++i;
        }
        const std::size_t digits = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        const bool number = i > digits && i - digits <= 9;
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r')) {
            ++i;
        }
        return number && i == t.size();
    };
    dxf::TagReader fast(fastFd.get());
    dxf::TagReader slow(slowFd.get());
    dxf::Tag f, s;
    int round = 0;
    for (;; ++round) {
        fast.skipOtherPairs();
        bool more = false;
        while ((more = slow.next(s))) {
            if (!plain(s.codeLine.text) || s.code == 0) {
                break;
            }
        }
        ASSERT_EQ(fast.next(f), more) << "round " << round;
        if (!more) {
            break;
        }
        ASSERT_EQ(f.codeLine.number, s.codeLine.number) << "round " << round;
        ASSERT_EQ(f.codeLine.offset, s.codeLine.offset);
        ASSERT_EQ(f.value.text, s.value.text);
    }
    EXPECT_FALSE(fast.error().has_value()) << (fast.error() ? fast.error()->reason : std::string());
    EXPECT_GT(round, 10000) << "the pairs reach the end of the file";
    EXPECT_GT(f.codeLine.offset, bytes.size() - 300);
}

// Searching for the next marker finds the same pairs as reading every pair: a code 0 (of any
// form) with SECTION, ENDSEC or EOF as its value. The words also come as other values and on code
// lines, after a value "0", so that only pairs kept aligned tell them apart; codes that are no
// number pass unseen on both sides. Through a file larger than the reader's buffer, with one
// value longer than the buffer, so that pairs straddle refills and one cannot be held at all, and
// one that is a long run of the words.
TEST(DxfTags, MarkersSearchedForAreThoseReadPairsFind) {
    const char* const codes[] = {"  0", "  8", " 10", "330", "0",  " 0 ",    "00",
                                 "\t0", "+0",  "x9",  "  1", "-0", "ENDSEC", "SECTION"};
    const char* const words[] = {"SECTION", "ENDSEC", " ENDSEC ", "EOF",  "EOF\t", "SECTIONS",
                                 "0",       "E",      "S",        "LINE", "ENDSE", "xENDSEC"};
    std::mt19937 rng(24);
    for (const bool truncated : {false, true}) {
        std::string bytes;
        bool longOne = false;
        bool wordy = false;
        while (bytes.size() < (std::size_t{3} << 20)) {
            const char* ending = rng() % 8 == 0 ? "\r\n" : "\n";
            // Plain codes far more often than the rest, as in a real file.
            bytes += codes[rng() % 3 != 0 ? rng() % 4 : rng() % std::size(codes)];
            bytes += ending;
            if (!wordy && bytes.size() > (std::size_t{1} << 19)) {
                // Full of the words: each may be looked at only once.
                for (std::size_t n = 0; n < (std::size_t{1} << 19) + 100; n += 6) {
                    bytes += "ENDSEC";
                }
                wordy = true;
            } else if (!longOne && bytes.size() > (std::size_t{3} << 19)) {
                bytes += std::string((std::size_t{1} << 20) + 100, 'v');
                longOne = true;
            } else if (rng() % 2 == 0) {
                bytes += words[rng() % std::size(words)];
            } else {
                bytes += std::string(rng() % (rng() % 16 == 0 ? 200 : 12), 'v');
            }
            bytes += ending;
        }
        if (truncated) {
            bytes += "  0\nEN";
        }
        const auto [fastFd, slowFd] = twoReadersOf(bytes);
        ASSERT_TRUE(fastFd.valid() && slowFd.valid());

        // The code line of the next marker; nullopt at the end.
        const auto marker = [](dxf::LineReader& lines, bool search) -> std::optional<dxf::Line> {
            dxf::Line code, value;
            for (;;) {
                if (search) {
                    lines.skipToStructure();
                }
                if (!lines.next(code) || !lines.next(value)) {
                    return std::nullopt;
                }
                const std::string_view v = dxf::trimmed(value.text);
                if (dxf::groupCode(code.text) == 0 && (v == "SECTION" || v == "ENDSEC" || v == "EOF")) {
                    return code;
                }
            }
        };
        dxf::LineReader fast(fastFd.get(), 0, 1);
        dxf::LineReader slow(slowFd.get(), 0, 1);
        int found = 0;
        for (;; ++found) {
            const auto f = marker(fast, true);
            const auto s = marker(slow, false);
            ASSERT_EQ(f.has_value(), s.has_value()) << "marker " << found;
            if (!f) {
                break;
            }
            ASSERT_EQ(f->number, s->number) << "marker " << found;
            ASSERT_EQ(f->offset, s->offset);
        }
        EXPECT_EQ(fast.lastLine(), slow.lastLine());
        EXPECT_EQ(fast.error(), 0);
        EXPECT_GT(found, 1000);
    }
}

}  // namespace
