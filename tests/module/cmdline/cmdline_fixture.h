// The module attached to the real resource library with its string module open, a new drawing
// with an empty journal, and the test user interface answering the prompts.
#pragma once

#include "entry/resource_module.h"
#include "support/attached_module.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include "support/test_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

class CommandLineTest : public AttachedModuleTest {
  protected:
    void SetUp() override {
        AttachedModuleTest::SetUp();
        openStringModule();
        ASSERT_NE(resourceModule.stringHandle, nullptr);
    }
    void TearDown() override {
        closeStringModule();
        AttachedModuleTest::TearDown();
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

    static std::size_t count(const std::wstring& text, const std::wstring& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) {
            ++n;
        }
        return n;
    }
};

using J = morvane::JournalEntry;
