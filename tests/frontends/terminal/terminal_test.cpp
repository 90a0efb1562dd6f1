// The terminal user interface. First its screen model on a dialog of our own: what a dialog
// looks like on the cells, and what the keys do to the window model. Then morv itself at a
// terminal: a tmux session of fixed size, keys sent to it and the screen read back.
#include "command_line.h"
#include "key_filter.h"
#include "screen.h"
#include "support/templates.h"

#include <terminal/terminal_ui.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using frontend::terminal::Canvas;
using frontend::terminal::DialogView;
using frontend::terminal::Key;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// --- The screen model ---------------------------------------------------------------------------

using testsupport::control;
using testsupport::kShown;

enum : int {
    kAlpha = 101,
    kBeta = 102,
    kGamma = 103,
    kCheck = 120,
    kCombo = 130,
    kEdit = 140,
    kSample = 150,
    kHidden = 160,
    kDisabledEdit = 170,
};

// Positions in dialog units: four a character, eight a line.
win32::DialogTemplate ownTemplate(bool withHelp = true) {
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.cx = 200;
    t.cy = 120;
    t.title = L"Own Dialog";
    t.items = {
        control(L"Button", -1, kShown | BS_GROUPBOX, L"Direction", {4, 0, 92, 48}),
        control(L"Button", kAlpha, kShown | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, L"Alpha",
                {8, 16, 60, 8}),
        control(L"Button", kBeta, kShown | BS_AUTORADIOBUTTON, L"Beta", {8, 24, 60, 8}),
        control(L"Button", kGamma, kShown | BS_AUTORADIOBUTTON | WS_DISABLED, L"Gamma", {8, 32, 60, 8}),
        control(L"Static", -1, kShown | WS_GROUP, L"T&ype:", {104, 8, 40, 8}),
        control(L"ComboBox", kCombo, kShown | CBS_DROPDOWNLIST | WS_TABSTOP, L"", {104, 16, 80, 60}),
        control(L"Button", kCheck, kShown | BS_AUTOCHECKBOX | WS_TABSTOP, L"Clockwise", {104, 32, 80, 8}),
        control(L"Edit", kEdit, kShown | WS_BORDER | WS_TABSTOP, L"0", {8, 56, 60, 8}),
        control(L"Edit", kDisabledEdit, kShown | WS_BORDER | WS_TABSTOP | WS_DISABLED, L"9",
                {104, 56, 60, 8}),
        control(L"Static", kSample, kShown, L"1.5,2.0\r\n3.0<45", {8, 72, 120, 16}),
        control(L"Button", kHidden, WS_CHILD | WS_TABSTOP, L"Hidden", {104, 72, 40, 14}),
        control(L"Button", IDOK, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP, L"OK", {8, 100, 40, 14}),
        control(L"Button", IDCANCEL, kShown | WS_TABSTOP, L"Cancel", {56, 100, 40, 14}),
    };
    if (withHelp) {
        t.items.push_back(control(L"Button", ID_HELP, kShown | WS_TABSTOP, L"Help", {104, 100, 40, 14}));
    }
    return t;
}

class TerminalScreen : public ::testing::Test {
  protected:
    void SetUp() override { open(ownTemplate()); }
    void TearDown() override { DestroyWindow(dialog); }

