// The host's command handling in process: one line at a time through the test interface.
#include "app/command_line.h"
#include "support/test_ui.h"

#include <morvane/drawing.h>

#include <gtest/gtest.h>

#include <win32/ui.h>

#include <string>

namespace {

class CommandLine : public ::testing::Test {
  protected:
    CommandLine() { morvane::resetHostForTests(); }
    ~CommandLine() override { morvane::resetHostForTests(); }

    // What one line writes.
    std::wstring said(const wchar_t* line) {
        ui.clearOutput();
        EXPECT_TRUE(morv::runCommandLine(line)) << line;
        return ui.output();
    }

    morvane::TestUserInterface ui;
    win32::ScopedUserInterface scope{ui};
};

TEST_F(CommandLine, HostCommandsAnswerInAnyCaseAndRefuseWhatDoesNotFit) {
    const struct {
        const wchar_t* line;
        const wchar_t* answer;
    } cases[] = {
        {L"setvar luprec 3", L""},
        {L"  GETVAR   LUPREC \r", L"LUPREC=3\n"},
        {L"SETVAR LUPREC abc", nullptr},
        {L"FROB", L"Unknown command \"FROB\".\n"},
        {L"QUIT now", L"Usage: QUIT\n"},
        {L"; a comment", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        const std::wstring output = said(c.line);
        if (c.answer != nullptr) {
            EXPECT_EQ(output, c.answer) << c.line;
        } else {
            EXPECT_FALSE(output.empty()) << c.line;
        }
    }
    EXPECT_EQ(said(L"GETVAR LUPREC"), L"LUPREC=3\n");  // the refusal changed nothing
}

TEST_F(CommandLine, QuitEndsTheLoopAndTheLoopEndsWithTheInput) {
    EXPECT_FALSE(morv::runCommandLine(L"quit"));
    ui.line(L"SETVAR LUPREC 5").line(L"QUIT").line(L"SETVAR LUPREC 6");
    morv::commandLoop();
    EXPECT_EQ(ui.pendingLines(), 1u);
    ui.clearOutput();
    ui.line(L"GETVAR LUPREC");
    morv::commandLoop();  // the line left over, then the end of the input
    EXPECT_EQ(ui.pendingLines(), 0u);
    EXPECT_NE(ui.output().find(L"LUPREC=6\n"), std::wstring::npos) << ui.output();
}

}  // namespace
