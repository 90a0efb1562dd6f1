/*
 * Checks how message boxes, task dialogs, prompts and text output reach whichever user interface
 * is currently installed. One pointer-like global setting is shared by the tests: the default
 * interface answers until another is installed, and scoped installers put the earlier one back
 * when they end, so a test must leave the default in place. The last test needs no interface,
 * since it looks at how box types and task dialog choices decode into buttons, default, Esc answer
 * and end-of-input answer.
 */
#include <win32/message_box.h>
#include <win32/ui.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Answers with fixed values and remembers the last message box, so a test can tell which installed
// interface was asked and with what.
class RecordingInterface : public win32::UserInterface {
  public:
    bool dialogAction(HWND) override { return false; }
    int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) override {
        shown = std::wstring(caption) + L": " + std::wstring(text);
        shownType = type;
        return IDYES;
    }
    int taskDialog(std::wstring_view, std::wstring_view, const std::vector<Choice>&) override { return 6; }
    std::optional<std::wstring> readLine(std::wstring_view) override { return L"line"; }
    void write(std::wstring_view) override {}

    std::wstring shown;
    UINT shownType = 0;
};

TEST(UserInterfaceTest, TheDefaultCancelsAndReadsNothing) {
    win32::UserInterface& ui = win32::currentUserInterface();
    struct Case {
        UINT type;
        int answer;
    };
    // The expected answer is Cancel where the box has one. Yes/No falls to No, a lone OK to OK,
    // and Abort/Retry/Ignore to Ignore.
    for (const Case& c : {Case{MB_OKCANCEL, IDCANCEL}, Case{MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
                          Case{MB_YESNO, IDNO}, Case{MB_OK, IDOK}, Case{MB_ABORTRETRYIGNORE, IDIGNORE}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ui.messageBox(L"text", L"caption", c.type), c.answer);
    }
    // Only one of its choices, never a Cancel it does not offer.
    EXPECT_EQ(ui.taskDialog(L"title", L"text", {{L"Yes", 6}, {L"No", 7}}), 7);
    EXPECT_EQ(ui.readLine(L"Prompt: "), std::nullopt);
    EXPECT_FALSE(ui.dialogAction(nullptr));
    EXPECT_FALSE(ui.inputPending());
}

TEST(UserInterfaceTest, TheDefaultWritesUtf8) {
    ::testing::internal::CaptureStdout();
    win32::currentUserInterface().write(L"x=1\u00e9\u20ac\U0001F600\n");
    // The characters after the ASCII prefix take two, three and four bytes, so together with it
    // each UTF-8 length is covered.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "x=1\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n");
}

TEST(UserInterfaceTest, InstalledInterfacesNestAndAnswerMessageBoxes) {
    win32::UserInterface& fallback = win32::currentUserInterface();
    RecordingInterface outer;
    RecordingInterface inner;
    {
        win32::ScopedUserInterface useOuter(outer);
        {
            win32::ScopedUserInterface useInner(inner);
            EXPECT_EQ(MessageBoxW(nullptr, L"Save?", nullptr, MB_YESNO), IDYES);
            // The call passes a null caption, which arrives at the interface as "Error".
            EXPECT_EQ(inner.shown, L"Error: Save?");
            EXPECT_EQ(inner.shownType, MB_YESNO);
        }
        EXPECT_EQ(&win32::currentUserInterface(), &outer);
        // Installing null brings the default back and hands over the interface that was there. The
        // next steps reinstall the outer one so that its scope ends in the state it set up.
        EXPECT_EQ(win32::setUserInterface(nullptr), &outer);
        EXPECT_EQ(&win32::currentUserInterface(), &fallback);
        EXPECT_EQ(win32::setUserInterface(&outer), nullptr);  // the default answers as null
    }
    EXPECT_EQ(&win32::currentUserInterface(), &fallback);
    EXPECT_TRUE(outer.shown.empty());
}

}  // namespace

namespace {

std::wstring choiceTexts(const win32::ChoiceSet& set) {
    std::wstring out;
    for (const auto& choice : set.choices) {
        // The separator is added only once something has been written, so Yes and No give "Yes/No"
        // with no leading slash.
        out += (out.empty() ? L"" : L"/") + choice.text;
    }
    return out;
}

TEST(MessageBoxChoices, EachTypeDecodesToItsButtonsEscAnswerAndEndOfInput) {
    struct Case {
        UINT type;
        const wchar_t* buttons;
        std::size_t defaultChoice;
        std::optional<int> escape;
        int endOfInput;
    };
    // Esc and end of input are separate answers: Yes/No gives Esc nothing to choose, yet input
    // that runs out must still produce IDNO.
    const Case cases[] = {
        {MB_OK, L"OK", 0, IDOK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, L"OK/Cancel", 1, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, L"Abort/Retry/Ignore", 0, std::nullopt, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, L"Yes/No/Cancel", 2, IDCANCEL, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, L"Yes/No", 0, std::nullopt, IDNO},  // no third button: the first
        {MB_RETRYCANCEL, L"Retry/Cancel", 0, IDCANCEL, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, L"Cancel/Try Again/Continue", 1, IDCANCEL, IDCANCEL},
        {0xE, L"OK", 0, IDOK, IDOK},  // no such type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const win32::ChoiceSet set = win32::messageBoxChoices(c.type);
        EXPECT_EQ(choiceTexts(set), c.buttons);
        EXPECT_EQ(set.defaultChoice, c.defaultChoice);
        EXPECT_EQ(set.escape, c.escape);
        EXPECT_EQ(set.endOfInput, c.endOfInput);
    }
    EXPECT_EQ(win32::messageBoxChoices(MB_OK | MB_ICONEXCLAMATION).icon, win32::MessageIcon::Warning);
    EXPECT_EQ(win32::messageBoxChoices(MB_OK | MB_ICONHAND).icon, win32::MessageIcon::Error);

    const auto task = win32::taskDialogChoices({{L"Set", 1}, {L"Keep", 2}});
    EXPECT_EQ(task.escape, IDCANCEL);  // 2 is Cancel's number
    // A single choice is its own Esc answer, and an empty list gets an OK button so that there is
    // something to choose.
    EXPECT_EQ(win32::taskDialogChoices({{L"Only", 7}}).escape, 7);
    EXPECT_EQ(choiceTexts(win32::taskDialogChoices({})), L"OK");
}

}  // namespace
