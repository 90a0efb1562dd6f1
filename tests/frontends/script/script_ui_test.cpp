// The script user interface: prompts, dialog lines, message boxes and task dialogs from lines of
// text, and the dump of a dialog.
#include "support/templates.h"

#include <morvane/host_state.h>
#include <script/dump.h>
#include <script/script_ui.h>

#include <win32/dialog_template.h>
#include <win32/format.h>
#include <win32/window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace frontend::script {
namespace {

using morvane::anyLineRefused;
using morvane::refuseLine;
using morvane::resetHostState;
using morvane::takeLineRefusal;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testsupport::control;
using testsupport::kShown;

TEST(ScriptPrompts, LinesComeWithoutLineEndsAndAreEchoedAfterThePrompt) {
    // The literal is split before the e because a hex escape takes every hex digit after it: \x9F
    // followed directly by e would be read as one longer escape.
    std::istringstream in(
        "first\r\n  gr\xC3\xB6\xC3\x9F"
        "e \n^C\n\nlast");
    std::ostringstream out;
    ScriptUserInterface ui(in, out, true);
    EXPECT_TRUE(ui.inputPending());
    EXPECT_EQ(ui.readLine(L"One: "), L"first");
    EXPECT_EQ(ui.readLine(L"Two: "), L"  gr\u00F6\u00DFe ");
    EXPECT_EQ(ui.readLine(L"Three: "), L"^C");  // the input functions take it as a cancel
    EXPECT_EQ(ui.readLine(L"Four: "), L"");
    EXPECT_EQ(ui.readLine(L"Five: "), L"last");
    EXPECT_FALSE(ui.inputPending());
    // The last line has no line end and is still delivered. Running out of pending input does not
    // yet count as the end: atEnd turns true once a read has found nothing, and later reads keep
    // answering nullopt.
    EXPECT_FALSE(ui.atEnd());
    EXPECT_EQ(ui.readLine(L"Six: "), std::nullopt);
    EXPECT_TRUE(ui.atEnd());
    EXPECT_EQ(ui.readLine(L"Seven: "), std::nullopt);
    ui.write(L"\u00B0\n");
    // With echo on, a prompt that meets the end of input still gets its line end, as Six and Seven
    // show, so what is written next starts on a fresh line.
    EXPECT_EQ(out.str(),
              "One: first\nTwo:   gr\xC3\xB6\xC3\x9F"
              "e \nThree: ^C\nFour: \nFive: last\nSix: \nSeven: \n\xC2\xB0\n");
}

TEST(ScriptPrompts, LinesWithControlCharactersOtherThanTabAreRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte inside the string, where a plain literal would be cut off
    // at it. The first read passes over the four refused lines, reporting each by its number, and
    // answers the fifth, whose tab is allowed and whose carriage return is dropped.
    std::istringstream in("type 1063 45\0xyz\nbell\a\nesc\x1b[A\ndel\x7f\na\tb\r\nnext\n"s);
    std::ostringstream out;
    ScriptUserInterface ui(in, out, false);
    EXPECT_EQ(ui.readLine(L""), L"a\tb");
    EXPECT_EQ(ui.readLine(L""), L"next");
    EXPECT_EQ(out.str(),
              "Line 1 refused: it holds the control character 0x00.\n"
              "Line 2 refused: it holds the control character 0x07.\n"
              "Line 3 refused: it holds the control character 0x1B.\n"
              "Line 4 refused: it holds the control character 0x7F.\n");
    EXPECT_TRUE(anyLineRefused());
    // The refusal is kept in host state that outlives the user interface object, so without this
    // reset a later test would start with a line already refused.
    resetHostState();
}

// Endless input without a line end, as a device gives it.
class EndlessBuffer : public std::streambuf {
  protected:
    // Each refill hands out another 4096 bytes without a line end, so code that tries to skip to
    // the end of the line does not come back. As underflow requires, the character returned stays
    // unread in the buffer.
    int_type underflow() override {
        chunk_.assign(4096, 'x');
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        return 'x';
    }

