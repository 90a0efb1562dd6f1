/*
 * Drives the one process-wide resourceModule record through attach, detach, DllMain, the string
 * module functions and ResourceScope, checking handles, reference counts and the chain of
 * extension libraries after the steps. The fixture registers units.mvx as a code module and points
 * the library search at its folder; a test makes loading fail by pointing the search at an empty
 * folder instead. The dialog handle and the string handle each hold a reference of their own to
 * the library, given back by detach and closeStringModule respectively. Message boxes land in a
 * test user interface, where they can be counted.
 */
#include "entry/resource_module.h"

#include <host/mvexport.h>
#include <host/mvhost.h>
#include <morvane/drawing.h>
#include "support/test_ui.h"
#include "support/temp_folder.h"
#include <win32/library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>

// Declared here so that the tests can call it as the loader would, with a reason of their
// choosing.
MV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

namespace fs = std::filesystem;

bool chainHasResource(HINSTANCE resource) {
    const auto chain = mfc::extensionLibraries();
    return std::any_of(chain.begin(), chain.end(),
                       [&](const CDynLinkLibrary* library) { return library->m_hResource == resource; });
}

// Searches by the module's own handle, which a test still knows after a detach or a failed attach
// has left dialogHandle null.
bool chainHasModule(HINSTANCE module) {
    const auto chain = mfc::extensionLibraries();
    return std::any_of(chain.begin(), chain.end(),
                       [&](const CDynLinkLibrary* library) { return library->m_hModule == module; });
}

// The module record is process-wide: every test starts and ends detached, with no string handle
// and the real library on the search path.
class ResourceModuleTest : public ::testing::Test {
  protected:
    // chainBefore_ is taken last, so the tests compare with the count they started from and need
    // not assume an empty chain. A failed ASSERT here skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        morvane::resetHostForTests();
        savedPath_ = win32::librarySearchPath();
        win32::setLibrarySearchPath({fs::path(MV_BIN_DIR)});
        instance_ = win32::registerCodeModule(fs::path(MV_BIN_DIR) / "units.mvx");
        ASSERT_NE(instance_, nullptr);
        chainBefore_ = mfc::extensionLibraryCount();
    }
    // Needs no knowledge of what the test left open, because detach and closeStringModule do
    // nothing when there is nothing to release. Both run while instance_ is still registered.
    void TearDown() override {
        detach();
        closeStringModule();
        win32::unregisterCodeModule(instance_);
        win32::setLibrarySearchPath(savedPath_);
    }

    // Replaces the whole search path, so the next load of the library fails. A test that needs
    // loading to work again sets MV_BIN_DIR back itself.
    void searchNowhere() {
        ASSERT_FALSE(emptyFolder_.empty());
        win32::setLibrarySearchPath({emptyFolder_});
    }

    HINSTANCE instance_ = nullptr;
    int chainBefore_ = 0;
    std::vector<fs::path> savedPath_;
    testsupport::TempFolder scratch_{"mv-module-test"};
    // Members are initialised in the order of declaration, so this must stay below scratch_, whose
    // path it copies.
    const fs::path emptyFolder_ = scratch_.path();
    morvane::TestUserInterface ui_;
    // Refers to ui_ and must stay below it: it is then destroyed first, while ui_ still exists.
    win32::ScopedUserInterface scopedUi_{ui_};
};

TEST_F(ResourceModuleTest, AttachLoadsTheLibraryAndJoinsTheResourceSearch) {
    ASSERT_NE(attach(instance_, kResourceLibraryName), 0);
    const ResourceModule& module = resourceModule;
    EXPECT_NE(module.attached, 0);
    ASSERT_NE(module.dialogHandle, nullptr);
    EXPECT_TRUE(module.ownsDialogHandle);
    EXPECT_EQ(module.extensionModule.hModule, instance_);
    EXPECT_EQ(module.extensionModule.hResource, module.dialogHandle);
    EXPECT_EQ(module.stringHandle, nullptr);
    // One reference, held by the record because ownsDialogHandle is set; detach has to bring it to
    // 0.
    EXPECT_EQ(win32::moduleReferenceCount(module.dialogHandle), 1);
    EXPECT_EQ(mfc::extensionLibraryCount(), chainBefore_ + 1);
    EXPECT_TRUE(chainHasResource(module.dialogHandle));
    EXPECT_TRUE(ui_.messageBoxes().empty());

    // The search without a module handle finds the library's strings through the chain.
    CString text;
    EXPECT_TRUE(text.LoadString(28));
    EXPECT_EQ(text, L"Decimal");

    // A second attach answers failure and changes nothing.
    const HINSTANCE dialogHandle = module.dialogHandle;
    // The count must stay at 1: a reference taken by the refused attach would keep the library
    // loaded after the single detach below.
    EXPECT_EQ(attach(instance_, kResourceLibraryName), 0);
    EXPECT_NE(module.attached, 0);
    EXPECT_EQ(module.dialogHandle, dialogHandle);
    EXPECT_EQ(win32::moduleReferenceCount(dialogHandle), 1);
    EXPECT_EQ(mfc::extensionLibraryCount(), chainBefore_ + 1);

    detach();
    EXPECT_EQ(module.attached, 0);
    EXPECT_EQ(module.dialogHandle, nullptr);
    EXPECT_FALSE(module.ownsDialogHandle);
    // Uses the local copy of the handle, since detach has already cleared the one in the record.
    EXPECT_EQ(win32::moduleReferenceCount(dialogHandle), 0);
    EXPECT_EQ(mfc::extensionLibraryCount(), chainBefore_);
    EXPECT_FALSE(chainHasModule(instance_));
}

