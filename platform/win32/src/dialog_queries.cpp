/*
 * Answers questions about a dialog's controls by reading them: which control Tab or an arrow
 * reaches next, which radio buttons belong together, what the rows of a combo box say and how many
 * its open list shows, and which names a resource gives to control ids. Movement shares one path:
 * child windows in dialog order go to nextRound, which walks them in a circle until a test accepts
 * one. For arrows, groupOf first cuts that list down to one group. Nothing is cached, so an answer
 * holds only until the controls change.
 */
#include <win32/dialog_queries.h>
#include <win32/dialog_template.h>
#include <win32/resources.h>
#include <win32/window.h>

#include <algorithm>
#include <span>

namespace win32 {
namespace {

bool startsGroup(HWND control) {
    return (windowStyle(control) & WS_GROUP) != 0;
}

// By the control's own state, as a dialog manager walks a dialog that is not shown yet.
bool takesInput(HWND control) {
    // IsWindowVisible would also ask about the parents and so refuse every control of a dialog
    // still hidden; the style bits do not.
    const DWORD style = windowStyle(control);
    return (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0;
}

bool isRadioButton(HWND control) {
    // These low style bits mean a button type only on a button. Other kinds use them for styles of
    // their own, hence the check of the kind below.
    const DWORD type = windowStyle(control) & BS_TYPEMASK;
    return windowKind(control) == WindowKind::Button &&
           (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// The controls of the group that `control` belongs to, in dialog order.
std::vector<HWND> groupOf(HWND control) {
    std::vector<HWND> group;
    const std::vector<HWND> controls = childWindows(GetParent(control));
    const auto self = std::find(controls.begin(), controls.end(), control);
    if (control == nullptr || self == controls.end()) {
        return group;
    }
    auto first = self;
    // Without a WS_GROUP control before it, the group reaches back to the first control of the
    // dialog.
    while (first != controls.begin() && !startsGroup(*first)) {
        --first;
    }
    // The first control is let in whatever its style; its own WS_GROUP would otherwise end the
    // loop at once. For A (group), B, C (group), a call with B gives A and B.
    for (auto it = first; it != controls.end() && (it == first || !startsGroup(*it)); ++it) {
        group.push_back(*it);
    }
    return group;
}

// The next entry after `from` (or before it) in `order` that `accept` takes, round the end;
// from nowhere, the first (or last) one.
template <class Accept>
HWND nextRound(std::span<const HWND> order, HWND from, bool previous, Accept accept) {
    const int count = static_cast<int>(order.size());
    if (count == 0) {
        return nullptr;
    }
    const auto self = std::find(order.begin(), order.end(), from);
    // An unknown `from` starts just outside the list: with 5 entries, -1 leads forward to 0 and 5
    // leads back to 4.
    const int start = self == order.end() ? (previous ? count : -1) : static_cast<int>(self - order.begin());
    const int step = previous ? -1 : 1;
    // The last round comes back to `from` itself, so it is returned when it is the only one
    // accepted.
    for (int i = 1; i <= count; ++i) {
        // Adding count mends the negative remainder: one step back from 0 among 5 is -1, which
        // becomes 4.
        HWND candidate = order[static_cast<std::size_t>(((start + step * i) % count + count) % count)];
        if (accept(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

}  // namespace

std::wstring comboRowText(HWND combo, int row) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
    // An empty row and a refused message (CB_ERR is negative) both give empty text.
    if (length <= 0) {
        return {};
    }
    // As in Windows, the caller sizes the buffer from CB_GETLBTEXTLEN.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer.data()));
    if (copied <= 0) {
        return {};
    }
    return std::wstring(buffer.data(),
                        std::min(static_cast<std::size_t>(copied), static_cast<std::size_t>(length)));
}

int findComboRow(HWND combo, std::wstring_view text) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (int row = 0; row < count; ++row) {
        // The comparison is exact, case included, and the first of several equal rows wins.
        if (comboRowText(combo, row) == text) {
            return row;
        }
    }
    return -1;
}

int droppedListRows(HWND combo) {
    HWND dialog = GetParent(combo);
    const DialogTemplate* layout = dialogTemplateOf(dialog);
    const std::vector<HWND> children = childWindows(dialog);
    const auto it = std::find(children.begin(), children.end(), combo);
    // The combo's position among the children serves as its index in the template, so both must
    // keep the same order.
    if (layout == nullptr || it == children.end() ||
        static_cast<std::size_t>(it - children.begin()) >= layout->items.size()) {
        return 8;
    }
    // The closed field takes 12 units, each row of the list 8.
    return std::max(3, (layout->items[static_cast<std::size_t>(it - children.begin())].cy - 12) / 8);
}

std::vector<ControlName> controlNames(HWND dialog) {
    const DialogTemplate* dialogTemplate = dialogTemplateOf(dialog);
    if (dialogTemplate == nullptr || dialogTemplate->instance == nullptr || dialogTemplate->id <= 0) {
        return {};
    }
    const auto data =
        findResource(dialogTemplate->instance, RT_RCDATA_ID, static_cast<WORD>(dialogTemplate->id));
    if (!data) {
        return {};
    }
    std::vector<ControlName> names;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>((*data)[at]); };
    for (std::size_t at = 0; at + 2 <= data->size();) {
        ControlName entry;
        // The low byte comes first: 0x0A 0x01 is 266. An id of 0 ends the list.
        entry.id = byte(at) | (byte(at + 1) << 8);
        at += 2;
        if (entry.id == 0) {
            break;
        }
        while (at < data->size() && byte(at) != 0) {
            const unsigned char c = byte(at++);
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
                // A malformed name ends the reading, but the entries completed before it are kept.
                return names;
            }
            entry.name += static_cast<wchar_t>(c);
        }
        if (at == data->size() || entry.name.empty()) {
            return names;  // no NUL: the entry ends early
        }
        ++at;
        names.push_back(std::move(entry));
    }
    return names;
}

std::vector<HWND> radioGroup(HWND button) {
    std::vector<HWND> radios = groupOf(button);
    // Filtering comes after the group is cut, so a control of another kind still marks where the
    // group begins.
    std::erase_if(radios, [](HWND control) { return !isRadioButton(control); });
    return radios;
}

HWND nextTabItem(HWND dialog, HWND control, bool previous) {
    // The test only reads the controls' styles: the list is read where it lies.
    return nextRound(childWindowsInPlace(dialog), control, previous, [](HWND candidate) {
        return (windowStyle(candidate) & WS_TABSTOP) != 0 && takesInput(candidate);
    });
}

HWND nextGroupItem(HWND control, bool previous) {
    const std::vector<HWND> group = groupOf(control);
    if (group.empty()) {
        return nullptr;
    }
    HWND next = nextRound(group, control, previous, takesInput);
    // Null is left for a control without a group; a group with no usable control answers the
    // control itself.
    return next != nullptr ? next : control;
}

}  // namespace win32

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    return win32::nextTabItem(dialog, control, previous != FALSE);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    return GetParent(control) == dialog ? win32::nextGroupItem(control, previous != FALSE) : nullptr;
}
