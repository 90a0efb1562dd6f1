// Drawing files: refusing damaged ones with their line, writing only what changed in the file's
// own style, and safe saving that leaves the original alone whichever step fails.
#include "support/temp_folder.h"

#include <morvane/conversions.h>
#include <morvane/drawing_file.h>
#include <win32/format.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
         lines({"  0", "SECTION",
                "  2", "OBJECTS",
                "  0", "DICTIONARY",
                "  5", "R",
                "  3", "VARIABLES",
                "350", "A",
                "  0", "DICTIONARY",
                "  5", "A",
                "  3", "LIGHTINGUNITS",
                "350", "B",
                "  0", "DICTIONARYVAR",
                "  5", "B",
                "280", "0",
                "  1", "lux"}) +
             end,
         ":28: ", "LIGHTINGUNITS"},
        // Sections without unit variables are passed over unread, but one cut short still ends
        // the file with its line.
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
    // What is not a regular text file is named for what it is, without a line number.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.dxf").c_str(), 0600), 0);
    const std::string utf16(
        "\xFF\xFE \0 \0"
        "0\0\r\0\n\0",
        12);
    const struct {
        fs::path file;
        const char* message;
    } others[] = {
        {dir_ / "missing.dxf", ": the file does not exist"},
        {dir_, ": a folder, not a drawing"},
        {dir_ / "fifo.dxf", ": not a regular file"},  // refused at once, not waited on
        {write("utf16.dxf", utf16), ":1: a text file in UTF-16"},
        {write("utf16-without-mark.dxf", utf16.substr(2)), ":1: a text file in UTF-16"},
    };
    for (const auto& o : others) {
        const auto opened = DrawingFile::open(o.file);
        EXPECT_FALSE(opened);
        EXPECT_EQ(win32::toUtf8(opened.why()).rfind(o.file.string() + o.message, 0), 0u)
            << win32::toUtf8(opened.why());
    }
}

// A hostile file's bytes reach a message visibly, never as the terminal's control sequences.
TEST_F(DrawingFileTest, OutsideTextInMessagesIsShownVisibly) {
    const fs::path p = write("\x1b[2Jname.dxf", "\xEF\xBB\xBF\x1b]0;title\x07\x1b[31mred\n0\n");
    const auto opened = DrawingFile::open(p);
    EXPECT_FALSE(opened);
    EXPECT_EQ(
        opened.why(),
        (dir_ / "\\x1b[2Jname.dxf").wstring() +
            L":1: not a drawing file: the group code \"\\x1b]0;title\\x07\\x1b[31mred\" is not a number");
}

// A drawing in CR LF with right-aligned integers, three unit variables and one dictionary variable.
std::string styledDrawing(bool withLighting) {
    std::string objects = withLighting ? lines({"  3", "LIGHTINGUNITS", "350", "4C"}, "\r\n") : "";
    std::string lightingVar =
        withLighting
            ? lines({"  0", "DICTIONARYVAR", "  5", "4C", "330", "49", "280", "     0", "  1", "1"}, "\r\n")
            : "";
    // A pair a line, as in the file.
    // clang-format off
    return lines({"999", "made by hand",
                  "  0", "SECTION",
                  "  2", "HEADER",
                  "  9", "$HANDSEED",
                  "  5", "5A",
                  "  9", "$LUNITS",
                  " 70", "     2",
                  "  9", "$ANGBASE",
                  " 50", "0.0",
                  "  9", "$INSUNITS",
                  " 70", "     4",
                  "  0", "ENDSEC",
                  "  0", "SECTION",
                  "  2", "OBJECTS",
                  "  0", "DICTIONARY",
                  "  5", "48",
                  "  3", "VARIABLES",
                  "350", "49",
                  "  0", "DICTIONARY",
                  "  5", "49",
                  "281", "     1",
                  "  3", "HIDETEXT",
                  "350", "4B"},
                 "\r\n") +
           objects +
           lines({"  0", "DICTIONARYVAR", "  5", "4B", "330", "49", "280", "     0", "  1", "1"}, "\r\n") +
           lightingVar + lines({"  0", "ENDSEC", "  0", "EOF"}, "\r\n");
    // clang-format on
}

