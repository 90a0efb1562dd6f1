// The dialog manager on a dialog of our own with mnemonics, which the module's templates lack:
// what Alt and a letter reach, Enter and the default button, and where the focus goes when its
// control or its dialog does. (The keys on the module's dialogs are compared with Windows' by
// the conformance probe.)
#include "support/templates.h"

#include <win32/dialog_manager.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testsupport::control;
using testsupport::kShown;

enum : int { kLabel = 10, kList = 11, kApply = 12, kClockwise = 13, kEdit = 14, kLiteral = 15, kRaw = 16 };

win32::DialogTemplate mnemonicTemplate() {
    return testsupport::dialogTemplate(
        L"Mnemonics",
        {
            control(L"Static", kLabel, kShown | WS_GROUP, L"T&ype:"),
            control(L"ComboBox", kList, kShown | CBS_DROPDOWNLIST | WS_TABSTOP),
            control(L"Button", kClockwise, kShown | BS_AUTOCHECKBOX | WS_TABSTOP, L"&Clockwise"),
            control(L"Static", kLiteral, kShown, L"Salt && &&Pepper"),
            control(L"Static", kRaw, kShown | SS_NOPREFIX, L"&Raw"),
            control(L"Edit", kEdit, kShown | WS_BORDER | WS_TABSTOP, L"12"),
            control(L"Button", kApply, kShown | WS_TABSTOP, L"&Apply"),
            control(L"Button", IDOK, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP, L"OK"),
            control(L"Button", IDCANCEL, kShown | WS_TABSTOP, L"Cancel"),
        });
}

class DialogManager : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog = open(mnemonicTemplate(), nullptr);
        for (const wchar_t* row : {L"Decimal", L"Zeta"}) {
            SendMessageW(at(kList), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
        SendMessageW(at(kList), CB_SETCURSEL, 0, 0);
        heard.clear();
    }
    void TearDown() override { DestroyWindow(dialog); }

    HWND open(const win32::DialogTemplate& t, HWND owner) {
        HWND made = win32::createDialog(t, owner);
        win32::setMessageHandler(made, [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND) {
                heard.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)));
            }
            return 0;
        });
        ShowWindow(made, SW_SHOW);
        return made;
    }

    HWND at(int id) const { return GetDlgItem(dialog, id); }
    int focusId() const { return GetFocus() != nullptr ? GetDlgCtrlID(GetFocus()) : 0; }

    bool key(win32::DialogKey::Code code, wchar_t ch = 0, bool alt = false) {
        win32::DialogKey k;
        k.code = code;
        k.ch = ch;
        k.alt = alt;
        return win32::dialogKey(dialog, k);
    }
    bool letter(wchar_t ch, bool alt) { return key(win32::DialogKey::Character, ch, alt); }

    HWND dialog = nullptr;
    std::vector<std::string> heard;
};

TEST_F(DialogManager, AMnemonicActsOnItsControlOrTheOneAfterItsLabel) {
    struct Case {
        int focus;
        wchar_t letter;
        bool alt;
        int focusAfter;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {IDOK, L'y', true, kList, {}},              // a label: the next tab stop
        {IDOK, L'Y', true, kList, {}},              // either case
        {IDOK, L'c', true, kClockwise, {"13:0"}},   // a check box is clicked
        {IDOK, L'c', false, kClockwise, {"13:0"}},  // a button takes no characters
        {IDOK, L'a', true, kApply, {"12:0"}},       // a push button is pressed
        {IDOK, L'p', true, IDOK, {}},               // "&&" is a plain "&"
        {IDOK, L'r', true, IDOK, {}},               // SS_NOPREFIX shows "&" as it is
        {kEdit, L'c', false, kEdit, {}},            // the edit's own typing
        {kEdit, L'c', true, kClockwise, {"13:0"}},  // Alt reaches past it
        {kList, L'z', true, kList, {}},             // no mnemonic: the list stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.focus) + " " + std::string(1, static_cast<char>(c.letter)) +
                     (c.alt ? " with Alt" : ""));
        SetFocus(at(c.focus));
        SendMessageW(at(kList), CB_SETCURSEL, 0, 0);
        heard.clear();
        const bool taken = letter(c.letter, c.alt);
        EXPECT_EQ(taken, c.focus != kEdit || c.alt);
        EXPECT_EQ(focusId(), c.focusAfter);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(SendMessageW(at(kList), CB_GETCURSEL, 0, 0), 0);
    }
    EXPECT_EQ(win32::mnemonicOf(L"&&"), 0);
    EXPECT_EQ(win32::mnemonicOf(L"A&"), 0);
}