    void open(const win32::DialogTemplate& t) {
        if (dialog != nullptr) {
            DestroyWindow(dialog);
        }
        dialog = win32::createDialog(t, nullptr);
        ASSERT_NE(dialog, nullptr);
        win32::setMessageHandler(dialog, [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_HELP) {
                commands.push_back("help");
            }
            if (message == WM_COMMAND) {
                const HWND control = GetDlgItem(dialog, LOWORD(wParam));
                commands.push_back(
                    std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)) +
                    (HIWORD(wParam) == EN_CHANGE ? "=" + narrow(win32::windowText(control)) : ""));
            }
            return 0;
        });
        for (const wchar_t* row : {L"Decimal", L"Engineering", L"Fractional", L"Scientific"}) {
            SendMessageW(control(kCombo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
        SendMessageW(control(kCombo), CB_SETCURSEL, 0, 0);
        SendMessageW(control(kAlpha), BM_SETCHECK, BST_CHECKED, 0);
        ShowWindow(dialog, SW_SHOW);
        view = DialogView(dialog);
        commands.clear();
    }

    static std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

    HWND control(int id) const { return GetDlgItem(dialog, id); }

    Canvas draw(int width = 80, int height = 24) {
        Canvas canvas(width, height);
        frontend::terminal::drawDialog(canvas, view, true);
        return canvas;
    }

    bool press(Key::Code code, bool alt = false) {
        Key key;
        key.code = code;
        key.alt = alt;
        return frontend::terminal::handleDialogKey(view, key);
    }
    void type(std::wstring_view text) {
        for (wchar_t c : text) {
            Key key;
            key.code = Key::Character;
            key.ch = c;
            frontend::terminal::handleDialogKey(view, key);
        }
    }
    int focusId() const { return view.focus != nullptr ? GetDlgCtrlID(view.focus) : 0; }
    LRESULT selection() const { return SendMessageW(control(kCombo), CB_GETCURSEL, 0, 0); }
    LRESULT checked(int id) const { return SendMessageW(control(id), BM_GETCHECK, 0, 0); }

    // The screen cell where a control's text starts.
    std::pair<int, int> cellOf(const Canvas& canvas, std::wstring_view text) const {
        for (int y = 0; y < canvas.height(); ++y) {
            const auto x = canvas.row(y).find(text);
            if (x != std::wstring::npos) {
                return {static_cast<int>(x), y};
            }
        }
        return {-1, -1};
    }

    HWND dialog = nullptr;
    DialogView view{nullptr};
    std::vector<std::string> commands;
};

TEST_F(TerminalScreen, DrawsTheTemplateAtTheScaleOfDialogUnits) {
    const Canvas canvas = draw();
    const std::wstring text = canvas.text();
    // Framed, with the caption in the frame; 200 x 120 units are 50 x 15 cells inside it.
    EXPECT_EQ(view.frame.width, 52);
    EXPECT_EQ(view.frame.height, 17);
    EXPECT_THAT(canvas.row(view.frame.y), HasSubstr(L" Own Dialog "));
    const int left = view.frame.x + 1;
    const int top = view.frame.y + 1;
    EXPECT_EQ(cellOf(canvas, L"(*) Alpha"), std::make_pair(left + 2, top + 2));
    EXPECT_EQ(cellOf(canvas, L"( ) Beta"), std::make_pair(left + 2, top + 3));
    EXPECT_EQ(cellOf(canvas, L"Type:"), std::make_pair(left + 26, top + 1));
    // The label's mnemonic is underlined, the letters around it are not.
    EXPECT_NE(canvas.at(left + 27, top + 1).attributes & frontend::terminal::kUnderline, 0U);
    EXPECT_EQ(canvas.at(left + 26, top + 1).attributes & frontend::terminal::kUnderline, 0U);
    EXPECT_EQ(cellOf(canvas, L"[Decimal"), std::make_pair(left + 26, top + 2));
    EXPECT_EQ(cellOf(canvas, L"[ ] Clockwise"), std::make_pair(left + 26, top + 4));
    // The group box frames its radio buttons, its caption in the top line.
    EXPECT_EQ(cellOf(canvas, L" Direction "), std::make_pair(left + 2, top + 1));
    // The sample's two lines, one under the other; the hidden button is not drawn.
    const auto first = cellOf(canvas, L"1.5,2.0");
    EXPECT_EQ(cellOf(canvas, L"3.0<45"), std::make_pair(first.first, first.second + 1));
    EXPECT_THAT(text, Not(HasSubstr(L"Hidden")));
    EXPECT_THAT(text, HasSubstr(L"[> OK <]"));
    EXPECT_THAT(text, HasSubstr(L"[ Cancel ]"));

    // The disabled radio button is dimmed; the focused control (the checked radio) is reversed.
    const auto gamma = cellOf(canvas, L"( ) Gamma");
    EXPECT_NE(canvas.at(gamma.first, gamma.second).attributes & frontend::terminal::kDim, 0U);
    const auto alpha = cellOf(canvas, L"(*) Alpha");
    EXPECT_NE(canvas.at(alpha.first, alpha.second).attributes & frontend::terminal::kReverse, 0U);
    EXPECT_EQ(canvas.at(gamma.first, gamma.second).attributes & frontend::terminal::kReverse, 0U);
}

TEST_F(TerminalScreen, TabVisitsEnabledVisibleTabStopsAndEntersARadioGroupAtItsCheckedButton) {
    draw();
    std::vector<int> order{focusId()};
    for (int i = 0; i < 7; ++i) {
        press(Key::Tab);
        order.push_back(focusId());
    }
    EXPECT_THAT(order, ElementsAre(kAlpha, kCombo, kCheck, kEdit, IDOK, IDCANCEL, ID_HELP, kAlpha));
    press(Key::BackTab);
    EXPECT_EQ(focusId(), ID_HELP);

    SendMessageW(control(kBeta), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(control(kAlpha), BM_SETCHECK, BST_UNCHECKED, 0);
    press(Key::Tab);
    EXPECT_EQ(focusId(), kBeta);
    EXPECT_TRUE(commands.empty()) << "moving the focus notifies nobody";
}

TEST_F(TerminalScreen, ArrowsInARadioGroupCheckTheNextUsableButton) {
    draw();
    press(Key::Down);
    EXPECT_EQ(focusId(), kBeta);
    EXPECT_EQ(checked(kBeta), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_EQ(checked(kAlpha), static_cast<LRESULT>(BST_UNCHECKED));
    press(Key::Down);  // past the disabled Gamma, round to Alpha
    press(Key::Up);
    EXPECT_THAT(commands, ElementsAre("102:0", "101:0", "102:0"));
    EXPECT_EQ(focusId(), kBeta);
}

TEST_F(TerminalScreen, ArrowsOnAClosedListChooseRowsAndAnOpenListChoosesOnEnter) {
    draw();
    press(Key::Tab);
    ASSERT_EQ(focusId(), kCombo);
    press(Key::Down);
    press(Key::Down);
    EXPECT_EQ(selection(), 2);
    press(Key::End);
    press(Key::Down);  // already at the last row: told again, as Windows does
    press(Key::Home);
    // Each choice is final at once: CBN_SELENDOK, then CBN_SELCHANGE.
    EXPECT_THAT(commands, ElementsAre("130:9", "130:1", "130:9", "130:1", "130:9", "130:1", "130:9", "130:1",
                                      "130:9", "130:1"));
    EXPECT_EQ(selection(), 0);
    commands.clear();

    // Open with Alt-Down: the selection follows the arrows at once; Esc closes the list and keeps
    // the row reached, the choice cancelled.
    press(Key::Down, true);
    EXPECT_EQ(view.openList, control(kCombo));
    press(Key::Down);
    press(Key::Down);
    EXPECT_THAT(draw().text(), HasSubstr(L"Fractional"));
    press(Key::Escape);
    EXPECT_EQ(view.openList, nullptr);
    EXPECT_EQ(selection(), 2);
    EXPECT_THAT(commands, ElementsAre("130:7", "130:1", "130:1", "130:10", "130:8"));
    commands.clear();

    // Open with F4, choose with Enter; Enter on the closed list is the default button's.
    press(Key::F4);
    press(Key::Down);
    press(Key::Enter);
    EXPECT_EQ(view.openList, nullptr);
    EXPECT_EQ(selection(), 3);
    press(Key::Enter);
    EXPECT_EQ(view.openList, nullptr);
    EXPECT_THAT(commands, ElementsAre("130:7", "130:1", "130:9", "130:8", "1:0"));

    // Space on a closed list does nothing.
    commands.clear();
    type(L" ");
    EXPECT_EQ(view.openList, nullptr);
    EXPECT_TRUE(commands.empty());

    // A letter jumps to the next row that starts with it, one letter at a time.
    type(L"d");
    EXPECT_EQ(selection(), 0);
    type(L"s");
    EXPECT_EQ(selection(), 3);
}

TEST_F(TerminalScreen, SpaceEnterEscAndF1PressWhatAWindowsDialogPresses) {
    draw();
    press(Key::Tab);
    press(Key::Tab);
    ASSERT_EQ(focusId(), kCheck);
    type(L" ");
    EXPECT_EQ(checked(kCheck), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_THAT(draw().text(), HasSubstr(L"[x] Clockwise"));
    press(Key::Enter);  // the default button
    press(Key::Escape);
    press(Key::Help);
    EXPECT_THAT(commands, ElementsAre("120:0", "1:0", "2:0", "help"));

    // A focused push button is the default one: Enter presses it, and it is drawn so.
    commands.clear();
    press(Key::Tab);
    press(Key::Tab);
    press(Key::Tab);
    ASSERT_EQ(focusId(), IDCANCEL);
    const std::wstring text = draw().text();
    EXPECT_THAT(text, HasSubstr(L"[>Cancel<]"));
    EXPECT_THAT(text, HasSubstr(L"[ OK ]"));
    press(Key::Enter);
    EXPECT_THAT(commands, ElementsAre("2:0"));

    // A disabled default button takes no Enter; without a Help button F1 still asks the dialog.
    commands.clear();
    open(ownTemplate(false));
    EnableWindow(control(IDOK), FALSE);
    draw();
    press(Key::Enter);
    press(Key::Help);
    EXPECT_THAT(commands, ElementsAre("help"));
}

TEST_F(TerminalScreen, TypingInAnEditReplacesTheSelectionThenEditsAtTheCursor) {
    draw();
    for (int i = 0; i < 3; ++i) {
        press(Key::Tab);
    }
    ASSERT_EQ(focusId(), kEdit);
    type(L"45");  // tabbing in selected the "0"
    press(Key::Left);
    press(Key::Left);
    type(L"-");
    press(Key::End);
    press(Key::Backspace);
    EXPECT_THAT(commands, ElementsAre("140:1024", "140:768=4", "140:1024", "140:768=45", "140:1024",
                                      "140:768=-45", "140:1024", "140:768=-4"));
    const Canvas canvas = draw();
    ASSERT_TRUE(canvas.cursor.has_value());
    EXPECT_EQ(canvas.at(canvas.cursor->first - 2, canvas.cursor->second).ch, L'-');
}

TEST_F(TerminalScreen, TheFocusMovesOnFromAControlThatCanNoLongerTakeIt) {
    draw();
    press(Key::Tab);
    press(Key::Tab);
    ASSERT_EQ(focusId(), kCheck);
    EnableWindow(control(kCheck), FALSE);
    EnableWindow(control(kDisabledEdit), TRUE);
    draw();
    EXPECT_EQ(focusId(), kEdit);
    // Disabled controls refuse keys that reach them anyway.
    EXPECT_FALSE(win32::userClick(control(kCheck)));
}

TEST_F(TerminalScreen, MouseClicksFocusAndActOnControls) {
    const Canvas canvas = draw();
    auto click = [&](std::wstring_view text, int dx = 0) {
        const auto cell = cellOf(canvas, text);
        Key key;
        key.code = Key::Click;
        key.x = cell.first + dx;
        key.y = cell.second;
        return frontend::terminal::handleDialogKey(view, key);
    };
    click(L"[ ] Clockwise");
    EXPECT_EQ(checked(kCheck), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_EQ(focusId(), kCheck);
    click(L"[Decimal", 1);
    ASSERT_EQ(view.openList, control(kCombo));
    const Canvas dropped = draw();
    const auto row = cellOf(dropped, L"Scientific");
    Key key;
    key.code = Key::Click;
    key.x = row.first;
    key.y = row.second;
    frontend::terminal::handleDialogKey(view, key);
    EXPECT_EQ(selection(), 3);
    EXPECT_THAT(commands, ElementsAre("120:0", "130:7", "130:1", "130:9", "130:8"));
}

// The bottom line is the hint's: a list whose rows would just reach it opens upward instead,
// or is cut to fit, its frame whole either way.
TEST_F(TerminalScreen, AnOpenListStaysWholeAboveTheBottomLine) {
    win32::DialogTemplate t = ownTemplate();
    for (auto& control : t.items) {
        if (control.id == static_cast<DWORD>(kCombo)) {
            control.y = 104;  // four rows of list below it would end on the bottom line
        }
    }
    open(t);
    for (const int height : {24, 19}) {
        SCOPED_TRACE(height);
        draw(80, height);
        press(Key::Tab);
        press(Key::F4);
        const Canvas canvas = draw(80, height);
        const auto& list = view.list;
        ASSERT_EQ(view.openList, control(kCombo));
        EXPECT_LE(list.y + list.height - 1, height - 2);
        EXPECT_GE(list.y, 0);
        EXPECT_EQ(canvas.at(list.x, list.y).ch, L'\u250C');
        EXPECT_EQ(canvas.at(list.x, list.y + list.height - 1).ch, L'\u2514');
        press(Key::Escape);
        press(Key::BackTab);
    }
}

TEST_F(TerminalScreen, ATerminalTooSmallSaysSoAndEscStillCancels) {
    Canvas small(40, 12);
    EXPECT_FALSE(frontend::terminal::fitsOn(small, dialog));
    frontend::terminal::drawTooSmall(small, dialog);
    EXPECT_THAT(small.text(), HasSubstr(L"too small"));
    Key enter;
    enter.code = Key::Enter;
    EXPECT_FALSE(frontend::terminal::handleTooSmallKey(dialog, enter));
    Key escape;
    escape.code = Key::Escape;
    EXPECT_TRUE(frontend::terminal::handleTooSmallKey(dialog, escape));
    EXPECT_THAT(commands, ElementsAre("2:0"));
}

TEST(TerminalChoiceBox, KeysChooseAndEscAnswersOnlyWhereABoxCanBeClosed) {
    using frontend::terminal::handleChoiceKey;
    Key right{Key::Right};
    Key enter{Key::Enter};
    Key escape{Key::Escape};

    auto yesNo = frontend::terminal::messageChoiceBox(L"Save?", L"Units", MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(handleChoiceKey(yesNo, escape), std::nullopt);
    EXPECT_EQ(handleChoiceKey(yesNo, right), std::nullopt);
    EXPECT_EQ(handleChoiceKey(yesNo, enter), IDNO);
    EXPECT_EQ(frontend::terminal::choiceFallback(yesNo), IDNO);

    auto okCancel = frontend::terminal::messageChoiceBox(L"Go on?", L"", MB_OKCANCEL);
    EXPECT_EQ(handleChoiceKey(okCancel, escape), IDCANCEL);
    auto plain = frontend::terminal::messageChoiceBox(L"Done.", L"", MB_OK);
    EXPECT_EQ(handleChoiceKey(plain, escape), IDOK);

    auto task = frontend::terminal::taskChoiceBox(L"Title", L"Text", {{L"Set it", 1}, {L"Keep it", 2}});
    Canvas canvas(80, 24);
    frontend::terminal::drawChoiceBox(canvas, task);
    EXPECT_THAT(canvas.text(), HasSubstr(L"Title"));
    EXPECT_THAT(canvas.text(), HasSubstr(L"[ Keep it ]"));
    EXPECT_EQ(handleChoiceKey(task, escape), 2);
    Key click{Key::Click};
    click.x = task.drawnChoices.at(1).x;
    click.y = task.drawnChoices.at(1).y;
    EXPECT_EQ(handleChoiceKey(task, click), 2);
    EXPECT_EQ(frontend::terminal::choiceFallback(frontend::terminal::taskChoiceBox(L"", L"", {{L"Only", 7}})),
              7);
}

// --- The command line's filter of key sequences ------------------------------------------------

TEST(TerminalKeyFilter, EndsEverySequenceWithinTheBoundAndTellsKeysFromMouseReports) {
    using frontend::terminal::classifySequence;
    using frontend::terminal::kLongestSequence;
    using frontend::terminal::Sequence;
    const struct {
        std::string bytes;
        Sequence kind;
    } cases[] = {
        {"\x1B", Sequence::Incomplete},
        {"\x1B[", Sequence::Incomplete},
        {"\x1BO", Sequence::Incomplete},
        {"\x1B[1;3", Sequence::Incomplete},
        {"\x1B[<", Sequence::Incomplete},
        {"\x1B[<0;10", Sequence::Incomplete},
        {"\x1B[M !", Sequence::Incomplete},
        {"\x1Bx", Sequence::Key},
        {"\x1B"
         "9",
         Sequence::Key},
        {"\x1B\x1B", Sequence::Key},
        {"\x1BOP", Sequence::Key},
        {"\x1B[A", Sequence::Key},
        {"\x1B[1;3B", Sequence::Key},
        {"\x1B[3~", Sequence::Key},
        {"\x1B[<0;10;5M", Sequence::Mouse},
        {"\x1B[<0;10;5m", Sequence::Mouse},
        {"\x1B[M !!", Sequence::Mouse},
        // An Esc, a control or a byte above 0x7F inside a sequence ends it as nothing.
        {"\x1B[<\x1B", Sequence::Dropped},
        {"\x1B[1\x1B", Sequence::Dropped},
        {"\x1B[1\x12", Sequence::Dropped},
        {"\x1B[\xC3", Sequence::Dropped},
        {"\x1B[Ax", Sequence::Dropped},
        // Private markers and intermediate bytes come in answers to queries, never from a key.
        {"\x1B[1>5C", Sequence::Dropped},
        {"\x1B[?1;2c", Sequence::Dropped},
        {"\x1B[1 q", Sequence::Dropped},
        {"x", Sequence::Dropped},
        {"", Sequence::Dropped},
        {"\x1B[" + std::string(kLongestSequence - 2, '1'), Sequence::Incomplete},
        {"\x1B[" + std::string(kLongestSequence - 1, '1'), Sequence::Dropped},
        {"\x1B[<" + std::string(kLongestSequence, ';'), Sequence::Dropped},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifySequence(c.bytes), c.kind) << ::testing::PrintToString(c.bytes);
    }
}

// --- The command line's reading path, fed from memory -------------------------------------------

// Keys as a person types them, with nothing after them: bytes, signals (KeySource::kInterrupted)
// and pauses, after which nothing follows within the moment (an Esc before one is Esc alone).
class TypedKeys final : public frontend::terminal::KeySource {
  public:
    static constexpr int kPause = -100;

    using Part = std::variant<std::string_view, int>;

    explicit TypedKeys(std::string_view bytes) { add(bytes); }
    explicit TypedKeys(const std::vector<Part>& parts) {
        for (const Part& part : parts) {
            if (const auto* bytes = std::get_if<std::string_view>(&part)) {
                add(*bytes);
            } else {
                keys_.push_back(std::get<int>(part));
            }
        }
    }

    int next() override {
        while (at_ < keys_.size() && keys_[at_] == kPause) {
            ++at_;
        }
        return at_ < keys_.size() ? keys_[at_++] : EOF;
    }
    int follow(int /*milliseconds*/) override {
        return at_ < keys_.size() && keys_[at_] != kPause ? keys_[at_++] : EOF;
    }

  private:
    void add(std::string_view bytes) {
        for (const char byte : bytes) {
            keys_.push_back(static_cast<unsigned char>(byte));
        }
    }

    std::vector<int> keys_;
    std::size_t at_ = 0;
};

// The command line writing to nowhere, in a locale of UTF-8 as a session mostly has.
class TerminalCommandLine : public ::testing::Test {
  protected:
    ~TerminalCommandLine() override {
        if (out_ != nullptr) {
            std::fclose(out_);
        }
        std::setlocale(LC_CTYPE, savedLocale_.c_str());
    }
    void SetUp() override {
        ASSERT_TRUE(inUtf8_);
        ASSERT_NE(out_, nullptr);
    }

  private:
    // In this order: readline takes the locale it starts in.
    std::string savedLocale_ = std::setlocale(LC_CTYPE, nullptr);
    bool inUtf8_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    std::FILE* out_ = std::fopen("/dev/null", "w");

  protected:
    frontend::terminal::CommandLine commandLine{out_, out_};
};

TEST_F(TerminalCommandLine, ALineStopsAtItsBoundOnAWholeCharacterAndTheNextLineIsReadAsUsual) {
    // Keys one by one would take long to reach the bound: the line yanked into itself doubles.
    const auto doubled = [](std::string start, int times) {
        for (int i = 0; i < times; ++i) {
            start += "\x01\x0B\x19\x19";  // Ctrl-A Ctrl-K Ctrl-Y Ctrl-Y
        }
        return start;
    };
    const auto bound = static_cast<std::size_t>(frontend::terminal::kLongestCommandLine);
    std::wstring abcs;
    while (abcs.size() < bound) {
        abcs += L"abc";
    }
    abcs.resize(bound);
    const struct {
        const char* what;
        std::string keys;
        std::wstring line;
    } cases[] = {
        {"up to the bound, then typed past it", doubled("a", 16) + "bc", std::wstring(bound, L'a')},
        {"past the bound", doubled("abc", 16), abcs},
        // Three bytes a character, which the bound does not divide.
        {"characters of three bytes", doubled("\xE2\x82\xAC", 15), std::wstring(bound / 3, L'\u20AC')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypedKeys keys(c.keys + "\r" + "next\r");
        const auto line = commandLine.read(L"Command: ", keys);
        ASSERT_TRUE(line.has_value());
        EXPECT_TRUE(*line == c.line) << line->size() << " characters";
        EXPECT_EQ(commandLine.read(L"Command: ", keys), L"next");
    }
}

// An incremental search given the first key of a longer binding ends there, keeping the line it
// found; the binding then runs (or rings, when it is none) as on any line.
TEST_F(TerminalCommandLine, ASearchEndedByALongerBindingKeepsItsLineAndReadlineStaysWhole) {
    const struct {
        const char* what;
        std::string keys;
        std::wstring line;
    } cases[] = {
        // Ctrl-R q1, Ctrl-X e (bound to nothing), then x at the found place.
        {"a binding of nothing",
         "\x12q1\x18"
         "ex\r",
         L"found-xq1"},
        // Ctrl-X Ctrl-X: point and mark change places, the mark being at the line's start.
        {"a binding of a command", "\x12q1\x18\x18x\r", L"xfound-q1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypedKeys keys("found-q1\r" + c.keys + "next\r");
        EXPECT_EQ(commandLine.read(L"Command: ", keys), L"found-q1");
        EXPECT_EQ(commandLine.read(L"Command: ", keys), c.line);
        EXPECT_EQ(commandLine.read(L"Command: ", keys), L"next");
    }
}

// The end of input ends the reading, whatever readline was in the middle of, and the lines
// typed before it are read as usual.
TEST_F(TerminalCommandLine, TheEndOfInputEndsTheReadingInAnyStateOfReadline) {
    const struct {
        const char* what;
        std::string keys;
    } cases[] = {
        {"an incremental search",
         "\x12"
         "ab"},
        {"the first key of a longer binding", "\x18"},
        {"a character search", "ab\x1D"},
        {"a quoted insert", "ab\x16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypedKeys keys("before\r" + c.keys);
        EXPECT_EQ(commandLine.read(L"Command: ", keys), L"before");
        EXPECT_EQ(commandLine.read(L"Command: ", keys), std::nullopt);
    }
}

// Esc alone and Ctrl-C cancel the line in any state of readline; a search or a command waiting
// for a key ends at an Esc sequence instead of taking it apart, and the next key is a key again.
TEST_F(TerminalCommandLine, EscAndCtrlCCancelAndASequenceEndsACommandInProgress) {
    using Part = TypedKeys::Part;
    const Part esc[] = {"\x1B", TypedKeys::kPause};
    const int ctrlC = frontend::terminal::KeySource::kInterrupted;
    const std::string_view up = "\x1B[A";
    const struct {
        const char* what;
        std::vector<Part> keys;
        std::optional<std::wstring> line;
    } cases[] = {
        {"Esc on the line", {"abc", esc[0], esc[1]}, L"^C"},
        {"Ctrl-C on the line", {"abc", ctrlC}, L"^C"},
        {"Esc in a search",
         {"\x12"
          "ea",
          esc[0], esc[1]},
         L"^C"},
        {"Ctrl-C in a search",
         {"\x12"
          "ea",
          ctrlC},
         L"^C"},
        {"Ctrl-C after a longer binding's first key", {"ab\x18", ctrlC}, L"^C"},
        // The search given up puts the line back as it was; the arrow is not taken apart.
        {"an arrow in a search",
         {"ab\x12"
          "ea",
          up, "x\r"},
         L"abx"},
        // The character search ends without moving; x goes where the cursor was.
        {"an arrow in a character search", {"abc\x01\x1D", up, "x\r"}, L"xabc"},
        {"an arrow after Ctrl-X", {"ab\x18", up, "x\r"}, L"abx"},
        // A mouse report is no key: dropped on the line.
        {"a mouse report on the line",
         {"ab\x1B[<0;10;5M"
          "c\r"},
         L"abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Part> parts = {"earlier\r"};
        parts.insert(parts.end(), c.keys.begin(), c.keys.end());
        parts.push_back("next\r");
        TypedKeys keys(parts);
        EXPECT_EQ(commandLine.read(L"Command: ", keys), L"earlier");
        EXPECT_EQ(commandLine.read(L"Command: ", keys), c.line);
        EXPECT_EQ(commandLine.read(L"Command: ", keys), L"next");
    }
}

// A search's text is drawn as its prompt, in time that grows with the square of its length: a
// search for a long text (Ctrl-Y takes the rest of the line into it) is given up, the line as it
// was.
TEST_F(TerminalCommandLine, ASearchForALongTextIsGivenUp) {
    std::string keys = "ab";
    std::wstring line = L"ab";
    for (int i = 0; i < 10; ++i) {
        keys += "\x01\x0B\x19\x19";  // the line doubled
        line += line;
    }
    TypedKeys typed(keys + "\x01\x12\x19" + "x\r");
    EXPECT_EQ(commandLine.read(L"Answer: ", typed), L"x" + line);
}

// In a locale of UTF-8 a byte that begins no character is no key: readline would take the next
// byte as part of it, and its moves by words step on the spot over it.
TEST_F(TerminalCommandLine, BytesThatBeginNoCharacterAreDroppedInUtf8) {
    // Continuation bytes alone, lead bytes never used, a character broken off by the next key;
    // then Meta-b reaches the start of the word, where x goes.
    TypedKeys keys(
        "a\xB6\xC0\xB6\xF8\xFE"
        "b\xE2\x82"
        "c\x1B"
        "bx\r");
    EXPECT_EQ(commandLine.read(L"Answer: ", keys), L"xabc");
}

// The moves over words and the search for a character, which the command line does itself so
// that each walks the line once, act as readline's own: by whole characters, the kill into the
// ring, a case change undone as one.
TEST_F(TerminalCommandLine, WordCommandsAndTheCharacterSearchActAsReadlinesOwn) {
    const struct {
        const char* what;
        std::string keys;
        std::wstring line;
    } cases[] = {
        {"Meta-f",
         "one two\x01\x1B"
         "fX\r",
         L"oneX two"},
        {"Meta-f twice, over characters of two bytes",
         "\xC3\xA9t\xC3\xA9 un \xC3\xA9t\xC3\xA9\x01\x1B"
         "f\x1B"
         "fX\r",
         L"\u00E9t\u00E9 unX \u00E9t\u00E9"},
        {"Meta-d, then the kill yanked",
         "one two\x01\x1B"
         "d\x05\x19\r",
         L" twoone"},
        {"Meta-u",
         "one two\x01\x1B"
         "u\r",
         L"ONE two"},
        {"Meta-u over two bytes",
         "\xC3\xA9t\xC3\xA9\x01\x1B"
         "u\r",
         L"\u00C9T\u00C9"},
        {"Meta-l, the cursor after the word",
         "ONE TWO\x01\x1B"
         "lX\r",
         L"oneX TWO"},
        {"Meta-c twice",
         "one tWO\x01\x1B"
         "c\x1B"
         "c\r",
         L"One Two"},
        {"Meta-u undone",
         "one\x01\x1B"
         "u\x1F\r",
         L"one"},
        {"Ctrl-]",
         "abcabc\x01\x1D"
         "cX\r",
         L"abXcabc"},
        {"Ctrl-] twice",
         "abcabc\x01\x1D"
         "c\x1D"
         "cX\r",
         L"abcabXc"},
        {"Ctrl-] for two bytes",
         "a\xC3\xA9"
         "ba\x01\x1D\xC3\xA9X\r",
         L"aX\u00E9ba"},
        {"Ctrl-] for what is not there",
         "abc\x01\x1D"
         "zX\r",
         L"Xabc"},
        {"Meta-Ctrl-]",
         "abcabc\x1B\x1D"
         "aX\r",
         L"abcXabc"},
        {"Meta-t, which goes",
         "one two\x1B"
         "tX\r",
         L"one twoX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypedKeys keys(c.keys);
        EXPECT_EQ(commandLine.read(L"Answer: ", keys), c.line);
    }
}

// At the command prompt a Space typed right after a command name that the host says ends there
// ends the line as Enter does; after the name, within it, after a name that takes more, and at
// any other prompt, a Space is a character.
TEST_F(TerminalCommandLine, SpaceEndsOnlyTheCommandNameAtTheCommandPrompt) {
    const frontend::terminal::CommandLine::EndsName takesNothing = [](std::wstring_view name) {
        return name == L"UNITS" || name == L"QUIT";
    };
    const struct {
        bool commandPrompt;
        std::string keys;
        std::wstring line;
        std::optional<std::wstring> after;  // what the rest of the keys give at the same prompt
    } cases[] = {
        {true, "UNITS LUNITS\r", L"UNITS", L"LUNITS"},
        {true, "SETVAR LUNITS 2\r", L"SETVAR LUNITS 2", std::nullopt},
        {true, " UNITS QUIT\r", L" UNITS QUIT", std::nullopt},
        // Ctrl-A: the cursor before the name.
        {true, "UNITS\x01 \r", L" UNITS", std::nullopt},
        {false, "UNITS 90\r", L"UNITS 90", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        TypedKeys keys(c.keys);
        const auto& endsName = c.commandPrompt ? takesNothing : frontend::terminal::CommandLine::EndsName();
        EXPECT_EQ(commandLine.read(L"Command: ", keys, endsName), c.line);
        EXPECT_EQ(commandLine.read(L"Command: ", keys, endsName), c.after);
    }
}

// Up at the command prompt walks the commands; at a question, the earlier answers to the same
// question, whatever default it offers now. A line given twice in a row is kept once.
TEST_F(TerminalCommandLine, HistoryKeepsCommandsApartFromEachQuestionsAnswers) {
    const wchar_t* const command = L"Command: ";
    const auto noName = [](std::wstring_view) { return false; };
    const std::string upEnter = "\x1B[A\r";
    TypedKeys keys(
        "first\r"
        "90\r"
        "second\r"
        "second\r"
        "180\r" +
        upEnter + upEnter + "\x1B[A" + upEnter + "\x1B[A\x1B[A\x1B[A\x1B[B\r" + upEnter);
    EXPECT_EQ(commandLine.read(command, keys, noName), L"first");
    EXPECT_EQ(commandLine.read(L"Direction <0>: ", keys), L"90");
    EXPECT_EQ(commandLine.read(command, keys, noName), L"second");
    EXPECT_EQ(commandLine.read(command, keys, noName), L"second");
    EXPECT_EQ(commandLine.read(L"Direction <90>: ", keys), L"180");
    EXPECT_EQ(commandLine.read(command, keys, noName), L"second");
    EXPECT_EQ(commandLine.read(L"Direction <180>: ", keys), L"180");
    EXPECT_EQ(commandLine.read(command, keys, noName), L"first");
    // Up past the oldest stays there; Down comes back one.
    EXPECT_EQ(commandLine.read(L"Direction <180>: ", keys), L"180");
    EXPECT_EQ(commandLine.read(L"Another question: ", keys), L"");
}

// Readline's switches to vi mode (Alt-Enter, Esc Ctrl-J) switch nothing: the keys after them are
// emacs keys still. Nor do keyboard macros, the searches for a whole line or the yanks of an
// earlier line's words run.
TEST_F(TerminalCommandLine, NoKeySwitchesToViModeOrRunsAMacro) {
    const struct {
        const char* what;
        std::string keys;
        std::wstring line;
    } cases[] = {
        // In vi, Meta-h would be Esc h (left) in command mode and x would delete.
        {"Alt-Enter", "ab\x1B\rc\x1Bhx\r", L"abcx"},
        {"Esc Ctrl-J", "ab\x1B\nc\x1Bhx\r", L"abcx"},
        // Ctrl-X ( ... Ctrl-X ) records nothing, Ctrl-X e plays nothing.
        {"a keyboard macro",
         "\x18(ab\x18)\x18"
         "e\r",
         L"ab"},
        // Meta-p asks for no text to search for: the letters are typed.
        {"a search for a whole line",
         "\x1Bp"
         "ea\r",
         L"ea"},
        // Meta-. and Meta-Ctrl-Y take no word of the line before.
        {"the words of an earlier line", "\x1B.\x1B\x19x\r", L"x"},
        // Ctrl-O runs no line and fetches none.
        {"Ctrl-O",
         "ab\x0F"
         "c\r",
         L"abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypedKeys keys("earlier\r" + c.keys);
        EXPECT_EQ(commandLine.read(L"Answer: ", keys), L"earlier");
        EXPECT_EQ(commandLine.read(L"Answer: ", keys), c.line);
    }
}

// --- morv at a terminal -------------------------------------------------------------------------

// Runs a program from an argument vector, without a shell; answers its exit status (-1 when it
// could not run) and, when asked, what it wrote to standard output.
int runProgram(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    int out[2] = {-1, -1};
    if (pipe(out) != 0) {
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(output != nullptr ? out[1] : null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // Nothing else of ours: a tmux server that stays must not hold the pipe open.
        close(out[0]);
        close(out[1]);
        close(null);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::array<char, 4096> buffer{};
    for (ssize_t count = 0; child > 0 && (count = read(out[0], buffer.data(), buffer.size())) != 0;) {
        if (count < 0 && errno != EINTR) {
            break;
        }
        if (count > 0 && output != nullptr) {
            output->append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tmux server of our own with one session of fixed size that runs morv; the server goes when
// the test ends, however it ends.
class TmuxSession {
  public:
    // `environment`: NAME=VALUE settings for morv, after LANG and TERM.
    TmuxSession(int width, int height, const std::vector<std::string>& environment = {}) {
        static int counter = 0;
        socket_ = "mvterm-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        folder_ = fs::temp_directory_path() / socket_;
        fs::create_directories(folder_);
        trace_ = folder_ / "trace.txt";
        std::vector<std::string> command = {"-f",          "/dev/null",
                                            "new-session", "-d",
                                            "-x",          std::to_string(width),
                                            "-y",          std::to_string(height),
                                            "-s",          "morv",
                                            "env",         "-u",
                                            "TMUX",        "LANG=C.UTF-8",
                                            "TERM=screen"};
        command.insert(command.end(), environment.begin(), environment.end());
        for (const std::string& argument :
             {(fs::path(MV_BIN_DIR) / "morv").string(), std::string("--trace"), trace_.string()}) {
            command.push_back(argument);
        }
        // The pane stays when morv ends, so that its exit status can be read.
        command.insert(command.end(), {";", "set-option", "-t", "morv", "remain-on-exit", "on"});
        run(command);
    }
    ~TmuxSession() {
        run({"kill-server"});
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    int run(std::vector<std::string> arguments, std::string* output = nullptr) const {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket_});
        return runProgram(arguments, output);
    }
    // Key names as tmux knows them, one an argument.
    void keys(std::initializer_list<std::string> names) const {
        std::vector<std::string> arguments = {"send-keys", "-t", "morv"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        run(arguments);
    }
    void typeText(const std::string& text) const { run({"send-keys", "-t", "morv", "-l", text}); }
    // Bytes as they are, escapes and all, in one write to the terminal.
    void typeBytes(const std::string& bytes) const {
        std::vector<std::string> arguments = {"send-keys", "-t", "morv", "-H"};
        for (const char byte : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
            arguments.emplace_back(hex);
        }
        run(arguments);
    }
    // The most that morv has had resident, in kB; 0 while it is not running.
    long residentPeakKb() const { return morvProcessField("status", "VmHWM:"); }
    // Types `bytes` in one write and waits until morv has read them all.
    bool typeBytesRead(const std::string& bytes) const {
        const long before = morvProcessField("io", "rchar:");
        typeBytes(bytes);
        return waitFor(
            [&] { return morvProcessField("io", "rchar:") >= before + static_cast<long>(bytes.size()); });
    }
    void typeLine(const std::string& text) const {
        typeText(text);
        keys({"Enter"});
    }
    void resize(int width, int height) const {
        run({"resize-window", "-t", "morv", "-x", std::to_string(width), "-y", std::to_string(height)});
    }

    // A number from /proc/<morv>/FILE, the line that starts with `field`; 0 while morv is not running.
    long morvProcessField(const char* file, const char* field) const {
        std::string pid;
        run({"display-message", "-p", "-t", "morv", "#{pane_pid}"}, &pid);
        std::ifstream in("/proc/" + std::to_string(std::atol(pid.c_str())) + "/" + file);
        const std::string wanted = field;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(wanted, 0) == 0) {
                return std::atol(line.c_str() + wanted.size());
            }
        }
        return 0;
    }

    std::string screen() const {
        std::string out;
        run({"capture-pane", "-p", "-t", "morv"}, &out);
        return out;
    }
    std::string trace() const { return slurp(trace_); }
    // "morv exit STATUS" once morv has ended, "morv signal N" when a signal ended it; empty
    // before. A busy tmux may mark the pane dead without learning the status: then
    // "morv exit 0" too, since a crash would have shown as a signal.
    std::string exitNote() const {
        std::string out;
        run({"display-message", "-p", "-t", "morv", "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}"},
            &out);
        if (out.rfind("1:", 0) != 0) {
            return {};
        }
        const std::size_t colon = out.find(':', 2);
        const std::string status = out.substr(2, colon - 2);
        const std::string signal = colon == std::string::npos ? "" : out.substr(colon + 1);
        if (!signal.empty() && signal != "\n") {
            return "morv signal " + signal;
        }
        return "morv exit " + (status.empty() ? "0" : status) + "\n";
    }

    // Polls until the condition holds; false after the time is up.
    static bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return true;
    }
    bool screenShows(const std::string& text) const {
        return waitFor([&] { return screen().find(text) != std::string::npos; });
    }
    bool screenLoses(const std::string& text) const {
        return waitFor([&] { return screen().find(text) == std::string::npos; });
    }
    bool traceHas(const std::string& text) const {
        return waitFor([&] { return trace().find(text) != std::string::npos; });
    }

  private:
    std::string socket_;
    fs::path folder_;
    fs::path trace_;
};

bool tmuxAvailable() {
    return runProgram({"tmux", "-V"}) == 0;
}

// The lines of the trace from `from` on.
std::vector<std::string> traceLinesAfter(const std::string& trace, std::size_t from) {
    std::vector<std::string> lines;
    std::stringstream rest(trace.substr(std::min(from, trace.size())));
    for (std::string line; std::getline(rest, line);) {
        lines.push_back(line);
    }
    return lines;
}

class TerminalMorv : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmuxAvailable()) {
            GTEST_SKIP() << "tmux is not installed";
        }
    }
};

TEST_F(TerminalMorv, TheUnitsDialogIsDrawnChangesWithKeysAndEscRestoresTheSavedValues) {
    // An ordinary 80 x 24 terminal is enough for the Drawing Units dialog.
    TmuxSession tmux(80, 24);
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeLine("UNITS");
    ASSERT_TRUE(tmux.screenShows("Sample Output")) << tmux.screen();
    const std::string screen = tmux.screen();
    for (const char* text : {"Drawing Units",
                             "Length",
                             "Angle",
                             "Type:",
                             "Precision:",
                             "Clockwise",
                             "Insertion scale",
                             "Units to scale inserted content:",
                             "Lighting",
                             "Units for specifying the intensity of lighting:",
                             "[Decimal ",
                             "[0.0000 ",
                             "[Decimal Degrees ",
                             "[0 ",
                             "[ ] Clockwise",
                             "[Millimeters ",
                             "[International ",
                             "1.5000,2.0039,0.0000",
                             "3.0000<45,0.0000",
                             "[> OK <]",
                             "[ Cancel ]",
                             "Direction...",
                             "[ Help ]"}) {
        EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    }

    // The linear units type has the focus: Down chooses the next row, Engineering.
    const std::size_t opened = tmux.trace().size();
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.traceHas("LUNITS=3")) << tmux.trace();
    EXPECT_TRUE(tmux.screenShows("0'-1.5000\",0'-2.0039\",0'-0.0000\"")) << tmux.screen();
    EXPECT_TRUE(tmux.screenShows("[Engineering ")) << tmux.screen();

    const std::size_t changed = tmux.trace().size();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.traceHas("LIGHTINGUNITS=2")) << tmux.trace();
    EXPECT_THAT(traceLinesAfter(tmux.trace(), changed),
                ::testing::UnorderedElementsAre("ANGDIR=0", "AUNITS=0", "AUPREC=0", "INSUNITS=4", "LUNITS=2",
                                                "LUPREC=4", "LIGHTINGUNITS=2"));
    EXPECT_GT(changed, opened);
    // Back at the plain command line.
    EXPECT_TRUE(tmux.screenLoses("Sample Output"));
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote() == "morv exit 0\n"; })) << tmux.exitNote();
}

TEST_F(TerminalMorv, TheDirectionDialogTakesWestFromTheArrowKeysAndAPickOnTheCommandLine) {
    TmuxSession tmux(100, 40);
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeLine("UNITS");
    ASSERT_TRUE(tmux.screenShows("Sample Output")) << tmux.screen();
    // Nine stops on from the linear units type, the direction button, marked as the default.
    tmux.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"});
    ASSERT_TRUE(tmux.screenShows(">Direction...<")) << tmux.screen();
    tmux.keys({"Space"});
    ASSERT_TRUE(tmux.screenShows("Direction Control")) << tmux.screen();
    EXPECT_TRUE(tmux.screenShows("(*) East")) << tmux.screen();

    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.screenShows("(*) North")) << tmux.screen();
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.traceHas("ANGBASE=3.1415926535897931")) << tmux.trace();
    EXPECT_TRUE(tmux.screenShows("(*) West")) << tmux.screen();

    // Other, then the pick button: the dialog steps aside for a prompt and comes back.
    tmux.keys({"Down", "Down"});
    ASSERT_TRUE(tmux.screenShows("(*) Other")) << tmux.screen();
    tmux.keys({"Tab", "Tab"});
    ASSERT_TRUE(tmux.screenShows(">Pick<")) << tmux.screen();
    const std::size_t beforePick = tmux.trace().size();
    tmux.keys({"Space"});
    ASSERT_TRUE(tmux.screenLoses("Direction Control")) << tmux.screen();
    EXPECT_TRUE(tmux.screenShows("Command: UNITS")) << tmux.screen();
    tmux.typeLine("10");
    ASSERT_TRUE(tmux.screenShows("Direction Control")) << tmux.screen();
    EXPECT_THAT(traceLinesAfter(tmux.trace(), beforePick),
                ::testing::Contains(::testing::StartsWith("ANGBASE=")));
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.screenLoses("Direction Control")) << tmux.screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.traceHas("LIGHTINGUNITS=2")) << tmux.trace();
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote() == "morv exit 0\n"; })) << tmux.exitNote();
}

