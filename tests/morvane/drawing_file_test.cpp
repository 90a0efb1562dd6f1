// Drawing files: refusing damaged ones with their line, writing only what changed in the file's
// own style, and safe saving that leaves the original alone whichever step fails.
#include "support/temp_folder.h"

#include <morvane/conversions.h>
#include <morvane/drawing_file.h>
#include <win32/format.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using morvane::DrawingFile;
using morvane::DrawingUnits;
using morvane::SaveStep;

namespace {

class DrawingFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::unique_ptr<DrawingFile> open(const fs::path& p) {
        auto d = DrawingFile::open(p);
        EXPECT_TRUE(d) << win32::toUtf8(d.why());
        return d ? std::move(*d) : nullptr;
    }
    testsupport::TempFolder scratch_{"mv-drawing"};
    const fs::path dir_ = scratch_.path();
};

// Pairs of lines, each line ended with `nl`.
std::string lines(std::initializer_list<const char*> items, const std::string& nl = "\n") {
    std::string out;
    for (const char* s : items) {
        out += s;
        out += nl;
    }
    return out;
}

TEST_F(DrawingFileTest, DamagedFilesAreRefusedWithTheirLine) {
    const std::string header = lines({"  0", "SECTION", "  2", "HEADER"});
    const std::string end = lines({"  0", "ENDSEC", "  0", "EOF"});
    const std::string entities = lines({"  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  8",
                                        "a layer with a name longer than a short value"},
                                       "\r\n");
    struct Case {
        const char* name;
        std::string bytes;
        const char* where;  // ":LINE: " and a word of the reason
        const char* reason;
    } cases[] = {
        {"binary", std::string("Binary drawing\r\n\x1a\0\x0a\0", 20), ":1: ", "binary"},
        {"not a drawing", "hello world\nsecond\n", ":1: ", "not a drawing"},
        {"empty", "", ":1: ", "empty"},
        {"truncated pair", header + lines({"  9", "$LUNITS", " 70"}), ":7: ", "truncated"},
        {"truncated section", header + lines({"  9", "$LUNITS", " 70", "2"}), ":8: ", "truncated"},
        {"no end of file", header + lines({"  0", "ENDSEC"}), ":6: ", "truncated"},
        {"code not a number", header + lines({" x9", "$LUNITS"}) + end, ":5: ", "not a number"},
        {"value not a number", header + lines({"  9", "$LUNITS", " 70", "four"}) + end, ":8: ", "$LUNITS"},
        {"value too big", header + lines({"  9", "$INSUNITS", " 70", "70000"}) + end, ":8: ", "16 bits"},
        {"angle not finite", header + lines({"  9", "$ANGBASE", " 50", "1e999"}) + end, ":8: ", "finite"},
        {"wrong group", header + lines({"  9", "$AUNITS", " 40", "1.0"}) + end, ":7: ", "group code 40"},
        {"missing end of section", header + lines({"  0", "SECTION", "  2", "ENTITIES"}) + end,
         ":5: ", "HEADER has no end"},
        {"end of file inside a section", header + lines({"  0", "EOF"}), ":5: ", "HEADER has no end"},
        {"lighting not a number",
         lines({"  0", "SECTION", "  2",           "OBJECTS", "  0", "DICTIONARY", "  5",
                "A",   "  3",     "LIGHTINGUNITS", "350",     "B",   "  0",        "DICTIONARYVAR",
                "  5", "B",       "280",           "0",       "  1", "lux"}) +
             end,
         ":20: ", "LIGHTINGUNITS"},
        // Sections without unit variables are passed over quickly, but still checked pair by pair.
        {"code not a number among entities", entities + lines({" 10", "1.5", " 2x", "0.0"}, "\r\n") + end,
         ":11: ", "\"2x\" is not a number"},
        {"entities cut after a code", entities + lines({" 10"}, "\r\n"), ":9: ", "truncated"},
        {"entities cut inside a value", entities + " 10\r\n1.5", ":10: ", "ENTITIES"},
    };
    for (const Case& c : cases) {
        const fs::path p = write("damaged.dxf", c.bytes);
        const auto d = DrawingFile::open(p);
        EXPECT_FALSE(d) << c.name;
        const std::string message = win32::toUtf8(d.why());
        EXPECT_TRUE(message.starts_with(p.string() + c.where)) << c.name << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
    }
    const auto missing = DrawingFile::open(dir_ / "missing.dxf");
    EXPECT_FALSE(missing);
    EXPECT_NE(win32::toUtf8(missing.why()).find("cannot open"), std::string::npos);
}

