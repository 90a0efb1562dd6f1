// The units module in the host program: morv loads units.mvx at start, and its commands run
// from a pipe or a script as a user would run them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv_test_support.h"
#include "support/temp_folder.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvtest::occurrences;
using morvtest::readFile;
using ::testing::HasSubstr;
using ::testing::Not;

class UnitsEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }

    // Runs morv with `input` on its standard input; answers standard output and error together.
    std::string run(const std::vector<std::string>& arguments, const std::string& input, int status = 0) {
        const auto session = morvtest::runMorv(arguments, input, folder_, morvtest::Input::File);
        EXPECT_EQ(session.status, status);
        return session.output;
    }

    testsupport::TempFolder scratch_{"mv-units-e2e"};
    const fs::path folder_ = scratch_.path();
};

TEST_F(UnitsEndToEndTest, DdunitsDumpShowsEveryListFilledAndTheSampleOfTheDefaultDrawing) {
    const std::string output = run({}, "DDUNITS\ndump\ncancel\nQUIT\n");
    EXPECT_THAT(output, HasSubstr("DIALOG 500 \"Drawing Units\"\n"));
    EXPECT_THAT(output,
                HasSubstr("1002 COMBOBOX enabled sel=1 [Architectural=4|Decimal=2|Engineering=3|Fractional=5|"
                          "Scientific=1]\n"));
    EXPECT_THAT(output, HasSubstr("1004 COMBOBOX enabled sel=4 "
                                  "[0|0.0|0.00|0.000|0.0000|0.00000|0.000000|0.0000000|0.00000000]\n"));
    EXPECT_THAT(output, HasSubstr("1007 COMBOBOX enabled sel=0 [Decimal Degrees=0|Deg/Min/Sec=1|Grads=2|"
                                  "Radians=3|Surveyor's Units=4]\n"));
    EXPECT_THAT(output, HasSubstr("1009 COMBOBOX enabled sel=0 [0=0|0.0=1|0.00=2|0.000=3|0.0000=4|0.00000=5|"
                                  "0.000000=6|0.0000000=7|0.00000000=8]\n"));
    EXPECT_THAT(output, HasSubstr("1010 BUTTON enabled checked=0 \"Clockwise\"\n"));
    EXPECT_THAT(output,
                HasSubstr("1012 COMBOBOX enabled sel=4 [Unitless=0|Inches=1|Feet=2|Miles=3|"
                          "Millimeters=4|Centimeters=5|Meters=6|Kilometers=7|Microinches=8|Mils=9|"
                          "Yards=10|Angstroms=11|Nanometers=12|Microns=13|Decimeters=14|Dekameters=15|"
                          "Hectometers=16|Gigameters=17|Astronomical Units=18|Light Years=19|"
                          "Parsecs=20]\n"));
    EXPECT_THAT(output, HasSubstr("1014 STATIC enabled \"1.5000,2.0039,0.0000\\r\\n3.0000<45,0.0000\"\n"));
    EXPECT_THAT(output, HasSubstr("1102 COMBOBOX enabled sel=0 [International=2|American=1|Generic=0]\n"));
}

TEST_F(UnitsEndToEndTest, UnitsOpensTheDialogForAPersonAndTheCommandLineInAScript) {
    // From a pipe the person's command version applies: the dialog; names in any case.
    const std::string piped = run({}, "units\ndump\ncancel\nQUIT\n");
    EXPECT_THAT(piped, HasSubstr("DIALOG 500 \"Drawing Units\""));
    EXPECT_THAT(piped, Not(HasSubstr("Enter choice")));

    // In a script the command line asks instead; the script's end cancels the first question.
    const fs::path script = folder_ / "units.scr";
    std::ofstream(script) << "UNITS\n";
    const std::string scripted = run({"--script", script.string()}, "");
    EXPECT_THAT(scripted, HasSubstr("Enter choice, 1 to 5 <2>: "));
    EXPECT_THAT(scripted, Not(HasSubstr("DIALOG 500")));
}

TEST_F(UnitsEndToEndTest, AnAnswerAQuestionCannotTakeEndsTheScriptThereAndFailsTheDrawing) {
    // Dialog lines written for the dialog meet the first question instead: the script stops at
    // the first of them rather than feeding the rest, SAVE among them, to the questions.
    std::ofstream(folder_ / "plan.dxf") << "0\nSECTION\n2\nHEADER\n9\n$LUNITS\n70\n2\n0\nENDSEC\n0\nEOF\n";
    std::ofstream(folder_ / "dialog.scr") << "UNITS\nselect LinearType Architectural\n1\nSAVE\n";
    const auto session = morvtest::runMorv({"--script", "dialog.scr", "plan.dxf"}, "", folder_,
                                           morvtest::Input::Nothing, true);
    EXPECT_EQ(session.status, 1);
    EXPECT_EQ(session.output, "plan.dxf: failed: dialog.scr:2: Requires an integer value.\n");
    EXPECT_THAT(readFile(folder_ / "plan.dxf"), HasSubstr("$LUNITS\n70\n2\n"));

    // From a pipe the person tries again, and the session ends with status 1.
    const std::string piped = run({}, "-UNITS\nfour\n4\n\n\n\n\n\nGETVAR LUNITS\nQUIT\n", 1);
    EXPECT_THAT(piped, HasSubstr("Requires an integer value.\nEnter choice, 1 to 5 <2>: 4\n"));
    EXPECT_THAT(piped, HasSubstr("LUNITS=4\n"));
}

TEST_F(UnitsEndToEndTest, HelpNamesThePageOfEachOfTheModulesCommands) {
    const std::string output = run({}, "HELP UNITS\nHELP -UNITS\nHELP ddunits\nQUIT\n");
    EXPECT_THAT(
        output,
        HasSubstr("  UNITS                               a command of MORV_UNITS; it takes nothing\n"));
    for (const char* page : {"units.md", "-units.md", "ddunits.md"}) {
        EXPECT_THAT(output, HasSubstr(std::string(", page docs/help/") + page + "\n")) << output;
        EXPECT_TRUE(fs::is_regular_file(fs::path(MV_SOURCE_DIR) / "docs/help" / page)) << page;
    }
}

TEST_F(UnitsEndToEndTest, DashUnitsWithEnterAtEveryQuestionWritesOnlyTheBaseAngleAndDirection) {
    const fs::path trace = folder_ / "trace.txt";
    const std::string output =
        run({"--trace", trace.string()}, "SETVAR ANGBASE 0.5\n-UNITS\n\n\n\n\n\n\n\nQUIT\n");
    EXPECT_THAT(output, HasSubstr("Do you want angles measured clockwise? <No>: "));
    EXPECT_EQ(readFile(trace), "ANGBASE=0.5\nANGBASE=0\nANGBASE=0.5\nANGDIR=0\n");
}

TEST_F(UnitsEndToEndTest, ModuleWithoutItsResourceLibraryIsReportedOnceAndTheHostGoesOn) {
    const fs::path module = folder_ / "units.mvx";
    fs::copy_file(fs::path(MV_BIN_DIR) / "units.mvx", module);
    // The first line answers the message box.
    const std::string output = run({"--module", module.string(), "--library-path", folder_.string()},
                                   "1\nDDUNITS\nGETVAR LUNITS\nQUIT\n", 1);  // DDUNITS is unknown then
    EXPECT_EQ(occurrences(output, "unitsRes.dll not found"), 1u) << output;
    EXPECT_THAT(output, Not(HasSubstr("DIALOG 500")));
    EXPECT_THAT(output, HasSubstr("LUNITS=2"));
}

}  // namespace
