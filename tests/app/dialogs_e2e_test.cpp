// The Direction Control dialog, the Drawing Units dialog's handlers and the insertion-units
// warning in the host program: morv sessions from a pipe or a script, checked by their output,
// their dumps and the trace of every write.
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv_test_support.h"
#include "support/temp_folder.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvtest::linesOf;
using morvtest::occurrences;
using morvtest::readFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// What a session's trace holds for the seven settings that Cancel writes back, for the new
// drawing's values.
const std::vector<std::string> kDefaultsWrittenBack = {
    "ANGDIR=0", "AUNITS=0", "AUPREC=0", "INSUNITS=4", "LUNITS=2", "LUPREC=4", "LIGHTINGUNITS=2",
};

// morv with live pipes, for a session whose next line is written only after morv has answered,
// as a program driving it would.
class LiveMorv {
  public:
    explicit LiveMorv(const fs::path& folder) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            return;
        }
        const std::string morv = (fs::path(MV_BIN_DIR) / "morv").string();
        const std::string trace = (folder / "trace.txt").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(morv.c_str(), morv.c_str(), "--trace", trace.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~LiveMorv() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    LiveMorv(const LiveMorv&) = delete;
    LiveMorv& operator=(const LiveMorv&) = delete;

    void send(const std::string& text) {
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Reads until the output holds `text` (true), or until it ends or a few seconds pass (false).
    bool waitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen_.find(text) == std::string::npos) {
            if (!readSome(deadline)) {
                return false;
            }
        }
        return true;
    }
    // Waits until morv sits in a read of its standard input, everything sent before taken (true),
    // or until a few seconds pass (false).
    bool waitUntilReading() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // "0 0x0 ...": the system call read (0 on this machine) on descriptor 0.
            std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
            std::string number, descriptor;
            syscall >> number >> descriptor;
            int unread = 0;
            if (number == "0" && descriptor == "0x0" && ::ioctl(input_, FIONREAD, &unread) == 0 &&
                unread == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Ends the input and answers the whole output once morv has exited.
    std::string finish() {
        closeInput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (readSome(deadline)) {
        }
        int status = 0;
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                return seen_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "morv did not end with its input";
        return seen_;
    }

  private:
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_, POLLIN, 0};
        if (output_ < 0 || left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        seen_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    void closeInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string seen_;
};

class DialogsEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }

    // Runs morv with `input` on its standard input (or as the script, with `asScript`) and
    // --trace; answers standard output and error together. The trace is in trace_.
    std::string run(const std::string& input, bool asScript = false,
                    const std::vector<std::string>& options = {}) {
        const fs::path trace = folder_ / "trace.txt";
        std::vector<std::string> arguments{"--trace", trace.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        if (asScript) {
            arguments.insert(arguments.end(), {"--script", (folder_ / "input.txt").string()});
        }
        const auto session = morvtest::runMorv(arguments, input, folder_,
                                               asScript ? morvtest::Input::Nothing : morvtest::Input::File);
        EXPECT_EQ(session.status, 0);
        trace_ = linesOf(readFile(trace));
        return session.output;
    }

    testsupport::TempFolder scratch_{"mv-dialogs-e2e"};
    const fs::path folder_ = scratch_.path();
    std::vector<std::string> trace_;
};

