// The user interface that tests drive.
#include "support/test_ui.h"

#include <win32/dialog_queries.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <utility>

namespace morvane {

namespace {

// Names a control by numbers alone, so that an entry in errors_ can be read without a handle: the
// disabled button of the fixture comes out as "dialog 77, control 13". A dialog with no known
// template reads as dialog 0.
std::wstring describe(HWND dialog, int id) {
    return L"dialog " + std::to_wstring(TestUserInterface::templateIdOf(dialog)) + L", control " +
           std::to_wstring(id);
}

}  // namespace

int TestUserInterface::templateIdOf(HWND dialog) {
    const win32::DialogTemplate* dialogTemplate = win32::dialogTemplateOf(dialog);
    // 0 doubles as "no expectation" in then(), so an action queued with an expected id of 0 runs
    // on whichever dialog is innermost.
    return dialogTemplate ? static_cast<int>(dialogTemplate->id) : 0;
}

void TestUserInterface::error(std::wstring text) {
    errors_.push_back(std::move(text));
}

TestUserInterface& TestUserInterface::then(Action action, int expectedTemplateId) {
    actions_.push_back({std::move(action), expectedTemplateId});
    return *this;
}

TestUserInterface& TestUserInterface::onDialog(int templateId, Action action) {
    hooks_.push_back({templateId, std::move(action)});
    return *this;
}

// For a missing id GetDlgItem answers null, which is handed on as it is; a missing control, a
// disabled one and a row out of range all end as the same false result and one error entry.
bool TestUserInterface::selectNow(HWND dialog, int id, int row) {
    if (!win32::userSelectRow(GetDlgItem(dialog, id), row)) {
        error(L"select row " + std::to_wstring(row) + L" refused: " + describe(dialog, id));
        return false;
    }
    return true;
}

bool TestUserInterface::selectNow(HWND dialog, int id, std::wstring_view text) {
    HWND combo = GetDlgItem(dialog, id);
    // A missing control is turned into row -1 here, so that it shares the refusal below with a
    // text that no row has.
    const int row = combo ? win32::findComboRow(combo, text) : -1;
    if (row < 0 || !win32::userSelectRow(combo, row)) {
        error(L"select \"" + std::wstring(text) + L"\" refused: " + describe(dialog, id));
        return false;
    }
    return true;
}

bool TestUserInterface::clickNow(HWND dialog, int id) {
    if (!win32::userClick(GetDlgItem(dialog, id))) {
        error(L"click refused: " + describe(dialog, id));
        return false;
    }
    return true;
}

bool TestUserInterface::typeNow(HWND dialog, int id, std::wstring text) {
    if (!win32::userType(GetDlgItem(dialog, id), std::move(text))) {
        error(L"type refused: " + describe(dialog, id));
        return false;
    }
    return true;
}

TestUserInterface& TestUserInterface::select(int id, int row, int expectedTemplateId) {
    // The answer of selectNow is dropped: a refusal shows in errors(), while dialogAction still
    // answers true and the dialog goes on to the next action.
    return then([this, id, row](HWND dialog) { selectNow(dialog, id, row); }, expectedTemplateId);
}

TestUserInterface& TestUserInterface::select(int id, std::wstring text, int expectedTemplateId) {
    // The closure owns the text, since it runs long after this call has returned. It also holds
    // `this`, so the queued action acts on the object it was queued on.
    return then([this, id, text = std::move(text)](HWND dialog) { selectNow(dialog, id, text); },
                expectedTemplateId);
}

TestUserInterface& TestUserInterface::click(int id, int expectedTemplateId) {
    return then([this, id](HWND dialog) { clickNow(dialog, id); }, expectedTemplateId);
}

TestUserInterface& TestUserInterface::type(int id, std::wstring text, int expectedTemplateId) {
    return then([this, id, text = std::move(text)](HWND dialog) { typeNow(dialog, id, text); },
                expectedTemplateId);
}

TestUserInterface& TestUserInterface::ok(int expectedTemplateId) {
    return click(IDOK, expectedTemplateId);
}

TestUserInterface& TestUserInterface::cancel(int expectedTemplateId) {
    return then(
        [this](HWND dialog) {
            // With no button to click, the command is sent with a null control handle and nothing
            // is recorded. A Cancel button that exists but refuses the click is an error, as for
            // any other control.
            if (GetDlgItem(dialog, IDCANCEL) == nullptr) {
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return;
            }
            clickNow(dialog, IDCANCEL);
        },
        expectedTemplateId);
}

TestUserInterface& TestUserInterface::answerMessageBox(int answer) {
    messageBoxAnswers_.push_back(answer);
    return *this;
}

TestUserInterface& TestUserInterface::answerTaskDialog(int answer) {
    taskDialogAnswers_.push_back(answer);
    return *this;
}

TestUserInterface& TestUserInterface::line(std::wstring text) {
    lines_.emplace_back(std::move(text));
    return *this;
}

TestUserInterface& TestUserInterface::cancelLine() {
    lines_.emplace_back(std::nullopt);
    return *this;
}

// The dialog is listed before its hooks run, so a prompt raised by a hook already finds it as the
// innermost one, and it counts as opened even if a hook ends it at once.
void TestUserInterface::dialogOpened(HWND dialog) {
    openDialogs_.push_back(dialog);
    const int templateId = templateIdOf(dialog);
    dialogsOpened_.push_back(templateId);
    // Copied: a hook may add hooks while it runs.
    const std::vector<DialogHook> hooks = hooks_;
    for (const DialogHook& hook : hooks) {
        // Checked again before each hook, because an earlier one may have ended or destroyed the
        // dialog. Hooks run in the order they were added; those added meanwhile wait for the next
        // opening.
        if (hook.templateId == templateId && hook.action && IsWindow(dialog) &&
            !win32::isDialogEnded(dialog)) {
            hook.action(dialog);
        }
    }
}

// Searches from the innermost dialog outwards and removes one entry; a handle that is not listed
// changes nothing.
void TestUserInterface::dialogClosed(HWND dialog) {
    for (auto it = openDialogs_.rbegin(); it != openDialogs_.rend(); ++it) {
        if (*it == dialog) {
            // A reverse iterator's base() lies one past its element, hence the step: with [A, B]
            // and `it` at B, it.base() is the end and std::next(it).base() is B itself.
            openDialogs_.erase(std::next(it).base());
            break;
        }
    }
}

bool TestUserInterface::dialogAction(HWND dialog) {
    if (actions_.empty()) {
        return false;
    }
    // Taken off the queue before it runs, so an action that opens a nested dialog, and so leads
    // back here, gets the next entry and not itself again.
    QueuedAction next = std::move(actions_.front());
    actions_.pop_front();
    const int templateId = templateIdOf(dialog);
    // A misplaced action is already off the queue, so it is dropped and not kept for the dialog it
    // was meant for. The false answer is the same as for an empty queue.
    if (next.expectedTemplateId != 0 && next.expectedTemplateId != templateId) {
        error(L"action for dialog " + std::to_wstring(next.expectedTemplateId) + L" came up on dialog " +
              std::to_wstring(templateId));
        return false;
    }
    if (next.action) {
        next.action(dialog);
    }
    return true;
}

int TestUserInterface::messageBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    int answer = 0;
    // A queued answer is returned as given, without a check that the box has such a button.
    if (!messageBoxAnswers_.empty()) {
        answer = messageBoxAnswers_.front();
        messageBoxAnswers_.pop_front();
    } else {
        // The mask strips icon and default-button bits: MB_OKCANCEL | MB_ICONQUESTION is judged as
        // MB_OKCANCEL and answers IDCANCEL.
        switch (type & MB_TYPEMASK) {
            case MB_OK:
                answer = IDOK;
                break;
            case MB_YESNO:
                answer = IDNO;
                break;
            default:
                answer = IDCANCEL;
                break;
        }
    }
    messageBoxes_.push_back({std::wstring(text), std::wstring(caption), type, answer});
    return answer;
}

