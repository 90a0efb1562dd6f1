// The morv program end to end: sessions piped into the built program, compared line by line.
#include <gtest/gtest.h>

#include "morv_test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvtest::linesOf;
using morvtest::readFile;

// Feeds whole command sessions to the built program over a pipe, then compares its output, its
// exit status and the files it leaves. Each test works in a folder of its own, where it first
// writes whatever scripts, module copies or damaged libraries the session needs; run then starts
// the program there, so relative names in a session resolve to those files. Expected texts hold
// the prompt, the echo of the line and the answer, in that order. Apart from the binaries under
// this path, which the tests only read or copy, nothing passes from one test to the next.
const fs::path kBin = MV_BIN_DIR;

// Turns a short name such as good into the absolute path of testmodules/mvt_good.mvx. The path has
// to be absolute because the program runs in another folder, and resolved because tests compare it
// with the paths in messages. canonical throws for a missing file, so a module that was not built
// fails the test at once.
std::string testModule(const std::string& name) {
    return fs::canonical(kBin / "testmodules" / ("mvt_" + name + ".mvx")).string();
}

using morvtest::Session;

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id together keep test processes that run at the same
        // time out of each other's folders.
        dir = fs::path(::testing::TempDir()) /
              (std::string("morv_") + info->name() + "_" + std::to_string(getpid()));
        // A process killed earlier may have left a folder with the same name and id; clearing it
        // keeps old traces and modules from being read as results of this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs morv in the test's folder with `input` on a pipe; `args` are words split at spaces.
    Session run(const std::string& args, const std::string& input) {
        std::vector<std::string> words;
        std::istringstream split(args);
        // Extraction skips runs of blanks, so no empty word arises: "--no-module --trace t.txt"
        // gives three words. There is no quoting, so a path put into args must not contain a
        // blank.
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        return morvtest::runMorv(words, input, dir);
    }

    fs::path dir;
};

// Plain substring search. Many callers begin the part with a newline to tie it to the start of a
// line, which also means such a part cannot match the very first line of the output.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// 15.5 in units 4 is 12 inches plus 3.5, hence 1'-3 1/2". The units and precision given to RTOS
// apply to that one conversion.
TEST_F(AppTest, SetVarGetVarRtosAndTheTrace) {
    const auto s = run("--no-module --trace t.txt",
                       "SETVAR LUNITS 4\nGETVAR LUNITS\nRTOS 15.5 4 4\nSETVAR ANGBASE 0.5\nQUIT\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.output,
              "Command: SETVAR LUNITS 4\n"
              "Command: GETVAR LUNITS\n"
              "LUNITS=4\n"
              "Command: RTOS 15.5 4 4\n"
              "1'-3 1/2\"\n"
              "Command: SETVAR ANGBASE 0.5\n"
              "Command: QUIT\n");
    // The trace gets one NAME=value line for each SETVAR that took effect; the GETVAR and RTOS
    // lines of the same session leave nothing in it.
    EXPECT_EQ(readFile(dir / "t.txt"), "LUNITS=4\nANGBASE=0.5\n");
}