TEST_F(DialogManager, EnterPressesTheFocusedPushButtonOrTheDefaultOneWhileItTakesInputEscAlways) {
    SetFocus(at(kList));
    key(win32::DialogKey::Enter);
    SetFocus(at(kApply));
    key(win32::DialogKey::Enter);
    EXPECT_THAT(heard, ElementsAre("1:0", "12:0"));

    heard.clear();
    SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0),
              static_cast<LRESULT>(MAKEWPARAM(IDCANCEL, DC_HASDEFID)));
    EXPECT_EQ(win32::windowStyle(at(IDCANCEL)) & BS_TYPEMASK, BS_DEFPUSHBUTTON);  // the look follows
    EXPECT_EQ(win32::windowStyle(at(IDOK)) & BS_TYPEMASK, BS_PUSHBUTTON);
    SetFocus(at(kEdit));
    key(win32::DialogKey::Enter);
    EnableWindow(at(IDCANCEL), FALSE);
    key(win32::DialogKey::Enter);   // a disabled default button is not pressed
    win32::closeDialog(dialog);     // nor is a disabled Cancel by the close box
    key(win32::DialogKey::Escape);  // but Esc sends IDCANCEL all the same
    EXPECT_THAT(heard, ElementsAre("2:0", "2:0"));
}

TEST_F(DialogManager, TheKeyboardSelectsAnEditWholeAndTheDefaultLookFollowsTheFocus) {
    SetFocus(at(kClockwise));
    key(win32::DialogKey::Tab);
    ASSERT_EQ(focusId(), kEdit);
    DWORD start = 9;
    DWORD end = 9;
    SendMessageW(at(kEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0U);
    EXPECT_EQ(end, 2U);
    key(win32::DialogKey::Tab);
    EXPECT_EQ(focusId(), kApply);
    EXPECT_EQ(win32::enterButton(dialog), at(kApply));
    EXPECT_EQ(win32::windowStyle(at(kApply)) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(win32::windowStyle(at(IDOK)) & BS_TYPEMASK, BS_PUSHBUTTON);
    key(win32::DialogKey::Tab, 0);
    key(win32::DialogKey::Tab, 0);
    key(win32::DialogKey::Tab, 0);
    EXPECT_EQ(focusId(), kList);
    EXPECT_EQ(win32::enterButton(dialog), at(IDOK));
    EXPECT_EQ(win32::windowStyle(at(kApply)) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_THAT(heard, IsEmpty());
}

TEST_F(DialogManager, TheFocusLeavesADisabledControlAndComesBackFromANestedDialog) {
    SetFocus(at(kClockwise));
    EnableWindow(at(kClockwise), FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    win32::settleDialogFocus(dialog);  // from where it was
    EXPECT_EQ(focusId(), kEdit);
    SetFocus(at(kApply));
    EnableWindow(at(kApply), FALSE);
    key(win32::DialogKey::Tab);  // with no focus, Tab starts at the first tab stop
    EXPECT_EQ(focusId(), kList);

    HWND nested =
        open(testsupport::dialogTemplate(L"Nested", {control(L"Button", IDOK, kShown | WS_TABSTOP, L"OK")}),
             dialog);
    SetFocus(GetDlgItem(nested, IDOK));
    DestroyWindow(nested);
    EXPECT_EQ(focusId(), kList);
    EXPECT_EQ(GetParent(GetFocus()), dialog);
}

}  // namespace