TEST_F(DialogsEndToEndTest, ACompassDirectionIsWrittenAtOnceAndSurvivesTheUnitsDialogsCancel) {
    const std::string output =
        run("SETVAR ANGBASE 0.3\nDDUNITS\nclick 1015\ndump\nclick 1053\ndump\nok\ncancel\nGETVAR ANGBASE\n");
    // Opening: Other, with the angle in the edit and the compass angles at precision 2.
    EXPECT_THAT(output, HasSubstr("DIALOG 501 \"Direction Control\"\n"
                                  "1051 BUTTON enabled checked=0 \"East\"\n"
                                  "1052 BUTTON enabled checked=0 \"North\"\n"
                                  "1053 BUTTON enabled checked=0 \"West\"\n"
                                  "1054 BUTTON enabled checked=0 \"South\"\n"
                                  "1055 BUTTON enabled checked=1 \"Other\"\n"
                                  "1056 STATIC enabled \"0.00\"\n"
                                  "1057 STATIC enabled \"90.00\"\n"
                                  "1058 STATIC enabled \"180.00\"\n"
                                  "1059 STATIC enabled \"270.00\"\n"
                                  "1062 STATIC enabled \"Angle:\"\n"
                                  "1063 EDIT enabled \"17\"\n"
                                  "1061 BUTTON enabled \"Pick\"\n"));
    EXPECT_THAT(output, HasSubstr("1053 BUTTON enabled checked=1 \"West\"\n"));
    EXPECT_THAT(output, HasSubstr("1062 STATIC disabled \"Angle:\"\n"
                                  "1063 EDIT disabled \"180\"\n"
                                  "1061 BUTTON disabled \"Pick\"\n"));
    EXPECT_THAT(output, HasSubstr("ANGBASE=3.1415926535897931\n"));

    std::vector<std::string> expected = {
        "ANGBASE=0.29999999999999999",  // SETVAR
        "ANGBASE=0",
        "ANGBASE=0.29999999999999999",  // the edit
        "ANGBASE=0",
        "ANGBASE=0.29999999999999999",  // the labels
        "ANGBASE=3.1415926535897931",   // West
        "ANGBASE=0",
        "ANGBASE=3.1415926535897931",  // the edit shows it
    };
    expected.insert(expected.end(), kDefaultsWrittenBack.begin(), kDefaultsWrittenBack.end());
    EXPECT_THAT(trace_, ElementsAreArray(expected));
}

TEST_F(DialogsEndToEndTest, TypingReachesTheDialogOneKeystrokeAtATime) {
    // With Other chosen, "type 1063 90" is "9" and then "90", each read as the base angle.
    run("DDUNITS\nclick 1015\nclick 1055\ntype 1063 90\nok\nok\n");
    const auto nine = std::find(trace_.begin(), trace_.end(), "ANGBASE=0.15707963267948966");
    ASSERT_NE(nine, trace_.end());
    EXPECT_NE(std::find(nine, trace_.end(), "ANGBASE=1.5707963267948966"), trace_.end());
}

TEST_F(DialogsEndToEndTest, TypedAndPickedAnglesBecomeTheBaseAngle) {
    const std::string output =
        run("SETVAR ANGBASE 0.3\nDDUNITS\nclick 1015\n"
            "type 1063 45\ndump\ntype 1063 x\ndump\n"
            "click 1061\n\n"    // a pick answered with Enter
            "click 1061\n90\n"  // a typed answer to the pick: the direction itself
            "dump\nok\nok\nGETVAR ANGBASE\n");
    EXPECT_THAT(output, HasSubstr("1063 EDIT enabled \"45\"\n1061 BUTTON enabled \"Pick\"\n"
                                  "1 BUTTON enabled \"OK\"\n"));
    EXPECT_THAT(output, HasSubstr("1063 EDIT enabled \"x\"\n1061 BUTTON enabled \"Pick\"\n"
                                  "1 BUTTON disabled \"OK\"\n"));
    EXPECT_EQ(occurrences(output, "\nPick an angle or type a value:"), 2u);
    // 90, not added to the typed base of 45 degrees.
    EXPECT_THAT(output, HasSubstr("1063 EDIT enabled \"90\"\n"));
    EXPECT_THAT(output, HasSubstr("ANGBASE=1.5707963267948966\n"));
    const std::vector<std::string> tail(trace_.begin() + 5, trace_.end());
    EXPECT_THAT(tail, ElementsAre("ANGBASE=0", "ANGBASE=0.069813170079773182",  // "4", a keystroke
                                  "ANGBASE=0", "ANGBASE=0.78539816339744828",   // "45"; "x" writes nothing
                                  "ANGBASE=0", "ANGBASE=0.78539816339744828",   // the pick with Enter
                                  "ANGBASE=0", "ANGBASE=1.5707963267948966",    // the pick of 90
                                  "ANGBASE=0", "ANGBASE=1.5707963267948966"));
}