// The order of the lines matters: the first rtos runs before LUNITS is set and so answers in
// decimal, and the last GETVAR shows that LUNITS is still 4, so neither the refused lines nor the
// one behind the semicolon changed it.
TEST_F(AppTest, HostCommandsAnswerAndRefuseAsTheirLinesSay) {
    const auto s = run("--no-module",
                       "rtos 15.5\n"
                       "SETVAR LUNITS 4\n"
                       "getvar lunits\n"
                       "RTOS 15.5 5 4 extra\n"
                       "RTOS 15.5 9\n"
                       "RTOS abc\n"
                       "ANGTOF 45d30'15\"\n"
                       "ANGTOS 0.7941975317095864 1 4\n"
                       "ANGTOS 0.7941975317095864 1 x\n"
                       "ANGTOF   not an angle\n"
                       "ANGTOF\n"
                       "; SETVAR LUNITS 2\n"
                       "\n"
                       "CMDVERSION 256\n"
                       "PROMPTOUTPUT 2\n"
                       "INSUNITSWARN\n"
                       "APPUNLOAD units\n"
                       "APPLOAD\n"
                       "frobnicate now\n"
                       "QUIT please\n"
                       "GETVAR LUNITS\n");
    EXPECT_EQ(s.status, 1);  // lines were refused; also at the end of input without QUIT
    // The angle can be checked by hand: 45 degrees 30 minutes 15 seconds is 45.504167 degrees,
    // times pi/180 gives 0.794197..., and ANGTOS turns the same number back into the same text.
    // The closing "Command: " is the prompt that met the end of the input.
    EXPECT_EQ(s.output,
              "Command: rtos 15.5\n"
              "15.5000\n"
              "Command: SETVAR LUNITS 4\n"
              "Command: getvar lunits\n"
              "LUNITS=4\n"
              "Command: RTOS 15.5 5 4 extra\n"
              "Usage: RTOS VALUE [UNITS [PRECISION]]\n"
              "Command: RTOS 15.5 9\n"
              "RTOS: cannot write 15.5 in units 9 at precision 4 (LUPREC).\n"
              "Command: RTOS abc\n"
              "Usage: RTOS VALUE [UNITS [PRECISION]]\n"
              "Command: ANGTOF 45d30'15\"\n"
              "0.7941975317095864\n"
              "Command: ANGTOS 0.7941975317095864 1 4\n"
              "45d30'15\"\n"
              "Command: ANGTOS 0.7941975317095864 1 x\n"
              "Usage: ANGTOS RADIANS [UNITS [PRECISION]]\n"
              "Command: ANGTOF   not an angle\n"
              "ANGTOF: \"not an angle\" is not an angle.\n"
              "Command: ANGTOF\n"
              "Usage: ANGTOF TEXT\n"
              "Command: ; SETVAR LUNITS 2\n"
              "Command: \n"
              "Command: CMDVERSION 256\n"
              "Usage: CMDVERSION N, with N from 0 to 255\n"
              "Command: PROMPTOUTPUT 2\n"
              "Usage: PROMPTOUTPUT 0 or PROMPTOUTPUT 1\n"
              "Command: INSUNITSWARN\n"
              "No loaded module exports showInsUnitsWarning.\n"
              "Command: APPUNLOAD units\n"
              "No module named units is loaded.\n"
              "Command: APPLOAD\n"
              "Usage: APPLOAD FILE\n"
              "Command: frobnicate now\n"
              "Unknown command \"FROBNICATE\".\n"
              "Command: QUIT please\n"
              "Usage: QUIT\n"
              "Command: GETVAR LUNITS\n"
              "LUNITS=4\n"
              "Command: \n");
}

// The accepted forms are plain decimals, with a leading plus or a leading point allowed.
// Hexadecimal, a spelled-out infinity, a doubled sign and a number too small for a double, such as
// 1e-400, bring the usage line. The third row is 0.5 * 180 / pi = 28.648, rounded to 28.65.
TEST_F(AppTest, ConversionsReadTheirNumbersAsSetVarDoes) {
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"RTOS 1e-310", "0.0000"},  // subnormal, not out of range
        {"RTOS +1.5 2 2", "1.50"},
        {"ANGTOS .5 0 2", "28.65"},
        {"RTOS 0x10", "Usage: RTOS VALUE [UNITS [PRECISION]]"},
        {"ANGTOS 0x1p-3 0 2", "Usage: ANGTOS RADIANS [UNITS [PRECISION]]"},
        {"RTOS 1e-400", "Usage: RTOS VALUE [UNITS [PRECISION]]"},
        {"RTOS infinity", "Usage: RTOS VALUE [UNITS [PRECISION]]"},
        {"RTOS +-1", "Usage: RTOS VALUE [UNITS [PRECISION]]"},
    };
    std::string input;
    for (const auto& c : cases) {
        input += std::string(c.line) + "\n";
    }
    const auto s = run("--no-module", input);
    const auto lines = linesOf(s.output);
    // Eight cases give an echo and an answer each, plus the last prompt: 17 lines. This must be an
    // ASSERT, since the loop below indexes the lines by case and would run past the end of a
    // shorter output.
    ASSERT_EQ(lines.size(), 2 * std::size(cases) + 1) << s.output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[2 * i], std::string("Command: ") + cases[i].line);
        EXPECT_EQ(lines[2 * i + 1], cases[i].answer) << cases[i].line;
    }
}

