// What a message box or task dialog offers, decoded once for every front end: the choices in
// the order shown, the one that has the focus at first, what Esc answers and what the box
// answers when input ends before a choice.
#pragma once

#include <win32/ui.h>
#include <win32/windows.h>

#include <optional>
#include <vector>

namespace win32 {

enum class MessageIcon { None, Error, Question, Warning, Information };

struct ChoiceSet {
    std::vector<UserInterface::Choice> choices;
    std::size_t defaultChoice = 0;  // index into choices
    // Esc answers Cancel where the box has it, and a box with one choice that choice; otherwise
    // Esc does nothing.
    std::optional<int> escape;
    // The answer when no choice comes: Esc's, or else the last choice.
    int endOfInput = IDCANCEL;
    MessageIcon icon = MessageIcon::None;
};

// MB_* type bits: the buttons (an undefined button type shows OK), the icon and MB_DEFBUTTONn (a
// default past the last button is the first).
ChoiceSet messageBoxChoices(UINT type);
// A task dialog's own choices (OK alone when it names none); the first is the default.
ChoiceSet taskDialogChoices(const std::vector<UserInterface::Choice>& choices);

}  // namespace win32