// A section without unit variables is copied as it stands: it is passed over by searching for
// its end, so a fault inside it (a code that is no number) stops neither the open nor the save,
// which keeps its bytes. Its end is a code 0 with ENDSEC: the word as a text value ends nothing.
TEST_F(DrawingFileTest, ASectionCopiedAsItStandsIsPassedUnreadAndKept) {
    const std::string header = lines(
        {"  0", "SECTION", "  2", "HEADER", "  9", "$LUNITS", " 70", "     2", "  0", "ENDSEC"}, "\r\n");
    const std::string entities =
        lines({"  0", "SECTION", "  2", "ENTITIES", "  0", "TEXT", "  8", "0", "  1", "ENDSEC", "  1",
               " SECTION ", "  1", "EOF", " 2x", "0.0", "  0", "ENDSEC"},
              "\r\n");
    const std::string original = header + entities + lines({"  0", "EOF"}, "\r\n");
    const fs::path p = write("a.dxf", original);
    auto d = open(p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->units().lunits, 2);
    DrawingUnits u = d->units();
    u.lunits = 4;
    ASSERT_TRUE(d->save(u).ok());
    std::string expected = original;
    expected.replace(expected.find("     2"), 6, "     4");
    EXPECT_EQ(read(p), expected);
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
    // The file went away: what was read is saved, to its place or another.
    const fs::path p = write("gone.dxf", original);
    auto d = open(p);
    ASSERT_TRUE(d);
    fs::rename(p, dir_ / "renamed.dxf");
    DrawingUnits u = d->units();
    u.lunits = 5;
    ASSERT_TRUE(d->saveAs(u, dir_ / "rescued.dxf").ok());
    auto back = open(dir_ / "rescued.dxf");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->units(), u);
    fs::remove(dir_ / "rescued.dxf");
    u.lunits = 1;
    ASSERT_TRUE(d->save(u).ok());  // its file now, and gone too: what was saved last is kept
    EXPECT_NE(read(dir_ / "rescued.dxf").find("$LUNITS\r\n 70\r\n     1\r\n"), std::string::npos);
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

// The root dictionary (the first object) names the variable dictionary; another dictionary of
// dictionary variables before it, here a writer's metadata, is not the drawing's.
std::string rootedObjects(const std::string& rootEntries, const std::string& variables) {
    return lines({"  0", "SECTION", "  2", "OBJECTS", "  0", "DICTIONARY", "  5", "1"}) + rootEntries +
           lines({"  0", "DICTIONARY", "  5", "2", "  3", "WRITTEN_BY", "350", "3", "  0", "DICTIONARYVAR",
                  "  5", "3", "280", "0", "  1", "x"}) +
           variables + lines({"  0", "ENDSEC", "  0", "EOF"});
}

TEST_F(DrawingFileTest, TheVariableDictionaryIsTheRootsDictionaryOfSystemVariables) {
    const std::string header =
        lines({"  0", "SECTION", "  2", "HEADER", "  9", "$HANDSEED", "  5", "10", "  0", "ENDSEC"});
    const std::string metaAndVariables = lines({"  3", "META", "350", "2", "  3", "VARIABLES", "350", "4"});
    const std::string xdata = lines({"1001", "APP", "1000", "kept"});
    const std::string lightingVar = lines({"  0", "DICTIONARYVAR", "  5", "5", "280", "0", "  1", "1"});

    // Its LIGHTINGUNITS is read and replaced; the metadata stays.
    const std::string withLighting =
        header + rootedObjects(metaAndVariables,
                               lines({"  0", "DICTIONARY", "  5", "4", "  3", "LIGHTINGUNITS", "350", "5"}) +
                                   xdata + lightingVar);
    const fs::path p = write("a.dxf", withLighting);
    auto d = open(p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->units().lightingunits, 1);
    DrawingUnits u = d->units();
    u.lightingunits = 0;
    ASSERT_TRUE(d->save(u).ok());
    std::string expected = withLighting;
    expected.replace(expected.rfind("  1\n1\n"), 6, "  1\n0\n");
    EXPECT_EQ(read(p), expected);

    // A new entry goes after the last entry, before the dictionary's extended data.
    const std::string without =
        header + rootedObjects(metaAndVariables,
                               lines({"  0", "DICTIONARY", "  5", "4", "  3", "HIDETEXT", "350", "5"}) +
                                   xdata + lightingVar);
    d = open(write("b.dxf", without));
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->hasLightingUnitsPlace());
    ASSERT_TRUE(d->save(u).ok());
    const std::string saved = read(dir_ / "b.dxf");
    EXPECT_NE(saved.find("350\n5\n  3\nLIGHTINGUNITS\n350\n10\n1001\nAPP\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  5\n11\n  0\nENDSEC"), std::string::npos) << "the handle seed moves on";
    EXPECT_EQ(saved.find("WRITTEN_BY\n350\n3\n  3"), std::string::npos) << "nothing added to the metadata";

    // A root that names no variable dictionary leaves no place for it, even where a dictionary of
    // system variables that the root does not name stands in the file.
    d = open(write("c.dxf", header + rootedObjects(lines({"  3", "META", "350", "2"}), "")));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->hasLightingUnitsPlace());
    d = open(write("d.dxf", header + rootedObjects(lines({"  3", "META", "350", "2"}),
                                                   lines({"  0", "DICTIONARY", "  5", "4", "  3",
                                                          "LIGHTINGUNITS", "350", "5"}) +
                                                       lightingVar)));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->hasLightingUnitsPlace());
    EXPECT_EQ(d->units().lightingunits, DrawingUnits{}.lightingunits);
}

