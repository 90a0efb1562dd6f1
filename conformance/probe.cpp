// The conformance probe: one program, built against Windows and against our platform, that
// prints what each call answers and what the dialog procedure hears. The two logs must agree.
//
// Usage: probe LIBRARY   (the path of unitsRes.dll)
#include "probe_side.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Ids in the library under probe. The radio buttons are the run 1051 to 1055, so the code reaches
// North, West and South as kEast plus 1, 2 and 3, and loops from kEast to kOther cover the whole
// group.
constexpr int kUnitsDialog = 500;
constexpr int kDirectionDialog = 501;
constexpr int kLinearUnits = 1002;
constexpr int kClockwise = 1010;
constexpr int kSample = 1014;
constexpr int kEast = 1051;
constexpr int kOther = 1055;
constexpr int kAngleEdit = 1063;
constexpr int kMissingId = 4242;
constexpr int kLastStringId = 2047;

// Encodes each wide unit by itself in one to three bytes: U+00B0 becomes C2 B0 and U+20AC becomes
// E2 82 AC. Newlines, quotes and backslashes are escaped, so that a text with a line break does
// not split its log line.
std::string utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t w : text) {
        const auto c = static_cast<unsigned>(w);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string quoted(const std::wstring& text) {
    return "\"" + utf8(text) + "\"";
}

// The zeroed buffer makes a failed call, as on a destroyed window, read as an empty text; 511
// units at most are returned.
std::wstring textOf(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

// Notifications heard since the last logged step.
std::string heard;

// The class is looked at first because the control classes number their notifications separately,
// and the same code means different things in each. Null means the notification is not logged;
// dialogProc then stays silent about it.
const char* notificationName(const std::wstring& className, WORD code) {
    if (className == L"Button") {
        return code == BN_CLICKED ? "BN_CLICKED" : nullptr;
    }
    if (className == L"ComboBox") {
        switch (code) {
            case CBN_SELCHANGE:
                return "CBN_SELCHANGE";
            case CBN_DROPDOWN:
                return "CBN_DROPDOWN";
            case CBN_CLOSEUP:
                return "CBN_CLOSEUP";
            case CBN_SELENDOK:
                return "CBN_SELENDOK";
            case CBN_SELENDCANCEL:
                return "CBN_SELENDCANCEL";
            default:
                return nullptr;
        }
    }
    if (className == L"Edit") {
        return code == EN_UPDATE ? "EN_UPDATE" : code == EN_CHANGE ? "EN_CHANGE" : nullptr;
    }
    return nullptr;
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Focus notifications are left out: the keyboard steps log the focus itself.
INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // wParam is the control about to get the focus, and lParam the value openDialog passed at
        // creation, the dialog's own id. Returning TRUE lets the system set that focus.
        const HWND focus = reinterpret_cast<HWND>(wParam);
        heard += " WM_INITDIALOG(focus " + std::to_string(focus != nullptr ? GetDlgCtrlID(focus) : 0) +
                 ", param " + std::to_string(lParam) + ")";
        return TRUE;
    }
    if (message == WM_HELP) {
        heard += " WM_HELP";
        return TRUE;
    }
    if (message == WM_COMMAND && lParam == 0) {
        heard += " WM_COMMAND(" + std::to_string(LOWORD(wParam)) + " no control)";
        return TRUE;
    }
    if (message == WM_COMMAND && lParam != 0) {
        const HWND control = reinterpret_cast<HWND>(lParam);
        const char* name = notificationName(classOf(control), HIWORD(wParam));
        if (name != nullptr) {
            // The text is read while the notification is being handled, so the log also shows
            // whether the control had already changed by then.
            heard += std::string(" ") + name + "(" + std::to_string(LOWORD(wParam)) + " " +
                     quoted(textOf(control)) + ")";
        }
        (void)dialog;
        return TRUE;
    }
    return FALSE;
}

// One step, one line: its label, what it answered, and what the dialog heard meanwhile.
// The parts of a result come in a braced list, so that they are worked out in order.
void step(const std::string& label, std::initializer_list<std::string> parts) {
    // Settling comes before heard is read, so that what it still delivers lands on this step's
    // line and not on the next. The calls in parts have run by now, in the caller, and their
    // notifications are in heard too.
    probe::settle();
    std::string result;
    for (const std::string& part : parts) {
        result += (result.empty() ? "" : " ") + part;
    }
    std::printf("[%s] %s |%s\n", label.c_str(), result.c_str(), heard.empty() ? " -" : heard.c_str());
    heard.clear();
}

std::string num(LRESULT value) {
    return std::to_string(static_cast<long long>(value));
}

// Callers set the error to 0 before the call under test; a 0 in the log then means that the call
// set none.
std::string lastError() {
    return "error " + std::to_string(GetLastError());
}

std::string hex(DWORD value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(value));
    return buffer;
}

