// The user interface that tests drive: dialog actions, answers to message boxes, task dialogs
// and prompts are queued in advance, and everything shown is recorded for the test to check.
#pragma once

#include <morvane/editor_command.h>
#include <win32/ui.h>
#include <win32/windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class TestUserInterface : public win32::UserInterface, public EditorCommandListener {
  public:
    using Action = std::function<void(HWND)>;

    // The resource id of the template a dialog was built from; 0 when unknown.
    static int templateIdOf(HWND dialog);

    // --- Dialogs ---
    // Queues an action for the innermost open dialog; each dialogAction call runs the next one.
    // With an expected template id, an action that comes up on another dialog is not run: it is
    // recorded as an error and the dialog is cancelled as at the end of input.
    TestUserInterface& then(Action action, int expectedTemplateId = 0);
    // Runs every time a dialog built from `templateId` opens, before its first action.
    TestUserInterface& onDialog(int templateId, Action action);

    // Queued user actions on the controls of the innermost dialog. An action that the control
    // refuses (missing, disabled, hidden, no such row) is recorded as an error.
    TestUserInterface& select(int id, int row, int expectedTemplateId = 0);
    TestUserInterface& select(int id, std::wstring text, int expectedTemplateId = 0);
    TestUserInterface& click(int id, int expectedTemplateId = 0);
    TestUserInterface& type(int id, std::wstring text, int expectedTemplateId = 0);
    TestUserInterface& ok(int expectedTemplateId = 0);
    // Clicks Cancel, or sends IDCANCEL as Esc does when the dialog has no Cancel button.
    TestUserInterface& cancel(int expectedTemplateId = 0);

    // The same actions done at once, for use inside onDialog code. Each answers whether the
    // control took it (and records an error when it did not).
    bool selectNow(HWND dialog, int id, int row);
    bool selectNow(HWND dialog, int id, std::wstring_view text);
    bool clickNow(HWND dialog, int id);
    bool typeNow(HWND dialog, int id, std::wstring text);

    // --- Message boxes and task dialogs ---
    // Answers in order. With none left, a message box answers IDCANCEL when it has a Cancel
    // button, IDNO for Yes/No and IDOK for a plain one; a task dialog answers 0 (nothing chosen).
    TestUserInterface& answerMessageBox(int answer);
    TestUserInterface& answerTaskDialog(int answer);

    // --- Prompts ---
    // readLine answers the queued lines in order; a cancel entry, or no line left, answers
    // nullopt. inputPending answers whether queued lines (or cancel entries) remain.
    TestUserInterface& line(std::wstring text);
    TestUserInterface& cancelLine();

    // --- What was shown ---
    struct MessageBoxShown {
        std::wstring text;
        std::wstring caption;
        UINT type = 0;
        int answer = 0;
    };
    struct TaskDialogShown {
        std::wstring title;
        std::wstring text;
        std::vector<Choice> choices;
        int answer = 0;
    };
    struct EditorCommandEvent {
        HWND dialog = nullptr;
        bool began = false;     // true: the dialog stepped aside; false: the command ended
        bool restored = false;  // for an end: whether the dialog came back
    };
    // Everything written, prompts included, in order.
    const std::wstring& output() const { return output_; }
    void clearOutput() { output_.clear(); }
    const std::vector<std::wstring>& prompts() const { return prompts_; }
    const std::vector<MessageBoxShown>& messageBoxes() const { return messageBoxes_; }
    const std::vector<TaskDialogShown>& taskDialogs() const { return taskDialogs_; }
    // Template ids of the dialogs opened, in order of opening.
    const std::vector<int>& dialogsOpened() const { return dialogsOpened_; }
    const std::vector<EditorCommandEvent>& editorCommands() const { return editorCommands_; }
    // Whether each readLine ran while its dialog was hidden (one entry per prompt that came
    // while any dialog was open).
    const std::vector<bool>& promptsWhileDialogHidden() const { return promptsWhileHidden_; }
    // Actions refused or run on an unexpected dialog, described for the test's message.
    const std::vector<std::wstring>& errors() const { return errors_; }
    std::size_t pendingActions() const { return actions_.size(); }
    std::size_t pendingLines() const { return lines_.size(); }

    // win32::UserInterface
    void dialogOpened(HWND dialog) override;
    void dialogClosed(HWND dialog) override;
    bool dialogAction(HWND dialog) override;
    int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) override;
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override;
    std::optional<std::wstring> readLine(std::wstring_view prompt) override;
    void write(std::wstring_view text) override;
    bool inputPending() override { return !lines_.empty(); }

    // EditorCommandListener
    void editorCommandBegan(HWND dialog) override;
    void editorCommandEnded(HWND dialog, bool restored) override;

  private:
    struct QueuedAction {
        Action action;
        int expectedTemplateId = 0;
    };
    struct DialogHook {
        int templateId = 0;
        Action action;
    };
    void error(std::wstring text);

    std::deque<QueuedAction> actions_;
    std::vector<DialogHook> hooks_;
    std::deque<int> messageBoxAnswers_;
    std::deque<int> taskDialogAnswers_;
    std::deque<std::optional<std::wstring>> lines_;
    std::vector<HWND> openDialogs_;

    std::wstring output_;
    std::vector<std::wstring> prompts_;
    std::vector<MessageBoxShown> messageBoxes_;
    std::vector<TaskDialogShown> taskDialogs_;
    std::vector<int> dialogsOpened_;
    std::vector<EditorCommandEvent> editorCommands_;
    std::vector<bool> promptsWhileHidden_;
    std::vector<std::wstring> errors_;
};

}  // namespace morvane
