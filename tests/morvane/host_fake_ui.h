// A user interface for the host's tests: answers queued lines and keeps what was written.
#pragma once

#include <morvane/drawing.h>

#include <gtest/gtest.h>

#include <win32/ui.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace morvane::hosttest {

class FakeUi : public win32::UserInterface {
  public:
    // nullopt stands for the end of input.
    std::deque<std::optional<std::wstring>> lines;
    std::vector<std::wstring> prompts;
    std::wstring written;

    FakeUi& line(std::wstring text) {
        lines.emplace_back(std::move(text));
        return *this;
    }

    bool dialogAction(HWND /*dialog*/) override { return false; }
    int messageBox(std::wstring_view, std::wstring_view, UINT) override { return IDCANCEL; }
    int taskDialog(std::wstring_view, std::wstring_view, const std::vector<Choice>&) override {
        return IDCANCEL;
    }
    std::optional<std::wstring> readLine(std::wstring_view prompt) override {
        prompts.emplace_back(prompt);
        if (lines.empty()) {
            return std::nullopt;
        }
        auto next = std::move(lines.front());
        lines.pop_front();
        return next;
    }
    void write(std::wstring_view text) override { written += text; }
};

// A fresh drawing and host state for every test, and the fake as the current interface.
class HostTest : public ::testing::Test {
  protected:
    HostTest() { resetHostForTests(); }
    ~HostTest() override { resetHostForTests(); }

    FakeUi ui;
    win32::ScopedUserInterface scope{ui};
};

}  // namespace morvane::hosttest