// The refusals cover an unknown name, a variable that cannot be set, a number out of range, text
// that is no number, and an unknown name without a value, which is refused instead of asking for
// one.
TEST_F(AppTest, SetVarRefusalsSayWhyAndChangeNothing) {
    const char* refused[] = {"SETVAR NOSUCH 1",    "SETVAR CMDACTIVE 1", "SETVAR LUPREC 70000",
                             "SETVAR ANGBASE nan", "SETVAR LUPREC abc",  "SETVAR NOSUCH",
                             "GETVAR NOSUCH"};
    std::string input;
    for (const char* line : refused) {
        input += std::string(line) + "\n";
    }
    // These lines account for the 5 in the count below: two GETVARs with an echo and an answer
    // each, and the echo of QUIT. With seven refusals the total is 19.
    input += "GETVAR LUPREC\nGETVAR ANGBASE\nQUIT\n";
    const auto s = run("--no-module --trace t.txt", input);
    EXPECT_EQ(s.status, 1);
    const auto lines = linesOf(s.output);
    // Each refused line is followed by one message of its own.
    ASSERT_EQ(lines.size(), 2 * std::size(refused) + 5) << s.output;
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(lines[2 * i], std::string("Command: ") + refused[i]);
        EXPECT_FALSE(lines[2 * i + 1].empty());
        // rfind with position 0 can match only at the very start, so this checks that the line
        // does not begin with the prompt.
        EXPECT_EQ(lines[2 * i + 1].rfind("Command:", 0), std::string::npos) << lines[2 * i + 1];
    }
    EXPECT_TRUE(contains(s.output, "\nLUPREC=4\n"));
    EXPECT_TRUE(contains(s.output, "\nANGBASE=0\n"));
    // The trace file exists but is empty: a refused SETVAR must not be recorded as a change.
    EXPECT_EQ(readFile(dir / "t.txt"), "");
}

// A value outside the range that the commands offer is stored and remarked on, as GETVAR LUPREC
// answering 9 shows. A null answer stands for a command that prints nothing. The message shows the
// name in capitals and the value as it was understood, so "lightingunits +3" comes back as
// LIGHTINGUNITS 3.
TEST_F(AppTest, SetVarKeepsValuesNoCommandOffersButSaysSo) {
    const struct {
        const char* line;
        const char* answer;  // the line after the echo, up to the next command
    } cases[] = {
        {"SETVAR LUPREC 9", "LUPREC 9 is outside 0 to 8; kept as given"},
        {"SETVAR LUNITS 32767", "LUNITS 32767 is outside 1 to 5; kept as given"},
        {"SETVAR INSUNITS -1", "INSUNITS -1 is outside 0 to 20; kept as given"},
        {"SETVAR lightingunits +3", "LIGHTINGUNITS 3 is outside 0 to 2; kept as given"},
        {"GETVAR LUPREC", "LUPREC=9"},
        {"SETVAR LUNITS 5", nullptr},
        {"SETVAR AUPREC 8", nullptr},
        {"SETVAR UNITMODE 7", nullptr},  // no command offers UNITMODE at all
        {"SETVAR ANGBASE 9", "9 radians is more than a full turn; for degrees write 9d"},
        // An overlong '3' is no digit.
        {"SETVAR LUNITS \xc0\xb3", "LUNITS needs an integer, not \"\xef\xbf\xbd\"."},
    };
    // The expected output is built in step with the input, so a new row in the table needs no
    // other change.
    std::string input;
    std::string expected;
    for (const auto& c : cases) {
        input += std::string(c.line) + "\n";
        // The echo shows the line as it was read.
        std::string echo = c.line;
        // The two invalid bytes become one replacement character (three bytes in UTF-8), not one
        // each. The refusal in the table's last row quotes the same character.
        if (const auto bad = echo.find("\xc0\xb3"); bad != std::string::npos) {
            echo.replace(bad, 2, "\xef\xbf\xbd");
        }
        expected += "Command: " + echo + "\n" + (c.answer ? std::string(c.answer) + "\n" : "");
    }
    const auto s = run("--no-module", input);
    // The last row is a real refusal, which is enough for status 1.
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.output, expected + "Command: \n");
}

// Invalid UTF-8, control characters, a zero byte, a very long line and a number beyond the range
// of a double each go through the reader. What is asserted is that the host is still there
// afterwards and that LUNITS kept its starting value.
TEST_F(AppTest, GarbageNeverStopsTheHost) {
    std::string input = "\xff\xfe\x01 garbage\r\n";
    // The length is passed explicitly because a string built from the bare literal would stop at
    // the zero byte after NUL.
    input += std::string("NUL\0inside\n", 12);
    input += std::string(100000, 'x') + "\n";
    input += "SETVAR LUNITS \xc3\xa9\n";
    input += "ANGTOF \x80\x80\n";
    input += "APPLOAD \x01\x02\n";
    input += "RTOS 1e999\n";
    // A line ending in CR LF must work like any other: were the carriage return kept as part of
    // the name, LUNITS would not be found.
    input += "GETVAR LUNITS\r\n";
    const auto s = run("--no-module", input);
    EXPECT_EQ(s.status, 1);
    // Only the tail of the output goes into the failure message, as the output can hold the line
    // of 100000 characters.
    EXPECT_TRUE(contains(s.output, "\nLUNITS=2\n")) << s.output.substr(s.output.size() - 300);
}

