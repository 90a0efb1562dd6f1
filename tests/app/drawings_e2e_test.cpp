// Drawings on disk through the morv program: opening at start and with OPEN, saving, the question
// about unsaved changes, and a script run over several drawings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv_test_support.h"
#include "support/temp_folder.h"

#include <win32/format.h>
#include <win32/text.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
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
           "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n  "
           "3\nVARIABLES\n350\nA\n"
           "  0\nDICTIONARY\n  5\nA\n  3\nHIDETEXT\n350\nB\n"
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
}

// The saved file as another reader sees it.
TEST_F(DrawingsEndToEndTest, AnIndependentReaderReadsTheSavedUnits) {
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs ezdxf for /usr/bin/python3 (Debian package python3-ezdxf)";
    }
    const fs::path file = put("plan.dxf", plan(2));
    const auto session = run({"plan.dxf"}, "SETVAR LUNITS 4\nSETVAR INSUNITS 6\nSAVE\nQUIT\n");
    ASSERT_EQ(session.status, 0) << session.output;
    EXPECT_EQ(independentRead(file, "$LUNITS"), "4\n");
    EXPECT_EQ(independentRead(file, "$INSUNITS"), "6\n");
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

// One line per drawing on standard output, failures on standard error too, and the batch goes on
// past a drawing that does not open; the transcripts only when asked.
TEST_F(DrawingsEndToEndTest, ABatchReportsEachDrawingInOneLineAndGoesOn) {
    put("a.dxf", plan(2));
    put("b.dxf", plan(3));
    put("bad.dxf", "hello\n");
    fs::create_directory(folder_ / "folder.dxf");
    put("save.scr", "GETVAR LUNITS\nSETVAR LUPREC 2\nSAVE\n");
    const std::vector<std::string> drawings = {"a.dxf", "nosuch.dxf", "bad.dxf", "folder.dxf", "b.dxf"};
    std::vector<std::string> arguments = {"--script", "save.scr"};
    arguments.insert(arguments.end(), drawings.begin(), drawings.end());
    auto session = morvtest::runMorv(arguments, "", folder_, morvtest::Input::Nothing, true);
    EXPECT_EQ(session.status, 1);
    const auto lines = linesOf(session.output);
    ASSERT_EQ(lines.size(), 5u) << session.output;
    EXPECT_EQ(lines[0], "a.dxf: saved");
    EXPECT_THAT(lines[1], ::testing::StartsWith("nosuch.dxf: failed: "));
    EXPECT_THAT(lines[2], ::testing::StartsWith("bad.dxf: failed: bad.dxf:1: not a drawing"));
    EXPECT_THAT(lines[3], ::testing::StartsWith("folder.dxf: failed: "));
    EXPECT_EQ(lines[4], "b.dxf: saved");
    EXPECT_EQ(session.errors, lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n");
    EXPECT_THAT(readFile(folder_ / "a.dxf"), HasSubstr("$LUPREC\n 70\n     2\n"));
    EXPECT_THAT(readFile(folder_ / "b.dxf"), HasSubstr("$LUPREC\n 70\n     2\n"));

    // The transcripts: each drawing starts afresh, b shows its own units, not what a left behind.
    put("a.dxf", plan(2));
    put("b.dxf", plan(3));
    arguments.insert(arguments.begin(), {"--log", "batch.log"});
    session = morvtest::runMorv(arguments, "", folder_, morvtest::Input::Nothing, true);
    EXPECT_EQ(linesOf(session.output), lines);
    const std::string log = readFile(folder_ / "batch.log");
    EXPECT_THAT(log, HasSubstr("Command: GETVAR LUNITS\nLUNITS=2\n"));
    EXPECT_THAT(log, HasSubstr("Command: GETVAR LUNITS\nLUNITS=3\n"));
    EXPECT_THAT(log, HasSubstr("Saved b.dxf.\nCommand: \nb.dxf: saved\n"));
    put("a.dxf", plan(2));
    put("b.dxf", plan(3));
    arguments.erase(arguments.begin(), arguments.begin() + 2);
    arguments.insert(arguments.begin(), "--verbose");
    session = morvtest::runMorv(arguments, "", folder_, morvtest::Input::Nothing, true);
    EXPECT_EQ(session.output, log);

    put("nosave.scr", "SETVAR LUNITS 5\n");
    session = run({"--script", "nosave.scr", "a.dxf"}, "");
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.output, "a.dxf: unchanged (its last changes were not saved)\n");

    put("refused.scr", "SETVAR LUNITS 5\nSAVEAS\nSAVE\n");
    session = run({"--script", "refused.scr", "a.dxf"}, "");
    EXPECT_EQ(session.status, 1);
    EXPECT_EQ(session.output, "a.dxf: failed: refused.scr:2: Usage: SAVEAS FILE\n");
    EXPECT_THAT(readFile(folder_ / "a.dxf"), HasSubstr("$LUNITS\n 70\n     2\n"));
}

