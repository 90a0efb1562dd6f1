// morv --gui as a program: a real X11 window answered with synthesised keys, and the pictures of
// every dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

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