TEST_F(AppTest, ATruncatedModuleIsRefusedWithItsReason) {
    std::ifstream in(kBin / "units.mvx", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each length must be smaller than units.mvx. substr with a larger one would give the whole
    // file, which would then load, and the expected refusal would not come.
    for (const std::size_t length : {1000u, 4000u, 30000u, 65000u}) {
        SCOPED_TRACE(length);
        { std::ofstream(dir / "t.mvx", std::ios::binary) << whole.substr(0, length); }
        // Each cut module is tried both ways, typed with APPLOAD and given at the start with
        // --module, since both must report the reason and end in an orderly way.
        const auto typed = run("--no-module", "APPLOAD t.mvx\nGETVAR LUNITS\n");
        EXPECT_EQ(typed.status, 1);
        EXPECT_TRUE(contains(typed.output, "t.mvx: its loadable segment ")) << typed.output;
        EXPECT_TRUE(contains(typed.output, "\nLUNITS=2\n")) << typed.output;
        const auto given = run("--module t.mvx", "GETVAR LUNITS\n");
        EXPECT_TRUE(contains(given.output, "t.mvx: its loadable segment ")) << given.output;
        EXPECT_NE(given.status, -1) << given.output;  // ended, not killed
    }
}

// CMDACTIVE adds up two bits here: 4 while a script runs and 1 while a module's command runs.
// MVTSTATE therefore sees 5 inside a script and GETVAR sees 4; from a pipe the same pair is 1 and
// 0.
TEST_F(AppTest, AScriptRunsAtCommandVersionOneWithTheScriptBit) {
    { std::ofstream(dir / "s.scr") << "MVTSTATE\nGETVAR CMDACTIVE\nCMDVERSION 3\nMVTSTATE\n"; }
    // The piped GETVAR LUNITS does not show up in the expected output: with --script the lines
    // come from the file, and the session ends with it.
    const auto script = run("--script s.scr --module " + testModule("good"), "GETVAR LUNITS\n");
    EXPECT_EQ(script.status, 0);
    EXPECT_EQ(script.output,
              "[good] attach\n[good] init\n"
              "Command: MVTSTATE\n[good] command version 1, CMDACTIVE 5\n"
              "Command: GETVAR CMDACTIVE\nCMDACTIVE=4\n"
              "Command: CMDVERSION 3\n"
              "Command: MVTSTATE\n[good] command version 3, CMDACTIVE 5\n"
              "Command: \n[good] unload\n[good] detach\n");

    // The contrast to the script: lines from a pipe start at command version 2, and the script bit
    // is clear.
    const auto typed = run("--module " + testModule("good"), "MVTSTATE\nGETVAR CMDACTIVE\nQUIT\n");
    EXPECT_TRUE(contains(typed.output, "[good] command version 2, CMDACTIVE 1\n"));
    EXPECT_TRUE(contains(typed.output, "CMDACTIVE=0\n"));
}

// Follows one module through its life: its commands are unknown before the load, found in any case
// and under a second name while it is loaded, and unknown again after the unload.
TEST_F(AppTest, AppLoadAndAppUnloadOfAGoodModule) {
    const std::string good = testModule("good");
    const auto s =
        run("--no-module", "HELLO\nAPPLOAD " + good +
                               "\nhello\nSALUT\nBOOM\nGETVAR LUNITS\nINSUNITSWARN\nAPPLOAD " + good +
                               "\nHELLO now\nAPPUNLOAD MVT_GOOD\nHELLO\nINSUNITSWARN\nQUIT\n");
    EXPECT_EQ(s.status, 1);
    // Points to keep: BOOM fails inside the module and the next command still answers; the second
    // APPLOAD is refused by name before any further attach line; APPUNLOAD finds the module by its
    // name in capitals; and the module's own unload step comes before its detach.
    EXPECT_EQ(s.output,
              "Command: HELLO\nUnknown command \"HELLO\".\n"
              "Command: APPLOAD " +
                  good + "\n[good] attach\n[good] init\nLoaded mvt_good from " + good +
                  ".\n"
                  "Command: hello\n[good] Hello from the test module.\n"
                  "Command: SALUT\n[good] Hello from the test module.\n"
                  "Command: BOOM\nCommand BOOM failed: boom went the command\n"
                  "Command: GETVAR LUNITS\nLUNITS=2\n"
                  "Command: INSUNITSWARN\nshowInsUnitsWarning=7 (not an answer the warning gives)\n"
                  "Command: APPLOAD " +
                  good + "\nCannot load " + good +
                  ": a module named mvt_good is loaded already.\n"
                  "Command: HELLO now\nHELLO takes nothing after its name on the command line.\n"
                  "Command: APPUNLOAD MVT_GOOD\n[good] unload\n[good] detach\nUnloaded mvt_good.\n"
                  "Command: HELLO\nUnknown command \"HELLO\".\n"
                  "Command: INSUNITSWARN\nNo loaded module exports showInsUnitsWarning.\n"
                  "Command: QUIT\n");
}

// A second load of one module, through a hard link or as a copy under another name, would share
// or shadow its commands: unloading it would take them from the module still loaded.
TEST_F(AppTest, AModuleLoadedAlreadyIsRefusedByItsFileAndByItsOwnName) {
    // a.mvx is the file that loads. b.mvx is the same file under a second name and c.mvx a
    // separate file with equal bytes, so the first is caught by the identity of the file and the
    // second only by the name the module carries inside.
    fs::copy_file(testModule("good"), dir / "a.mvx");
    // A hard link cannot cross file systems, so it is made to the copy in the test's folder and
    // not to the module in the build folder.
    fs::create_hard_link(dir / "a.mvx", dir / "b.mvx");
    fs::copy_file(testModule("good"), dir / "c.mvx");
    // The message gives the resolved path of the loaded file, so the folder is resolved here too;
    // the temporary folder may be reached through a symbolic link.
    const std::string loaded = ", loaded already from " + (fs::canonical(dir) / "a.mvx").string() + ".\n";
    const auto s = run("--no-module", "APPLOAD a.mvx\nAPPLOAD b.mvx\nAPPLOAD c.mvx\nAPPUNLOAD c\nHELLO\n");
    EXPECT_EQ(s.status, 1);
    EXPECT_TRUE(contains(s.output, "Cannot load b.mvx: it is the file of the module a" + loaded)) << s.output;
    EXPECT_TRUE(contains(s.output,
                         "Cannot load c.mvx: it is a copy of the module a (both name themselves "
                         "mvt_good.mvx)" +
                             loaded))
        << s.output;
    // A single init line shows that both refusals came before the second module's code was
    // initialised.
    EXPECT_EQ(morvtest::occurrences(s.output, "[good] init\n"), 1u) << s.output;
    // HELLO comes after an attempt to unload c, so it also shows that a refused load left nothing
    // behind whose removal could take the commands of a.
    EXPECT_TRUE(contains(s.output, "Command: HELLO\n[good] Hello from the test module.\n")) << s.output;
}

TEST_F(AppTest, AppLoadOfABareNameLooksInTheCurrentFolderThenWhereLibrariesAre) {
    const std::string folder = fs::path(testModule("good")).parent_path().string();
    // mvt_leaky now exists both here and in the library folder, and the message must name the copy
    // here. mvt_good exists only in the library folder, so it shows the second step of the search.
    fs::copy_file(testModule("leaky"), dir / "mvt_leaky.mvx");
    const auto s = run("--no-module --library-path " + folder,
                       "APPLOAD mvt_good.mvx\nAPPLOAD mvt_leaky.mvx\nAPPLOAD mvt_none.mvx\nQUIT\n");
    EXPECT_TRUE(contains(s.output, "Loaded mvt_good from " + testModule("good") + ".\n"));
    EXPECT_TRUE(contains(s.output, "Loaded mvt_leaky from " + (dir / "mvt_leaky.mvx").string() + ".\n"));
    EXPECT_TRUE(contains(s.output, "Cannot load mvt_none.mvx: no such file.\n"));
}

TEST_F(AppTest, EachFailingModuleIsReportedAndTheHostGoesOn) {
    struct Case {
        const char* name;
        const char* reason;
    };
    // A reason may be just the start of the message: the one for wrong_second stops after 0x, so
    // the number answered is left open. The list is a vector because one more case is added on
    // some processors.
    std::vector<Case> cases = {
        {"no_dllmain", "it lacks the export DllMain."},
        {"attach_false", "its process attach (DllMain) failed."},
        {"no_api_version", "it lacks the export mvrxGetApiVersion."},
        {"no_entry_point", "it lacks the export mvrxEntryPoint."},
        {"wrong_constant", "the API-version handshake answered 0x4D560017 where 0x4D560117 was expected."},
        {"wrong_second", "the API-version handshake answered 0x"},
        {"refuse_init", "it refused initialisation (mvrxEntryPoint answered 3)."},
    };
#if defined(__x86_64__)
    cases.push_back({"wrong_field", "the version field of mvrxGetApiVersion holds 0x4D560118"});
#endif
    std::string input;
    for (const auto& c : cases) {
        // HELLO after each load shows whether the failed module left a command behind, and GETVAR
        // whether the host still works.
        input += "APPLOAD " + testModule(c.name) + "\nHELLO\nGETVAR LUNITS\n";
    }
    // The check for input.txt below needs a file of that name in the test's folder that is not
    // ELF; a missing one would be answered with "no such file", as nowhere.mvx is.
    input += "APPLOAD " + (dir / "input.txt").string() + "\nAPPLOAD nowhere.mvx\nGETVAR LUNITS\n";
    const auto s = run("--no-module", input);
    EXPECT_EQ(s.status, 1);
    for (const auto& c : cases) {
        const std::string report = "\nCannot load " + testModule(c.name) + ": " + c.reason;
        // The search starts from this position below, so that each module is judged by the lines
        // after its own report and not by those of an earlier one.
        const auto at = s.output.find(report);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << s.output;
        // Its commands are gone and the host still answers.
        EXPECT_EQ(s.output.find(
                      "\nCommand: HELLO\nUnknown command \"HELLO\".\nCommand: GETVAR LUNITS\nLUNITS=2\n", at),
                  s.output.find("\nCommand: HELLO\n", at))
            << c.name;
    }
    EXPECT_TRUE(contains(s.output, "input.txt: it is not an ELF file."));
    EXPECT_TRUE(
        contains(s.output, "Cannot load nowhere.mvx: no such file.\nCommand: GETVAR LUNITS\nLUNITS=2\n"));
}

TEST_F(AppTest, AFailedStartIsReportedAndTheHostGoesOn) {
    const auto missing = run("--module nowhere/units.mvx", "GETVAR LUNITS\nQUIT\n");
    // A module that cannot be loaded at the start does not count as a refused line, so the status
    // stays 0. In the second session below it is the unknown MVTSTATE that makes it 1.
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.output, "Cannot load " + (dir / "nowhere/units.mvx").string() +
                                  ": no such file.\nCommand: GETVAR LUNITS\nLUNITS=2\nCommand: QUIT\n");

    const auto refused = run("--module " + testModule("refuse_init"), "MVTSTATE\nGETVAR LUNITS\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.output, "it refused initialisation"));
    EXPECT_TRUE(
        contains(refused.output, "Unknown command \"MVTSTATE\".\nCommand: GETVAR LUNITS\nLUNITS=2\n"));
}

TEST_F(AppTest, LibrariesByBareNameAreSearchedWhereTheOptionsSay) {
    // The folder has to exist and hold no library, so that "not found" comes from the search and
    // not from a bad path.
    fs::create_directories(dir / "empty");
    const std::string module = "--module " + testModule("good");
    const std::string bin = fs::canonical(kBin).string();
    struct Case {
        std::string args;
        std::string answer;
    } cases[] = {
        // By default the module's folder (testmodules), then morv's.
        {module, "unitsRes.dll found in " + bin},
        {module + " --library-path empty", "unitsRes.dll not found"},
        {module + " --library-path empty --library-path " + bin, "unitsRes.dll found in " + bin},
    };
    // The second case shows that --library-path replaces the default folders, since the library
    // found in the first is no longer seen. The third shows that the option may be repeated and
    // that the search goes on to the next folder.
    for (const auto& c : cases) {
        const auto s = run(c.args, "MVTFIND\n");
        EXPECT_TRUE(contains(s.output, "[good] " + c.answer + "\n")) << c.args << "\n" << s.output;
    }
}

// A library that exists but is damaged, or whose template is: the module says only that it is
// missing, so the host says why, on standard error.
TEST_F(AppTest, ADamagedResourceLibrarySaysWhyOnStandardError) {
    std::ifstream in(kBin / "unitsRes.dll", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every extended dialog template begins with version 1 and signature 0xFFFF.
    std::string noTemplates = whole;
    // Overwriting the first byte destroys the match, so the search can go on from the same
    // position without finding it again. The length 4 is needed because the pattern contains a
    // zero byte.
    for (auto at = noTemplates.find(std::string("\x01\x00\xff\xff", 4)); at != std::string::npos;
         at = noTemplates.find(std::string("\x01\x00\xff\xff", 4), at)) {
        noTemplates[at] = '\x07';
    }
    // The damage goes deeper from case to case: a file cut at 1000 bytes, a bare two-byte start, a
    // file of another format under the library's name, and a sound file in which the dialog
    // templates alone are broken. The last one passes the check on opening and fails when the
    // template is read.
    const struct {
        std::string bytes;
        std::string says;
    } cases[] = {
        {whole.substr(0, 1000), "morv: Library " + (fs::canonical(dir) / "lib").string() +
                                    "/unitsRes.dll refused: a section lies beyond the end of the file.\n"},
        {"MZ", "refused: it has no PE signature.\n"},
        // Code of this system under the library's name would run its constructors in the host.
        {readFile(kBin / "units.mvx"),
         "refused: it is an ELF file (code for this system), where a .dll is a "
         "resource library in PE form.\n"},
        {noTemplates, "morv: Dialog template 500 of " + (fs::canonical(dir) / "lib").string() +
                          "/unitsRes.dll cannot be read: it is damaged or ends early.\n"},
    };
    fs::create_directories(dir / "lib");
    for (const auto& c : cases) {
        { std::ofstream(dir / "lib" / "unitsRes.dll", std::ios::binary) << c.bytes; }
        // "1" answers the module's message that the library is missing.
        const auto s = run("--library-path lib", "1\nDDUNITS\nGETVAR LUNITS\n");
        // Refused lines: DDUNITS where the module did not load, else the unasked "1".
        EXPECT_EQ(s.status, 1);
        // Looks for the host's explanation in the session's output, where the text from standard
        // error must therefore be included.
        EXPECT_TRUE(contains(s.output, c.says)) << s.output;
        EXPECT_TRUE(contains(s.output, "LUNITS=2\n")) << s.output;
    }
}

// Status 2 stands for a command line that makes no sense, with the drawings it names counted in;
// status 1 is for a script or trace file that cannot be opened. The number for --jobs must be used
// up to its end, so 2x is refused like 0.
TEST_F(AppTest, TheCommandLineOfMorvIsChecked) {
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"--frobnicate", 2, "usage: morv [--script FILE]"},
        {"extra.dxf", 2, "morv: extra.dxf does not exist\nusage: morv"},
        {". --no-module", 2, "morv: . is not a regular file\n"},
        {"--jobs 2 --no-module", 2, "--jobs, --log and --verbose go with --script and drawings"},
        {"--script s.scr --jobs 0 a.dxf", 2, "--jobs needs a number from 1 to 256"},
        {"--script s.scr --jobs 2x a.dxf", 2, "--jobs needs a number from 1 to 256"},
        {"--script s.scr --log l.txt --verbose a.dxf", 2, "--log and --verbose both say"},
        {"--script", 2, "--script needs a value"},
        {"--no-module --library-path", 2, "usage: morv"},
        {"--no-module --script missing.scr", 1, "cannot open the script missing.scr"},
        {"--no-module --script .", 1, "cannot open the script ."},
        {"--no-module --trace nowhere/t.txt", 1, "morv: cannot open the trace file nowhere/t.txt (No such"},
    };
    for (const auto& c : cases) {
        // QUIT is piped in so that a command line accepted by mistake ends at once and fails on
        // its status.
        const auto s = run(c.args, "QUIT\n");
        EXPECT_EQ(s.status, c.status) << c.args;
        EXPECT_TRUE(contains(s.output, c.says)) << c.args << "\n" << s.output;
    }
}

}  // namespace

