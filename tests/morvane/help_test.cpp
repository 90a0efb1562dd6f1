// Help pages found by topic: the name a topic gives, the first folder that has the page, and what
// F1 writes when no window shows it.
#include <morvane/help.h>

#include "support/test_ui.h"
#include <win32/format.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A page name is the part of the topic after its last slash, in lower case, with ".md" added, so
// "UNIT/drawing_units_dialog" gives "drawing_units_dialog.md". An empty last part, a dot in it or
// a letter outside ASCII gives an empty name, which keeps "a/../.." from leading out of the help
// folders.
TEST(HelpPages, ATopicNamesItsPageAndNothingOutsideTheFolder) {
    struct Case {
        const wchar_t* topic;
        const char* page;
    };
    for (const Case& c : {Case{L"UNIT/drawing_units_dialog", "drawing_units_dialog.md"},
                          Case{L"-UNITS", "-units.md"}, Case{L"DDUNITS", "ddunits.md"}, Case{L"UNIT/", ""},
                          Case{L"", ""}, Case{L"a/../..", ""}, Case{L"x.md", ""}, Case{L"caf\u00e9", ""}}) {
        EXPECT_EQ(morvane::helpPageName(c.topic), c.page) << win32::toUtf8(c.topic);
    }
}

TEST(HelpPages, TheFirstFolderWithThePageGivesItAndWithoutAViewerItsTextIsWritten) {
    // The process id keeps the folders of test runs going on at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("morv-help-" + std::to_string(getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    std::ofstream(root / "b" / "units.md") << "# UNITS\nThe page.\n";
    // The first folder holds only another page, so the search has to go on to the second.
    std::ofstream(root / "a" / "quit.md") << "# QUIT\n";
    morvane::setHelpFolders({root / "a", root / "b"});
    EXPECT_EQ(morvane::findHelpPage(L"UNITS"), root / "b" / "units.md");
    EXPECT_EQ(morvane::findHelpPage(L"OPEN"), std::nullopt);

    morvane::TestUserInterface ui;
    const win32::ScopedUserInterface scope(ui);
    morvane::showHelp(L"UNITS");
    EXPECT_EQ(ui.output(), L"Help topic: UNITS\n# UNITS\nThe page.\n");
    // The folder list outlives this test, so it is emptied before the folders it names are
    // deleted.
    morvane::setHelpFolders({});
    fs::remove_all(root);
}

}  // namespace