// With --jobs the drawings run in processes of their own, and the lines come in the order given.
TEST_F(DrawingsEndToEndTest, ABatchInSeveralProcessesReportsInTheOrderGiven) {
    // The first drawings take longest, so that later ones end first.
    put("slow.scr", "SETVAR LUNITS 4\nSAVE\n");
    std::vector<std::string> arguments = {"--script", "slow.scr", "--jobs", "4", "--trace", "trace.txt"};
    std::string expected;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "d" + std::to_string(i) + ".dxf";
        std::string bytes = plan(2);
        if (i < 2) {
            std::string lines;
            for (int n = 0; n < 100000; ++n) {
                lines += "  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n";
            }
            bytes.insert(bytes.find("  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS"), lines);
        }
        put(name, i == 5 ? "broken\n" : bytes);
        arguments.push_back(name);
        expected += name + (i == 5 ? ": failed: " + name + ":1: not a drawing" : ": saved") + "\n";
    }
    const auto session = run(arguments, "");
    EXPECT_EQ(session.status, 1);
    const auto lines = linesOf(session.output);
    const auto wanted = linesOf(expected);
    ASSERT_EQ(lines.size(), wanted.size()) << session.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], ::testing::StartsWith(wanted[i])) << i;
    }
    // One trace for the whole run: every saved drawing's writes are in it.
    EXPECT_EQ(morvtest::occurrences(readFile(folder_ / "trace.txt"), "LUNITS=4\n"), 7u);
}

// What a terminal would act on (a control byte but the line end) or nobody could see (a byte order
// mark, a turn of direction, a C1 control), as it stands in `output`.
void expectOnlyVisible(const std::string& output, const std::string& what) {
    const std::wstring text = win32::fromUtf8(output);
    const auto raw = std::find_if(text.begin(), text.end(), [](wchar_t c) {
        return (c < 0x20 && c != L'\n') || c == 0x7F || win32::isInvisible(c);
    });
    if (raw != text.end()) {
        ADD_FAILURE() << what << ": U+" << std::hex << static_cast<unsigned>(*raw) << " in\n" << output;
    }
}

// A drawing made of terminal control sequences: its bytes reach the output only visibly.
TEST_F(DrawingsEndToEndTest, AHostileDrawingWritesNoControlByte) {
    const std::string hostile =
        "\x1b]0;owned\x07\x1b[2J\x1b[31m\x9b"
        "1m\xEF\xBB\xBF\0\n  0\nSECTION\n";
    put("evil.dxf", hostile);
    put("\x1b[2Jevil.dxf", "  0\nSECTION\n  2\n\x1b[5mHEADER\n  0\nEOF\n");
    const auto session = run({"\x1b[2Jevil.dxf"},
                             "OPEN evil.dxf\nSETVAR LUNITS \xEF\xBB\xBF"
                             "1\nQUIT\n");
    EXPECT_THAT(session.output, HasSubstr("evil.dxf:1: "));
    EXPECT_THAT(session.output, HasSubstr("\\x1b[2Jevil.dxf"));
    EXPECT_THAT(session.output, HasSubstr("<U+FEFF>1"));
    expectOnlyVisible(session.output, "the hostile drawing");
}