TEST_F(DrawingFileTest, AByteOrderMarkIsReadPastAndKept) {
    const std::string original = "\xEF\xBB\xBF" + lines({"  0", "SECTION", "  2", "HEADER", "  9", "$LUNITS",
                                                         " 70", "2", "  0", "ENDSEC", "  0", "EOF"});
    const fs::path p = write("a.dxf", original);
    auto d = open(p);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->save(d->units()).ok());
    EXPECT_EQ(read(p), original);
    DrawingUnits u = d->units();
    u.lunits = 4;
    ASSERT_TRUE(d->save(u).ok());
    std::string expected = original;
    expected.replace(expected.find(" 70\n2\n"), 6, " 70\n4\n");
    EXPECT_EQ(read(p), expected);
}

// Some old files end the header and go on with it up to a second end: what the file lacks goes
// before the first, where a reader that stops there sees it.
TEST_F(DrawingFileTest, AHeaderThatEndsEarlyGetsNewVariablesBeforeItsFirstEnd) {
    const std::string original =
        lines({"  0", "SECTION", "  2", "HEADER", "  9", "$HANDSEED", "  5", "20", "  0", "ENDSEC", "  9",
               "$LUNITS", " 70", "2", "  0", "ENDSEC", "  0", "EOF"});
    const fs::path p = write("a.dxf", original);
    auto d = open(p);
    ASSERT_TRUE(d);
    DrawingUnits u = d->units();
    u.lunits = 4;
    u.insunits = 1;
    ASSERT_TRUE(d->save(u).ok());
    EXPECT_EQ(read(p), lines({"  0", "SECTION",   "  2", "HEADER", "  9", "$HANDSEED", "  5", "20",
                              "  9", "$INSUNITS", " 70", "1",      "  0", "ENDSEC",    "  9", "$LUNITS",
                              " 70", "4",         "  0", "ENDSEC", "  0", "EOF"}));
}

