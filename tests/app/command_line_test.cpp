// The host's command handling in process: one line at a time through the test interface.
#include "app/command_line.h"
#include "support/test_ui.h"

#include <host/mvhost.h>
#include <morvane/drawing.h>
#include <win32/format.h>
#include <win32/text.h>

#include <gtest/gtest.h>

#include <win32/ui.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs host commands inside the test process, either one line at a time through said or as a queue
// of lines that the command loop reads until QUIT or the end of the input, and compares the text
// written. A scripted interface takes the place of the terminal: tests queue answers on it and
// read its output back. The settings live in the process and outlast a test, so the host is reset
// before and after each one; within a test they carry over from line to line, and several checks
// rely on that.
class CommandLine : public ::testing::Test {
  protected:
    CommandLine() { morvane::resetHostForTests(); }
    ~CommandLine() override { morvane::resetHostForTests(); }

    // What one line writes.
    std::wstring said(const wchar_t* line) {
        ui.clearOutput();
        // runCommandLine returns false when the session is to end, so this helper suits only lines
        // that keep it going. A plain quit is tested directly, while "QUIT now" is refused and may
        // pass through here.
        EXPECT_TRUE(morv::runCommandLine(line)) << line;
        return ui.output();
    }

    morvane::TestUserInterface ui;
    // Must stay below ui: members are destroyed in reverse order, so the interface is withdrawn
    // before the object behind it is gone.
    win32::ScopedUserInterface scope{ui};
};

TEST_F(CommandLine, HostCommandsAnswerInAnyCaseAndRefuseWhatDoesNotFit) {
    // A null answer asks for some message without fixing its words. The rows build on each other:
    // the first sets LUPREC to 3, which the second reads back through extra blanks and a trailing
    // carriage return.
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
    // The first loop must stop at QUIT and leave the third line queued. The second loop then runs
    // it, which is why GETVAR answers 6 and not 5.
    EXPECT_EQ(ui.pendingLines(), 1u);
    ui.clearOutput();
    ui.line(L"GETVAR LUPREC");
    morv::commandLoop();  // the line left over, then the end of the input
    EXPECT_EQ(ui.pendingLines(), 0u);
    EXPECT_NE(ui.output().find(L"LUPREC=6\n"), std::wstring::npos) << ui.output();
}

// SETVAR asks for what the line leaves out; an empty answer or a cancel changes nothing.
TEST_F(CommandLine, SetVarAsksForTheNameAndTheValue) {
    const struct {
        const wchar_t* line;
        std::vector<const wchar_t*> answers;  // null: a cancel
        const wchar_t* asked;                 // the prompts, in order
        const wchar_t* luprec;                // LUPREC afterwards
    } cases[] = {
        {L"SETVAR", {L" luprec ", L"3"}, L"Variable name: New value for LUPREC <4>: ", L"3"},
        {L"SETVAR LUPREC", {L"6"}, L"New value for LUPREC <4>: ", L"6"},
        {L"SETVAR", {L"LUPREC 2"}, L"Variable name: ", L"2"},
        {L"SETVAR LUPREC", {L""}, L"New value for LUPREC <4>: ", L"4"},
        {L"SETVAR", {nullptr}, L"Variable name: ", L"4"},
        {L"SETVAR LUPREC", {L"^C"}, L"New value for LUPREC <4>: ", L"4"},
        {L"SETVAR", {L"NOSUCH"}, L"Variable name: Unknown variable name \"NOSUCH\".\n", L"4"},
    };
    for (const auto& c : cases) {
        // Puts LUPREC back to 4, the value shown in the prompts as <4>, so that no row depends on
        // the one before.
        morvane::resetHostForTests();
        for (const wchar_t* answer : c.answers) {
            answer != nullptr ? ui.line(answer) : ui.cancelLine();
        }
        // The answers are not echoed, so the output is the prompts alone. The row answering
        // "LUPREC 2" gives the name and the value together and must not be asked a second time.
        EXPECT_EQ(said(c.line), c.asked) << c.line;
        // An answer left in the queue would mean that a prompt was not shown, and it would be read
        // by a later row.
        EXPECT_EQ(ui.pendingLines(), 0u) << c.line;
        EXPECT_EQ(said(L"GETVAR LUPREC"), std::wstring(L"LUPREC=") + c.luprec + L"\n") << c.line;
    }
}

