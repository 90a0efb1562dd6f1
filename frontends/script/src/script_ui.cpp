// The script user interface: everything the user would do comes from lines of text.
#include <morvane/host_state.h>
#include <script/dump.h>
#include <script/script_ui.h>
#include <win32/text.h>

#include <win32/dialog_queries.h>
#include <win32/format.h>
#include <win32/message_box.h>
#include <win32/window.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace frontend::script {
namespace {

using win32::trimBlanks;

// Splits off the first blank-separated word; `rest` keeps what follows the one blank after it.
std::wstring_view takeWord(std::wstring_view& rest) {
    const auto start = rest.find_first_not_of(win32::kFieldBlanks);
    if (start == std::wstring_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = std::min(rest.find_first_of(win32::kFieldBlanks), rest.size());
    const std::wstring_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    if (!rest.empty()) {
        rest.remove_prefix(1);
    }
    return word;
}

// Control ids, rows and choices are written without a plus sign.
std::optional<int> number(std::wstring_view text) {
    if (text.find(L'+') != std::wstring_view::npos) {
        return std::nullopt;
    }
    return win32::readDecimalInt32(text);
}

// Performs one dialog line; answers the message for a line that does not fit, empty when done.
class DialogLine {
  public:
    DialogLine(HWND dialog, std::wstring_view line) : dialog_(dialog), rest_(line) {}

    std::wstring perform(std::wstring& output) {
        const std::wstring verb(takeWord(rest_));
        if (win32::equalAsciiNoCase(verb, L"dump")) {
            if (!trimBlanks(rest_).empty()) {
                return L"dump takes nothing after it.";
            }
            output = dumpDialog(dialog_);
            return {};
        }
        if (win32::equalAsciiNoCase(verb, L"ok") || win32::equalAsciiNoCase(verb, L"cancel")) {
            if (!trimBlanks(rest_).empty()) {
                return verb + L" takes nothing after it.";
            }
            return pressDefault(win32::equalAsciiNoCase(verb, L"ok") ? IDOK : IDCANCEL);
        }
        const bool select = win32::equalAsciiNoCase(verb, L"select");
        const bool click = win32::equalAsciiNoCase(verb, L"click");
        const bool type = win32::equalAsciiNoCase(verb, L"type");
        if (!select && !click && !type) {
            return L"Unknown dialog action \"" + win32::visibleText(verb) +
                   L"\": use select, click, type, ok, cancel or dump.";
        }
        const std::wstring_view idText = takeWord(rest_);
        if (idText.empty()) {
            return verb + L" needs a control, by number or name: dump lists them.";
        }
        const auto id = controlId(idText);
        if (!id) {
            return L"There is no control named \"" + win32::visibleText(idText) +
                   L"\" in this dialog: dump lists its controls and their names.";
        }
        HWND control = GetDlgItem(dialog_, *id);
        if (control == nullptr) {
            return L"There is no control " + std::to_wstring(*id) +
                   L" in this dialog: dump lists its controls and their names.";
        }
        const win32::WindowKind wanted = select  ? win32::WindowKind::ComboBox
                                         : click ? win32::WindowKind::Button
                                                 : win32::WindowKind::Edit;
        if (win32::windowKind(control) != wanted) {
            return L"Control " + std::to_wstring(*id) +
                   (select  ? L" is not a combo box."
                    : click ? L" is not a button."
                            : L" is not an edit box.");
        }
        if (IsWindowEnabled(control) == FALSE) {
            return L"Control " + std::to_wstring(*id) + L" is disabled.";
        }
        if (IsWindowVisible(control) == FALSE) {
            return L"Control " + std::to_wstring(*id) + L" is hidden.";
        }
        bool done = false;
        if (select) {
            const auto row = findRow(control, trimBlanks(rest_));
            if (!row) {
                return L"Combo box " + std::to_wstring(*id) + L" has no row \"" +
                       win32::visibleText(trimBlanks(rest_)) + L"\".";
            }
            done = win32::userSelectRow(control, *row);
        } else if (click) {
            if (!trimBlanks(rest_).empty()) {
                return L"click takes only a control id.";
            }
            done = win32::userClick(control);
        } else {
            done = win32::userType(control, std::wstring(rest_));
        }
        return done ? std::wstring() : L"Control " + std::to_wstring(*id) + L" does not take that.";
    }

  private:
    // A control by number, or by one of the names the dialog's resources give (in any case).
    std::optional<int> controlId(std::wstring_view word) const {
        if (const auto id = number(word)) {
            return id;
        }
        for (const win32::ControlName& named : win32::controlNames(dialog_)) {
            if (win32::equalAsciiNoCase(named.name, word)) {
                return named.id;
            }
        }
        return std::nullopt;
    }

    // "#N" is row N; any other text is the row a combo box's exact search finds: the first with
    // that text in any case.
    static std::optional<int> findRow(HWND combo, std::wstring_view text) {
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        if (text.starts_with(L'#')) {
            const auto row = number(text.substr(1));
            if (row && *row >= 0 && *row < count) {
                return row;
            }
            return std::nullopt;
        }
        const std::wstring wanted(text);
        const auto row = static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                       reinterpret_cast<LPARAM>(wanted.c_str())));
        return row >= 0 ? std::optional<int>(row) : std::nullopt;
    }

