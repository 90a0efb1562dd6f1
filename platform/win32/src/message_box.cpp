/*
 * Turns message box flags or a ready list of choices into a ChoiceSet: the buttons, the icon and
 * the answers for leaving without a choice. Both public functions fill in the choices first and
 * then let settleAnswers derive the escape and end-of-input results from them.
 */
#include <win32/message_box.h>

namespace win32 {
namespace {

// Needs at least one choice, because back() is undefined on an empty vector; both callers see to
// that.
void settleAnswers(ChoiceSet& set) {
    for (const UserInterface::Choice& choice : set.choices) {
        if (choice.result == IDCANCEL) {
            set.escape = IDCANCEL;
        }
    }
    // A lone button is also the escape answer, whatever its result.
    if (set.choices.size() == 1) {
        set.escape = set.choices.front().result;
    }
    // Yes/No has no escape answer, so end of input gives the last choice, IDNO.
    set.endOfInput = set.escape ? *set.escape : set.choices.back().result;
}

MessageIcon iconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return MessageIcon::Error;
        case MB_ICONQUESTION:
            return MessageIcon::Question;
        case MB_ICONEXCLAMATION:
            return MessageIcon::Warning;
        case MB_ICONASTERISK:
            return MessageIcon::Information;
        default:
            return MessageIcon::None;
    }
}

}  // namespace

ChoiceSet messageBoxChoices(UINT type) {
    ChoiceSet set;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            set.choices = {{L"OK", IDOK}, {L"Cancel", IDCANCEL}};
            break;
        case MB_ABORTRETRYIGNORE:
            set.choices = {{L"Abort", IDABORT}, {L"Retry", IDRETRY}, {L"Ignore", IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            set.choices = {{L"Yes", IDYES}, {L"No", IDNO}, {L"Cancel", IDCANCEL}};
            break;
        case MB_YESNO:
            set.choices = {{L"Yes", IDYES}, {L"No", IDNO}};
            break;
        case MB_RETRYCANCEL:
            set.choices = {{L"Retry", IDRETRY}, {L"Cancel", IDCANCEL}};
            break;
        case MB_CANCELTRYCONTINUE:
            set.choices = {{L"Cancel", IDCANCEL}, {L"Try Again", IDTRYAGAIN}, {L"Continue", IDCONTINUE}};
            break;
        default:
            set.choices = {{L"OK", IDOK}};
            break;
    }
    // The default button is a zero-based index in bits 8 to 11: MB_DEFBUTTON2, 0x100, gives 1. An
    // index past the last button falls back to the first.
    const std::size_t wanted = (type & MB_DEFMASK) >> 8;
    set.defaultChoice = wanted < set.choices.size() ? wanted : 0;
    set.icon = iconOf(type);
    settleAnswers(set);
    return set;
}

ChoiceSet taskDialogChoices(const std::vector<UserInterface::Choice>& choices) {
    ChoiceSet set;
    set.choices = choices.empty() ? std::vector<UserInterface::Choice>{{L"OK", IDOK}} : choices;
    set.icon = MessageIcon::Information;
    settleAnswers(set);
    return set;
}

}  // namespace win32
