// The example scripts of the README's "Writing a script", run as a reader would run them: with
// --script over a drawing and piped into morv, each checked by opening the saved drawing again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv_test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvtest::readFile;
using ::testing::HasSubstr;

// The fenced blocks of the section that are scripts (they start with a comment), by name.
std::vector<std::pair<std::string, std::string>> readmeScripts() {
    const std::string readme = readFile(fs::path(MV_SOURCE_DIR) / "README.md");
    const auto start = readme.find("\n## Writing a script\n");
    const auto end = readme.find("\n## ", start + 1);
    std::istringstream section(readme.substr(start, end - start));
    std::vector<std::pair<std::string, std::string>> scripts;
    std::string block;
    bool inBlock = false;
    for (std::string line; std::getline(section, line);) {
        if (line.starts_with("```")) {
            if (inBlock && block.starts_with("; ")) {
                scripts.emplace_back(block.substr(2, block.find(':') - 2), block);
            }
            inBlock = !inBlock;
            block.clear();
        } else if (inBlock) {
            block += line + "\n";
        }
    }
    return scripts;
}

// A drawing in millimetres with decimal lengths, as the built-in drawing has them.
const std::string kPlan =
    "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n30\n  9\n$LUNITS\n 70\n     2\n  9\n$LUPREC\n 70\n     "
    "4\n"
    "  9\n$INSUNITS\n 70\n     4\n  0\nENDSEC\n  0\nEOF\n";

TEST(ReadmeScripts, EachExampleSetsArchitecturalNorthClockwiseWithScriptAndFromAPipe) {
    const auto scripts = readmeScripts();
    ASSERT_EQ(scripts.size(), 2u) << "the questions and the dialog";
    std::string pattern = (fs::temp_directory_path() / "mv-readme-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    for (const auto& [name, script] : scripts) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(name + (piped ? " from a pipe" : " with --script"));
            std::ofstream(folder / name, std::ios::binary) << script;
            std::ofstream(folder / "plan.dxf", std::ios::binary) << kPlan;
            const auto run = piped ? morvtest::runMorv({"plan.dxf"}, script, folder, morvtest::Input::File)
                                   : morvtest::runMorv({"--script", name, "plan.dxf"}, "", folder,
                                                       morvtest::Input::Nothing);
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_THAT(run.output, HasSubstr(piped ? "Saved plan.dxf." : "plan.dxf: saved\n")) << run.output;
            const auto check = morvtest::runMorv(
                {"plan.dxf"}, "GETVAR LUNITS\nGETVAR LUPREC\nGETVAR AUNITS\nGETVAR ANGBASE\nGETVAR ANGDIR\n",
                folder, morvtest::Input::File);
            for (const char* value :
                 {"LUNITS=4\n", "LUPREC=4\n", "AUNITS=0\n", "ANGBASE=1.5707963267948966\n", "ANGDIR=1\n"}) {
                EXPECT_THAT(check.output, HasSubstr(value));
            }
        }
    }
    fs::remove_all(folder);
}

}  // namespace