    // OK and Cancel click the dialog's button; without one, the dialog gets the command as
    // Enter or Esc would send it.
    std::wstring pressDefault(int id) {
        HWND button = GetDlgItem(dialog_, id);
        if (button == nullptr) {
            SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
            return {};
        }
        if (IsWindowEnabled(button) == FALSE || IsWindowVisible(button) == FALSE) {
            return std::wstring(id == IDOK ? L"OK" : L"Cancel") + L" is not available now.";
        }
        return win32::userClick(button) ? std::wstring() : L"The dialog did not take that.";
    }

    HWND dialog_;
    std::wstring_view rest_;
};

}  // namespace

ScriptUserInterface::ScriptUserInterface(std::istream& in, std::ostream& out, bool echo)
    : in_(in), out_(out), echo_(echo) {}

void ScriptUserInterface::stopAtFirstRefusal(const std::string& source, std::ostream& err) {
    source_ = win32::visibleText(source);
    stopReport_ = &err;
}

bool ScriptUserInterface::settleRefusal() {
    const auto reason = morvane::takeLineRefusal();
    if (!reason || stopReport_ == nullptr) {
        return false;
    }
    *stopReport_ << source_ << ':' << lineNumber_ << ": " << win32::toUtf8(*reason) << '\n';
    stopReport_->flush();
    ended_ = true;
    return true;
}

void ScriptUserInterface::refuse(const std::wstring& reason) {
    write(reason + L"\n");
    morvane::refuseLine(reason);
}

namespace {

enum class RawLine { Line, End, TooLong };

// One line without its '\n', read a byte at a time so that a line without an end (a device, a
// huge file) never grows past the limit. A last line without '\n' still counts.
RawLine readRawLine(std::istream& in, std::string& line, std::size_t limit, bool skipRest) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return RawLine::End;
    }
    bool any = false;
    for (;;) {
        int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return any ? RawLine::Line : RawLine::End;
        }
        any = true;
        if (c == '\n') {
            return RawLine::Line;
        }
        if (line.size() == limit) {
            while (skipRest && c != '\n' && c != std::char_traits<char>::eof()) {
                c = buffer->sbumpc();
            }
            return RawLine::TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

std::optional<std::wstring> ScriptUserInterface::nextLine() {
    if (settleRefusal() || ended_) {
        return std::nullopt;
    }
    while (true) {
        RawLine read = RawLine::End;
        try {
            line_.reserve(kMaxLineBytes);
            // A script stops at the long line anyway: the rest of it is not worth reading.
            read = readRawLine(in_, line_, kMaxLineBytes, stopReport_ == nullptr);
        } catch (const std::bad_alloc&) {
            // Not the end of the input: say so, and stop, as nothing can be read reliably now.
            ++lineNumber_;
            refuse(L"Line " + std::to_wstring(lineNumber_) + L": out of memory while reading it.");
            settleRefusal();
            ended_ = true;
            return std::nullopt;
        }
        if (read == RawLine::End) {
            ended_ = true;
            return std::nullopt;
        }
        ++lineNumber_;
        if (read == RawLine::TooLong) {
            refuse(L"Line " + std::to_wstring(lineNumber_) + L" refused: it is longer than " +
                   std::to_wstring(kMaxLineBytes) + L" bytes.");
            if (settleRefusal()) {
                return std::nullopt;
            }
            continue;
        }
        if (!line_.empty() && line_.back() == '\r') {
            line_.pop_back();
        }
        // A control character would reach a prompt or a control unseen (a NUL cuts a text).
        const auto control = std::find_if(line_.begin(), line_.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F';
        });
        if (control == line_.end()) {
            return win32::fromUtf8(line_);
        }
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(*control));
        refuse(L"Line " + std::to_wstring(lineNumber_) + L" refused: it holds the control character " +
               win32::fromUtf8(code) + L".");
        if (settleRefusal()) {
            return std::nullopt;
        }
    }
}