namespace {

// The same five lines go in both ways. As a script they stop at the third, and the report counts
// lines from 1, hence s.scr:3; from a pipe the fifth still answers LUPREC=5.
TEST_F(AppTest, AScriptStopsAtItsFirstRefusedLineAndAPipeGoesOn) {
    const std::string lines = "SETVAR LUPREC 3\nGETVAR LUPREC\nFROB\nSETVAR LUPREC 5\nGETVAR LUPREC\n";
    std::ofstream(dir / "s.scr") << lines;
    const auto script = run("--no-module --script s.scr", "");
    EXPECT_EQ(script.status, 1);
    EXPECT_TRUE(contains(script.output, "s.scr:3: Unknown command \"FROB\".\n")) << script.output;
    // Not even the echo of the line after the refusal may appear, so the script was not read on
    // with its answers hidden.
    EXPECT_FALSE(contains(script.output, "LUPREC 5")) << script.output;

    const auto piped = run("--no-module", lines);
    EXPECT_EQ(piped.status, 1);
    EXPECT_TRUE(contains(piped.output, "Unknown command \"FROB\".\nCommand: SETVAR LUPREC 5\n"))
        << piped.output;
    EXPECT_TRUE(contains(piped.output, "LUPREC=5\n"));

    // A dialog line naming no control stops it too; the dialog is cancelled as at the end.
    std::ofstream(dir / "d.scr") << "DDUNITS\nclick 4242\nok\nGETVAR LUNITS\n";
    // There is no --no-module here, since DDUNITS comes from the module loaded by default. The
    // line "click 4242" is read by the dialog, yet its number in the script is still reported.
    const auto dialog = run("--script d.scr", "");
    EXPECT_EQ(dialog.status, 1);
    EXPECT_TRUE(contains(
        dialog.output,
        "d.scr:2: There is no control 4242 in this dialog: dump lists its controls and their names.\n"))
        << dialog.output;
    // Neither ok nor GETVAR may run after the stop, so no value is printed.
    EXPECT_FALSE(contains(dialog.output, "LUNITS=")) << dialog.output;
}

TEST_F(AppTest, HelpAndVersionAnswerAndExitZero) {
    const auto help = run("--help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.output, "usage: morv [--script FILE]")) << help.output;
    EXPECT_TRUE(contains(help.output, "--trace FILE")) << help.output;
    const auto version = run("--version", "");
    EXPECT_EQ(version.status, 0);
    // Just the name and a blank are compared, so the test does not change with the version number.
    EXPECT_TRUE(contains(version.output, "morv ")) << version.output;

    // Started without options, the default module is loaded, so HELP lists its commands after the
    // host's own.
    const auto listed = run("", "HELP\n");
    EXPECT_EQ(listed.status, 0);
    for (const char* line : {"  SETVAR [NAME [VALUE]] ", "  OPEN FILE ", "  SAVEAS FILE ", "  HELP ",
                             "Commands of ", "  DDUNITS", "  -UNITS"}) {
        EXPECT_TRUE(contains(listed.output, line)) << line << "\n" << listed.output;
    }
}

TEST_F(AppTest, ATraceThatCannotBeWrittenIsReportedOnceAndFailsTheSession) {
    // On Linux each write to /dev/full fails as if the disk were full, while opening it succeeds.
    // Two settings are traced and one message is expected, so the failure must be remembered after
    // the first.
    const auto full = run("--no-module --trace /dev/full", "SETVAR LUPREC 3\nSETVAR LUPREC 4\n");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(morvtest::occurrences(full.output, "morv: cannot write the trace file /dev/full"), 1u)
        << full.output;

    std::ofstream(dir / "s.scr") << "SETVAR LUPREC 3\n";
    // The two options spell the same file differently, ./s.scr and s.scr, so comparing the texts
    // would not be enough. The check has to come before the trace is opened for writing, which
    // would empty the script; the last line of this part verifies that it did not.
    const auto same = run("--no-module --trace ./s.scr --script s.scr", "");
    EXPECT_EQ(same.status, 2);
    EXPECT_TRUE(contains(same.output, "the trace file cannot be the script")) << same.output;
    EXPECT_EQ(readFile(dir / "s.scr"), "SETVAR LUPREC 3\n");

    // Nobody reads the FIFO: the open must not wait for a reader.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto fifo = run("--no-module --trace fifo", "GETVAR LUPREC\n");
    EXPECT_EQ(fifo.status, 1);
    EXPECT_TRUE(contains(fifo.output, "cannot open the trace file fifo (no one reads that FIFO)"))
        << fifo.output;
    // The session runs on without its trace; the status alone records the failure.
    EXPECT_TRUE(contains(fifo.output, "LUPREC=4\n")) << fifo.output;
}

TEST_F(AppTest, AModuleLoadedLaterFindsItsResourceLibraryInItsOwnFolder) {
    fs::create_directories(dir / "other");
    fs::copy_file(kBin / "units.mvx", dir / "other" / "units.mvx");
    // A file of two bytes is enough: its refusal names the folder it was found in, which shows
    // that the library beside the module is tried before the sound one in the build folder.
    std::ofstream(dir / "other" / "unitsRes.dll", std::ios::binary) << "MZ";
    // "1" answers the module's message that its library is missing.
    const auto s = run("", "APPUNLOAD units\nAPPLOAD other/units.mvx\n1\n");
    EXPECT_TRUE(contains(s.output, (fs::canonical(dir) / "other").string() + "/unitsRes.dll refused"))
        << s.output;
}

}  // namespace
