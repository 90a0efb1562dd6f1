// KsApplicationFrame as a module binds it: dlopen on first use and the C interface.
#include <host/kstaskdialog.h>
#include "support/test_ui.h"
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Opens the KsApplicationFrame library at run time, binds its C functions by name and drives task
// dialogs through them. The function pointers live in one Frame that the whole suite shares; a
// test then creates a handle, loads a definition into it by file and id, and shows it. A
// TestUserInterface gives the prepared answers and records what would have been on screen. Tests
// of the definitions parser write their own file and create the handle from that.
struct Frame {
    void* library = nullptr;
    KsTaskDialogCreateFn create = nullptr;
    KsTaskDialogDestroyFn destroy = nullptr;
    KsTaskDialogLoadFromFileFn load = nullptr;
    KsTaskDialogShowDialogFn show = nullptr;
    // The type is taken from the declaration through decltype, which does not evaluate the name,
    // so the test needs no link to the library for it.
    decltype(&KsTaskDialogCreateWithDefinitions) createWith = nullptr;
};

class TaskDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string file = std::string(MV_BIN_DIR) + "/" + kKsApplicationFrameLibrary;
        // RTLD_NOW brings unresolved symbols to light here instead of at the first call.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are reached
        // through dlsym.
        frame_.library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (frame_.library == nullptr) {
            // Leaves all pointers null; SetUp then fails for each test before its body runs.
            return;
        }
        frame_.create =
            reinterpret_cast<KsTaskDialogCreateFn>(dlsym(frame_.library, kKsTaskDialogCreateSymbol));
        frame_.destroy =
            reinterpret_cast<KsTaskDialogDestroyFn>(dlsym(frame_.library, kKsTaskDialogDestroySymbol));
        frame_.load = reinterpret_cast<KsTaskDialogLoadFromFileFn>(
            dlsym(frame_.library, kKsTaskDialogLoadFromFileSymbol));
        frame_.show =
            reinterpret_cast<KsTaskDialogShowDialogFn>(dlsym(frame_.library, kKsTaskDialogShowDialogSymbol));
        frame_.createWith = reinterpret_cast<decltype(&KsTaskDialogCreateWithDefinitions)>(
            dlsym(frame_.library, "KsTaskDialogCreateWithDefinitions"));
    }
    static void TearDownTestSuite() {
        if (frame_.library != nullptr) {
            dlclose(frame_.library);
            // After dlclose the function pointers lead into code that may be unmapped, so they are
            // cleared together with the handle.
            frame_ = {};
        }
    }
    void SetUp() override {
        ASSERT_NE(frame_.library, nullptr) << dlerror();
        // dlsym answers null for a symbol it does not find. Checking once here lets the tests call
        // the pointers without a test of their own.
        ASSERT_TRUE(frame_.create && frame_.destroy && frame_.load && frame_.show && frame_.createWith);
    }

    using Handle = std::unique_ptr<KsTaskDialogHandle, KsTaskDialogDestroyFn>;
    // The deleter is the library's own destroy function, so a handle must be gone before the
    // library is closed. Handles are locals of the tests, and the library closes after the last
    // test.
    Handle make() { return Handle(frame_.create(), frame_.destroy); }
    Handle makeWith(const std::string& definitions) {
        // The process id separates processes running side by side, the counter separates files
        // within a test. Both are needed, as the counter starts again with each test object.
        const auto path = std::filesystem::temp_directory_path() /
                          ("ks_defs_" + std::to_string(getpid()) + "_" + std::to_string(++files_) + ".def");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // createWith gets the path.
        std::ofstream(path, std::ios::binary) << definitions;
        paths_.push_back(path);
        return Handle(frame_.createWith(path.string().c_str()), frame_.destroy);
    }
    void TearDown() override {
        for (const auto& path : paths_) {
            std::filesystem::remove(path);
        }
    }

    static constexpr const wchar_t* kFile = L"/MvTaskDialogs;component/TaskDialogs.xaml";
    static constexpr const wchar_t* kId = L"Units.InsertUnits";
    static inline Frame frame_;
    int files_ = 0;
    std::vector<std::filesystem::path> paths_;
    // Takes effect only while a test has it installed through a ScopedUserInterface.
    morvane::TestUserInterface ui_;
};

