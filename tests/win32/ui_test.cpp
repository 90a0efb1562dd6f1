#include <win32/ui.h>

#include <gtest/gtest.h>

#include <string>

namespace {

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
    for (const Case& c : {Case{MB_OKCANCEL, IDCANCEL}, Case{MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
                          Case{MB_YESNO, IDNO}, Case{MB_OK, IDOK}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ui.messageBox(L"text", L"caption", c.type), c.answer);
    }
    EXPECT_EQ(ui.taskDialog(L"title", L"text", {{L"Yes", 6}, {L"No", 7}}), 2);
    EXPECT_EQ(ui.readLine(L"Prompt: "), std::nullopt);
    EXPECT_FALSE(ui.dialogAction(nullptr));
    EXPECT_FALSE(ui.inputPending());
}

TEST(UserInterfaceTest, TheDefaultWritesUtf8) {
    ::testing::internal::CaptureStdout();
    win32::currentUserInterface().write(L"x=1\u00e9\u20ac\U0001F600\n");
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
            EXPECT_EQ(inner.shown, L"Error: Save?");
            EXPECT_EQ(inner.shownType, MB_YESNO);
        }
        EXPECT_EQ(&win32::currentUserInterface(), &outer);
        EXPECT_EQ(win32::setUserInterface(nullptr), &outer);
        EXPECT_EQ(&win32::currentUserInterface(), &fallback);
        EXPECT_EQ(win32::setUserInterface(&outer), nullptr);  // the default answers as null
    }
    EXPECT_EQ(&win32::currentUserInterface(), &fallback);
    EXPECT_TRUE(outer.shown.empty());
}

}  // namespace
