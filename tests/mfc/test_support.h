// A user interface that plays queued actions, and a dialog template built in code.
#pragma once

#include "support/templates.h"

#include <mfc/afxwin.h>

#include <win32/dialog_template.h>
#include <win32/ui.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mfctest {

// Stands in for the user: dialogs take their actions and message boxes their answers from the
// front of a queue, and what was shown is kept in events. It is put in place with
// win32::ScopedUserInterface and must be declared before that scope, so that it outlives it.
class QueuedUserInterface final : public win32::UserInterface {
  public:
    std::deque<std::function<void(HWND)>> actions;
    std::deque<int> messageBoxAnswers;
    std::vector<std::wstring> events;  // "opened", "closed", "box:<text>:<type>"

    void dialogOpened(HWND dialog) override { events.push_back(L"opened " + caption(dialog)); }
    void dialogClosed(HWND dialog) override { events.push_back(L"closed " + caption(dialog)); }
    bool dialogAction(HWND dialog) override {
        // False means that nothing is left to play; a modal dialog then ends with IDCANCEL instead
        // of waiting for input.
        if (actions.empty()) {
            return false;
        }
        // The action is taken off the queue before it runs, so one that opens another dialog or
        // queues more actions does not meet itself again.
        auto action = std::move(actions.front());
        actions.pop_front();
        action(dialog);
        return true;
    }
    int messageBox(std::wstring_view text, std::wstring_view /*caption*/, UINT type) override {
        // Logged before the answer is chosen, so a box without a queued answer is recorded too.
        events.push_back(L"box:" + std::wstring(text) + L":" + std::to_wstring(type));
        if (messageBoxAnswers.empty()) {
            return IDCANCEL;
        }
        const int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    // Cancelled without a trace in events, so a test cannot see from there that it was asked.
    int taskDialog(std::wstring_view, std::wstring_view, const std::vector<Choice>&) override {
        return IDCANCEL;
    }
    std::optional<std::wstring> readLine(std::wstring_view) override { return std::nullopt; }
    void write(std::wstring_view) override {}

  private:
    static std::wstring caption(HWND dialog) { return win32::windowText(dialog); }
};

// OK, Cancel, a combo box, a check box, a static, a radio group of three (1051-1053), an edit
// that starts a new group, a radio of its own group (1054) and a push button (1015).
inline win32::DialogTemplate testTemplate(const wchar_t* caption) {
    using testsupport::control;
    using testsupport::kShown;
    // The order matters: a radio group runs from one WS_GROUP control to the next. 1051 opens the
    // group and 1063 ends it, while the static 1070 sits between the radios without WS_GROUP, so
    // code that walks the group has to step over it.
    std::vector<win32::DialogItemTemplate> items = {
        control(L"Button", IDOK, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP, L"OK"),
        control(L"Button", IDCANCEL, kShown | BS_PUSHBUTTON | WS_TABSTOP, L"Cancel"),
        control(L"ComboBox", 1002, kShown | CBS_DROPDOWNLIST | WS_TABSTOP),
        control(L"Button", 1010, kShown | BS_AUTOCHECKBOX | WS_TABSTOP, L"Clockwise"),
        control(L"Static", 1014, kShown | SS_LEFT, L"sample"),
        control(L"Button", 1051, kShown | BS_AUTORADIOBUTTON | WS_GROUP, L"East"),
        control(L"Static", 1070, kShown | SS_LEFT, L"label inside the group"),
        control(L"Button", 1052, kShown | BS_AUTORADIOBUTTON, L"North"),
        control(L"Button", 1053, kShown | BS_AUTORADIOBUTTON, L"West"),
        control(L"Edit", 1063, kShown | ES_LEFT | WS_GROUP | WS_TABSTOP, L"0"),
        control(L"Button", 1054, kShown | BS_AUTORADIOBUTTON, L"Other group"),
        control(L"Button", 1015, kShown | BS_PUSHBUTTON | WS_GROUP, L"Direction..."),
    };
    return testsupport::dialogTemplate(caption, std::move(items));
}

// Gives null for an id that the dialog does not have.
inline HWND control(HWND dialog, int id) {
    return ::GetDlgItem(dialog, id);
}

}  // namespace mfctest