// Goes through DllMain to show that a failed attach reaches the loader as FALSE, and that the
// failure is rolled back far enough for the same process to attach later.
TEST_F(ResourceModuleTest, MissingLibraryFailsWithOneMessageAndLeavesNothingRegistered) {
    searchNowhere();
    EXPECT_EQ(DllMain(instance_, DLL_PROCESS_ATTACH, nullptr), FALSE);

    ASSERT_EQ(ui_.messageBoxes().size(), 1u);
    EXPECT_EQ(ui_.messageBoxes()[0].text, L"unitsRes.dll not found");
    EXPECT_EQ(ui_.messageBoxes()[0].type, MB_OK);
    const ResourceModule& module = resourceModule;
    EXPECT_EQ(module.attached, 0);
    EXPECT_EQ(module.dialogHandle, nullptr);
    EXPECT_FALSE(module.ownsDialogHandle);
    EXPECT_EQ(module.extensionModule.hModule, nullptr);
    EXPECT_EQ(mfc::extensionLibraryCount(), chainBefore_);
    EXPECT_FALSE(chainHasModule(instance_));

    // Detach after the failed attach does nothing; a later attach with the library works.
    EXPECT_EQ(DllMain(instance_, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(mfc::extensionLibraryCount(), chainBefore_);
    win32::setLibrarySearchPath({fs::path(MV_BIN_DIR)});
    EXPECT_EQ(DllMain(instance_, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_NE(module.dialogHandle, nullptr);
    // Still the one message from the failed attempt; a successful attach adds none.
    EXPECT_EQ(ui_.messageBoxes().size(), 1u);
}

// A null instance makes attach fail even though the library is on the search path. Unlike the
// missing library, this failure shows no message box.
TEST_F(ResourceModuleTest, FailedFrameworkInitialisationFailsSilently) {
    EXPECT_EQ(attach(nullptr, kResourceLibraryName), 0);
    EXPECT_EQ(resourceModule.attached, 0);
    EXPECT_EQ(resourceModule.dialogHandle, nullptr);
    EXPECT_TRUE(ui_.messageBoxes().empty());
    EXPECT_EQ(mfc::extensionLibraryCount(), chainBefore_);
}

TEST_F(ResourceModuleTest, DllMainDispatchesByReason) {
    EXPECT_EQ(DllMain(instance_, DLL_PROCESS_DETACH, nullptr), TRUE);  // without attach: nothing
    EXPECT_EQ(resourceModule.attached, 0);
    EXPECT_EQ(mfc::extensionLibraryCount(), chainBefore_);

    ASSERT_EQ(DllMain(instance_, DLL_PROCESS_ATTACH, nullptr), TRUE);
    const HINSTANCE dialogHandle = resourceModule.dialogHandle;
    // Thread notifications answer TRUE but must leave the record alone: a second load would show
    // as a count of 2, an early release as 0.
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH}) {
        EXPECT_EQ(DllMain(instance_, reason, nullptr), TRUE);
        EXPECT_NE(resourceModule.attached, 0);
        EXPECT_EQ(resourceModule.dialogHandle, dialogHandle);
        EXPECT_EQ(win32::moduleReferenceCount(dialogHandle), 1);
    }
    EXPECT_EQ(DllMain(instance_, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(resourceModule.attached, 0);
    EXPECT_EQ(win32::moduleReferenceCount(dialogHandle), 0);
}

TEST_F(ResourceModuleTest, StringModuleOpensOnceAndClosesOnce) {
    closeStringModule();  // nothing open: nothing happens
    EXPECT_EQ(resourceModule.stringHandle, nullptr);

    openStringModule();
    const HINSTANCE handle = resourceModule.stringHandle;
    ASSERT_NE(handle, nullptr);
    // The second open keeps the handle and takes no further reference, so one close is enough to
    // bring the count to 0.
    openStringModule();
    EXPECT_EQ(resourceModule.stringHandle, handle);
    EXPECT_EQ(win32::moduleReferenceCount(handle), 1);

    CString text;
    EXPECT_TRUE(loadModuleString(text, 31));
    EXPECT_EQ(text, L"Scientific");
    // The text still holds "Scientific" from the load before, so the check for empty shows that a
    // failed load clears it.
    EXPECT_FALSE(loadModuleString(text, 4));  // no such string
    EXPECT_TRUE(text.IsEmpty());

    closeStringModule();
    EXPECT_EQ(resourceModule.stringHandle, nullptr);
    EXPECT_EQ(win32::moduleReferenceCount(handle), 0);
    EXPECT_FALSE(loadModuleString(text, 31));
    closeStringModule();
}

// Loading the same library twice gives the same handle with a count of 2. Closing the string
// module drops only its own reference, so the dialogs keep their resources.
TEST_F(ResourceModuleTest, StringModuleSharesTheAttachedLibrary) {
    ASSERT_NE(attach(instance_, kResourceLibraryName), 0);
    openStringModule();
    EXPECT_EQ(resourceModule.stringHandle, resourceModule.dialogHandle);
    EXPECT_EQ(win32::moduleReferenceCount(resourceModule.dialogHandle), 2);
    closeStringModule();
    EXPECT_EQ(win32::moduleReferenceCount(resourceModule.dialogHandle), 1);  // held until detach
}

// A failed open leaves the handle null and is not remembered, so the next open searches again. The
// handle opened at the end is released by TearDown.
TEST_F(ResourceModuleTest, FailedStringLoadIsTriedAgainLater) {
    searchNowhere();
    openStringModule();
    EXPECT_EQ(resourceModule.stringHandle, nullptr);
    CString text;
    EXPECT_FALSE(loadModuleString(text, 31));

    win32::setLibrarySearchPath({fs::path(MV_BIN_DIR)});
    openStringModule();
    EXPECT_NE(resourceModule.stringHandle, nullptr);
    EXPECT_TRUE(loadModuleString(text, 31));
}

TEST_F(ResourceModuleTest, ResourceScopeRestoresTheCurrentModuleOnEveryExit) {
    ASSERT_NE(attach(instance_, kResourceLibraryName), 0);
    // A handle different from the library's, so that a scope which failed to restore it would be
    // noticed.
    const HINSTANCE outer = win32::registerCodeModule(fs::path(MV_BIN_DIR) / "outer-module");
    AfxSetResourceHandle(outer);
    {
        const ResourceScope scope;
        EXPECT_EQ(AfxGetResourceHandle(), resourceModule.dialogHandle);
        {
            const ResourceScope nested;
            EXPECT_EQ(AfxGetResourceHandle(), resourceModule.dialogHandle);
        }
        EXPECT_EQ(AfxGetResourceHandle(), resourceModule.dialogHandle);
    }
    EXPECT_EQ(AfxGetResourceHandle(), outer);

    // Unwinding destroys the scope before the exception reaches the macro, so the earlier module
    // must be current again by the next check.
    EXPECT_THROW(
        {
            const ResourceScope scope;
            throw std::runtime_error("guarded work failed");
        },
        std::runtime_error);
    EXPECT_EQ(AfxGetResourceHandle(), outer);

    // Without a dialog handle the host refuses the push; the scope must not pop an outer push.
    detach();
    ASSERT_TRUE(mvDocManagerPtr()->pushResourceModule(outer));
    {
        const ResourceScope scope;
        EXPECT_EQ(AfxGetResourceHandle(), outer);
    }
    // The current handle is outer with or without the push, so it cannot show a wrong pop by the
    // scope. This pop succeeding shows that the push was still there.
    EXPECT_TRUE(mvDocManagerPtr()->popResourceModule());
    EXPECT_EQ(AfxGetResourceHandle(), outer);

    // Cleared before outer is unregistered, so that the current resource handle does not go on
    // naming a module that is gone.
    AfxSetResourceHandle(nullptr);
    win32::unregisterCodeModule(outer);
}

}  // namespace