// Outside text reaches the output by many routes: arguments, typed words of commands and dialog
// lines, answers, the echo, module and library files, the script's name and the batch's lines.
// Each route shows it visibly, and does show it.
TEST_F(DrawingsEndToEndTest, OutsideTextOfEveryRouteIsShownVisibly) {
    // Escapes can come only in names (a line holding one is refused before anything reads it);
    // invisible characters also in lines.
    const std::string escapes = "\x1b]0;owned\x07\x1b[2J";
    const std::string invisible = "\xEF\xBB\xBF\xE2\x80\xAE\xC2\x9B";
    const std::string hostile = escapes + invisible;
    const std::string shownEscapes = "\\x1b]0;owned\\x07\\x1b[2J";
    const std::string shownInvisible = "<U+FEFF><U+202E><U+009B>";
    const std::string shown = shownEscapes + shownInvisible;
    put("a.dxf", plan(2));
    put(hostile + "s.scr", "FROB\n");
    put("b.dxf", plan(2));
    put("both.scr", "SETVAR LUPREC 2\nSAVE\nSAVEAS " + invisible + "out.dxf\n");
    put("both2.scr", "SETVAR LUPREC 2\nSAVE\nSAVEAS " + invisible + "out2.dxf\n");
    const fs::path library = folder_ / (hostile + "lib");
    fs::create_directories(library);
    fs::copy_file(fs::path(MV_BIN_DIR) / "units.mvx", library / "unitsRes.dll");
    fs::create_directories(folder_ / (invisible + "mod"));
    fs::copy_file(fs::path(MV_BIN_DIR) / "units.mvx", folder_ / (invisible + "mod") / "units.mvx");

    const struct {
        const char* route;
        std::vector<std::string> arguments;
        std::string input;
        std::string says;
    } cases[] = {
        {"an unknown option", {"--frob" + hostile}, "", "unknown option --frob" + shown},
        {"a missing drawing", {hostile + ".dxf"}, "", shown + ".dxf does not exist"},
        {"a missing script", {"--script", hostile + ".scr"}, "", "cannot open the script " + shown},
        {"a missing module", {"--module", hostile + ".mvx"}, "QUIT\n", shown + ".mvx: no such file"},
        {"a library that is code",
         {"--library-path", hostile + "lib"},
         "1\nQUIT\n",
         shown + "lib/unitsRes.dll refused"},
        {"the script's name", {"--script", hostile + "s.scr"}, "", shown + "s.scr:1: Unknown command"},
        {"the batch's lines",
         {"--script", hostile + "s.scr", "a.dxf", hostile + ".dxf"},
         "",
         shown + ".dxf: failed: "},
        {"a file saved as, in a process of its own",
         {"--script", "both2.scr", "--jobs", "2", "b.dxf", "nosuch.dxf"},
         "",
         "b.dxf: saved, and as " + shownInvisible + "out2.dxf"},
        {"a file saved as",
         {"--script", "both.scr", "a.dxf"},
         "",
         "a.dxf: saved, and as " + shownInvisible + "out.dxf"},
        {"typed words",
         {"--no-module"},
         "HELP " + invisible + "\nSETVAR ANGBASE " + invisible + "\nAPPUNLOAD " + invisible + "\nAPPLOAD " +
             invisible + "mod/units.mvx\nQUIT\n",
         "Loaded units from " + fs::canonical(folder_).string() + "/" + shownInvisible + "mod/units.mvx"},
        {"dialog lines and answers",
         {},
         "DDUNITS\n" + invisible + "frob\nselect " + invisible + " x\nselect 1002 " + invisible +
             "\ncancel\nINSUNITSWARN\n" + invisible + "1\nQUIT\n",
         "has no row \"" + shownInvisible + "\""},
    };
    for (const auto& c : cases) {
        const auto session = run(c.arguments, c.input);
        EXPECT_THAT(session.output, HasSubstr(c.says)) << c.route;
        expectOnlyVisible(session.output, c.route);
    }
}