TEST_F(TaskDialogTest, InsertUnitsLoadsAndAnswersWhatTheUserChose) {
    const win32::ScopedUserInterface scope(ui_);
    // The answers are used up in order: the first show returns 2 and the second 1, although the
    // dialog was loaded just once.
    ui_.answerTaskDialog(2).answerTaskDialog(1);
    Handle dialog = make();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(frame_.load(dialog.get(), kFile, kId, nullptr, 1), 0);
    EXPECT_EQ(frame_.show(dialog.get(), nullptr), 2);
    EXPECT_EQ(frame_.show(dialog.get(), nullptr), 1);

    ASSERT_EQ(ui_.taskDialogs().size(), 2u);
    const auto& shown = ui_.taskDialogs()[0];
    EXPECT_FALSE(shown.title.empty());
    EXPECT_NE(shown.text.find(L"Unitless"), std::wstring::npos);
    EXPECT_NE(shown.text.find(L"lighting units"), std::wstring::npos);
    // Stops the test here if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(shown.choices.size(), 2u);
    EXPECT_EQ(shown.choices[0].result, 1);
    EXPECT_EQ(shown.choices[0].text, L"Set insertion units to Unitless");
    EXPECT_EQ(shown.choices[1].result, 2);
    EXPECT_EQ(shown.choices[1].text, L"Keep the current insertion units");
}

TEST_F(TaskDialogTest, UnknownDefinitionsAreRefusedAndShowNothing) {
    const win32::ScopedUserInterface scope(ui_);
    Handle dialog = make();
    EXPECT_EQ(frame_.load(dialog.get(), kFile, L"Units.Other", nullptr, 1), 0);
    EXPECT_EQ(frame_.load(dialog.get(), L"/Other;component/TaskDialogs.xaml", kId, nullptr, 1), 0);
    EXPECT_EQ(frame_.load(dialog.get(), nullptr, kId, nullptr, 1), 0);
    EXPECT_EQ(frame_.load(dialog.get(), kFile, nullptr, nullptr, 1), 0);
    // A failed load forgets an earlier one.
    ASSERT_NE(frame_.load(dialog.get(), kFile, kId, nullptr, 1), 0);
    // The id differs from the loaded one in case alone and is refused, so ids are matched exactly.
    // The handle then holds nothing, and show answers 0 without asking the user.
    EXPECT_EQ(frame_.load(dialog.get(), kFile, L"units.insertunits", nullptr, 1), 0);
    EXPECT_EQ(frame_.show(dialog.get(), nullptr), 0);
    EXPECT_TRUE(ui_.taskDialogs().empty());

    // Null handles are ignored.
    EXPECT_EQ(frame_.load(nullptr, kFile, kId, nullptr, 1), 0);
    EXPECT_EQ(frame_.show(nullptr, nullptr), 0);
    frame_.destroy(nullptr);
    EXPECT_EQ(frame_.createWith(nullptr), nullptr);
}