TEST_F(TerminalMorv, ATerminalTooSmallSaysSoRedrawsWhenResizedAndEscCancels) {
    TmuxSession tmux(70, 20);
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeLine("UNITS");
    ASSERT_TRUE(tmux.screenShows("too small")) << tmux.screen();
    tmux.resize(90, 36);
    ASSERT_TRUE(tmux.screenShows("Sample Output")) << tmux.screen();
    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.screenShows("too small")) << tmux.screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.traceHas("LIGHTINGUNITS=2")) << tmux.trace();
    EXPECT_TRUE(tmux.screenLoses("too small"));

    // At the command line Esc cancels the line typed so far, and takes nothing after it.
    tmux.typeText("GETVAR");
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.screenShows("GETVAR *Cancel*")) << tmux.screen();
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote() == "morv exit 0\n"; })) << tmux.screen();
}

TEST_F(TerminalMorv, EnterIsOkF1GivesHelpAndAResizeLeavesOnePrompt) {
    TmuxSession tmux(80, 24);
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeLine("UNITS");
    ASSERT_TRUE(tmux.screenShows("Sample Output")) << tmux.screen();
    // The focus is on a list, and Enter still closes the dialog with OK.
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.screenLoses("Sample Output")) << tmux.screen();
    EXPECT_THAT(tmux.trace(), Not(HasSubstr("LIGHTINGUNITS=")));

    // The Direction Control dialog has no Help button; F1 asks it all the same, and its page
    // shows in a box of its own until Enter.
    tmux.typeLine("UNITS");
    ASSERT_TRUE(tmux.screenShows("Sample Output")) << tmux.screen();
    tmux.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Space"});
    ASSERT_TRUE(tmux.screenShows("Direction Control")) << tmux.screen();
    tmux.keys({"F1"});
    ASSERT_TRUE(tmux.screenShows("Help: UNIT/direction_control_dialog")) << tmux.screen();
    EXPECT_TRUE(tmux.screenShows("Sets the base angle")) << tmux.screen();
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.screenLoses("Help: UNIT"));
    ASSERT_TRUE(tmux.screenShows("Direction Control")) << tmux.screen();

    tmux.resize(90, 30);
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.screenLoses("Direction Control"));
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.traceHas("LIGHTINGUNITS=2")) << tmux.trace();
    EXPECT_TRUE(tmux.screenShows("Command: ")) << tmux.screen();
    EXPECT_THAT(tmux.screen(), Not(HasSubstr("Command: Command:")));
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote() == "morv exit 0\n"; })) << tmux.exitNote();
}