// One entry for each id, as in 1051:1t for a checked button with the tab stop. The tab stop is
// logged because it decides which radio button Tab enters the group by.
std::string checks(HWND dialog, int first, int last) {
    std::string out;
    for (int id = first; id <= last; ++id) {
        const HWND button = GetDlgItem(dialog, id);
        const bool tab = (GetWindowLongW(button, GWL_STYLE) & WS_TABSTOP) != 0;
        out += (out.empty() ? "" : " ") + std::to_string(id) + ":" +
               num(SendMessageW(button, BM_GETCHECK, 0, 0)) + (tab ? "t" : "");
    }
    return out;
}

// --- The library -------------------------------------------------------------------------------

void probeStrings(HMODULE library, HMODULE plain) {
    int found = 0;
    bool samePlain = true;
    for (UINT id = 0; id <= kLastStringId; ++id) {
        wchar_t buffer[1024];
        const int length = LoadStringW(library, id, buffer, 1024);
        wchar_t other[1024];
        // The plain load must match in length and text for each id. After the first difference the
        // flag stays false and the plain handle is not read again.
        samePlain =
            samePlain && LoadStringW(plain, id, other, 1024) == length && std::wstring(other) == buffer;
        if (length > 0) {
            ++found;
            std::printf("[string %u] %d %s\n", id, length, quoted(buffer).c_str());
        }
    }
    step("strings", {std::to_string(found),
                     "found in 0.." + std::to_string(kLastStringId) +
                         (samePlain ? ", the plain load reads the same" : ", the plain load differs")});

    const wchar_t* direct = nullptr;
    // With a size of 0 the call stores a pointer to the resource itself instead of copying. That
    // text has no terminator, so the returned length has to bound the string.
    const int length = LoadStringW(library, 1, reinterpret_cast<LPWSTR>(&direct), 0);
    step("string pointer form",
         {num(length), quoted(std::wstring(direct, static_cast<std::size_t>(length)))});
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    const int cut = LoadStringW(library, 1, small, 4);
    step("string short buffer", {num(cut), quoted(small)});
    wchar_t one[1] = {L'x'};
    // Here there is room for the terminator alone. The text is built from an explicit length of 0
    // or 1, because a unit left as x would have no terminator after it.
    step("string one-unit buffer",
         {num(LoadStringW(library, 1, one, 1)), quoted(std::wstring(one, one[0] ? 1 : 0))});
    wchar_t missing[8] = {L'x', 0};
    SetLastError(0);
    const int none = LoadStringW(library, 70, missing, 8);  // block of 64..79, which has 64 to 66
    step("string missing in its block", {num(none), quoted(missing)});
    wchar_t gone[8] = {L'x', 0};
    // Id 300 belongs to the block of 288 to 303. The step before missed a text inside a block that
    // exists; this one misses the block.
    step("string missing block", {num(LoadStringW(library, 300, gone, 8)), quoted(gone)});
}

void probeResources(HMODULE library) {
    for (int id : {kUnitsDialog, kDirectionDialog}) {
        const HRSRC resource = FindResourceW(library, MAKEINTRESOURCEW(static_cast<WORD>(id)), RT_DIALOG);
        const HGLOBAL data = resource != nullptr ? LoadResource(library, resource) : nullptr;
        step(("find dialog " + std::to_string(id)).c_str(),
             {resource != nullptr ? "found," : "missing,", num(SizeofResource(library, resource)), "bytes,",
              (data != nullptr && LockResource(data) != nullptr ? "loaded" : "not loaded")});
    }
    // The error is cleared before each of the two lookups, since Windows has separate codes for a
    // missing name and a missing type.
    SetLastError(0);
    step("find missing dialog",
         {std::string(FindResourceW(library, MAKEINTRESOURCEW(999), RT_DIALOG) == nullptr ? "null" : "found"),
          lastError()});
    SetLastError(0);
    step(
        "find missing type",
        {std::string(FindResourceW(library, MAKEINTRESOURCEW(500), MAKEINTRESOURCEW(9)) == nullptr ? "null"
                                                                                                   : "found"),
         lastError()});
}