// Saves that would lose or endanger data ask first or are refused, and say why.
TEST_F(DrawingsEndToEndTest, SavesThatWouldLoseDataAskOrAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        const char* says;
        const char* otherHolds;  // what other.dxf holds afterwards
    } cases[] = {
        {"SAVEAS over another drawing asks; No keeps it",
         {"plan.dxf"},
         "SETVAR LUNITS 3\nSAVEAS other.dxf\nNo\n",
         "other.dxf exists. Replace it? [Yes/No] <No>",
         "     5\n"},
        {"the end of input answers No",
         {"plan.dxf"},
         "SETVAR LUNITS 3\nSAVEAS other.dxf\n",
         "taken as No",
         "     5\n"},
        {"Yes replaces it",
         {"plan.dxf"},
         "SETVAR LUNITS 3\nSAVEAS other.dxf\nYes\n",
         "Saved other.dxf",
         "     3\n"},
        {"a FIFO is no drawing to save to",
         {"plan.dxf"},
         "SAVEAS fifo\n",
         "fifo not saved: it is not a regular file",
         "     5\n"},
        {"nor to open", {"plan.dxf"}, "OPEN fifo\n", "fifo: not a regular file", "     5\n"},
        {"a missing drawing does not exist",
         {},
         "OPEN nosuch.dxf\n",
         "nosuch.dxf: the file does not exist\n",
         "     5\n"},
        {"a read-only drawing is not replaced",
         {"readonly.dxf"},
         "SETVAR LUNITS 3\nSAVE\n",
         "readonly.dxf not saved: the file is read-only",
         "     5\n"},
        {"the trace is no drawing to open",
         {"--trace", "trace.txt"},
         "OPEN link-to-trace.dxf\n",
         "the trace file of this session",
         "     5\n"},
    };
    for (const Case& c : cases) {
        put("plan.dxf", plan(2));
        put("other.dxf", plan(5));
        put("readonly.dxf", plan(2));
        ::chmod((folder_ / "readonly.dxf").c_str(), 0444);
        fs::remove(folder_ / "fifo");
        ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
        fs::remove(folder_ / "link-to-trace.dxf");
        fs::create_symlink("trace.txt", folder_ / "link-to-trace.dxf");
        const auto session = run(c.arguments, c.input);
        EXPECT_THAT(session.output, HasSubstr(c.says)) << c.name << "\n" << session.output;
        EXPECT_THAT(readFile(folder_ / "other.dxf"), HasSubstr("$LUNITS\n 70\n" + std::string(c.otherHolds)))
            << c.name;
        EXPECT_THAT(readFile(folder_ / "readonly.dxf"), HasSubstr("$LUNITS\n 70\n     2\n")) << c.name;
        EXPECT_TRUE(fs::is_fifo(folder_ / "fifo")) << c.name;
        EXPECT_THAT(session.output, Not(HasSubstr(":0:"))) << c.name;
    }
    // The trace and the log start their files anew: over the script or a drawing they would empty
    // it before it is read, and on one file they would write over each other.
    const std::string script = "SETVAR LUNITS 4\nSAVE\n";
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } outputs[] = {
        {{"--trace", "a.dxf", "a.dxf"}, "the trace file cannot be the drawing a.dxf"},
        {{"--script", "s.scr", "--log", "s.scr", "a.dxf"}, "the log file cannot be the script s.scr"},
        {{"--script", "s.scr", "--log", "./b.dxf", "a.dxf", "b.dxf"},
         "the log file cannot be the drawing b.dxf"},
        {{"--script", "s.scr", "--log", "new.txt", "--trace", "./new.txt", "a.dxf"},
         "the log file cannot be the trace file ./new.txt"},
    };
    for (const auto& c : outputs) {
        put("a.dxf", plan(2));
        put("b.dxf", plan(3));
        put("s.scr", script);
        const auto session = run(c.arguments, "QUIT\n");
        EXPECT_EQ(session.status, 2) << c.says;
        EXPECT_THAT(session.output, HasSubstr(c.says));
        EXPECT_EQ(readFile(folder_ / "a.dxf"), plan(2)) << c.says;
        EXPECT_EQ(readFile(folder_ / "b.dxf"), plan(3)) << c.says;
        EXPECT_EQ(readFile(folder_ / "s.scr"), script) << c.says;
        EXPECT_FALSE(fs::exists(folder_ / "new.txt")) << c.says;
    }
}