TEST_F(TerminalMorv, ATerminalThatCannotMoveTheCursorGetsTheLineInterface) {
    TmuxSession tmux(80, 24, {"TERM=dumb"});
    ASSERT_TRUE(tmux.screenShows("cannot move the cursor")) << tmux.screen();
    tmux.typeLine("DDUNITS");
    EXPECT_TRUE(
        tmux.screenShows("\nDrawing Units takes dialog lines (select, click, ok...); dump shows it.\n"))
        << tmux.screen();
    tmux.typeLine("dump");
    EXPECT_TRUE(tmux.screenShows("1 BUTTON enabled \"OK\"")) << tmux.screen();
    tmux.typeLine("cancel");
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote() == "morv exit 0\n"; })) << tmux.screen();
}

// Enter on an empty command line runs the last command again, as a person at a CAD command line
// expects; it repeats what ran, not a refused line.
TEST_F(TerminalMorv, AnEmptyEnterAtTheCommandPromptRepeatsTheLastCommand) {
    TmuxSession tmux(80, 24);
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeLine("GETVAR LUPREC");
    ASSERT_TRUE(tmux.screenShows("LUPREC=4")) << tmux.screen();
    tmux.typeLine("FROB");
    ASSERT_TRUE(tmux.screenShows("Unknown command")) << tmux.screen();
    tmux.typeLine("");
    const auto twice = [&] {
        const std::string screen = tmux.screen();
        const auto first = screen.find("LUPREC=4");
        return first != std::string::npos && screen.find("LUPREC=4", first + 1) != std::string::npos;
    };
    EXPECT_TRUE(TmuxSession::waitFor(twice)) << tmux.screen();
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote().rfind("morv exit ", 0) == 0; })) << tmux.exitNote();
}