// Makes a modeless dialog from the library's template, with dialogProc listening and the id as the
// creation parameter. What it hears while being made goes on the create line. Callers check for
// null, and the dialog lives until DestroyWindow.
HWND openDialog(HMODULE library, int id) {
    const HRSRC resource = FindResourceW(library, MAKEINTRESOURCEW(static_cast<WORD>(id)), RT_DIALOG);
    const auto* dialogTemplate = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(library, resource)));
    const HWND dialog = CreateDialogIndirectParamW(library, dialogTemplate, nullptr, dialogProc, id);
    step(("create dialog " + std::to_string(id)).c_str(), {dialog != nullptr ? "made" : "failed"});
    return dialog;
}

// Walks the children with GW_HWNDNEXT and numbers them from 1, so controls that share an id can
// still be told apart. It prints without step and leaves heard as it is.
void listControls(HWND dialog, int id) {
    std::printf("[dialog %d] %s style %s\n", id, quoted(textOf(dialog)).c_str(),
                hex(GetWindowLongW(dialog, GWL_STYLE)).c_str());
    int index = 0;
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        probe::DialogRect r;
        probe::controlRect(dialog, control, r);
        std::printf("[control %d.%d] %d %s style %s ex %s %s at %d,%d size %d,%d\n", id, ++index,
                    GetDlgCtrlID(control), utf8(classOf(control)).c_str(),
                    hex(GetWindowLongW(control, GWL_STYLE)).c_str(),
                    hex(GetWindowLongW(control, GWL_EXSTYLE)).c_str(), quoted(textOf(control)).c_str(), r.x,
                    r.y, r.cx, r.cy);
    }
}

// --- Messages ----------------------------------------------------------------------------------

void probeCombo(HWND dialog) {
    // The steps run on one list and each starts from what the one before left, so their order is
    // part of the test: a step moved or added changes the lines after it.
    const HWND combo = GetDlgItem(dialog, kLinearUnits);
    auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageW(combo, message, wParam, lParam);
    };
    std::string added;
    // Each answer is the new row's index, so the line reads 0 1 2 when rows are kept in the order
    // added; substr drops the leading space.
    for (const wchar_t* row : {L"Scientific", L"Decimal", L"Engineering"}) {
        added += " " + num(send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row)));
    }
    step("CB_ADDSTRING x3", {added.substr(1)});
    step("CB_GETCOUNT", {num(send(CB_GETCOUNT, 0, 0))});
    step("CB_GETCURSEL none", {num(send(CB_GETCURSEL, 0, 0))});
    step("CB_SETCURSEL 1",
         {num(send(CB_SETCURSEL, 1, 0)), "sel", num(send(CB_GETCURSEL, 0, 0)), quoted(textOf(combo))});
    wchar_t buffer[64] = {};
    step("CB_GETLBTEXT 2", {num(send(CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buffer))), quoted(buffer)});
    step("CB_GETLBTEXT 3", {num(send(CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buffer)))});
    step("CB_GETLBTEXTLEN", {num(send(CB_GETLBTEXTLEN, 0, 0)), num(send(CB_GETLBTEXTLEN, 3, 0)),
                             num(send(CB_GETLBTEXTLEN, static_cast<WPARAM>(-1), 0))});
    step("CB_SETITEMDATA", {num(send(CB_SETITEMDATA, 2, 77)), num(send(CB_SETITEMDATA, 5, 77))});
    step("CB_GETITEMDATA",
         {num(send(CB_GETITEMDATA, 2, 0)), num(send(CB_GETITEMDATA, 0, 0)), num(send(CB_GETITEMDATA, 5, 0))});
    step("WM_SETTEXT drop-down list", {num(send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Typed"))),
                                       quoted(textOf(combo)), "sel", num(send(CB_GETCURSEL, 0, 0))});
    step("SetWindowTextW drop-down list", {num(SetWindowTextW(combo, L"Typed")), quoted(textOf(combo)),
                                           "length", num(GetWindowTextLengthW(combo))});
    step("CB_SETCURSEL past the rows",
         {num(send(CB_SETCURSEL, 3, 0)), "sel", num(send(CB_GETCURSEL, 0, 0)), quoted(textOf(combo))});
    // Row 2 is chosen again so that -1 has a selection to clear, whatever the step before left.
    send(CB_SETCURSEL, 2, 0);
    step("CB_SETCURSEL -1", {num(send(CB_SETCURSEL, static_cast<WPARAM>(-1), 0)), "sel",
                             num(send(CB_GETCURSEL, 0, 0)), quoted(textOf(combo))});
    // Up to here the selection was changed by message, for which Windows sends no CBN_SELCHANGE.
    // From here the user's choice is acted out, and the notifications and their order are what
    // counts.
    step("user chooses row 2",
         {num(probe::userSelectRow(combo, 2)), "sel", num(send(CB_GETCURSEL, 0, 0)), quoted(textOf(combo))});
    step("user chooses row 0",
         {num(probe::userSelectRow(combo, 0)), "sel", num(send(CB_GETCURSEL, 0, 0)), quoted(textOf(combo))});
    step("user chooses row 7", {num(probe::userSelectRow(combo, 7)), "sel", num(send(CB_GETCURSEL, 0, 0))});
    step("EnableWindow combo box FALSE", {num(EnableWindow(combo, FALSE))});
    step("user chooses on a disabled combo box",
         {num(probe::userSelectRow(combo, 1)), "sel", num(send(CB_GETCURSEL, 0, 0))});
    step("EnableWindow combo box TRUE", {num(EnableWindow(combo, TRUE))});
    step("CB_RESETCONTENT", {num(send(CB_RESETCONTENT, 0, 0)), "count", num(send(CB_GETCOUNT, 0, 0)), "sel",
                             num(send(CB_GETCURSEL, 0, 0)), quoted(textOf(combo))});
}