// What the line holds that a terminal would act on or nobody could see is echoed visibly; a tab,
// which the line may hold as a blank, stays one.
void ScriptUserInterface::echoLine(std::wstring_view line) {
    if (!echo_) {
        return;
    }
    std::wstring shown;
    for (std::size_t at = 0;;) {
        const std::size_t tab = std::min(line.find(L'\t', at), line.size());
        shown += win32::visibleText(line.substr(at, tab - at));
        if (tab == line.size()) {
            break;
        }
        shown += L'\t';
        at = tab + 1;
    }
    write(shown + L"\n");
}

void ScriptUserInterface::write(std::wstring_view text) {
    out_ << win32::toUtf8(text);
    out_.flush();
}

bool ScriptUserInterface::inputPending() {
    // Only what can be read without waiting counts: at the other end of a pipe a person or a
    // program may be waiting for our output before it writes the next line.
    if (ended_ || !in_.good()) {
        return false;
    }
    return in_.rdbuf()->in_avail() > 0;
}

std::optional<std::wstring> ScriptUserInterface::readLine(std::wstring_view prompt) {
    write(prompt);
    auto line = nextLine();
    if (!line) {
        if (echo_ && !prompt.empty()) {
            write(L"\n");  // the next output starts on a line of its own
        }
        return std::nullopt;
    }
    echoLine(*line);
    return line;
}

void ScriptUserInterface::dialogOpened(HWND dialog) {
    if (sayDialogs_) {
        // One line that fits 80 columns for either dialog of the module.
        write(win32::windowText(dialog) + L" takes dialog lines (select, click, ok...); dump shows it.\n");
    }
}

bool ScriptUserInterface::dialogAction(HWND dialog) {
    const auto line = nextLine();
    if (!line) {
        return false;
    }
    echoLine(*line);
    const std::wstring_view text = trimBlanks(*line);
    if (text.empty() || text.starts_with(L';')) {
        return true;
    }
    std::wstring output;
    // Only the leading blanks go: the text typed into an edit keeps its trailing ones.
    const std::wstring_view action = std::wstring_view(*line).substr(line->find_first_not_of(L" \t"));
    const std::wstring message = DialogLine(dialog, action).perform(output);
    if (message.empty()) {
        write(output);
    } else {
        refuse(message);
    }
    return true;
}

int ScriptUserInterface::choose(std::wstring_view heading, const std::vector<Choice>& choices, int fallback) {
    std::wstring menu(heading);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        menu += L"  ";
        menu += L"[" + std::to_wstring(choices[i].result) + L"] " + choices[i].text;
    }
    write(menu + L"\n");
    const auto line = readLine(L"Choice: ");
    if (!line || trimBlanks(*line) == L"^C") {
        return fallback;
    }
    if (const auto picked = number(trimBlanks(*line))) {
        for (const Choice& c : choices) {
            if (c.result == *picked) {
                return c.result;
            }
        }
    }
    refuse(L"\"" + win32::visibleText(trimBlanks(*line)) + L"\" is not the number of a choice; answered " +
           std::to_wstring(fallback) + L".");
    return fallback;
}

int ScriptUserInterface::messageBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    // A caption stands before the text on its line, a task dialog's title on a line of its own.
    return chooseFrom(caption.empty() ? std::wstring() : std::wstring(caption) + L": ", text,
                      win32::messageBoxChoices(type));
}

int ScriptUserInterface::taskDialog(std::wstring_view title, std::wstring_view text,
                                    const std::vector<Choice>& choices) {
    return chooseFrom(title.empty() ? std::wstring() : std::wstring(title) + L"\n", text,
                      win32::taskDialogChoices(choices));
}

int ScriptUserInterface::chooseFrom(const std::wstring& lead, std::wstring_view text,
                                    const win32::ChoiceSet& set) {
    return choose(lead + std::wstring(text) + L"\n", set.choices, set.endOfInput);
}

}  // namespace frontend::script
