// The front ends load when used: a script or a batch run maps none of the terminal's or the
// graphical front end's libraries. The dynamic loader itself says what it maps (LD_DEBUG).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morv_test_support.h"
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every library the loader mapped, from its LD_DEBUG=files lines ("file=NAME [0];  ...").
std::vector<std::string> librariesMapped(const std::string& output) {
    static const std::regex line(R"(file=(\S+) \[0\];)");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator();
         ++it) {
        names.push_back(fs::path((*it)[1].str()).filename().string());
    }
    return names;
}

const std::regex kFrontEndLibraries(
    R"(^lib(Qt|X|xcb|GL|EGL|OpenGL|ncurses|tinfo|readline|mvfe_terminal|mvfe_qt).*)");

class FrontEndLoading : public ::testing::Test {
  protected:
    morvtest::Session run(const std::vector<std::string>& arguments) {
        setenv("LD_DEBUG", "files", 1);
        auto session = morvtest::runMorv(arguments, "", folder_, morvtest::Input::Nothing);
        unsetenv("LD_DEBUG");
        return session;
    }
    fs::path put(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return folder_ / name;
    }

    testsupport::TempFolder scratch_{"mv-front-ends"};
    const fs::path folder_ = scratch_.path();
};

TEST_F(FrontEndLoading, AScriptOrABatchMapsNoLibraryOfTheOtherFrontEnds) {
    // A dialog, a message box and a prompt: everything a script can ask of a front end.
    const auto script = put("session.scr", "DDUNITS\ncancel\nINSUNITSWARN\n2\n-UNITS\n\nQUIT\n").string();
    put("a.dxf", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n");
    put("b.dxf", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n");
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--script", script}, {"--script", script, "a.dxf", "b.dxf"}}) {
        const auto session = run(arguments);
        const auto mapped = librariesMapped(session.output);
        ASSERT_THAT(mapped, ::testing::Contains("libmvfe_script.so")) << session.output;
        for (const auto& name : mapped) {
            EXPECT_FALSE(std::regex_match(name, kFrontEndLibraries))
                << name << " mapped by " << arguments.size();
        }
    }
}

// The check above sees what a session maps: the graphical front end maps Qt. A build without it
// says so and how to get it.
TEST_F(FrontEndLoading, GuiOpensTheGraphicalFrontEndOrSaysHowToGetOne) {
    const auto script = put("quit.scr", "QUIT\n").string();
    const auto session = run({"--gui", "--screenshots", (folder_ / "shots").string(), "--script", script});
    if (fs::exists(fs::path(MV_BIN_DIR) / "libmvfe_qt.so")) {
        EXPECT_THAT(librariesMapped(session.output), ::testing::Contains("libmvfe_qt.so")) << session.output;
        EXPECT_THAT(librariesMapped(session.output),
                    ::testing::Contains(::testing::StartsWith("libQt6Widgets")));
    } else {
        EXPECT_EQ(session.status, 1);
        EXPECT_THAT(session.output, ::testing::HasSubstr("this build has no graphical front end"));
        EXPECT_THAT(session.output, ::testing::HasSubstr("qt6-base-dev"));
    }
}

}  // namespace