void probeButtons(HWND dialog) {
    const HWND box = GetDlgItem(dialog, kClockwise);
    auto state = [&] { return num(SendMessageW(box, BM_GETCHECK, 0, 0)); };
    step("BM_GETCHECK", {state()});
    std::string set;
    for (WPARAM value : {WPARAM{BST_CHECKED}, WPARAM{BST_UNCHECKED}, WPARAM{BST_INDETERMINATE}, WPARAM{7}}) {
        set += " " + num(SendMessageW(box, BM_SETCHECK, value, 0)) + ":" + state();
    }
    step("BM_SETCHECK 1 0 2 7 on a check box", {set.substr(1)});
    SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    step("BM_CLICK check box", {num(SendMessageW(box, BM_CLICK, 0, 0)), state()});
    step("user clicks check box", {num(probe::userClick(box)), state()});
    const HWND ok = GetDlgItem(dialog, IDOK);
    step("push button BM_SETCHECK",
         {num(SendMessageW(ok, BM_SETCHECK, BST_CHECKED, 0)), num(SendMessageW(ok, BM_GETCHECK, 0, 0))});
    step("BM_CLICK push button", {num(SendMessageW(ok, BM_CLICK, 0, 0))});
    // The answer is the earlier disabled state, so an enabled button gives 0 for the first call
    // and nonzero for the second.
    step("EnableWindow FALSE", {num(EnableWindow(ok, FALSE)), "then", num(EnableWindow(ok, FALSE)), "enabled",
                                num(IsWindowEnabled(ok))});
    step("BM_CLICK disabled push button", {num(SendMessageW(ok, BM_CLICK, 0, 0))});
    step("user clicks disabled push button", {num(probe::userClick(ok))});
    step("EnableWindow TRUE", {num(EnableWindow(ok, TRUE)), "enabled", num(IsWindowEnabled(ok))});
    ShowWindow(box, SW_HIDE);
    step("user clicks hidden check box", {num(probe::userClick(box)), "visible", num(IsWindowVisible(box))});
    ShowWindow(box, SW_SHOW);

    const HWND sample = GetDlgItem(dialog, kSample);
    step("static WM_SETTEXT", {num(SendMessageW(sample, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1.5000"))),
                               quoted(textOf(sample)), "length", num(GetWindowTextLengthW(sample))});
    wchar_t small[4] = {};
    // Four units hold 1.5 and the terminator of the text 1.5000 set above; the answer counts the
    // characters copied, without the terminator.
    step("WM_GETTEXT short buffer",
         {num(SendMessageW(sample, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(small))), quoted(small)});
    SetLastError(0);
    step("GetDlgItem missing id",
         {std::string(GetDlgItem(dialog, kMissingId) == nullptr ? "null" : "found"), lastError()});
    step("GetDlgCtrlID and GetParent", {num(GetDlgCtrlID(sample)), num(GetParent(sample) == dialog)});
}

// Sets each button by message, because BM_SETCHECK on one radio button does not uncheck the
// others. It changes neither the enabled state nor visibility, so callers undo those themselves.
void resetRadios(HWND dialog) {
    for (int id = kEast; id <= kOther; ++id) {
        SendMessageW(GetDlgItem(dialog, id), BM_SETCHECK, id == kEast ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void probeRadios(HWND dialog) {
    step("radios at start", {checks(dialog, kEast, kOther)});
    const HWND north = GetDlgItem(dialog, kEast + 1);
    // Setting by message is tried first, on two buttons in turn, then the clicks: the checks after
    // each line show which of them uncheck the rest of the group.
    step("BM_SETCHECK North",
         {num(SendMessageW(north, BM_SETCHECK, BST_CHECKED, 0)), checks(dialog, kEast, kOther)});
    step("BM_SETCHECK East", {num(SendMessageW(GetDlgItem(dialog, kEast), BM_SETCHECK, BST_CHECKED, 0)),
                              checks(dialog, kEast, kOther)});
    step("BM_SETCHECK North 0",
         {num(SendMessageW(north, BM_SETCHECK, BST_UNCHECKED, 0)), checks(dialog, kEast, kOther)});
    step("BM_CLICK Other",
         {num(SendMessageW(GetDlgItem(dialog, kOther), BM_CLICK, 0, 0)), checks(dialog, kEast, kOther)});
    step("user clicks West",
         {num(probe::userClick(GetDlgItem(dialog, kEast + 2))), checks(dialog, kEast, kOther)});
    // A disabled and a hidden member of the group are still unchecked by a click on another.
    // Each case starts from the same state, so that a difference stays on its own line.
    const HWND south = GetDlgItem(dialog, kEast + 3);
    // After the reset East is checked, and South is then checked beside it by message. The click
    // on East must therefore be what unchecks the disabled South.
    resetRadios(dialog);
    SendMessageW(south, BM_SETCHECK, BST_CHECKED, 0);
    EnableWindow(south, FALSE);
    step("BM_CLICK East, South disabled",
         {num(SendMessageW(GetDlgItem(dialog, kEast), BM_CLICK, 0, 0)), checks(dialog, kEast, kOther)});
    // South is enabled again before it is hidden, so that this case differs from the last in
    // visibility, not in both.
    EnableWindow(south, TRUE);
    resetRadios(dialog);
    SendMessageW(south, BM_SETCHECK, BST_CHECKED, 0);
    ShowWindow(south, SW_HIDE);
    step("BM_CLICK Other, South hidden",
         {num(SendMessageW(GetDlgItem(dialog, kOther), BM_CLICK, 0, 0)), checks(dialog, kEast, kOther)});
    ShowWindow(south, SW_SHOW);
    resetRadios(dialog);
    EnableWindow(north, FALSE);
#ifdef _WIN32
    // Wine does not come back from this call (see differences.txt).
    step("BM_CLICK disabled radio", {"not run"});
#else
    step("BM_CLICK disabled radio",
         {num(SendMessageW(north, BM_CLICK, 0, 0)), checks(dialog, kEast, kOther)});
#endif
    resetRadios(dialog);
    step("user clicks disabled radio", {num(probe::userClick(north)), checks(dialog, kEast, kOther)});
    EnableWindow(north, TRUE);
}

void probeEdit(HWND dialog) {
    const HWND edit = GetDlgItem(dialog, kAngleEdit);
    // The edit's own modified flag, logged beside the text since setting the text from the program
    // and typing treat it differently.
    auto modified = [&] { return " modified " + num(SendMessageW(edit, EM_GETMODIFY, 0, 0)); };
    step("edit WM_SETTEXT", {num(SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"45"))),
                             quoted(textOf(edit)), modified()});
    step("edit WM_SETTEXT same text",
         {num(SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"45"))), modified()});
    // The flag is raised by hand so that the next step can show whether SetWindowTextW clears it.
    step("EM_SETMODIFY 1", {num(SendMessageW(edit, EM_SETMODIFY, 1, 0)), modified()});
    step("SetWindowTextW edit", {num(SetWindowTextW(edit, L"")), quoted(textOf(edit)), modified()});
    step("user types 90", {num(probe::userType(edit, L"90")), quoted(textOf(edit)), modified()});
    step("user types 12 over it", {num(probe::userType(edit, L"12")), quoted(textOf(edit)), modified()});
    step("user presses backspace", {num(probe::userBackspace(edit)), quoted(textOf(edit)), modified()});
    step("user clears the edit", {num(probe::userType(edit, L"")), quoted(textOf(edit)), modified()});
    step("user clears it again", {num(probe::userType(edit, L"")), quoted(textOf(edit)), modified()});
    EnableWindow(edit, FALSE);
    step("user types into a disabled edit", {num(probe::userType(edit, L"5")), quoted(textOf(edit))});
    EnableWindow(edit, TRUE);
    step("EM_SETMODIFY 0", {num(SendMessageW(edit, EM_SETMODIFY, 0, 0)), modified()});
}

void probeDestroyed(HWND dialog) {
    // Taken while the dialog still exists: afterwards GetDlgItem has no dialog to ask, and the
    // steps below need the old handle of a destroyed control.
    const HWND control = GetDlgItem(dialog, kAngleEdit);
    step("DestroyWindow",
         {num(DestroyWindow(dialog)), "window", num(IsWindow(dialog)), "control", num(IsWindow(control))});
    SetLastError(0);
    step("message to a destroyed control", {num(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)), lastError()});
    SetLastError(0);
    step("SetWindowTextW destroyed", {num(SetWindowTextW(control, L"1")), lastError()});
    SetLastError(0);
    step("EnableWindow destroyed", {num(EnableWindow(control, FALSE)), lastError()});
    SetLastError(0);
    step("GetDlgItem of a destroyed dialog",
         {std::string(GetDlgItem(dialog, kAngleEdit) == nullptr ? "null" : "found"), lastError()});
    SetLastError(0);
    step("DestroyWindow again", {num(DestroyWindow(dialog)), lastError()});
    step("user types into a destroyed edit", {num(probe::userType(control, L"1"))});
}

