// A script fed to the script user interface: its lines go to a small open dialog, to prompts
// and to message boxes and task dialogs, in an order that the input picks.
#include <script/script_ui.h>
#include <win32/dialog_template.h>
#include <win32/window.h>
#include <win32/windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Builds a dialog with one or more controls of each kind a script line may address, among them a
// disabled edit (1063) and a hidden one (1065). The caller destroys it.
HWND makeDialog() {
    win32::DialogTemplate t;
    t.id = 500;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.title = L"Units";
    auto item = [&](DWORD id, const wchar_t* cls, DWORD style, const wchar_t* title) {
        win32::DialogItemTemplate i;
        i.id = id;
        i.className = cls;
        i.style = WS_CHILD | WS_VISIBLE | style;
        i.title = title;
        t.items.push_back(i);
    };
    item(1002, L"ComboBox", CBS_DROPDOWNLIST, L"");
    item(1010, L"Button", BS_AUTOCHECKBOX, L"Clockwise");
    item(1011, L"Button", BS_AUTORADIOBUTTON | WS_GROUP, L"East");
    item(1012, L"Button", BS_AUTORADIOBUTTON, L"North");
    item(1014, L"Static", SS_LEFT, L"1.5000\r\n<45");
    item(1063, L"Edit", ES_LEFT | WS_DISABLED, L"0");
    item(1064, L"Edit", ES_LEFT, L"");
    item(1065, L"Edit", ES_LEFT, L"hidden");
    item(IDOK, L"Button", BS_DEFPUSHBUTTON, L"OK");
    item(IDCANCEL, L"Button", BS_PUSHBUTTON, L"Cancel");
    HWND dialog = win32::createDialog(t, nullptr);
    ShowWindow(dialog, SW_SHOW);
    // The item helper gives each control WS_VISIBLE, so this one can only be hidden after
    // creation.
    ShowWindow(GetDlgItem(dialog, 1065), SW_HIDE);
    HWND types = GetDlgItem(dialog, 1002);
    // The rows include a text that looks like a row number and an empty one. Item data is the row
    // plus 2 (row 0 holds 2, row 3 holds 5), so data and index cannot be mistaken for each other.
    for (const wchar_t* text : {L"Architectural", L"Decimal", L"#1", L""}) {
        const LRESULT row = SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(types, CB_SETITEMDATA, static_cast<WPARAM>(row), row + 2);
    }
    return dialog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // Two bytes of schedule: which of four things each line goes to, eight lines in a cycle.
    const unsigned schedule = data[0] | (unsigned{data[1]} << 8);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    std::ostringstream out;
    // Bit 0 does double duty: it sets this flag and is also the low bit of the choice for step 0.
    frontend::script::ScriptUserInterface ui(in, out, (schedule & 1) != 0);
    HWND dialog = makeDialog();
    // Each step takes two bits of the schedule, lowest first. With 0x00E4, steps 0 and 1 act on
    // the dialog, step 2 prompts, step 3 shows a box, and steps 4 to 7 act on the dialog again.
    // Only the end of the script stops the loop, so the calls have to use up its lines.
    for (unsigned step = 0; !ui.atEnd(); ++step) {
        ui.inputPending();
        switch ((schedule >> (2 * (step % 8))) & 3) {
            case 0:
            case 1:
                ui.dialogAction(dialog);
                break;
            case 2:
                ui.readLine(L"Prompt: ");
                break;
            default: {
                // Even steps show a message box, odd ones a task dialog. The remainder 0..6 runs
                // through the standard button sets; as a cycle has eight steps, a slot moves on by
                // one set each time: steps 2, 10 and 18 give 2, 3 and 4.
                const int result = step % 2 == 0
                                       ? ui.messageBox(L"Text", L"Caption", step % 7)
                                       : ui.taskDialog(L"Title", L"Text", {{L"First", 100}, {L"Second", 2}});
                // A box must end with a real button id even if the script runs out while it is
                // open; 0 would mean failure.
                if (result <= 0) {
                    std::abort();
                }
                break;
            }
        }
    }
    DestroyWindow(dialog);
    return 0;
}
