// The module attached to the real resource library with its string module open, a new drawing
// with an empty journal, and the test user interface answering the prompts.
#pragma once

#include "module/resource_module.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include <morvane/test_ui.h>
#include <win32/library.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        morvane::resetHostForTests();
        savedPath_ = win32::librarySearchPath();
        win32::setLibrarySearchPath({std::filesystem::path(MV_BIN_DIR)});
        instance_ = win32::registerCodeModule(std::filesystem::path(MV_BIN_DIR) / "units.mvx");
        ASSERT_NE(attach(instance_, kResourceLibraryName), 0);
        openStringModule();
        ASSERT_NE(resourceModule.stringHandle, nullptr);
    }
    void TearDown() override {
        closeStringModule();
        detach();
        win32::unregisterCodeModule(instance_);
        win32::setLibrarySearchPath(savedPath_);
        morvane::resetHostForTests();
    }

    // Sets variables as a drawing might hold them, without journal entries.
    static void drawing(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
        for (const auto& [name, value] : values) {
            ASSERT_TRUE(morvane::setVariableFromText(name, value).ok) << testing::PrintToString(name);
        }
        morvane::clearJournal();
    }

    // Queues answers: an empty text is Enter, nullptr cancels.
    void answers(std::initializer_list<const wchar_t*> lines) {
        for (const wchar_t* line : lines) {
            if (line == nullptr) {
                ui_.cancelLine();
            } else {
                ui_.line(line);
            }
        }
    }

    static std::vector<morvane::JournalEntry> writes() { return morvane::journal(); }

    static std::size_t count(const std::wstring& text, const std::wstring& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) {
            ++n;
        }
        return n;
    }

    HINSTANCE instance_ = nullptr;
    std::vector<std::filesystem::path> savedPath_;
    morvane::TestUserInterface ui_;
    win32::ScopedUserInterface scopedUi_{ui_};
};

using J = morvane::JournalEntry;