TEST_F(DialogsEndToEndTest, ACancelledPickWithMoreInputCancelsBothDialogs) {
    const std::string output =
        run("SETVAR ANGBASE 0.3\nDDUNITS\nselect 1002 Scientific\nclick 1015\nclick 1053\nclick 1055\n"
            "click 1061\n^C\nGETVAR LUNITS\nGETVAR ANGBASE\n");
    EXPECT_THAT(output, HasSubstr("Command: GETVAR LUNITS\nLUNITS=2\n"));
    EXPECT_THAT(output, HasSubstr("ANGBASE=0.29999999999999999\n"));
    ASSERT_GE(trace_.size(), 8u);
    const std::vector<std::string> tail(trace_.end() - 8, trace_.end());
    std::vector<std::string> expected = {"ANGBASE=0.29999999999999999"};  // the direction dialog's Cancel
    expected.insert(expected.end(), kDefaultsWrittenBack.begin(), kDefaultsWrittenBack.end());
    EXPECT_THAT(tail, ElementsAreArray(expected));
}

TEST_F(DialogsEndToEndTest, ACancelledPickWithNothingYetToReadGoesBackToTheDialogAtOnce) {
    // Whoever drives morv may wait for it before writing on: morv must not wait for the next line
    // to learn whether input is pending.
    LiveMorv morv(folder_);
    morv.send("SETVAR ANGBASE 0.3\nDDUNITS\nclick 1015\nclick 1055\nclick 1061\n^C\n");
    ASSERT_TRUE(morv.waitFor("Pick an angle or type a value: ^C\n"));
    ASSERT_TRUE(morv.waitUntilReading());
    morv.send("dump\n");
    EXPECT_TRUE(morv.waitFor("dump\nDIALOG 501 \"Direction Control\"\n"));
    morv.send("ok\nok\nGETVAR ANGBASE\n");
    const std::string output = morv.finish();
    EXPECT_THAT(output, HasSubstr("Command: GETVAR ANGBASE\nANGBASE=0.29999999999999999\n"));
    EXPECT_THAT(output, Not(HasSubstr("Unknown command")));
}

TEST_F(DialogsEndToEndTest, UnitlessInsertionWithLightingUnitsAsksFirst) {
    const std::string output =
        run("SETVAR LIGHTINGUNITS 1\nDDUNITS\nselect 1012 Unitless\n2\ndump\n"
            "select 1012 Unitless\n1\ndump\nok\n"
            "CMDVERSION 1\nSETVAR LIGHTINGUNITS 2\nDDUNITS\nselect 1012 Unitless\ndump\nok\n");
    EXPECT_EQ(occurrences(output, "Insertion Units - Unitless\n"), 2u);
    EXPECT_THAT(output, HasSubstr("[2] Keep the current insertion units\nChoice: 2\n"));
    const std::string kept = "1012 COMBOBOX enabled sel=4 [Unitless=0|";
    const std::string unitless = "1012 COMBOBOX enabled sel=0 [Unitless=0|";
    EXPECT_THAT(output, HasSubstr(kept));
    EXPECT_THAT(output, HasSubstr("1102 COMBOBOX enabled sel=1 [International=2|American=1|Generic=0]\n"));
    EXPECT_EQ(occurrences(output, unitless), 2u);
    EXPECT_EQ(occurrences(output, "1102 COMBOBOX disabled sel=2 [International=2|American=1|Generic=0]\n"),
              2u);
    EXPECT_THAT(trace_, ElementsAre("LIGHTINGUNITS=1",                  // SETVAR; the keep writes nothing
                                    "LIGHTINGUNITS=0", "INSUNITS=0",    // the go-ahead
                                    "LIGHTINGUNITS=2",                  // SETVAR
                                    "LIGHTINGUNITS=0", "INSUNITS=0"));  // command version 1: no question
}

TEST_F(DialogsEndToEndTest, OkAsksAboutFeetAndInchesAndStaysOpenOnCancel) {
    const std::string output = run("DDUNITS\nselect 1002 Architectural\nok\n2\ndump\nok\n1\nGETVAR LUNITS\n");
    const std::string question = "The length units are feet and inches, but inserted content is not scaled";
    EXPECT_EQ(occurrences(output, question), 2u);
    EXPECT_THAT(output, HasSubstr("Choice: 2\ndump\nDIALOG 500 \"Drawing Units\"\n"));
    EXPECT_THAT(output, HasSubstr("LUNITS=4\n"));
    EXPECT_THAT(trace_, ElementsAre("LUNITS=4"));
}