  private:
    std::string chunk_;
};

// Gives its text, then fails to allocate as a stream whose buffer cannot grow would.
class StarvedBuffer : public std::streambuf {
  public:
    explicit StarvedBuffer(std::string text) : text_(std::move(text)) {
        // The stream reads straight from the member, so no refill is asked for until the whole
        // text has been used up.
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

  protected:
    // The read functions of std::istream catch what a buffer throws and set badbit, so a reader
    // that looks just for a failed read could mistake this for the end of input.
    int_type underflow() override { throw std::bad_alloc(); }

  private:
    std::string text_;
};

TEST(ScriptPrompts, ALineOverTheLimitIsRefusedWithItsNumberAndSkipped) {
    const std::string tooLong(ScriptUserInterface::kMaxLineBytes + 1, 'x');
    std::istringstream in("first\n" + tooLong + "\n" + std::string(ScriptUserInterface::kMaxLineBytes, 'y') +
                          "\nnext\n");
    std::ostringstream out;
    ScriptUserInterface ui(in, out, false);
    EXPECT_EQ(ui.readLine(L""), L"first");
    EXPECT_EQ(ui.readLine(L"")->size(), ScriptUserInterface::kMaxLineBytes);  // at the limit: taken
    EXPECT_EQ(ui.readLine(L""), L"next");
    EXPECT_EQ(out.str(), "Line 2 refused: it is longer than 65536 bytes.\n");
    EXPECT_TRUE(anyLineRefused());
    resetHostState();
}

TEST(ScriptPrompts, AScriptStopsAtItsFirstRefusedLineWithoutReadingTheRest) {
    using namespace std::string_literals;
    // One way for a script to be stopped: the work reads lines from the interface, and the report
    // is the exact text expected on the error stream, beginning with the name given to
    // stopAtFirstRefusal.
    struct Case {
        const char* name;
        std::function<void(ScriptUserInterface&)> work;
        std::string report;
    };
    // In the endless case, coming back at all is part of the result: skipping the rest of the
    // refused line, as an interface without stopAtFirstRefusal does, would not finish.
    EndlessBuffer endless;
    std::istream endlessIn(&endless);
    std::istringstream controls("ok\nbell\a\nnever\n"s);
    std::istringstream host("ok\nrefused by the host\nnever\n");
    const Case cases[] = {
        {"endless", [](ScriptUserInterface& ui) { EXPECT_EQ(ui.readLine(L""), std::nullopt); },
         "dev:1: Line 1 refused: it is longer than 65536 bytes.\n"},
        {"control",
         [](ScriptUserInterface& ui) {
             EXPECT_EQ(ui.readLine(L""), L"ok");
             EXPECT_EQ(ui.readLine(L""), std::nullopt);
         },
         "dev:2: Line 2 refused: it holds the control character 0x07.\n"},
        {"host",
         [](ScriptUserInterface& ui) {
             EXPECT_EQ(ui.readLine(L""), L"ok");
             EXPECT_EQ(ui.readLine(L""), L"refused by the host");
             // Stands for a host that refuses a command after it was read. The next readLine
             // notices it, reports it under the number of the line last read, 2, and answers
             // nullopt instead of the line that follows.
             refuseLine(L"Unknown command \"REFUSED\".");
             EXPECT_EQ(ui.readLine(L""), std::nullopt);
             EXPECT_FALSE(ui.settleRefusal());  // reported once
         },
         "dev:2: Unknown command \"REFUSED\".\n"},
    };
    // The streams are paired with the cases by index, so both lists have to keep the same order.
    std::istream* inputs[] = {&endlessIn, &controls, &host};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::ostringstream out;
        std::ostringstream err;
        ScriptUserInterface ui(*inputs[i], out, false);
        ui.stopAtFirstRefusal("dev", err);
        cases[i].work(ui);
        EXPECT_EQ(err.str(), cases[i].report) << cases[i].name;
        EXPECT_TRUE(ui.atEnd()) << cases[i].name;
        // The cases share the host state, and a refusal left over from one would be there when the
        // next starts.
        resetHostState();
    }
    std::string rest;
    // The stream still holds the line after the refused one, which shows that stopping consumed
    // nothing beyond it.
    EXPECT_TRUE(std::getline(controls, rest) && rest == "never");
}

TEST(ScriptPrompts, AFailedAllocationIsReportedNotTakenForTheEnd) {
    // The first line can be answered from the buffer alone. The second has no line end when the
    // allocation fails, so what arrived of it may be half a command. It must not be delivered,
    // although text cut off by a true end of input is a valid last line.
    StarvedBuffer starved("GETVAR LUNITS\nSETVAR LUPR");
    std::istream in(&starved);
    std::ostringstream out;
    ScriptUserInterface ui(in, out, false);
    EXPECT_EQ(ui.readLine(L""), L"GETVAR LUNITS");
    EXPECT_EQ(ui.readLine(L""), std::nullopt);
    EXPECT_EQ(out.str(), "Line 2: out of memory while reading it.\n");
    EXPECT_TRUE(anyLineRefused());
    resetHostState();
}

// A stream at the end of a pipe whose writer has not written yet: reading would wait.
class WaitingBuffer : public std::streambuf {
  public:
    bool waited = false;