// --- The keyboard --------------------------------------------------------------------------------

// What a person sees after a key: the focus, the default button and which buttons look it, and
// the state of the dialog's lists, check boxes and radio buttons.
std::string keyboardState(HWND dialog) {
    const HWND focus = GetFocus();
    std::string out =
        "focus " + std::to_string(focus != nullptr && GetParent(focus) == dialog ? GetDlgCtrlID(focus) : 0);
    // The answer packs two words: DC_HASDEFID in the high one and the button's id in the low one.
    // A dash stands for no default button.
    const LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    out += " def " + (HIWORD(defId) == DC_HASDEFID ? std::to_string(LOWORD(defId)) : std::string("-"));
    // Kept apart from def because the two can differ: the default look follows the focus among
    // push buttons, while the id stays with the dialog.
    std::string look;
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        const std::wstring name = classOf(control);
        const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
        const int id = GetDlgCtrlID(control);
        if (name == L"Button") {
            const DWORD type = style & BS_TYPEMASK;
            if (type == BS_DEFPUSHBUTTON) {
                look += " " + std::to_string(id);
            } else if (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON) {
                out += " " + std::to_string(id) + ":" + num(SendMessageW(control, BM_GETCHECK, 0, 0));
            }
        } else if (name == L"ComboBox") {
            // The selected row, with a v when the list is open: 1002:3v is list 1002, open, on row
            // 3.
            out += " " + std::to_string(id) + ":" + num(SendMessageW(control, CB_GETCURSEL, 0, 0)) +
                   (SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) != 0 ? "v" : "");
        }
    }
    return out + " look" + (look.empty() ? " -" : look);
}