// Keys typed one after another at the command line, each burst as a terminal sends it: none
// crashes morv, none makes it take memory without end, and QUIT works afterwards.
TEST_F(TerminalMorv, NoKeySequenceAtTheCommandLineCrashesOrExhaustsMorv) {
    const std::vector<std::vector<std::string>> rows = {
        {"\x12", "\x1B[<0;10;5M", "\x1D", "\x1B[<",
         "\x1B"
         "999999999x"},
        {"\x12", "\x1B[<0;10;5Mx"},
        {"\x1D", "\x1B[<x"},
        // A character search given Meta and a key, with more typed behind it.
        {"\x1D", "\x1Bxx"},
        {"\x1B\x1D", "\x1Bxx"},
        {"\x1D", "\x1B[<0;10;5Mx"},
        {"\x1B"
         "999999999x"},
        {"\x1B-999999999x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row));
        TmuxSession tmux(80, 24);
        ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
        const long before = tmux.residentPeakKb();
        for (const std::string& burst : row) {
            ASSERT_TRUE(tmux.typeBytesRead(burst)) << tmux.screen() << tmux.exitNote();
        }
        // A key after them all has been read: the line takes it.
        tmux.typeText("@");
        ASSERT_TRUE(tmux.waitFor([&] { return tmux.screen().find('@') != std::string::npos; }))
            << tmux.screen() << tmux.exitNote();
        EXPECT_LT(tmux.residentPeakKb() - before, 32L * 1024);
        tmux.keys({"C-u"});
        tmux.typeLine("QUIT");
        EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote() == "morv exit 0\n"; }))
            << tmux.exitNote() << tmux.screen();
    }
}