TEST_F(TaskDialogTest, GarbageInTheDefinitionsIsSkipped) {
    const win32::ScopedUserInterface scope(ui_);
    // Elsewhere sits in a section of another name, NoTitle lacks its title, and the choices of
    // NoChoices all fail: no number, no text, a number too large for the result. Good must come
    // through in spite of spaces, carriage returns, an unknown key and a tab as separator, and it
    // wins over the later dialog of the same id. Last ends without a newline.
    const std::string definitions =
        "\xff\xfe garbage \x01\x02\n"
        "no equals sign\n"
        "title=outside any dialog\n"
        "[dialog\n"
        "[other]\n"
        "file=F\nid=Elsewhere\ntitle=T\nchoice=1 one\n"
        "[dialog]\n"
        "file=F\nid=NoChoices\ntitle=T\nchoice=x bad\nchoice=3\nchoice=99999999999999999999 big\n"
        "[dialog]\n"
        "file=F\nid=NoTitle\nchoice=1 one\n"
        "[dialog]\r\n"
        "  file = F \r\n"
        "id=Good\n"
        "title=Good title\n"
        "text=first\\nsecond \\\\ \\q\n"
        "unknown=key\n"
        "choice=-7 minus seven\n"
        "choice=4\tfour\n"
        "[dialog]\n"
        "file=F\nid=Good\ntitle=Second of the same id\nchoice=1 one\n"
        "[dialog]\n"
        "file=F\nid=Last\ntitle=At the end\nchoice=5 five";
    // A negative result has to pass through unchanged, so it cannot be taken for a failure.
    ui_.answerTaskDialog(-7);
    Handle dialog = makeWith(definitions);
    for (const wchar_t* refused : {L"Elsewhere", L"NoChoices", L"NoTitle", L"Missing"}) {
        EXPECT_EQ(frame_.load(dialog.get(), L"F", refused, nullptr, 1), 0) << refused;
    }
    EXPECT_NE(frame_.load(dialog.get(), L"F", L"Last", nullptr, 1), 0);
    // Loading Good replaces Last in the same handle, as the title checked below confirms.
    ASSERT_NE(frame_.load(dialog.get(), L"F", L"Good", nullptr, 1), 0);
    EXPECT_EQ(frame_.show(dialog.get(), nullptr), -7);
    ASSERT_EQ(ui_.taskDialogs().size(), 1u);
    const auto& shown = ui_.taskDialogs()[0];
    EXPECT_EQ(shown.title, L"Good title");
    // In the file, a backslash with n becomes a line break and a doubled backslash a single one,
    // while the unknown pair of backslash and q stays as written.
    EXPECT_EQ(shown.text, L"first\nsecond \\ \\q");
    ASSERT_EQ(shown.choices.size(), 2u);
    EXPECT_EQ(shown.choices[0].result, -7);
    EXPECT_EQ(shown.choices[0].text, L"minus seven");
    EXPECT_EQ(shown.choices[1].result, 4);
    EXPECT_EQ(shown.choices[1].text, L"four");
}

TEST_F(TaskDialogTest, MissingOrHugeDefinitionsFileLoadsNothing) {
    Handle missing(frame_.createWith("/nonexistent/folder/TaskDialogs.def"), frame_.destroy);
    EXPECT_EQ(frame_.load(missing.get(), kFile, kId, nullptr, 1), 0);
    // The dialog at the top is complete, so the size is what gets it refused: 2u << 20 adds
    // 2097152 characters.
    Handle huge = makeWith("[dialog]\nfile=F\nid=I\ntitle=T\nchoice=1 one\n" + std::string(2u << 20, '#'));
    EXPECT_EQ(frame_.load(huge.get(), L"F", L"I", nullptr, 1), 0);
}

// A task dialog is modal over its owner: the owner is disabled while it is up.
class OwnerCheckingInterface : public morvane::TestUserInterface {
  public:
    HWND owner = nullptr;
    // Starts as true, so the test also fails if the dialog is never shown.
    bool ownerEnabledWhileShown = true;
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override {
        // Sampled here because this call happens while the dialog is up; before and after it the
        // owner is enabled.
        ownerEnabledWhileShown = IsWindowEnabled(owner) != 0;
        return TestUserInterface::taskDialog(title, text, choices);
    }
};

TEST_F(TaskDialogTest, OwnerIsDisabledWhileShownAndRestoredAfter) {
    OwnerCheckingInterface ui;
    // Installs the local interface in place of the fixture's ui_, so that the override above gets
    // the call.
    const win32::ScopedUserInterface scope(ui);
    win32::DialogTemplate ownerTemplate;
    ownerTemplate.title = L"Owner";
    ui.owner = win32::createDialog(ownerTemplate, nullptr);
    ASSERT_NE(ui.owner, nullptr);
    Handle dialog = make();
    ASSERT_NE(frame_.load(dialog.get(), kFile, kId, nullptr, 1), 0);
    frame_.show(dialog.get(), ui.owner);
    EXPECT_FALSE(ui.ownerEnabledWhileShown);
    EXPECT_TRUE(IsWindowEnabled(ui.owner));
    // The test created the owner window and destroys it itself, while the interface is still
    // installed.
    DestroyWindow(ui.owner);
}

}  // namespace
