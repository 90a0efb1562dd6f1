// The tag reader: pairs with their lines, the same from a file as from memory, and the faults
// that end them.
#include <morvane/dxf_tags.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace
