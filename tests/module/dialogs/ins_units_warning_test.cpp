// showInsUnitsWarning: when it asks, what it answers, and the lazy binding of the task-dialog
// library behind KsTaskDialog.
#include "dialogs/ins_units_warning.h"
#include "dialogs/ks_task_dialog_binding.h"

#include <host/kstaskdialog.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include "support/test_ui.h"
#include "support/temp_folder.h"
#include <mfc/afxwin.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kLibrary = fs::path(MV_BIN_DIR) / kKsApplicationFrameLibrary;

// Runs showInsUnitsWarning against a scripted user interface. The binding state and the host state
// outlive a single test, so both are set before and replaced after each one.
class InsUnitsWarningTest : public ::testing::Test {
  protected:
    // The test program does not sit beside the library: name it (morv sessions find it by itself).
    void SetUp() override {
        morvane::resetHostForTests();
        rebindKsTaskDialogLibraryForTests(kLibrary);
    }
    void TearDown() override {
        rebindKsTaskDialogLibraryForTests({});
        morvane::resetHostForTests();
    }

    // A copy of the library with its own definitions file beside it.
    fs::path libraryWithDefinitions(const std::string& definitions) {
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a path.
        EXPECT_FALSE(folder_.empty());
        // Without an overwrite option copy_file throws when the target exists, so a test can call
        // this once per scratch folder.
        fs::copy_file(kLibrary, folder_ / kKsApplicationFrameLibrary);
        std::ofstream(folder_ / kKsTaskDialogDefinitionsFile, std::ios::binary) << definitions;
        return folder_ / kKsApplicationFrameLibrary;
    }

    // Declaration order matters: folder_ is initialised from scratch_, and scopedUi_ from ui_.
    testsupport::TempFolder scratch_{"mv-ksframe"};
    const fs::path folder_ = scratch_.path();
    morvane::TestUserInterface ui_;
    win32::ScopedUserInterface scopedUi_{ui_};
};

TEST_F(InsUnitsWarningTest, AScriptOrBit32AnswersOneWithoutBindingTheLibrary) {
    // Each value contains 4 or 32, alone or among others: 4 | 1 | 8 is 13 and 32 | 64 is 96. The
    // other bits must not bring the question back.
    for (int bits : {4, 32, 36, 4 | 1 | 8, 32 | 64}) {
        SCOPED_TRACE(bits);
        morvane::setExtraCmdActiveBits(bits);
        EXPECT_EQ(showInsUnitsWarning(), 1);
    }
    // With the bits cleared, the script flag alone has to give the answer.
    morvane::setExtraCmdActiveBits(0);
    morvane::setScriptRunning(true);
    EXPECT_EQ(showInsUnitsWarning(), 1);
    EXPECT_TRUE(ui_.taskDialogs().empty());
    EXPECT_FALSE(ksTaskDialogLibraryBound());
}

TEST_F(InsUnitsWarningTest, OtherwiseItAsksThroughTheTaskDialog) {
    // None of these contains 4 or 32, not even 1 | 8 | 64 | 128, which is 201, so every pass asks.
    for (int bits : {0, 1, 8, 64, 1 | 8 | 64 | 128}) {
        SCOPED_TRACE(bits);
        morvane::setExtraCmdActiveBits(bits);
        ui_.answerTaskDialog(1);
        EXPECT_EQ(showInsUnitsWarning(), 1);
    }
    EXPECT_TRUE(ksTaskDialogLibraryBound());
    // One dialog for each of the five passes. The assertion stops the test before front() could
    // run on an empty list.
    ASSERT_EQ(ui_.taskDialogs().size(), 5u);
    const auto& shown = ui_.taskDialogs().front();
    EXPECT_EQ(shown.title, L"Insertion Units - Unitless");
    ASSERT_EQ(shown.choices.size(), 2u);
    EXPECT_EQ(shown.choices[1].result, 2);
}

TEST_F(InsUnitsWarningTest, OnlyTheKeepAnswerGivesTwo) {
    // Values that match no choice, such as 0 and -1, count as 1 and not as the keep answer 2.
    const std::pair<int, int> cases[] = {{1, 1}, {6, 1}, {0, 1}, {-1, 1}, {2, 2}};
    for (const auto& [answer, result] : cases) {
        SCOPED_TRACE(answer);
        ui_.answerTaskDialog(answer);
        EXPECT_EQ(showInsUnitsWarning(), result);
    }
    EXPECT_EQ(ui_.taskDialogs().size(), 5u);
}

// A failure gives the same 2 as the keep answer, so the result alone cannot tell them apart. The
// empty list of shown dialogs at the end does.
TEST_F(InsUnitsWarningTest, ADefinitionThatDoesNotLoadGivesTwoWithoutShowingAnything) {
    // The library binds, but its definitions lack the dialog.
    rebindKsTaskDialogLibraryForTests(libraryWithDefinitions(
        "[dialog]\nfile=/MvTaskDialogs;component/TaskDialogs.xaml\nid=Units.Other\ntitle=t\nchoice=1 OK\n"));
    // Had the dialog been shown, this answer would have made the result 1.
    ui_.answerTaskDialog(1);
    EXPECT_EQ(showInsUnitsWarning(), 2);
    EXPECT_TRUE(ksTaskDialogLibraryBound());

    // No library at all, or one without the interface: it is not bound, nor tried again.
    for (const fs::path& file : {folder_ / "missing.so", fs::path(MV_BIN_DIR) / "libmvwin32.so"}) {
        SCOPED_TRACE(file.string());
        rebindKsTaskDialogLibraryForTests(file);
        EXPECT_EQ(showInsUnitsWarning(), 2);
        EXPECT_EQ(showInsUnitsWarning(), 2);
        EXPECT_FALSE(ksTaskDialogLibraryBound());
        // Used directly, the class reports the missing library as 0 from both calls. The 2 is
        // therefore made by showInsUnitsWarning.
        KsTaskDialog dialog;
        EXPECT_EQ(dialog.LoadFromFile(kInsUnitsTaskDialogFile, kInsUnitsTaskDialogId, nullptr, 1), 0);
        EXPECT_EQ(dialog.ShowDialog(nullptr), 0);
    }
    EXPECT_TRUE(ui_.taskDialogs().empty());
    EXPECT_EQ(ui_.pendingLines(), 0u);
}

// Notes whether the host's main window was disabled while the task dialog was up.
class OwnerWatchingUi : public morvane::TestUserInterface {
  public:
    HWND owner = nullptr;
    bool ownerDisabled = false;
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override {
        // Sampled before the base class supplies the answer, while the owner is still in its modal
        // state. Without an owner set the flag stays false.
        ownerDisabled = owner != nullptr && IsWindowEnabled(owner) == 0;
        return TestUserInterface::taskDialog(title, text, choices);
    }
};

// A main window for the host's thread object, taken away again at the end of the test.
class MainWindowScope {
  public:
    // Builds a plain captioned window and makes it the thread's main window. If creation fails,
    // window() is null and wnd_ stays unattached, which the test checks first.
    MainWindowScope() {
        win32::DialogTemplate frame;
        frame.style = WS_POPUP | WS_CAPTION;
        frame.title = L"Morvane";
        window_ = win32::createDialog(frame, nullptr);
        if (window_ != nullptr) {
            wnd_.Attach(window_);
        }
        previous_ = AfxGetThread()->m_pMainWnd;
        AfxGetThread()->m_pMainWnd = &wnd_;
    }
    ~MainWindowScope() {
        // The thread gets its former main window back before wnd_ loses its handle. Detaching
        // comes before DestroyWindow, so the CWnd destructor has no window left to destroy.
        AfxGetThread()->m_pMainWnd = previous_;
        wnd_.Detach();
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
    }
    // The thread holds the address of wnd_, so a copy would restore the pointer twice and destroy
    // the window twice.
    MainWindowScope(const MainWindowScope&) = delete;
    MainWindowScope& operator=(const MainWindowScope&) = delete;
    HWND window() const { return window_; }

  private:
    HWND window_ = nullptr;
    CWnd wnd_;
    CWnd* previous_ = nullptr;
};

TEST_F(InsUnitsWarningTest, TheHostsMainWindowOwnsTheTaskDialog) {
    const MainWindowScope mainWindow;
    ASSERT_NE(mainWindow.window(), nullptr);
    OwnerWatchingUi ui;
    // Takes over from the fixture's ui_ for this test. It is declared after mainWindow and so ends
    // before the owner window is destroyed.
    const win32::ScopedUserInterface scoped(ui);
    ui.owner = mainWindow.window();
    ui.answerTaskDialog(2);
    EXPECT_EQ(showInsUnitsWarning(), 2);
    EXPECT_TRUE(ui.ownerDisabled);
    // The owner must be usable again once the task dialog has closed.
    EXPECT_NE(IsWindowEnabled(mainWindow.window()), 0);
}

}  // namespace