// A save replaces the file a link names and keeps the link; a read-only file, one with other
// hard links, and one in a folder it may not write are left as they are, with a message.
TEST_F(DrawingFileTest, SavingKeepsTheDrawingWhereItIsAndRespectsItsProtections) {
    const std::string original = styledDrawing(false);
    const fs::path real = write("real.dxf", original);
    fs::create_symlink("real.dxf", dir_ / "link.dxf");
    auto d = open(dir_ / "link.dxf");
    ASSERT_TRUE(d);
    DrawingUnits u = d->units();
    u.lunits = 4;
    ASSERT_TRUE(d->save(u).ok());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.dxf"));
    EXPECT_NE(read(real).find("$LUNITS\r\n 70\r\n     4\r\n"), std::string::npos);

    const struct {
        const char* name;
        std::function<void(const fs::path&)> protect;
        const char* says;
    } cases[] = {
        {"read-only", [](const fs::path& p) { ::chmod(p.c_str(), 0444); }, "read-only"},
        {"hard links", [&](const fs::path& p) { fs::create_hard_link(p, dir_ / "other-name.dxf"); },
         "2 hard links"},
    };
    for (const auto& c : cases) {
        const fs::path p = write("protected.dxf", original);
        auto drawing = open(p);
        ASSERT_TRUE(drawing);
        c.protect(p);
        const auto saved = drawing->save(u);
        EXPECT_FALSE(saved.ok()) << c.name;
        EXPECT_NE(win32::toUtf8(saved.why()).find(c.says), std::string::npos) << win32::toUtf8(saved.why());
        EXPECT_EQ(read(p), original) << c.name;
        EXPECT_EQ(fs::hard_link_count(p), c.name == std::string("hard links") ? 2u : 1u) << c.name;
        // The way out the message names: a copy elsewhere, which then saves like any drawing.
        ASSERT_TRUE(drawing->saveAs(u, dir_ / "copy.dxf").ok()) << c.name;
        DrawingUnits later = u;
        later.luprec = 2;
        const auto savedAgain = drawing->save(later);
        EXPECT_TRUE(savedAgain.ok()) << c.name << ": " << (savedAgain ? "" : win32::toUtf8(savedAgain.why()));
        ::chmod(p.c_str(), 0644);
        fs::remove(p);
        fs::remove(dir_ / "copy.dxf");
        fs::remove(dir_ / "other-name.dxf");
    }

    // As an ordinary user (root becomes nobody in a child): a folder it may not write, and a file
    // whose owner it cannot give the new file, which is saved and says so.
    const struct {
        const char* name;
        mode_t folderMode;
        bool ok;
        const char* says;
    } asUser[] = {
        {"folder not writable", 0555, false, "creating the new file failed: Permission denied"},
        {"owner not ours", 0777, true, "saved, but the file's owner"},
    };
    for (const auto& c : asUser) {
        if (c.ok && ::geteuid() != 0) {
            continue;  // an ordinary user's own file: its owner is the user's to give
        }
        const fs::path p = write("theirs.dxf", original);
        ::chmod(p.c_str(), 0666);
        ::chmod(dir_.c_str(), c.folderMode);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                ::_exit(2);
            }
            auto mine = DrawingFile::open(p);
            if (!mine) {
                ::_exit(3);
            }
            const auto saved = (*mine)->save(u);
            const std::string said =
                win32::toUtf8(saved ? (saved->warnings.empty() ? L"" : saved->warnings[0]) : saved.why());
            ::_exit(saved.ok() == c.ok && said.find(c.says) != std::string::npos ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::chmod(dir_.c_str(), 0755);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
        EXPECT_EQ(read(p) == original, !c.ok) << c.name;
        fs::remove(p);
    }
}

// Another program changes the file between open and save, in place, with its time stamp put back:
// the save notices, and writes only what this drawing changed.
TEST_F(DrawingFileTest, AChangeOnDiskIsNoticedAndOtherChangesSurvive) {
    const std::string original = styledDrawing(false);
    const fs::path p = write("a.dxf", original);
    auto d = open(p);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->changedOnDisk());
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    std::string other = original;
    other.replace(other.find("$INSUNITS\r\n 70\r\n     4"), 22, "$INSUNITS\r\n 70\r\n     6");
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f << other;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    EXPECT_TRUE(d->changedOnDisk());

    DrawingUnits u = d->units();
    u.lunits = 4;
    ASSERT_TRUE(d->save(u).ok());
    EXPECT_FALSE(d->changedOnDisk());
    auto back = open(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->units().lunits, 4);
    EXPECT_EQ(back->units().insunits, 6);
    EXPECT_EQ(d->units(), back->units());
}

// A save ended by SIGTERM or SIGHUP leaves no new file behind; a name as long as a folder entry
// may be still gets one beside it.
TEST_F(DrawingFileTest, TheNewFileGoesWhenASaveIsEndedAndFitsBesideAnyName) {
    const fs::path p = write("a.dxf", styledDrawing(false));
    for (const int signal : {SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            morvane::AtomicFile file(p);
            if (file.create() || file.write("partial", 7)) {
                ::_exit(3);
            }
            ::raise(signal);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "left behind";
        EXPECT_EQ(read(p), styledDrawing(false));
    }
    const fs::path longest = write(std::string(251, 'n') + ".dxf", styledDrawing(false));
    auto d = open(longest);
    ASSERT_TRUE(d);
    DrawingUnits u = d->units();
    u.lunits = 3;
    const auto saved = d->save(u);
    EXPECT_TRUE(saved.ok()) << win32::toUtf8(saved.why());
}

}  // namespace