// The last line of the screen that holds anything: where the command line is.
std::string lastLine(const std::string& screen) {
    std::string last;
    std::stringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of(' ') != std::string::npos) {
            last = line;
        }
    }
    return last;
}

// At Command: Space runs the command as Enter does; Up walks the commands there, and at a
// question the earlier answers to it.
TEST_F(TerminalMorv, SpaceEndsACommandAndHistoryKeepsCommandsApartFromAnswers) {
    TmuxSession tmux(80, 24);
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeText("UNITS");
    tmux.keys({"Space"});
    ASSERT_TRUE(tmux.screenShows("Sample Output")) << tmux.screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.screenLoses("Sample Output")) << tmux.screen();

    const auto lastLineIs = [&](const std::string& text) {
        return tmux.waitFor([&] { return lastLine(tmux.screen()) == text; });
    };
    tmux.typeBytes("-UNITS\r");
    ASSERT_TRUE(lastLineIs("Enter choice, 1 to 5 <2>:")) << tmux.screen();
    tmux.typeLine("3");
    ASSERT_TRUE(tmux.screenShows("Enter number of digits")) << tmux.screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(lastLineIs("Command:")) << tmux.screen();
    tmux.keys({"Up"});
    ASSERT_TRUE(lastLineIs("Command: -UNITS")) << tmux.screen();
    tmux.keys({"Up"});
    ASSERT_TRUE(lastLineIs("Command: UNITS")) << tmux.screen();
    tmux.keys({"Down", "Enter"});
    ASSERT_TRUE(lastLineIs("Enter choice, 1 to 5 <3>:")) << tmux.screen();
    tmux.keys({"Up"});
    ASSERT_TRUE(lastLineIs("Enter choice, 1 to 5 <3>: 3")) << tmux.screen();
    tmux.keys({"Up"});
    EXPECT_TRUE(lastLineIs("Enter choice, 1 to 5 <3>: 3")) << tmux.screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(lastLineIs("Command:")) << tmux.screen();
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote() == "morv exit 0\n"; })) << tmux.exitNote();
}