TEST_F(DialogsEndToEndTest, InsUnitsWarnAsksAPersonButNotAScript) {
    const std::string piped = run("INSUNITSWARN\n2\nINSUNITSWARN\n1\n");
    EXPECT_EQ(occurrences(piped, "Insertion Units - Unitless\n"), 2u);
    EXPECT_THAT(piped, HasSubstr("Choice: 2\nshowInsUnitsWarning=2 (keep the insertion units)\n"));
    EXPECT_THAT(piped, HasSubstr("Choice: 1\nshowInsUnitsWarning=1 (set the insertion units to Unitless)\n"));

    const std::string script = run("INSUNITSWARN\n", true);
    EXPECT_THAT(script, HasSubstr("showInsUnitsWarning=1 ("));
    EXPECT_THAT(script, Not(HasSubstr("Insertion Units")));
    EXPECT_TRUE(trace_.empty());
}

TEST_F(DialogsEndToEndTest, AModuleLoadedFromElsewhereFindsTheTaskDialogsBesideTheHost) {
    const fs::path moduleFolder = folder_ / "elsewhere";
    fs::create_directory(moduleFolder);
    fs::copy_file(fs::path(MV_BIN_DIR) / "units.mvx", moduleFolder / "units.mvx");
    const std::string output =
        run("INSUNITSWARN\n2\n", false,
            {"--module", (moduleFolder / "units.mvx").string(), "--library-path", MV_BIN_DIR});
    EXPECT_THAT(output, HasSubstr("Insertion Units - Unitless\n"));
    EXPECT_THAT(output, HasSubstr("showInsUnitsWarning=2 ("));
}

}  // namespace

namespace {

// Controls by the names the resource library gives them, rows in any case, and refusals that
// name no control point to dump.
TEST_F(DialogsEndToEndTest, DialogLinesNameControlsAndFindRowsAsAComboBoxDoes) {
    const struct {
        const char* line;
        const char* answer;  // what the line prints; empty when it is done silently
    } cases[] = {
        {"select lineartype architectural", ""},
        {"select 1004 0'-0 1/4\"", ""},
        {"click CLOCKWISE", ""},
        {"select AngularType #4", ""},
        {"select LinearType nosuch", "Combo box 1002 has no row \"nosuch\"."},
        {"select Length Decimal",
         "There is no control named \"Length\" in this dialog: dump lists its controls and their names."},
        {"click 4242", "There is no control 4242 in this dialog: dump lists its controls and their names."},
        {"select", "select needs a control, by number or name: dump lists them."},
    };
    std::string input = "DDUNITS\n";
    for (const auto& c : cases) {
        input += std::string(c.line) + "\n";
    }
    // OK asks whether feet and inches may go with insertion units other than inches: 1 answers OK.
    input += "dump\nok\n1\nGETVAR LUNITS\nGETVAR LUPREC\nGETVAR ANGDIR\nGETVAR AUNITS\n";
    const auto session = morvtest::runMorv({}, input, folder_, morvtest::Input::Pipe);
    EXPECT_EQ(session.status, 1);  // the refused lines
    for (const auto& c : cases) {
        EXPECT_THAT(session.output,
                    HasSubstr(std::string(c.line) + "\n" + c.answer + (*c.answer ? "\n" : "")))
            << c.line;
    }
    EXPECT_THAT(session.output, HasSubstr("\nNAMES LinearType=1002 LinearPrecision=1004 AngularType=1007 "
                                          "AngularPrecision=1009 Clockwise=1010 InsertUnits=1012 Sample=1014 "
                                          "LightingUnits=1102 OK=1 Cancel=2 Direction=1015 Help=57670\n"));
    EXPECT_THAT(session.output, HasSubstr("LUNITS=4\n"));
    EXPECT_THAT(session.output, HasSubstr("LUPREC=2\n"));
    EXPECT_THAT(session.output, HasSubstr("ANGDIR=1\n"));
    EXPECT_THAT(session.output, HasSubstr("AUNITS=4\n"));
}

}  // namespace