  protected:
    // The flag records that the stream asked for more input, which on a real pipe would be the
    // moment the program blocks.
    int_type underflow() override {
        waited = true;
        return traits_type::eof();
    }
};

TEST(ScriptPrompts, PendingInputIsOnlyWhatCanBeReadWithoutWaiting) {
    WaitingBuffer waiting;
    std::istream in(&waiting);
    std::ostringstream out;
    ScriptUserInterface ui(in, out, true);
    // Nothing is buffered here, so the answer has to be false, and the flag checked next shows it
    // was found without a refill. A string stream has its text in the buffer from the start, so
    // the same question answers true there.
    EXPECT_FALSE(ui.inputPending());
    EXPECT_FALSE(waiting.waited);

    std::istringstream more("next\n");
    ScriptUserInterface buffered(more, out, true);
    EXPECT_TRUE(buffered.inputPending());
    EXPECT_EQ(buffered.readLine(L""), L"next");
}

TEST(ScriptPrompts, WithoutEchoOnlyThePromptIsWritten) {
    std::istringstream in("a\nb\n");
    std::ostringstream out;
    ScriptUserInterface ui(in, out, false);
    EXPECT_EQ(ui.readLine(L"P: "), L"a");
    EXPECT_EQ(ui.readLine(L"Q: "), L"b");
    EXPECT_EQ(ui.readLine(L"R: "), std::nullopt);
    EXPECT_EQ(out.str(), "P: Q: R: ");
}

// A dialog like the Drawing Units one, built from a template in code.
class ScriptDialogTest : public ::testing::Test {
  protected:
    // Builds and fills the dialog that each test starts from. The items cover the kinds of control
    // the script lines tell apart, among them a disabled edit, a group box and a static text with
    // a line break, quotes and a backslash. The second list gets no selection, which the dump
    // shows as sel=-1.
    ScriptDialogTest() {
        win32::DialogTemplate t;
        t.id = 500;
        t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        t.title = L"Drawing \"Units\"";
        t.items = {
            control(L"ComboBox", 1002, kShown | CBS_DROPDOWNLIST),
            control(L"ComboBox", 1004, kShown | CBS_DROPDOWNLIST),
            control(L"Button", 1010, kShown | BS_AUTOCHECKBOX, L"Clockwise"),
            control(L"Button", 1011, kShown | BS_AUTORADIOBUTTON | WS_GROUP, L"East"),
            control(L"Button", 1012, kShown | BS_AUTORADIOBUTTON, L"North"),
            control(L"Button", 1013, kShown | BS_GROUPBOX | WS_GROUP, L"Sample"),
            control(L"Static", 1014, kShown | SS_LEFT, L"1.5000,2.0039\r\n3.0000<45 \\ \"|]"),
            control(L"Edit", 1063, kShown | ES_LEFT | WS_DISABLED, L"0"),
            control(L"Edit", 1064, kShown | ES_LEFT),
            control(L"Button", IDOK, kShown | BS_DEFPUSHBUTTON, L"OK"),
            control(L"Button", IDCANCEL, kShown | BS_PUSHBUTTON, L"Cancel"),
        };
        dialog = win32::createDialog(t, nullptr);
        ShowWindow(dialog, SW_SHOW);
        // Records each WM_COMMAND as a pair of control id and notification code, so that tests can
        // compare what the dialog was told, and in which order. The handler changes nothing and
        // does not close the dialog, even for OK.
        win32::setMessageHandler(dialog, [this](HWND, UINT message, WPARAM w, LPARAM) -> LRESULT {
            if (message == WM_COMMAND) {
                commands.emplace_back(LOWORD(w), HIWORD(w));
            }
            return 0;
        });
        HWND types = GetDlgItem(dialog, 1002);
        for (auto [text, data] : {std::pair{L"Architectural", 4}, {L"Decimal", 2}, {L"Engineering", 3}}) {
            // The item data is attached through the row number the list answers, so it stays with
            // its text wherever the list put the row.
            const LRESULT row = SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            SendMessageW(types, CB_SETITEMDATA, static_cast<WPARAM>(row), data);
        }
        SendMessageW(types, CB_SETCURSEL, 1, 0);
        HWND precisions = GetDlgItem(dialog, 1004);
        // The last row holds the very characters that separate and close the rows of a dump, to
        // show that they are escaped.
        for (const wchar_t* text : {L"0", L"0.0", L"a|b]"}) {
            SendMessageW(precisions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        // Tests see just the notifications caused by their own script lines, none from the filling
        // above.
        commands.clear();
    }
    // The handler holds this object's pointer. The window is destroyed in the destructor's body,
    // while the vector the handler writes to still exists.
    ~ScriptDialogTest() override { DestroyWindow(dialog); }

    // Runs dialog lines until the input ends; answers what was written.
    std::string run(const std::string& script, bool echo = false) {
        std::istringstream in(script);
        std::ostringstream out;
        ScriptUserInterface ui(in, out, echo);
        // dialogAction answers false once the input has ended, so the loop runs through the whole
        // script. Each call of run has a fresh interface and line count, but the dialog keeps its
        // state from one call to the next.
        while (ui.dialogAction(dialog)) {
        }
        return out.str();
    }

    // The dump before any action, which other tests edit into their expectations. Selections are
    // zero-based, and a row is followed by its data where some was set. Inside texts and rows the
    // dump escapes with a backslash: the row a|b] appears as a\|b\], and a line break as \r\n on
    // the same line, so that each control stays on one line.
    static constexpr const char* kInitialDump =
        "DIALOG 500 \"Drawing \\\"Units\\\"\"\n"
        "1002 COMBOBOX enabled sel=1 [Architectural=4|Decimal=2|Engineering=3]\n"
        "1004 COMBOBOX enabled sel=-1 [0|0.0|a\\|b\\]]\n"
        "1010 BUTTON enabled checked=0 \"Clockwise\"\n"
        "1011 BUTTON enabled checked=0 \"East\"\n"
        "1012 BUTTON enabled checked=0 \"North\"\n"
        "1013 BUTTON enabled \"Sample\"\n"
        "1014 STATIC enabled \"1.5000,2.0039\\r\\n3.0000<45 \\\\ \\\"\\|\\]\"\n"
        "1063 EDIT disabled \"0\"\n"
        "1064 EDIT enabled \"\"\n"
        "1 BUTTON enabled \"OK\"\n"
        "2 BUTTON enabled \"Cancel\"\n";

    HWND dialog = nullptr;
    std::vector<std::pair<int, int>> commands;
};

TEST_F(ScriptDialogTest, DumpShowsEveryControlInTemplateOrder) {
    EXPECT_EQ(win32::toUtf8(dumpDialog(dialog)), kInitialDump);
    EXPECT_EQ(run("dump\n"), kInitialDump);
    // A null handle and a window that is a control, not a dialog, both give an empty text.
    EXPECT_EQ(dumpDialog(nullptr), L"");
    EXPECT_EQ(dumpDialog(GetDlgItem(dialog, 1002)), L"");
}

TEST(ScriptDialog, DumpNamesTheTemplateALibraryDialogWasBuiltFrom) {
    const HMODULE module = LoadLibraryW(win32::fromUtf8(MV_BIN_DIR "/unitsRes.dll").c_str());
    ASSERT_NE(module, nullptr);
    const auto dialogTemplate = win32::loadDialogTemplate(module, 501);
    // The optional is dereferenced from here on, so the test has to stop if the library holds no
    // such dialog.
    ASSERT_TRUE(dialogTemplate.has_value());
    EXPECT_EQ(dialogTemplate->id, 501);
    HWND dialog = win32::createDialog(*dialogTemplate, nullptr);
    const std::wstring dump = dumpDialog(dialog);
    EXPECT_TRUE(dump.starts_with(L"DIALOG 501 \"")) << win32::toUtf8(dump);
    // The dialog line, one per control, and the names the library gives them.
    EXPECT_EQ(static_cast<std::size_t>(std::count(dump.begin(), dump.end(), L'\n')),
              dialogTemplate->items.size() + 2);
    EXPECT_TRUE(
        dump.ends_with(L"\nNAMES East=1051 North=1052 West=1053 South=1054 Other=1055 EastAngle=1056 "
                       L"NorthAngle=1057 WestAngle=1058 SouthAngle=1059 Angle=1063 Pick=1061 OK=1 "
                       L"Cancel=2\n"))
        << win32::toUtf8(dump);
    DestroyWindow(dialog);
    FreeLibrary(module);
}

// Rows can be named by text or by zero-based number: #2 picks the third row, then 0.0 moves the
// selection back to row 1. Spaces around a row's text are dropped, while type keeps those after
// its single separator, inside and at the end. Comment lines and blank lines do nothing and write
// nothing, so the output is the dump alone.
TEST_F(ScriptDialogTest, ActionLinesActAsTheUserWould) {
    const std::string out =
        run("select 1002 Engineering\n"
            "select 1004 #2\n"
            "select 1004  0.0 \n"
            "click 1010\n"
            "click 1012\n"
            "type 1064 hello  world \n"
            "; a comment\n"
            "\n"
            "   \n"
            "dump\n");
    std::string expected = kInitialDump;
    // Replaces the first match. If the text is not found, find answers npos and
    // std::string::replace throws, so an outdated expectation cannot pass unnoticed.
    auto replace = [&](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    // The start of the row list is part of the pattern because it tells this list's selection from
    // that of 1004.
    replace("sel=1 [Arch", "sel=2 [Arch");
    replace("sel=-1", "sel=1");
    replace("checked=0 \"Clockwise", "checked=1 \"Clockwise");
    replace("checked=0 \"North", "checked=1 \"North");
    replace("1064 EDIT enabled \"\"", "1064 EDIT enabled \"hello  world \"");
    EXPECT_EQ(out, expected);
    // A choice is final at once (CBN_SELENDOK, CBN_SELCHANGE); typing sends EN_UPDATE, EN_CHANGE
    // for each of the 13 characters.
    std::vector<std::pair<int, int>> wanted;
    // 1004 stands twice because the script chooses in it twice, and each choice notifies on its
    // own.
    for (int combo : {1002, 1004, 1004}) {
        wanted.insert(wanted.end(), {{combo, CBN_SELENDOK}, {combo, CBN_SELCHANGE}});
    }
    wanted.insert(wanted.end(), {{1010, BN_CLICKED}, {1012, BN_CLICKED}});
    for (int i = 0; i < 13; ++i) {
        wanted.insert(wanted.end(), {{1064, EN_UPDATE}, {1064, EN_CHANGE}});
    }
    EXPECT_EQ(commands, wanted);
}

TEST_F(ScriptDialogTest, LinesThatDoNotFitGetAMessageAndChangeNothing) {
    // Hidden before the dump is taken, so that click 1011 below meets a button the user could not
    // see and the comparison at the end includes this change.
    ShowWindow(GetDlgItem(dialog, 1011), SW_HIDE);
    const std::string shown = win32::toUtf8(dumpDialog(dialog));
    // Each line fails for its own reason: a row that is not there (#3 is one past the last, since
    // rows count from 0), a number that is none, a missing or surplus argument, an unknown id or
    // word, a control of the wrong kind, or one that is disabled or hidden.
    const char* lines[] = {
        "select 1002 Metric",
        "select 1002 #3",
        "select 1002 #-1",
        "select 1002 #x",
        "select 1002",
        "select 9999 Decimal",
        "select 1010 Decimal",
        "click 1063",
        "click 1013",
        "click 1011",
        "click",
        "click abc",
        "click 1010 now",
        "type 1063 5",
        "type 1002 x",
        "frobnicate 1",
        "dump now",
        "ok please",
        "\x01garbage",
        "^C",
    };
    for (const char* line : lines) {
        const std::string out = run(std::string(line) + "\n");
        EXPECT_FALSE(out.empty()) << line;
        EXPECT_EQ(out.back(), '\n') << line;
        // The first line end is also the last character, so the message is exactly one line.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << line << ": one line of message";
    }
    EXPECT_THAT(commands, IsEmpty());
    EXPECT_EQ(win32::toUtf8(dumpDialog(dialog)), shown);
    EXPECT_THAT(run("click 1063\n"), HasSubstr("1063"));
}

TEST_F(ScriptDialogTest, OkAndCancelClickTheDialogsButtonsAndEchoShowsTheLines) {
    // The words are taken in either case and echoed as written. The second line still finds the
    // dialog because the test's handler leaves it open.
    EXPECT_EQ(run("ok\nCANCEL\n", true), "ok\nCANCEL\n");
    EXPECT_THAT(commands, ElementsAre(std::pair{IDOK, BN_CLICKED}, std::pair{IDCANCEL, BN_CLICKED}));
    commands.clear();
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    const std::string out = run("ok\n", true);
    EXPECT_TRUE(out.starts_with("ok\n"));
    // The echo takes 3 characters, so anything longer means that a message followed it.
    EXPECT_GT(out.size(), 3u);
    EXPECT_THAT(commands, IsEmpty());
}

// The template has no controls at all, so there is no button to click and the dialog gets the
// command itself, with the same id and code a button would send. The third dialogAction finds the
// input at its end and answers false.
TEST(ScriptDialog, CancelWithoutACancelButtonSendsItAsEscWould) {
    win32::DialogTemplate t;
    t.style = WS_POPUP;
    HWND dialog = win32::createDialog(t, nullptr);
    ShowWindow(dialog, SW_SHOW);
    std::vector<std::pair<int, int>> commands;
    win32::setMessageHandler(dialog, [&](HWND, UINT message, WPARAM w, LPARAM) -> LRESULT {
        if (message == WM_COMMAND) {
            commands.emplace_back(LOWORD(w), HIWORD(w));
        }
        return 0;
    });
    std::istringstream in("cancel\ndump\n");
    std::ostringstream out;
    ScriptUserInterface ui(in, out, false);
    EXPECT_TRUE(ui.dialogAction(dialog));
    EXPECT_TRUE(ui.dialogAction(dialog));
    EXPECT_FALSE(ui.dialogAction(dialog));
    EXPECT_THAT(commands, ElementsAre(std::pair{IDCANCEL, BN_CLICKED}));
    EXPECT_EQ(out.str(), "DIALOG 0 \"\"\n");
    DestroyWindow(dialog);
}

struct ChoiceRun {
    int answer;
    std::string output;
};

// Runs one box against its own input with echo on, and gives back both the answer and all that was
// written. The interface is gone afterwards, but a refusal stays in the host state for the caller
// to take or reset.
template <class Show>
ChoiceRun answer(const std::string& input, Show show) {
    std::istringstream in(input);
    std::ostringstream out;
    ScriptUserInterface ui(in, out, true);
    const int result = show(ui);
    return {result, out.str()};
}

TEST(ScriptMessageBoxes, TheNumberOfAChoiceAnswersAndAnythingElseIsRefusedAndCancels) {
    const auto okCancel = [](ScriptUserInterface& ui) {
        return ui.messageBox(L"Save?", L"Units", MB_OKCANCEL);
    };
    // Asking again would take the script's next lines, QUIT among them, as answers.
    const ChoiceRun run = answer("3\nQUIT\n", okCancel);
    // The choices here are 1 and 2, so 3 is refused and the box answers Cancel, number 2, without
    // reading on to QUIT.
    EXPECT_EQ(run.answer, IDCANCEL);
    EXPECT_EQ(
        run.output,
        "Units: Save?\n  [1] OK  [2] Cancel\nChoice: 3\n\"3\" is not the number of a choice; answered 2.\n");
    // Taking the refusal gives the same text that was written after the choice. The state is then
    // reset so that the check after the two accepted answers speaks for them alone.
    EXPECT_EQ(takeLineRefusal(), L"\"3\" is not the number of a choice; answered 2.");
    resetHostState();
    EXPECT_EQ(answer("1\n", okCancel).answer, IDOK);
    EXPECT_EQ(answer(" 2 \n", okCancel).answer, IDCANCEL);
    EXPECT_FALSE(anyLineRefused());

    struct Case {
        UINT type;
        const char* input;
        int expected;
    };
    // An empty input or ^C gives the answer that commits to least: Cancel where there is one, No
    // for a yes-no box, and OK where it is the sole button. In the yes-no case with two lines, 1
    // is no choice, since Yes is 6 and No is 7, so the box answers No and leaves the 6 unread.
    const Case cases[] = {
        {MB_OKCANCEL, "", IDCANCEL},
        {MB_YESNO, "", IDNO},
        {MB_OK, "", IDOK},
        {MB_YESNOCANCEL, "", IDCANCEL},
        {MB_YESNOCANCEL, "^C\n", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "6\n", IDYES},
        {MB_YESNO, "1\n6\n", IDNO},
        {0xE, "", IDOK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            answer(c.input, [&](ScriptUserInterface& ui) { return ui.messageBox(L"Text", L"", c.type); })
                .answer,
            c.expected)
            << c.type << " " << c.input;
    }
    // The case with a refused 1 leaves its refusal behind.
    resetHostState();
}

TEST(ScriptTaskDialogs, TheDefinitionsNumbersAnswer) {
    const std::vector<win32::UserInterface::Choice> keepChange{{L"Keep", 101}, {L"Change", 102}};
    // The inner function keeps a reference to the choices, so the vector passed in has to outlive
    // the call of answer. Each one is a named local for that reason.
    const auto show = [&](const std::vector<win32::UserInterface::Choice>& choices) {
        return [&choices](ScriptUserInterface& ui) {
            return ui.taskDialog(L"Insert units", L"Lighting?", choices);
        };
    };
    const ChoiceRun chosen = answer("101\n", show(keepChange));
    EXPECT_EQ(chosen.answer, 101);
    EXPECT_EQ(answer("1\n101\n", show(keepChange)).answer, 102);  // refused: the last choice
    EXPECT_TRUE(takeLineRefusal().has_value());
    EXPECT_THAT(chosen.output, HasSubstr("Insert units\nLighting?\n  [101] Keep  [102] Change\n"));
    EXPECT_EQ(answer("", show(keepChange)).answer, 102);  // the end of input: the last choice
    // Cancel stands first here, so answering 2 shows that a choice numbered IDCANCEL goes before
    // the rule of the last choice.
    const std::vector<win32::UserInterface::Choice> withCancel{{L"Cancel", 2}, {L"Go", 1}};
    EXPECT_EQ(answer("", show(withCancel)).answer, 2);
    EXPECT_EQ(answer("^C\n", show(withCancel)).answer, 2);
    const std::vector<win32::UserInterface::Choice> none;
    // Without any choices there is no last one to fall back on, and the answer is IDOK.
    EXPECT_EQ(answer("1\n", show(none)).answer, IDOK);
}

}  // namespace
}  // namespace frontend::script
