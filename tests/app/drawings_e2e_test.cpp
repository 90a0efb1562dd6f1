// Drawings on disk through the morv program: opening at start and with OPEN, saving, the question
// about unsaved changes, and a script run over several drawings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv_test_support.h"
#include "support/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvtest::linesOf;
using morvtest::readFile;
using ::testing::HasSubstr;
using ::testing::Not;

// A small drawing as real files have it: right-aligned integers, inches, an entity, and the
// dictionary of dictionary variables.
std::string plan(int lunits) {
    return "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n30\n  9\n$LUNITS\n 70\n     " +
           std::to_string(lunits) +
           "\n  9\n$LUPREC\n 70\n     4\n  9\n$INSUNITS\n 70\n     1\n  0\nENDSEC\n"
           "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n20\n  8\n0\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n"
           "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nA\n  3\nHIDETEXT\n350\nB\n"
           "  0\nDICTIONARYVAR\n  5\nB\n330\nA\n280\n     0\n  1\n1\n  0\nENDSEC\n  0\nEOF\n";
}

class DrawingsEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }

    fs::path put(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }
    morvtest::Session run(const std::vector<std::string>& arguments, const std::string& input) {
        return morvtest::runMorv(arguments, input, folder_, morvtest::Input::File);
    }
    // What the independent reader finds for a header variable; empty when it is not installed.
    std::string independentRead(const fs::path& file, const std::string& variable) {
        const fs::path out = folder_ / "read.txt";
        const std::string command =
            "/usr/bin/python3 -c \"import ezdxf,sys; print(ezdxf.readfile(sys.argv[1])"
            ".header.get(sys.argv[2]))\" " +
            file.string() + " '" + variable + "' >" + out.string() + " 2>/dev/null";
        return std::system(command.c_str()) == 0 ? readFile(out) : std::string();
    }

    testsupport::TempFolder scratch_{"mv-drawings-e2e"};
    const fs::path folder_ = scratch_.path();
};

TEST_F(DrawingsEndToEndTest, TheUnitsDialogChangesTheFileInThatValueLineOnly) {
    const fs::path file = put("plan.dxf", plan(2));
    const auto session = run({"plan.dxf"}, "UNITS\nselect 1002 Architectural\nok\nSAVE\nQUIT\n");
    EXPECT_EQ(session.status, 0) << session.output;
    EXPECT_THAT(session.output, Not(HasSubstr("Save the changes")));
    const auto before = linesOf(plan(2));
    const auto after = linesOf(readFile(file));
    ASSERT_EQ(after.size(), before.size()) << session.output;
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i] == "     2" ? "     4" : before[i]) << "line " << i + 1;
    }
    const std::string read = independentRead(file, "$LUNITS");
    if (!read.empty()) {
        EXPECT_EQ(read, "4\n");
    }
}