int TestUserInterface::taskDialog(std::wstring_view title, std::wstring_view text,
                                  const std::vector<Choice>& choices) {
    int answer = 0;
    if (!taskDialogAnswers_.empty()) {
        answer = taskDialogAnswers_.front();
        taskDialogAnswers_.pop_front();
    }
    // Text and choices are copied, so the record outlasts the caller's views.
    taskDialogs_.push_back({std::wstring(title), std::wstring(text), choices, answer});
    return answer;
}

std::optional<std::wstring> TestUserInterface::readLine(std::wstring_view prompt) {
    // Recorded before the queue is looked at, so a prompt that gets no answer still shows in
    // prompts() and output().
    prompts_.emplace_back(prompt);
    output_ += prompt;
    // Only the innermost dialog is looked at. Prompts outside dialogs add no entry, so these
    // indexes need not match those of prompts_.
    if (!openDialogs_.empty()) {
        promptsWhileHidden_.push_back(!IsWindowVisible(openDialogs_.back()));
    }
    if (lines_.empty()) {
        return std::nullopt;
    }
    // A cancel entry is itself a nullopt and uses up its place in the queue; an empty line is a
    // present, empty string.
    std::optional<std::wstring> answer = std::move(lines_.front());
    lines_.pop_front();
    return answer;
}

void TestUserInterface::write(std::wstring_view text) {
    output_ += text;
}

void TestUserInterface::editorCommandBegan(HWND dialog) {
    editorCommands_.push_back({dialog, true, false});
}

void TestUserInterface::editorCommandEnded(HWND dialog, bool restored) {
    editorCommands_.push_back({dialog, false, restored});
}

}  // namespace morvane