// Shared by presses and focusOn and set to 0 for each dialog, so that such a step has a label of
// its own, as in 500.7, and a differing line can be found in the run.
int keyCount = 0;

void presses(HWND dialog, int id, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        probe::userKey(dialog, key);
        step("key " + std::to_string(id) + "." + std::to_string(++keyCount) + " " + key,
             {keyboardState(dialog)});
    }
}

// Puts the focus straight on a control, so a run of keys does not depend on where the last run
// ended. The move is logged as a step, or its effects would appear on the first key's line.
void focusOn(HWND dialog, int id, int control) {
    SetFocus(GetDlgItem(dialog, control));
    step("key " + std::to_string(id) + "." + std::to_string(++keyCount) + " focus on " +
             std::to_string(control),
         {keyboardState(dialog)});
}

// Adds rows in the order given and selects one, counted from 0. It has no step of its own; what
// the dialog heard would show on the next line.
void fill(HWND dialog, int id, std::initializer_list<const wchar_t*> rows, int selected) {
    const HWND combo = GetDlgItem(dialog, id);
    for (const wchar_t* row : rows) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void probeUnitsKeys(HMODULE library) {
    const HWND dialog = openDialog(library, kUnitsDialog);
    if (dialog == nullptr) {
        return;
    }
    // Nothing else fills the lists, and arrows need rows to move through. Here row 1 is Decimal,
    // and in list 1012 row 4 is Millimeters.
    fill(dialog, kLinearUnits, {L"Scientific", L"Decimal", L"Engineering", L"Architectural", L"Fractional"},
         1);
    fill(dialog, 1004,
         {L"0", L"0.0", L"0.00", L"0.000", L"0.0000", L"0.00000", L"0.000000", L"0.0000000", L"0.00000000"},
         4);
    fill(dialog, 1007, {L"Decimal Degrees", L"Deg/Min/Sec", L"Grads", L"Radians", L"Surveyor's Units"}, 0);
    fill(dialog, 1009, {L"0", L"0.0", L"0.00"}, 0);
    fill(dialog, 1012, {L"Unitless", L"Inches", L"Feet", L"Miles", L"Millimeters", L"Centimeters", L"Meters"},
         4);
    fill(dialog, 1102, {L"International", L"American", L"Generic"}, 0);
    ShowWindow(dialog, SW_SHOW);
    keyCount = 0;
    step("key 500 shown", {keyboardState(dialog)});
    // The tab ring both ways.
    presses(dialog, 500,
            {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Shift-Tab",
             "Shift-Tab"});
    // Arrows among the push buttons; Enter on a focused button and on a list; Esc; F1.
    focusOn(dialog, 500, IDOK);
    presses(dialog, 500, {"Right", "Right", "Enter", "Right", "Right", "Right", "Left"});
    focusOn(dialog, 500, 1004);
    presses(dialog, 500, {"Enter", "Esc", "F1"});
    // Space and a letter on the check box.
    focusOn(dialog, 500, kClockwise);
    presses(dialog, 500, {"Space", "Space"});
    presses(dialog, 500, {"x"});
    // A closed list: rows move at once; Space does nothing; letters one at a time.
    focusOn(dialog, 500, kLinearUnits);
    // From row 1, Down, Down and Up lead to row 2. End then Down tries the bottom edge of the five
    // rows, Home then Up the top edge.
    presses(dialog, 500,
            {"Down", "Down", "Up", "End", "Down", "Home", "Up", "PgDn", "Right", "Left", "Space"});
    presses(dialog, 500, {"e"});
    // Only Fractional begins with f, so the second f shows whether the search comes round to the
    // same row.
    presses(dialog, 500, {"f"});
    presses(dialog, 500, {"f"});
    presses(dialog, 500, {"Alt-s"});
    focusOn(dialog, 500, 1004);
    presses(dialog, 500, {"PgDn", "PgDn", "PgUp"});
    // An open list: the selection follows the keys; Esc, F4, Enter and Alt-Up close it.
    focusOn(dialog, 500, kLinearUnits);
    // Each run opens the list and closes it in another way, so the lines show which ways keep the
    // row moved to and which go back.
    presses(dialog, 500, {"F4", "Down", "Down", "Esc"});
    presses(dialog, 500, {"Alt-Down", "Up", "Enter"});
    presses(dialog, 500, {"F4", "Down", "F4"});
    presses(dialog, 500, {"Alt-Down", "Home", "Alt-Up"});
    presses(dialog, 500, {"F4", "End", "Tab"});
    // The default button moved by the dialog; a disabled one; a disabled focus.
    SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
    // With Cancel made the default, Enter on a list is Cancel's. The Tabs after it show how the
    // default look moves with the focus.
    focusOn(dialog, 500, 1012);
    presses(dialog, 500, {"Enter", "Tab", "Tab", "Tab"});
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    focusOn(dialog, 500, 1012);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    presses(dialog, 500, {"Enter"});
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    focusOn(dialog, 500, kClockwise);
    EnableWindow(GetDlgItem(dialog, kClockwise), FALSE);
    presses(dialog, 500, {"Tab"});
    EnableWindow(GetDlgItem(dialog, kClockwise), TRUE);
    // A disabled Cancel takes no Esc.
    focusOn(dialog, 500, kLinearUnits);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    presses(dialog, 500, {"Esc"});
    EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
    // Mnemonics, given to a label and a button: Alt and the letter, or the letter alone where
    // the focus takes no characters; a list takes letters as rows.
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        // The label is found by its text and only the first match is changed, so that Alt-y has
        // one target. A label takes no focus; its mnemonic passes on to the next control that
        // does.
        if (textOf(control) == L"Type:") {
            SetWindowTextW(control, L"T&ype:");
            break;
        }
    }
    SetWindowTextW(GetDlgItem(dialog, 1015), L"&Direction...");
    SetWindowTextW(GetDlgItem(dialog, kClockwise), L"C&lockwise");
    focusOn(dialog, 500, IDOK);
    presses(dialog, 500, {"Alt-y", "Alt-d", "y", "d", "Alt-d", "l", "Alt-l", "Alt-q"});
    DestroyWindow(dialog);
    step("key 500 destroyed", {});
}

