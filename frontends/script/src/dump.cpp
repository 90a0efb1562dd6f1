// The text form of a dialog for scripts and their expected output.
#include <script/dump.h>

#include <win32/dialog_queries.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <vector>

namespace frontend::script {
namespace {

std::wstring quotedText(std::wstring_view text) {
    return L"\"" + escapeDumpText(text) + L"\"";
}

std::wstring comboLine(HWND combo) {
    // The caller has already written the id, kind and state, so this begins with a blank. A box
    // with no selection gives sel=-1, and one without rows gives "[]".
    std::wstring line = L" sel=" + std::to_wstring(SendMessageW(combo, CB_GETCURSEL, 0, 0)) + L" [";
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (int row = 0; row < count; ++row) {
        if (row > 0) {
            line += L'|';
        }
        // Each text is escaped before the separators are added, so a row "a|b" appears as "a\|b"
        // and isn't read as two rows.
        line += escapeDumpText(win32::comboRowText(combo, row));
        // Rows without item data get no "=" part, which keeps them apart from rows whose data is
        // 0: "Feet" against "Feet=0".
        if (win32::comboRowHasItemData(combo, row)) {
            line += L'=';
            line += std::to_wstring(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
        }
    }
    return line + L"]";
}

bool hasCheckState(DWORD style) {
    // The button type is a number in the low bits, not a set of flags, so it is masked and
    // compared whole. BS_AUTORADIOBUTTON is 9, and a bit test for it would also match
    // BS_DEFPUSHBUTTON, which is 1.
    switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_AUTORADIOBUTTON:
            return true;
        default:
            return false;
    }
}

const wchar_t* kindName(win32::WindowKind kind) {
    switch (kind) {
        case win32::WindowKind::Dialog:
            return L"DIALOG";
        case win32::WindowKind::Button:
            return L"BUTTON";
        case win32::WindowKind::ComboBox:
            return L"COMBOBOX";
        case win32::WindowKind::Edit:
            return L"EDIT";
        case win32::WindowKind::Static:
            return L"STATIC";
        case win32::WindowKind::ListBox:
            return L"LISTBOX";
        case win32::WindowKind::ScrollBar:
            return L"SCROLLBAR";
        // There is no default label, so a compiler can warn when a new kind isn't handled; such a
        // kind would still come out as OTHER.
        case win32::WindowKind::Other:
            break;
    }
    return L"OTHER";
}

}  // namespace

std::wstring escapeDumpText(std::wstring_view text) {
    std::wstring out;
    // A lower bound only: each escaped character takes two places, and the string grows as needed.
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'\r':
                out += L"\\r";
                break;
            case L'\n':
                out += L"\\n";
                break;
            // The backslash must be escaped too, or a text holding a backslash followed by "n"
            // would look the same as a real line feed.
            case L'\\':
            case L'|':
            case L']':
            case L'"':
                out += L'\\';
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::wstring dumpDialog(HWND dialog) {
    // The handle is tested before its kind is asked for; either failure gives an empty text rather
    // than a partial dump.
    if (IsWindow(dialog) == FALSE || win32::windowKind(dialog) != win32::WindowKind::Dialog) {
        return {};
    }
    const win32::DialogTemplate* dialogTemplate = win32::dialogTemplateOf(dialog);
    // A dialog for which no template is found is shown with id 0.
    std::wstring out = L"DIALOG " + std::to_wstring(dialogTemplate != nullptr ? dialogTemplate->id : 0) +
                       L" " + quotedText(win32::windowText(dialog)) + L"\n";
    for (HWND control : win32::childWindows(dialog)) {
        const win32::WindowKind kind = win32::windowKind(control);
        out += std::to_wstring(GetDlgCtrlID(control));
        out += L' ';
        out += kindName(kind);
        out += IsWindowEnabled(control) != FALSE ? L" enabled" : L" disabled";
        // A combo box is described by its selection and rows, so its own window text is left out.
        if (kind == win32::WindowKind::ComboBox) {
            out += comboLine(control);
        } else {
            if (kind == win32::WindowKind::Button && hasCheckState(win32::windowStyle(control))) {
                // The number is the raw check state: 0 clear, 1 checked, and 2 for the
                // indeterminate state of a three-state box.
                out += L" checked=" + std::to_wstring(SendMessageW(control, BM_GETCHECK, 0, 0));
            }
            out += L' ';
            out += quotedText(win32::windowText(control));
        }
        out += L'\n';
    }
    const auto names = win32::controlNames(dialog);
    // The line is dropped altogether when there are no names, so a bare "NAMES" never appears.
    if (!names.empty()) {
        out += L"NAMES";
        for (const win32::ControlName& named : names) {
            out += L" " + named.name + L"=" + std::to_wstring(named.id);
        }
        out += L'\n';
    }
    return out;
}

}  // namespace frontend::script