TEST_F(DrawingsEndToEndTest, UnsavedChangesAreAskedAboutOnlyForADrawingFromAFile) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        const char* says;
        int lunitsInFile;  // of plan.dxf afterwards
    } cases[] = {
        {"cancel keeps the session",
         {"plan.dxf"},
         "SETVAR LUNITS 3\nQUIT\nCancel\nGETVAR LUNITS\nQUIT\nN\n",
         "LUNITS=3",
         2},
        {"yes saves", {"plan.dxf"}, "SETVAR LUNITS 3\nQUIT\nYes\n", "Saved plan.dxf", 3},
        {"enter saves", {"plan.dxf"}, "SETVAR LUNITS 5\nQUIT\n\n", "Saved plan.dxf", 5},
        {"a wrong answer asks again",
         {"plan.dxf"},
         "SETVAR LUNITS 3\nQUIT\nmaybe\nno\n",
         "Invalid option",
         2},
        {"the end of input answers no", {"plan.dxf"}, "SETVAR LUNITS 3\nQUIT\n", "were not saved", 2},
        {"the end of input without quit", {"plan.dxf"}, "SETVAR LUNITS 3\n", "were not saved", 2},
        {"open asks first",
         {"plan.dxf"},
         "SETVAR LUNITS 3\nOPEN other.dxf\nNo\nGETVAR LUNITS\n",
         "LUNITS=5",
         2},
        {"a bad file keeps the drawing",
         {"plan.dxf"},
         "SETVAR LUNITS 3\nSAVE\nOPEN bad.dxf\nGETVAR LUNITS\n",
         "bad.dxf:3: ",
         3},
        {"no change, no question", {"plan.dxf"}, "SETVAR LUNITS 2\nQUIT\n", "Command: QUIT", 2},
    };
    for (const Case& c : cases) {
        put("plan.dxf", plan(2));
        put("other.dxf", plan(5));
        put("bad.dxf", "  0\nSECTION\n  x\nHEADER\n");
        const auto session = run(c.arguments, c.input);
        EXPECT_THAT(session.output, HasSubstr(c.says)) << c.name << "\n" << session.output;
        EXPECT_THAT(readFile(folder_ / "plan.dxf"),
                    HasSubstr(" 70\n     " + std::to_string(c.lunitsInFile) + "\n"))
            << c.name << "\n"
            << session.output;
    }
    // The built-in drawing never asks, and has no file to save to until SAVEAS gives it one.
    const auto builtIn = run({}, "SETVAR LUNITS 4\nSETVAR LIGHTINGUNITS 0\nSAVE\nSAVEAS new.dxf\nQUIT\n");
    EXPECT_THAT(builtIn.output, HasSubstr("no file yet"));
    EXPECT_THAT(builtIn.output, Not(HasSubstr("Save the changes")));
    const auto reopened = run({"new.dxf"}, "GETVAR LUNITS\nGETVAR LIGHTINGUNITS\n");
    EXPECT_THAT(reopened.output, HasSubstr("LUNITS=4\n"));
    EXPECT_THAT(reopened.output, HasSubstr("LIGHTINGUNITS=0\n"));
}

TEST_F(DrawingsEndToEndTest, ABatchRunsTheScriptOverEachDrawingAndReportsEach) {
    put("a.dxf", plan(2));
    put("b.dxf", plan(3));
    put("bad.dxf", "hello\n");
    put("save.scr", "GETVAR LUNITS\nSETVAR LUPREC 2\nSAVE\n");
    auto session = run({"--script", "save.scr", "a.dxf", "bad.dxf", "b.dxf"}, "");
    EXPECT_EQ(session.status, 1);
    EXPECT_THAT(session.output, HasSubstr("a.dxf: saved\n"));
    EXPECT_THAT(session.output, HasSubstr("bad.dxf: failed: bad.dxf:1: not a drawing"));
    EXPECT_THAT(session.output, HasSubstr("b.dxf: saved\n"));
    // Each drawing starts afresh: b shows its own units, not what a left behind.
    EXPECT_THAT(session.output, HasSubstr("LUNITS=2\n"));
    EXPECT_THAT(session.output, HasSubstr("LUNITS=3\n"));
    EXPECT_THAT(readFile(folder_ / "b.dxf"), HasSubstr("$LUPREC\n 70\n     2\n"));

    put("nosave.scr", "SETVAR LUNITS 5\n");
    session = run({"--script", "nosave.scr", "a.dxf"}, "");
    EXPECT_EQ(session.status, 0);
    EXPECT_THAT(session.output, HasSubstr("a.dxf: unchanged (its last changes were not saved)\n"));

    put("refused.scr", "SETVAR LUNITS 5\nSAVEAS\nSAVE\n");
    session = run({"--script", "refused.scr", "a.dxf"}, "");
    EXPECT_EQ(session.status, 1);
    EXPECT_THAT(session.output, HasSubstr("a.dxf: failed: refused.scr:2: Usage: SAVEAS FILE\n"));
    EXPECT_THAT(readFile(folder_ / "a.dxf"), HasSubstr("$LUNITS\n 70\n     2\n"));
}

}  // namespace