// A drawing in CR LF with right-aligned integers, three unit variables and one dictionary variable.
std::string styledDrawing(bool withLighting) {
    std::string objects = withLighting ? lines({"  3", "LIGHTINGUNITS", "350", "4C"}, "\r\n") : "";
    std::string lightingVar =
        withLighting
            ? lines({"  0", "DICTIONARYVAR", "  5", "4C", "330", "49", "280", "     0", "  1", "1"}, "\r\n")
            : "";
    return lines({"999", "made by hand", "  0", "SECTION",   "  2", "HEADER",     "  9", "$HANDSEED",
                  "  5", "5A",           "  9", "$LUNITS",   " 70", "     2",     "  9", "$ANGBASE",
                  " 50", "0.0",          "  9", "$INSUNITS", " 70", "     4",     "  0", "ENDSEC",
                  "  0", "SECTION",      "  2", "OBJECTS",   "  0", "DICTIONARY", "  5", "49",
                  "281", "     1",       "  3", "HIDETEXT",  "350", "4B"},
                 "\r\n") +
           objects +
           lines({"  0", "DICTIONARYVAR", "  5", "4B", "330", "49", "280", "     0", "  1", "1"}, "\r\n") +
           lightingVar + lines({"  0", "ENDSEC", "  0", "EOF"}, "\r\n");
}

TEST_F(DrawingFileTest, ValuesLoadAsTheFileHoldsThem) {
    const fs::path p = write(
        "a.dxf", lines({"0",  "SECTION", "2", "HEADER",    "9",  "$LUNITS", "70", "  -7",   "9", "$ANGBASE",
                        "50", "90",      "9", "$UNITMODE", "70", "1",       "0",  "ENDSEC", "0", "EOF"}));
    auto d = open(p);
    ASSERT_TRUE(d);
    DrawingUnits expected;
    expected.lunits = -7;
    expected.angbase = M_PI / 2;
    expected.unitmode = 1;
    EXPECT_EQ(d->units(), expected);
    EXPECT_FALSE(d->hasLightingUnitsPlace());

    auto lit = open(write("b.dxf", styledDrawing(true)));
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->units().lightingunits, 1);
}

TEST_F(DrawingFileTest, SavingReplacesAndAddsOnlyWhatChangedInTheFilesStyle) {
    const std::string original = styledDrawing(false);
    const fs::path p = write("a.dxf", original);
    auto d = open(p);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->save(d->units()).ok());
    EXPECT_EQ(read(p), original);

    DrawingUnits u = d->units();
    u.lunits = 4;         // replaced, right-aligned as the file has it
    u.angbase = M_PI;     // replaced, in degrees
    u.angdir = 1;         // added at the end of the header
    u.lightingunits = 0;  // a new dictionary variable from the handle seed
    const auto saved = d->save(u);
    ASSERT_TRUE(saved.ok()) << win32::toUtf8(saved.why());
    EXPECT_TRUE(saved->warnings.empty());
    std::string expected = original;
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("$LUNITS\r\n 70\r\n     2\r\n", "$LUNITS\r\n 70\r\n     4\r\n");
    replace(" 50\r\n0.0\r\n", " 50\r\n180\r\n");
    replace("  5\r\n5A\r\n", "  5\r\n5B\r\n");
    replace("     4\r\n  0\r\nENDSEC", "     4\r\n  9\r\n$ANGDIR\r\n 70\r\n     1\r\n  0\r\nENDSEC");
    replace("350\r\n4B\r\n", "350\r\n4B\r\n  3\r\nLIGHTINGUNITS\r\n350\r\n5A\r\n");
    replace("  1\r\n1\r\n  0\r\nENDSEC",
            "  1\r\n1\r\n  0\r\nDICTIONARYVAR\r\n  5\r\n5A\r\n330\r\n49\r\n280\r\n     0\r\n  1\r\n0\r\n  "
            "0\r\nENDSEC");
    EXPECT_EQ(read(p), expected);
    EXPECT_EQ(d->units(), u);

    // A second save finds the added lines and replaces them instead of adding them again.
    u.angdir = 0;
    u.lightingunits = 2;
    ASSERT_TRUE(d->save(u).ok());
    auto again = open(p);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->units(), u);
    const std::string text = read(p);
    EXPECT_EQ(text.find("$ANGDIR"), text.rfind("$ANGDIR"));
    EXPECT_EQ(text.find("LIGHTINGUNITS"), text.rfind("LIGHTINGUNITS"));
}

