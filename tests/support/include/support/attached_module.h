// The module attached to a resource library as the host's loader attaches it, on a new drawing
// with an empty journal, with the test user interface answering: what the module's tests of its
// commands and dialogs start from.
#pragma once

#include "entry/resource_module.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include "support/test_ui.h"
#include <win32/library.h>
#include <win32/ui.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class AttachedModuleTest : public ::testing::Test {
  protected:
    void SetUp() override { attachTo(std::filesystem::path(MV_BIN_DIR), kResourceLibraryName); }
    void TearDown() override {
        detach();
        if (instance_ != nullptr) {
            win32::unregisterCodeModule(instance_);
            instance_ = nullptr;
        }
        win32::setLibrarySearchPath(savedPath_);
        morvane::setWriteObserver(nullptr);
        morvane::resetHostForTests();
    }

    // Attaches the module to the resource library `file` found in `folder`.
    void attachTo(const std::filesystem::path& folder, const wchar_t* file) {
        morvane::resetHostForTests();
        savedPath_ = win32::librarySearchPath();
        win32::setLibrarySearchPath({folder});
        instance_ = win32::registerCodeModule(std::filesystem::path(MV_BIN_DIR) / "units.mvx");
        ASSERT_NE(instance_, nullptr);
        ASSERT_NE(attach(instance_, file), 0);
    }

    // Sets variables as a drawing might hold them, without journal entries.
    static void drawing(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
        for (const auto& [name, value] : values) {
            ASSERT_TRUE(morvane::setVariableFromText(name, value).ok()) << testing::PrintToString(name);
        }
        morvane::clearJournal();
    }
    static std::vector<morvane::JournalEntry> writes() { return morvane::journal(); }
    // The journal entries of one variable, in order.
    static std::vector<std::wstring> writesOf(const std::wstring& name) {
        std::vector<std::wstring> values;
        for (const auto& entry : morvane::journal()) {
            if (entry.name == name) {
                values.push_back(entry.value);
            }
        }
        return values;
    }

    HINSTANCE instance_ = nullptr;
    std::vector<std::filesystem::path> savedPath_;
    morvane::TestUserInterface ui_;
    win32::ScopedUserInterface scopedUi_{ui_};
};