void probeDirectionKeys(HMODULE library) {
    const HWND dialog = openDialog(library, kDirectionDialog);
    if (dialog == nullptr) {
        return;
    }
    // Set by message, so that one radio button is checked before the first key; Tab takes the
    // checked one as its way into the group.
    SendMessageW(GetDlgItem(dialog, kEast), BM_SETCHECK, BST_CHECKED, 0);
    ShowWindow(dialog, SW_SHOW);
    keyCount = 0;
    step("key 501 shown", {keyboardState(dialog)});
    // Five buttons make the ring: four forward keys from East reach Other, and the fifth has to
    // come round to East.
    focusOn(dialog, 501, kEast);
    // Arrows round the radio group, checking as they go; Tab leaves it from the checked one.
    presses(dialog, 501, {"Down", "Down", "Right", "Down", "Down", "Up", "Left", "Up"});
    presses(dialog, 501, {"Tab", "Shift-Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Shift-Tab"});
    presses(dialog, 501, {"x"});
    presses(dialog, 501, {"Alt-x"});
    presses(dialog, 501, {"Space", "Enter", "Esc", "F1"});
    // From the edit: arrows stay in it; Enter is the default button's.
    focusOn(dialog, 501, kAngleEdit);
    // The last Tab leaves the edit, and the run after this one starts from there, with no focusOn
    // of its own.
    presses(dialog, 501, {"Down", "Up", "Enter", "Esc", "Tab"});
    // Among the push buttons.
    presses(dialog, 501, {"Right", "Right", "Right", "Left", "Space"});
    DestroyWindow(dialog);
    step("key 501 destroyed", {});
}

}  // namespace

