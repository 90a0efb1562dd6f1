// morv --gui as a program: a real X11 window answered with synthesised keys, and the pictures of
// every dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kMorv = fs::path(MV_BIN_DIR) / "morv";

bool onPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path scratch(const char* name) {
    const fs::path folder =
        fs::temp_directory_path() / (std::string("morv-gui-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The last value a trace gives a variable; empty when it gives none.
std::string lastWrite(const std::string& trace, const std::string& name) {
    std::istringstream lines(trace);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        if (line.starts_with(name + "=")) {
            last = line.substr(name.size() + 1);
        }
    }
    return last;
}

TEST(MorvGui, AnswersTheUnitsDialogInARealX11Window) {
    if (!onPath("xvfb-run") || !onPath("xdotool")) {
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    }
    const fs::path folder = scratch("x11");
    const fs::path trace = folder / "trace.txt";
    // In sanitizer builds: what Qt's X11 plugin leaves behind is explained in lsan.supp.
    const std::string command =
        "LSAN_OPTIONS=suppressions='" + std::string(MV_TEST_SOURCE_DIR) +
        "/lsan.supp' timeout 90 xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' bash '" +
        std::string(MV_TEST_SOURCE_DIR) + "/x11_session.sh' '" + kMorv.string() + "' '" + trace.string() +
        "' >'" + (folder / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << readFile(folder / "out.txt");
    // Tab, Down: one more digit; Enter: OK, so nothing is restored.
    EXPECT_EQ(readFile(trace), "LUPREC=5\n") << readFile(folder / "out.txt");
    fs::remove_all(folder);
}

// The close box asks exactly when QUIT would: Cancel keeps the session, No ends it without
// saving, Yes saves.
TEST(MorvGui, ClosingTheWindowWithUnsavedChangesAsks) {
    for (const char* tool : {"xvfb-run", "xdotool", "openbox"}) {
        if (!onPath(tool)) {
            GTEST_SKIP() << "needs " << tool;
        }
    }
    const fs::path folder = scratch("close");
    const std::string header =
        "  0\nSECTION\n  2\nHEADER\n  9\n$LUNITS\n 70\n     2\n  0\nENDSEC\n  0\nEOF\n";
    struct Case {
        const char* answers;
        const char* lunits;  // in the file afterwards
    };
    for (const Case& c : {Case{"cancel no", "     2"}, Case{"yes", "     4"}}) {
        const fs::path drawing = folder / "plan.dxf";
        std::ofstream(drawing) << header;
        const std::string command =
            "LSAN_OPTIONS=suppressions='" + std::string(MV_TEST_SOURCE_DIR) +
            "/lsan.supp' timeout 180 xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' bash '" +
            std::string(MV_TEST_SOURCE_DIR) + "/x11_close.sh' '" + kMorv.string() + "' '" + drawing.string() +
            "' " + c.answers + " >'" + (folder / "out.txt").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << c.answers << "\n" << readFile(folder / "out.txt");
        EXPECT_THAT(readFile(drawing), ::testing::HasSubstr(std::string("$LUNITS\n 70\n") + c.lunits + "\n"))
            << c.answers;
    }
    fs::remove_all(folder);
}

// The pick story under a window manager: Units, Direction..., Other, Pick, clicks near both ends
// of the drawing's line, OK, OK leave the base angle along the line; the dialogs come back where
// they were and answer Enter and Esc.
TEST(MorvGui, APickOnTheDrawingSetsTheBaseAngleAndTheDialogsStillAnswer) {
    for (const char* tool : {"xvfb-run", "xdotool", "openbox", "python3"}) {
        if (!onPath(tool)) {
            GTEST_SKIP() << "needs " << tool;
        }
    }
    const fs::path folder = scratch("pick");
    const fs::path drawing = folder / "line.dxf";
    std::ofstream(drawing) << "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n1.0\n 20\n1.0\n 30\n0.0\n"
                              " 11\n4.0\n 21\n5.0\n 31\n0.0\n  0\nENDSEC\n  0\nEOF\n";
    const fs::path trace = folder / "trace.txt";
    const std::string command =
        "LSAN_OPTIONS=suppressions='" + std::string(MV_TEST_SOURCE_DIR) +
        "/lsan.supp' timeout 180 xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' bash '" +
        std::string(MV_TEST_SOURCE_DIR) + "/x11_pick.sh' '" + kMorv.string() + "' '" + drawing.string() +
        "' '" + trace.string() + "' >'" + (folder / "out.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(folder / "out.txt");
    // atan2(4, 3), and Esc in the second run put back what the first left.
    EXPECT_EQ(lastWrite(readFile(trace), "ANGBASE"), "0.92729521800161219") << readFile(trace);
    fs::remove_all(folder);
}

TEST(MorvGui, ScreenshotsPictureEveryDialogWithoutADisplay) {
    const fs::path folder = scratch("shots");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 '" +
                                kMorv.string() + "' --gui --screenshots '" + folder.string() + "' >'" +
                                (folder / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(folder / "out.txt");
    for (const char* name : {"drawing-units.png", "direction-control.png"}) {
        const QImage picture(QString::fromStdString((folder / name).string()));
        EXPECT_FALSE(picture.isNull()) << name << "\n" << readFile(folder / "out.txt");
        EXPECT_GT(picture.width(), 200) << name;
    }
    fs::remove_all(folder);
}

std::string offscreenMorv(const std::string& arguments, const fs::path& out) {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 '" + kMorv.string() + "' --gui " +
           arguments + " >'" + out.string() + "' 2>&1";
}

TEST(MorvGui, APictureThatCannotBeWrittenFailsTheRun) {
    const fs::path folder = scratch("unwritable");
    std::ofstream(folder / "file") << "not a folder\n";
    const fs::path out = folder / "out.txt";
    const int status = std::system(
        offscreenMorv("--screenshots '" + (folder / "file" / "shots").string() + "'", out).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << readFile(out);
    EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(out);
    EXPECT_THAT(readFile(out), ::testing::HasSubstr("cannot write"));
    fs::remove_all(folder);
}

// The drawing named on the command line is the one the dialogs show: cancelling the Drawing
// Units dialog restores its values, not those of a new drawing.
TEST(MorvGui, OpensTheDrawingNamedOnTheCommandLine) {
    const fs::path folder = scratch("drawing");
    std::ofstream(folder / "plan.dxf")
        << "  0\nSECTION\n  2\nHEADER\n  9\n$LUNITS\n 70\n     4\n  9\n$LUPREC\n 70\n     "
           "2\n  0\nENDSEC\n  0\nEOF\n";
    const fs::path out = folder / "out.txt";
    const fs::path trace = folder / "trace.txt";
    const std::string arguments = "--screenshots '" + (folder / "shots").string() + "' --trace '" +
                                  trace.string() + "' '" + (folder / "plan.dxf").string() + "'";
    ASSERT_EQ(std::system(offscreenMorv(arguments, out).c_str()), 0) << readFile(out);
    EXPECT_EQ(lastWrite(readFile(trace), "LUNITS"), "4") << readFile(trace);
    EXPECT_EQ(lastWrite(readFile(trace), "LUPREC"), "2") << readFile(trace);
    fs::remove_all(folder);
}

TEST(MorvGui, WithoutADisplayItSaysSoAndOtherwiseNeedsNone) {
    const fs::path folder = scratch("nodisplay");
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const std::string out = (folder / "out.txt").string();
    EXPECT_NE(std::system((env + "'" + kMorv.string() + "' --gui </dev/null >'" + out + "' 2>&1").c_str()),
              0);
    EXPECT_THAT(readFile(out), ::testing::HasSubstr("no display"));
    EXPECT_EQ(std::system(
                  ("echo 'GETVAR LUNITS' | " + env + "'" + kMorv.string() + "' >'" + out + "' 2>&1").c_str()),
              0);
    EXPECT_THAT(readFile(out), ::testing::HasSubstr("LUNITS=2"));
    fs::remove_all(folder);
}

}  // namespace