TEST_F(DrawingsEndToEndTest, ABatchSaysWhatEachDrawingWasSavedAsAndNoTwoWriteOneFile) {
    put("a.dxf", plan(2));
    put("b.dxf", plan(3));
    put("out.scr", "SETVAR LUPREC 2\nSAVEAS out.dxf\n");
    const auto session = run({"--script", "out.scr", "a.dxf", "b.dxf"}, "");
    EXPECT_EQ(session.status, 1);
    EXPECT_THAT(session.output, HasSubstr("a.dxf: saved as out.dxf\n"));
    EXPECT_THAT(
        session.output,
        HasSubstr(
            "b.dxf: failed: out.scr:2: out.dxf not saved: another drawing of this run was saved there"));
    EXPECT_THAT(readFile(folder_ / "out.dxf"), HasSubstr("$LUNITS\n 70\n     2\n"));
    EXPECT_EQ(readFile(folder_ / "a.dxf"), plan(2));

    // A file that was there before the run is not replaced without an answer, and the line says so.
    const auto again = run({"--script", "out.scr", "a.dxf"}, "");
    EXPECT_THAT(again.output,
                HasSubstr("a.dxf: failed: out.scr:2: out.dxf not saved: it exists and was not replaced"));

    // Drawings in processes of their own claim the files they save in one place: one has out.dxf.
    fs::remove(folder_ / "out.dxf");
    std::vector<std::string> arguments = {"--script", "out.scr", "--jobs", "4"};
    for (int i = 0; i < 6; ++i) {
        arguments.push_back("d" + std::to_string(i) + ".dxf");
        put(arguments.back(), plan(i % 5 + 1));
    }
    const auto jobs = run(arguments, "");
    EXPECT_EQ(jobs.status, 1);
    EXPECT_EQ(morvtest::occurrences(jobs.output, ": saved as out.dxf\n"), 1u) << jobs.output;
    EXPECT_EQ(morvtest::occurrences(jobs.output, "another drawing of this run was saved there"), 5u)
        << jobs.output;

    // What a save left out is in the line, here and from a process of its own: the line is all a
    // batch shows.
    const std::string bare = "  0\nSECTION\n  2\nHEADER\n  9\n$LUNITS\n 70\n2\n  0\nENDSEC\n  0\nEOF\n";
    put("light.scr", "SETVAR LIGHTINGUNITS 1\nSETVAR LUNITS 4\nSAVE\n");
    for (const char* processes : {"1", "2"}) {
        put("bare.dxf", bare);
        const auto noted = run({"--script", "light.scr", "--jobs", processes, "bare.dxf", "nosuch.dxf"}, "");
        EXPECT_THAT(noted.output, HasSubstr("bare.dxf: saved (LIGHTINGUNITS not saved: the drawing has no "
                                            "dictionary variables to hold it)\n"))
            << noted.output;
    }
}

// Another program changes the drawing's file while the session has it open: SAVE asks, and with
// Yes writes only what the session changed, taking the other change into the drawing.
TEST_F(DrawingsEndToEndTest, SaveAsksWhenTheFileChangedOnDiskAndKeepsTheOtherChange) {
    for (const std::string answer : {"No", "Yes"}) {
        put("plan.dxf", plan(2));
        const std::string morv = (fs::path(MV_BIN_DIR) / "morv").string();
        const std::string out = (folder_ / "out.txt").string();
        // The other program writes once the session has changed LUNITS, then the session saves.
        const std::string command =
            "cd " + folder_.string() + " && ( printf 'SETVAR LUNITS 3\\nGETVAR LUNITS\\n'; " +
            "for i in $(seq 200); do grep -q 'LUNITS=3' " + out + " && break; sleep 0.05; done; " +
            "sed -i 's/^     4$/     6/' plan.dxf; printf 'SAVE\\n" + answer + "\\nGETVAR LUPREC\\n' ) | " +
            morv + " plan.dxf > " + out + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), answer == "Yes" ? 0 : 256) << readFile(out);
        const std::string output = readFile(out);
        EXPECT_THAT(output, HasSubstr("plan.dxf has changed on disk since it was opened or last saved."));
        const std::string file = readFile(folder_ / "plan.dxf");
        EXPECT_THAT(file, HasSubstr("$LUPREC\n 70\n     6\n")) << answer;
        EXPECT_THAT(file, HasSubstr(std::string("$LUNITS\n 70\n     ") + (answer == "Yes" ? "3" : "2")))
            << answer;
        if (answer == "Yes") {
            EXPECT_THAT(output, HasSubstr("Taken from the file as changed on disk: LUPREC."));
            EXPECT_THAT(output, HasSubstr("LUPREC=6"));
        }
    }
}

}  // namespace