int main(int argc, char** argv) {
    // Returns 2 for a wrong call and 1 when the library or one of the first two dialogs cannot be
    // opened; differences in behaviour are only in the log.
    if (argc != 2) {
        std::fprintf(stderr, "usage: probe LIBRARY\n");
        return 2;
    }
    const std::string path8 = argv[1];
    const std::wstring path(path8.begin(), path8.end());
    // Both handles are kept: resources are read through the data file load, and probeStrings
    // compares it with the plain one.
    const HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    step("LoadLibraryExW data file", {library != nullptr ? "loaded" : "failed"});
    const HMODULE plain = LoadLibraryW(path.c_str());
    step("LoadLibraryW", {plain != nullptr ? "loaded" : "failed"});
    SetLastError(0);
    step("LoadLibraryW missing",
         {std::string(LoadLibraryW(L"noSuchLibrary.dll") == nullptr ? "null" : "loaded"), lastError()});
    if (library == nullptr || plain == nullptr) {
        step("cannot go on", {lastError()});
        return 1;
    }
    probeStrings(library, plain);
    probeResources(library);

    const HWND units = openDialog(library, kUnitsDialog);
    if (units == nullptr) {
        return 1;
    }
    listControls(units, kUnitsDialog);
    ShowWindow(units, SW_SHOW);
    probeCombo(units);
    probeButtons(units);
    // The first dialog is gone before the second is made, so notifications in heard come from one
    // dialog at a time.
    step("DestroyWindow 500", {num(DestroyWindow(units))});

    const HWND direction = openDialog(library, kDirectionDialog);
    if (direction == nullptr) {
        return 1;
    }
    listControls(direction, kDirectionDialog);
    ShowWindow(direction, SW_SHOW);
    probeRadios(direction);
    probeEdit(direction);
    // probeDestroyed destroys the dialog itself, so it comes after the other probes of it and no
    // DestroyWindow follows here.
    probeDestroyed(direction);

    probeUnitsKeys(library);
    probeDirectionKeys(library);

    // Freed last, as the dialogs above are made from the library's templates. The braced list
    // frees the plain handle first and then the data file one.
    step("FreeLibrary", {num(FreeLibrary(plain)), num(FreeLibrary(library))});
    return 0;
}
