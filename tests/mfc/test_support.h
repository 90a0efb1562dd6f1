// A user interface that plays queued actions, and a dialog template built in code.
#pragma once

#include <mfc/afxwin.h>

#include <win32/dialog_template.h>
#include <win32/ui.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace mfctest {

class QueuedUserInterface final : public win32::UserInterface {
  public:
    std::deque<std::function<void(HWND)>> actions;
    std::deque<int> messageBoxAnswers;
    std::vector<std::wstring> events;  // "opened", "closed", "box:<text>:<type>"

    void dialogOpened(HWND dialog) override { events.push_back(L"opened " + caption(dialog)); }
    void dialogClosed(HWND dialog) override { events.push_back(L"closed " + caption(dialog)); }
    bool dialogAction(HWND dialog) override {
        if (actions.empty()) {
            return false;
        }
        auto action = std::move(actions.front());
        actions.pop_front();
        action(dialog);
        return true;
    }
    int messageBox(std::wstring_view text, std::wstring_view /*caption*/, UINT type) override {
        events.push_back(L"box:" + std::wstring(text) + L":" + std::to_wstring(type));
        if (messageBoxAnswers.empty()) {
            return IDCANCEL;
        }
        const int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    int taskDialog(std::wstring_view, std::wstring_view, const std::vector<Choice>&) override {
        return IDCANCEL;
    }
    std::optional<std::wstring> readLine(std::wstring_view) override { return std::nullopt; }
    void write(std::wstring_view) override {}

  private:
    static std::wstring caption(HWND dialog) { return win32::windowText(dialog); }
};

inline win32::DialogItemTemplate item(const wchar_t* className, DWORD id, DWORD style,
                                      const wchar_t* title = L"") {
    win32::DialogItemTemplate t;
    t.className = className;
    t.id = id;
    t.style = WS_CHILD | WS_VISIBLE | style;
    t.title = title;
    return t;
}

// OK, Cancel, a combo box, a check box, a static, a radio group of three (1051-1053), an edit
// that starts a new group, a radio of its own group (1054) and a push button (1015).
inline win32::DialogTemplate testTemplate(const wchar_t* caption) {
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.title = caption;
    t.items = {
        item(L"Button", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, L"OK"),
        item(L"Button", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, L"Cancel"),
        item(L"ComboBox", 1002, CBS_DROPDOWNLIST | WS_TABSTOP),
        item(L"Button", 1010, BS_AUTOCHECKBOX | WS_TABSTOP, L"Clockwise"),
        item(L"Static", 1014, SS_LEFT, L"sample"),
        item(L"Button", 1051, BS_AUTORADIOBUTTON | WS_GROUP, L"East"),
        item(L"Static", 1070, SS_LEFT, L"label inside the group"),
        item(L"Button", 1052, BS_AUTORADIOBUTTON, L"North"),
        item(L"Button", 1053, BS_AUTORADIOBUTTON, L"West"),
        item(L"Edit", 1063, ES_LEFT | WS_GROUP | WS_TABSTOP, L"0"),
        item(L"Button", 1054, BS_AUTORADIOBUTTON, L"Other group"),
        item(L"Button", 1015, BS_PUSHBUTTON | WS_GROUP, L"Direction..."),
    };
    return t;
}

inline HWND control(HWND dialog, int id) {
    return ::GetDlgItem(dialog, id);
}

}  // namespace mfctest