TEST_F(DrawingFileTest, AFileWithoutHeaderGetsOneAndWithoutDictionarySaysSo) {
    const std::string body = lines({"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF"});
    const fs::path p = write("old.dxf", body);
    auto d = open(p);
    ASSERT_TRUE(d);
    DrawingUnits u;
    u.insunits = 1;
    u.lightingunits = 1;
    const auto saved = d->save(u);
    ASSERT_TRUE(saved.ok());
    ASSERT_EQ(saved->warnings.size(), 1u);
    EXPECT_NE(saved->warnings[0].find(L"LIGHTINGUNITS"), std::wstring::npos);
    EXPECT_EQ(read(p),
              lines({"0", "SECTION", "2", "HEADER", "9", "$INSUNITS", "70", "1", "0", "ENDSEC"}) + body);
    EXPECT_TRUE(d->changedBy(u));  // the lighting units are still not in the file
}

TEST_F(DrawingFileTest, AnglesReadBackBitForBit) {
    const fs::path p = write("a.dxf", lines({"0", "SECTION", "2", "HEADER", "0", "ENDSEC", "0", "EOF"}));
    const double angles[] = {M_PI / 2,  M_PI, 3 * M_PI / 2, 4.71238898038469,
                             -M_PI / 2, 0.1,  1e-300,       2 * M_PI - 1e-15};
    for (const double a : angles) {
        auto d = open(p);
        ASSERT_TRUE(d);
        DrawingUnits u;
        u.angbase = a;
        ASSERT_TRUE(d->save(u).ok());
        auto back = open(p);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back->units().angbase), std::bit_cast<std::uint64_t>(a)) << a;
    }
    EXPECT_EQ(morvane::degreesText(M_PI / 2), "90");
    EXPECT_EQ(morvane::degreesText(M_PI), "180");
    EXPECT_EQ(morvane::degreesText(3 * M_PI / 2), "270");
}

TEST_F(DrawingFileTest, AFailedSaveLeavesTheOriginalAndNamesTheStep) {
    const std::string original = styledDrawing(true);
    const struct {
        SaveStep step;
        const char* word;
    } steps[] = {{SaveStep::Creating, "creating"},
                 {SaveStep::Writing, "writing"},
                 {SaveStep::Flushing, "flushing"},
                 {SaveStep::Renaming, "renaming"}};
    for (const auto& s : steps) {
        const fs::path p = write("a.dxf", original);
        auto d = open(p);
        ASSERT_TRUE(d);
        DrawingUnits u = d->units();
        u.lunits = 5;
        const auto saved = d->save(u, s.step);
        EXPECT_FALSE(saved.ok()) << s.word;
        EXPECT_NE(win32::toUtf8(saved.why()).find(s.word), std::string::npos) << win32::toUtf8(saved.why());
        EXPECT_EQ(read(p), original) << s.word;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "left behind";
        EXPECT_TRUE(d->changedBy(u));
        EXPECT_TRUE(d->save(u).ok());  // and the next try saves
    }
    // The file went away.
    const fs::path p = write("gone.dxf", original);
    auto d = open(p);
    ASSERT_TRUE(d);
    fs::remove(p);
    const auto saved = d->save(d->units());
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(win32::toUtf8(saved.why()).find("reading"), std::string::npos);
}

TEST_F(DrawingFileTest, SavingKeepsPermissionsAndFollowsAFileChangedMeanwhile) {
    const fs::path p = write("a.dxf", styledDrawing(false));
    ::chmod(p.c_str(), 0640);
    auto d = open(p);
    ASSERT_TRUE(d);
    // Someone else rewrites the file with another layout: the save applies to what it holds now.
    const std::string other =
        lines({"0", "SECTION", "2", "HEADER", "9", "$LUNITS", "70", "3", "0", "ENDSEC", "0", "EOF"});
    write("a.dxf", other);
    DrawingUnits u = d->units();
    u.lunits = 1;
    ASSERT_TRUE(d->save(u).ok());
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    auto back = open(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->units().lunits, 1);

    // Save as another file: it becomes the drawing's file.
    u.luprec = 2;
    ASSERT_TRUE(d->saveAs(u, dir_ / "b.dxf").ok());
    EXPECT_EQ(d->path(), dir_ / "b.dxf");
    EXPECT_EQ(read(p).find("$LUPREC"), std::string::npos);
}

}  // namespace