// ANGBASE takes an angle that carries its unit; a bare number stays radians, and one beyond a
// full turn is kept but questioned.
TEST_F(CommandLine, SetVarAngBaseReadsAnglesWithTheirUnits) {
    // A right angle is written four ways: 90 degrees, 100 grads, north, and pi/2 in radians. "N
    // 45d E" is 45 degrees from north towards east, which leaves 45 degrees from the east axis,
    // 0.7854. A full turn is 6.2832, so 6.28 passes in silence while 90 and -7 are questioned; the
    // sign does not matter.
    const struct {
        const wchar_t* value;
        double radians;
        const wchar_t* answer;
    } cases[] = {
        {L"90d", 1.5707963267948966, L""},
        {L"100g", 1.5707963267948966, L""},
        {L"N", 1.5707963267948966, L""},
        {L"1.5708r", 1.5708, L""},
        {L"N 45d E", 0.78539816339744828, L""},
        {L"-90d", -1.5707963267948966, L""},
        {L"0.5", 0.5, L""},
        {L"6.28", 6.28, L""},
        {L"90", 90.0, L"90 radians is more than a full turn; for degrees write 90d\n"},
        {L"-7", -7.0, L"-7 radians is more than a full turn; for degrees write -7d\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(said((std::wstring(L"SETVAR ANGBASE ") + c.value).c_str()), c.answer) << c.value;
        EXPECT_DOUBLE_EQ(ShareMVSysVar::getANGBASE(), c.radians) << c.value;
    }
    EXPECT_EQ(said(L"SETVAR ANGBASE 90x"),
              L"ANGBASE needs an angle with its unit (90d, 100g, N, 1.5708r) or a number of radians, not "
              L"\"90x\".\n");
    // The refused 90x leaves the value of the table's last row in place, so a row added at the end
    // changes this number as well.
    EXPECT_DOUBLE_EQ(ShareMVSysVar::getANGBASE(), -7.0);
}

TEST_F(CommandLine, HelpNamesOneCommandAndWrapsAtWords) {
    EXPECT_EQ(said(L"help quit"),
              L"  QUIT                                end the session (asks first when the\n"
              L"                                      drawing has unsaved changes)\n"
              L"  help topic QUIT, page docs/help/quit.md\n");
    // Each host command's page is there.
    std::wistringstream listed(said(L"HELP"));
    for (std::wstring line; std::getline(listed, line);) {
        // Two blanks of indent mark a line that starts a command; deeper ones continue a
        // description, and the entry for comments has no page.
        if (line.starts_with(L"  ") && !line.starts_with(L"   ") && !line.starts_with(L"  ;")) {
            // For "  QUIT   ..." the next blank after position 2 is at 6, so 6 - 2 = 4 characters
            // make the name.
            const std::wstring name = line.substr(2, line.find(L' ', 2) - 2);
            const std::wstring answer = said((L"HELP " + name).c_str());
            const auto page = answer.find(L"page ");
            ASSERT_NE(page, std::wstring::npos) << win32::toUtf8(answer);
            // The 5 steps over "page "; what follows up to the end of the line is a path relative
            // to the source folder.
            const std::wstring file = answer.substr(page + 5, answer.find(L'\n', page) - page - 5);
            EXPECT_TRUE(
                std::filesystem::is_regular_file(std::filesystem::path(MV_SOURCE_DIR) / win32::toUtf8(file)))
                << win32::toUtf8(file);
        }
    }
    EXPECT_EQ(said(L"HELP FROB"), L"There is no command FROB: HELP lists them.\n");
    EXPECT_EQ(said(L"HELP SETVAR GETVAR"), L"Usage: HELP [NAME]\n");
    // Every line fits 80 columns and breaks only between words: joined, the lines give the texts.
    const std::wstring list = said(L"HELP");
    std::wstring joined;
    std::wistringstream lines(list);
    for (std::wstring line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << win32::toUtf8(line);
        // Each line is trimmed and joined with a single blank, so a description broken between
        // words reads as one text again, while a break inside a word would leave a blank there and
        // the search below would fail.
        joined += L" " + std::wstring(win32::trimBlanks(line));
    }
    EXPECT_NE(joined.find(L"open a drawing file (asks first when the drawing in use has unsaved changes)"),
              std::wstring::npos)
        << win32::toUtf8(list);
}

// A person's empty line at the command prompt runs the last command again; a script's does not.
TEST_F(CommandLine, AnEmptyLineRepeatsTheLastCommandForAPerson) {
    struct PersonUserInterface : morvane::TestUserInterface {
        bool typedByPerson() const override { return true; }
        // Keeps the function that decides whether a blank ends the command name, so the test can
        // question it after the loop, and reads the line itself from the usual queue.
        std::optional<std::wstring> readCommand(
            std::wstring_view prompt, const std::function<bool(std::wstring_view)>& endsName) override {
            spaceEnds = endsName;
            return readLine(prompt);
        }
        std::function<bool(std::wstring_view)> spaceEnds;
    } person;
    ui.line(L"GETVAR LUPREC").line(L"");
    morv::commandLoop();
    // The empty line yields just another prompt here, since this interface does not report a
    // person typing; the third prompt meets the end of the input.
    EXPECT_EQ(ui.output(), L"Command: LUPREC=4\nCommand: Command: ");

    // Hides the fixture's member of the same name and puts the new interface in front of it until
    // the test ends.
    win32::ScopedUserInterface scope(person);
    // A line of blanks repeats just as an empty one does. Neither the unknown FROB nor the comment
    // becomes the last command, so each later repeat runs GETVAR again.
    person.line(L"GETVAR LUPREC").line(L"").line(L"FROB").line(L"  ").line(L"; note").line(L"");
    morv::commandLoop();
    EXPECT_EQ(person.output(),
              L"Command: LUPREC=4\nCommand: LUPREC=4\nCommand: Unknown command \"FROB\".\nCommand: LUPREC=4\n"
              L"Command: Command: LUPREC=4\nCommand: ");
    // Space ends the line after a name that takes nothing after it.
    ASSERT_TRUE(person.spaceEnds);
    // SETVAR and HELP take words after their name, so a blank must not end them; the unknown FROB
    // is also left open, and quit is recognised in small letters.
    for (const auto& [name, ends] : std::initializer_list<std::pair<const wchar_t*, bool>>{
             {L"quit", true}, {L"SAVE", true}, {L"SETVAR", false}, {L"HELP", false}, {L"FROB", false}}) {
        EXPECT_EQ(person.spaceEnds(name), ends) << win32::toUtf8(name);
    }
}

}  // namespace