// An inputrc that asks for vi's keys gets emacs keys all the same: Esc cancels, and a key bound
// there to vi's command mode does nothing.
TEST_F(TerminalMorv, AnInputrcAskingForViModeGetsEmacsKeys) {
    const fs::path inputrc = fs::temp_directory_path() / ("mvterm-inputrc-" + std::to_string(getpid()));
    std::ofstream(inputrc) << "set editing-mode vi\nset keymap emacs\n\"\\C-a\": vi-movement-mode\n";
    TmuxSession tmux(80, 24, {"INPUTRC=" + inputrc.string()});
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeText("ab");
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.screenShows("Command: ab *Cancel*")) << tmux.screen();
    tmux.typeText("xy");
    tmux.keys({"C-a"});
    tmux.typeLine("z");
    EXPECT_TRUE(tmux.screenShows("Unknown command \"XYZ\"")) << tmux.screen();
    EXPECT_THAT(tmux.screen(), HasSubstr("Command: xyz\n"));
    tmux.typeLine("QUIT");
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote().rfind("morv exit ", 0) == 0; })) << tmux.exitNote();
    fs::remove(inputrc);
}

// In the C locale bytes above 0x7F are characters of the line, never Meta and a digit.
TEST_F(TerminalMorv, BytesAboveAsciiAreCharactersInTheCLocale) {
    TmuxSession tmux(80, 24, {"LANG=C", "LC_ALL=C"});
    ASSERT_TRUE(tmux.screenShows("Command:")) << tmux.screen();
    tmux.typeBytes("\xB0\xB5\xB9x\r");
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_TRUE(tmux.screenShows("Unknown command \"" + replacement + replacement + replacement + "X\""))
        << tmux.screen();
    tmux.typeLine("QUIT");
    // Ended by QUIT, whatever the status (the refused line makes it 1, when tmux learns it).
    EXPECT_TRUE(tmux.waitFor([&] { return tmux.exitNote().rfind("morv exit ", 0) == 0; })) << tmux.exitNote();
}

}  // namespace
