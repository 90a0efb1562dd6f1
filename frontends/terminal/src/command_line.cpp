// The command line through readline's ordinary interface: readline() reads its keys through
// nextKey(), which waits for the terminal, takes signals and resizes, and passes readline only
// what the filter lets through, one whole key at a time.
#include "command_line.h"

#include "key_filter.h"

#include <win32/format.h>

// readline's headers expect <stdio.h> before them.
#include <cstdio>
#include <readline/history.h>
#include <readline/readline.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace frontend::terminal {
namespace {

constexpr int kCtrlG = 0x07;
constexpr std::size_t kLongestSearch = 1024;  // bytes of an incremental search's prompt
constexpr int kEsc = 0x1B;
// No byte held back (a plain int rather than an optional: GCC's optimiser takes an optional's
// value for uninitialised here).
constexpr int kNothingHeld = std::numeric_limits<int>::min();

enum class Ending { None, Cancelled, InputEnded };

// The line being read: where its keys come from and how its reading ends.
struct Reading {
    KeySource* source = nullptr;
    std::deque<int> queued;   // the rest of the key that readline is being given
    int held = kNothingHeld;  // a byte read ahead, to be the next key
    Ending ending = Ending::None;
    const CommandLine::EndsName* endsName = nullptr;  // at the command prompt
    bool redisplayOwed = false;
};
Reading* g_reading = nullptr;

// The line that readline() reads while it runs.
struct ReadingNow {
    explicit ReadingNow(Reading& reading) { g_reading = &reading; }
    ~ReadingNow() { g_reading = nullptr; }
    ReadingNow(const ReadingNow&) = delete;
    ReadingNow& operator=(const ReadingNow&) = delete;
};

std::FILE* g_out = stdout;

void writeOut(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), g_out);
    std::fflush(g_out);
}

bool searching() {
    return RL_ISSTATE(RL_STATE_ISEARCH | RL_STATE_NSEARCH);
}

// Whether readline reads a command's first key (or the key after a numeric argument), as
// opposed to a key that a command in progress asks for.
bool readingCommand() {
    return RL_ISSTATE(RL_STATE_READCMD | RL_STATE_NUMERICARG) && !searching();
}

// Where a line longer than the bound is cut: on a whole character (the line is taken as UTF-8).
int boundOf(const char* line) {
    int cut = kLongestCommandLine;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

// Keeps the line within its bound, with a bell. Only between commands, where readline's state
// is whole.
void keepBound() {
    if (rl_end <= kLongestCommandLine) {
        return;
    }
    rl_delete_text(boundOf(rl_line_buffer), rl_end);
    rl_point = std::min(rl_point, rl_end);
    rl_mark = std::min(rl_mark, rl_end);
    rl_ding();
    rl_redisplay();
}

// The key that ends the reading: a search first ends (Ctrl-G), so that readline puts its prompt
// back; then any command in progress gets the end of input, and the top level an input error,
// which makes readline() give up the line.
int endingKey() {
    if (searching()) {
        return kCtrlG;
    }
    if (!RL_ISSTATE(RL_STATE_READCMD)) {
        return EOF;
    }
    if (g_reading->ending == Ending::Cancelled) {
        // The line stays on the screen, whole, with the note after it.
        rl_point = rl_end;
        rl_redisplay();
    }
    return READERR;
}

// The next byte of the source, resizes taken care of. The line is drawn as it is before a wait.
int sourceByte(Reading& r) {
    if (r.held != kNothingHeld) {
        return std::exchange(r.held, kNothingHeld);
    }
    if (std::exchange(r.redisplayOwed, false) && !r.source->waiting()) {
        rl_redisplay();
    }
    for (;;) {
        const int next = r.source->next();
        if (next != KeySource::kResized) {
            return next;
        }
        rl_resize_terminal();
    }
}

// The bytes of the character that `lead` begins, none when it is broken off or begins none; the
// byte that broke it (or EOF) is held, to be the next key. readline would take a broken
// character's next byte as part of it, and its moves by words step on the spot over a byte that
// begins none (for ever, when repeated).
std::string wholeCharacter(unsigned char lead, Reading& r) {
    std::string bytes(1, static_cast<char>(lead));
    for (;;) {
        std::mbstate_t shift{};
        const std::size_t length = std::mbrtowc(nullptr, bytes.data(), bytes.size(), &shift);
        if (length == static_cast<std::size_t>(-1)) {
            if (bytes.size() > 1) {
                r.held = static_cast<unsigned char>(bytes.back());
            }
            return {};
        }
        if (length != static_cast<std::size_t>(-2)) {
            return bytes;
        }
        const int next = sourceByte(r);
        if (next < 0) {
            r.held = next;
            return {};
        }
        bytes += static_cast<char>(next);
    }
}

// The rest of a sequence that began with Esc, as far as it has come within a moment; bounded.
std::string escapeSequence(KeySource& source) {
    std::string sequence(1, '\x1B');
    while (classifySequence(sequence) == Sequence::Incomplete) {
        const int next = source.follow(40);
        if (next == EOF) {
            break;
        }
        sequence += static_cast<char>(next);
    }
    return sequence;
}

// Whether `byte`, in an incremental search, takes a word or the rest of the line into the search
// (Ctrl-W, Ctrl-Y) and makes its text longer than the bound in one key.
bool yanksMuchIntoSearch(unsigned char byte) {
    const Keymap map = rl_get_keymap();
    const bool yank = byte == 0x17 || byte == 0x19 ||
                      (map != nullptr && map[byte].type == ISFUNC &&
                       (map[byte].function == rl_yank || map[byte].function == rl_unix_word_rubout));
    const std::size_t shown = rl_display_prompt != nullptr ? std::strlen(rl_display_prompt) : 0;
    return yank && shown + static_cast<std::size_t>(rl_end - rl_point) > kLongestSearch;
}

// readline's source of keys. A key of several bytes is queued whole: readline takes the rest of
// it from the queue, and asks whether more input waits only of the queue.
int filteredKey(Reading& r) {
    if (r.ending != Ending::None) {
        return endingKey();
    }
    if (!r.queued.empty()) {
        const int byte = r.queued.front();
        r.queued.pop_front();
        return byte;
    }
    if (RL_ISSTATE(RL_STATE_READCMD)) {
        keepBound();
    }
    // An incremental search shows its text in its prompt, which readline draws in time that
    // grows with the square of its length: a search for more than any line holds sensibly is
    // given up, with a bell, and so is one that a key would make so (see yanksMuchIntoSearch).
    if (RL_ISSTATE(RL_STATE_ISEARCH) && rl_display_prompt != nullptr &&
        std::strlen(rl_display_prompt) > kLongestSearch) {
        rl_ding();
        return kCtrlG;
    }
    for (;;) {
        const int next = sourceByte(r);
        if (next == KeySource::kInterrupted || next == EOF) {
            r.ending = next == EOF ? Ending::InputEnded : Ending::Cancelled;
            return endingKey();
        }
        if (next < 0) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(next);
        if (RL_ISSTATE(RL_STATE_ISEARCH) && yanksMuchIntoSearch(byte)) {
            rl_ding();
            return kCtrlG;
        }
        if (byte == kEsc) {
            const std::string sequence = escapeSequence(*r.source);
            if (sequence.size() == 1) {
                // Esc alone cancels, as Ctrl-C does.
                r.ending = Ending::Cancelled;
                return endingKey();
            }
            // A command in progress (a search, a wait for a character or for the rest of a
            // binding) takes no sequence: it ends, and the next key is a key again. A mouse
            // report or a sequence that is no key is dropped.
            if (!readingCommand()) {
                return kCtrlG;
            }
            if (classifySequence(sequence) != Sequence::Key) {
                continue;
            }
            r.queued.assign(sequence.begin() + 1, sequence.end());
            return kEsc;
        }
        // A numeric argument stays small, however it was begun.
        if (RL_ISSTATE(RL_STATE_NUMERICARG) && byte >= '0' && byte <= '9' &&
            std::abs(rl_numeric_arg) >= 100) {
            continue;
        }
        if (byte >= 0x80 && MB_CUR_MAX > 1) {
            const std::string character = wholeCharacter(byte, r);
            if (character.empty()) {
                continue;  // a command waiting for a character still waits
            }
            r.queued.assign(character.begin() + 1, character.end());
            for (int& b : r.queued) {
                b &= 0xFF;
            }
            return static_cast<unsigned char>(character.front());
        }
        return byte;
    }
}

// Nothing may leave through readline's frames: what fails here ends the input.
extern "C" int nextKey(std::FILE* /*stream*/) {
    Reading& r = *g_reading;
    try {
        return filteredKey(r);
    } catch (...) {
        r.ending = Ending::InputEnded;
        return endingKey();
    }
}

// readline draws the line after each key, in time that grows with its length (with the square
// of it, in a multibyte locale): while keys wait, typed ahead or pasted, the drawing waits for
// the last of them. The line's last drawing before it is given is always made.
extern "C" void redisplay() {
    if (g_reading != nullptr && rl_done == 0 &&
        (!g_reading->queued.empty() || g_reading->source->waiting())) {
        g_reading->redisplayOwed = true;
        return;
    }
    rl_redisplay();
}

extern "C" int queuedInput() {
    return g_reading != nullptr && !g_reading->queued.empty() ? 1 : 0;
}

// Space at the command prompt ends a command name that the host says ends there, typed last
// on the line; anywhere else it is a character.
bool endsCommandName() {
    if (g_reading == nullptr || g_reading->endsName == nullptr || rl_point != rl_end ||
        std::find_if(rl_line_buffer, rl_line_buffer + rl_end, [](char c) { return c == ' ' || c == '\t'; }) !=
            rl_line_buffer + rl_end) {
        return false;
    }
    try {
        return (*g_reading->endsName)(win32::fromUtf8(std::string_view(rl_line_buffer, rl_end)));
    } catch (...) {
        return false;  // nothing may leave through readline's frames
    }
}

extern "C" int spaceKey(int count, int key) {
    return endsCommandName() ? rl_newline(1, key) : rl_insert(count, key);
}

// --- Moves that walk the line forward ------------------------------------------------------
// readline finds each next character of a line from the line's start, so that its moves
// forward by words and its search for a character take time in the square of the line's length:
// seconds a key on a long line, deaf to Ctrl-C. These walk the line once.

// The character at `at` of the line and the bytes it takes, zero-width characters after it
// counted in (as readline moves over them); a byte that begins no character is one.
std::pair<wchar_t, int> characterAt(int at) {
    const auto rest = [](int from) { return static_cast<std::size_t>(rl_end - from); };
    std::mbstate_t shift{};
    wchar_t c = 0;
    std::size_t length = std::mbrtowc(&c, rl_line_buffer + at, rest(at), &shift);
    if (length == 0 || length > rest(at)) {
        return {static_cast<unsigned char>(rl_line_buffer[at]), 1};
    }
    int end = at + static_cast<int>(length);
    for (wchar_t next = 0; end < rl_end; end += static_cast<int>(length)) {
        shift = {};
        length = std::mbrtowc(&next, rl_line_buffer + end, rest(end), &shift);
        if (length == 0 || length > rest(end) || ::wcwidth(next) != 0) {
            break;
        }
    }
    return {c, end - at};
}

bool inWord(wchar_t c) {
    return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

// Where the `count`th word from `from` ends, as readline's forward-word finds it.
int wordEnd(int from, int count) {
    int at = from;
    for (; count > 0 && at < rl_end; --count) {
        while (at < rl_end && !inWord(characterAt(at).first)) {
            at += characterAt(at).second;
        }
        while (at < rl_end && inWord(characterAt(at).first)) {
            at += characterAt(at).second;
        }
    }
    return at;
}

extern "C" int forwardWord(int count, int key) {
    if (count < 0) {
        return rl_backward_word(-count, key);  // readline steps back without a walk
    }
    rl_point = wordEnd(rl_point, count);
    return 0;
}

extern "C" int killWord(int count, int key) {
    if (count < 0) {
        return rl_backward_kill_word(-count, key);
    }
    const int end = wordEnd(rl_point, count);
    if (end != rl_point) {
        rl_kill_text(rl_point, end);
    }
    rl_mark = rl_point;
    return 0;
}

enum class Case { Upper, Lower, Capital };

// The words from the cursor in another case, the cursor after them (before them, backwards).
int changeCase(int count, int key, Case to) {
    int start = rl_point;
    int end = 0;
    if (count < 0) {
        end = rl_point;
        rl_backward_word(-count, key);
        start = rl_point;
    } else {
        end = wordEnd(rl_point, count);
    }
    std::string changed;
    bool wordBegun = false;
    for (int at = start; at < end;) {
        const auto [c, length] = characterAt(at);
        const std::string_view was(rl_line_buffer + at, static_cast<std::size_t>(length));
        at += length;
        if (!inWord(c)) {
            wordBegun = false;
            changed += was;
            continue;
        }
        const bool upper = to == Case::Upper || (to == Case::Capital && !wordBegun);
        wordBegun = true;
        const auto next = static_cast<wchar_t>(upper ? std::towupper(static_cast<wint_t>(c))
                                                     : std::towlower(static_cast<wint_t>(c)));
        char bytes[MB_LEN_MAX];
        std::mbstate_t shift{};
        const std::size_t written = std::wcrtomb(bytes, next, &shift);
        // The first character only (the zero-width ones after it stay as they were).
        const std::size_t first = std::mbrlen(was.data(), was.size(), &(shift = {}));
        if (next == c || written == static_cast<std::size_t>(-1) || first > was.size()) {
            changed += was;
        } else {
            changed.append(bytes, written);
            changed += was.substr(first);
        }
    }
    if (changed != std::string_view(rl_line_buffer + start, static_cast<std::size_t>(end - start))) {
        rl_begin_undo_group();
        rl_delete_text(start, end);
        rl_point = start;
        rl_insert_text(changed.c_str());
        rl_end_undo_group();
    }
    rl_point = start + static_cast<int>(changed.size());
    return 0;
}

extern "C" int upcaseWord(int count, int key) {
    return changeCase(count, key, Case::Upper);
}
extern "C" int downcaseWord(int count, int key) {
    return changeCase(count, key, Case::Lower);
}
extern "C" int capitalizeWord(int count, int key) {
    return changeCase(count, key, Case::Capital);
}

// Ctrl-]: to the `count`th next place of the character typed after it.
extern "C" int characterSearch(int count, int key) {
    if (count < 0) {
        return rl_backward_char_search(-count, key);  // readline steps back without a walk
    }
    std::string wanted;
    for (;;) {
        const int byte = rl_read_key();
        if (byte < 0) {
            return 1;
        }
        wanted += static_cast<char>(byte);
        std::mbstate_t shift{};
        if (MB_CUR_MAX == 1 ||
            std::mbrlen(wanted.data(), wanted.size(), &shift) != static_cast<std::size_t>(-2)) {
            break;
        }
    }
    for (; count > 0; --count) {
        int at = rl_point < rl_end ? rl_point + characterAt(rl_point).second : rl_end;
        while (at < rl_end && std::string_view(rl_line_buffer + at, static_cast<std::size_t>(rl_end - at))
                                      .substr(0, wanted.size()) != wanted) {
            at += characterAt(at).second;
        }
        if (at >= rl_end) {
            rl_ding();
            return 1;
        }
        rl_point = at;
    }
    return 0;
}

// What takes the place of readline's own commands, wherever they are bound (nothing: the key is
// unbound). The walks above; and, wherever an inputrc has bound them, no vi commands (a CAD
// command line has no use for them), no reading of the inputrc again (which could ask for vi),
// no keyboard macros (readline runs a macro's keys without asking for them, out of the line's
// bound's reach, and a macro that yanks the line twice doubles it with each run), no searches
// for a whole line (Meta-p, Meta-n: readline loses memory of its own in them, the search given
// up or the line found, and Ctrl-R searches as well), no yanks of earlier lines' words (Meta-.,
// Meta-Ctrl-Y: readline reads on past the end of a line whose last word ends in a backslash, as
// a path of folders may), no moves over words that walk as readline does (Meta-t, and the
// shell's words), and no Ctrl-O (a line run and the one after it fetched for the next prompt,
// which has a history of its own: readline then reads freed memory in a search).
std::vector<std::pair<rl_command_func_t*, rl_command_func_t*>> replacedCommands() {
    std::vector<std::pair<rl_command_func_t*, rl_command_func_t*>> commands = {
        {rl_forward_word, forwardWord},       {rl_kill_word, killWord},
        {rl_upcase_word, upcaseWord},         {rl_downcase_word, downcaseWord},
        {rl_capitalize_word, capitalizeWord}, {rl_char_search, characterSearch},
        {rl_transpose_words, nullptr},        {rl_re_read_init_file, nullptr},
        {rl_start_kbd_macro, nullptr},        {rl_end_kbd_macro, nullptr},
        {rl_call_last_kbd_macro, nullptr},    {rl_print_last_kbd_macro, nullptr},
        {rl_yank_nth_arg, nullptr},           {rl_yank_last_arg, nullptr},
    };
    const char** const names = rl_funmap_names();  // the list is ours, its names readline's
    for (const char** name = names; name != nullptr && *name != nullptr; ++name) {
        if (std::strncmp(*name, "vi-", 3) == 0 || std::strncmp(*name, "non-incremental-", 16) == 0 ||
            std::strncmp(*name, "shell-", 6) == 0 || std::strcmp(*name, "operate-and-get-next") == 0) {
            commands.emplace_back(rl_named_function(*name), nullptr);
        }
    }
    std::free(static_cast<void*>(names));
    return commands;
}

void replaceAll(Keymap map, const std::vector<std::pair<rl_command_func_t*, rl_command_func_t*>>& commands,
                std::vector<Keymap>& seen) {
    if (map == nullptr || std::find(seen.begin(), seen.end(), map) != seen.end()) {
        return;
    }
    seen.push_back(map);
    for (int key = 0; key < KEYMAP_SIZE; ++key) {
        if (map[key].type == ISKMAP) {
            replaceAll(reinterpret_cast<Keymap>(map[key].function), commands, seen);
            continue;
        }
        for (const auto& [command, replacement] : commands) {
            if (map[key].type == ISFUNC && map[key].function == command && command != nullptr) {
                if (replacement != nullptr) {
                    rl_bind_key_in_map(key, replacement, map);
                } else {
                    rl_unbind_key_in_map(key, map);
                }
                break;
            }
        }
    }
}

// The key that history is kept under: the prompt without the default it offers, which changes.
std::string historyKey(std::string_view prompt) {
    std::string key;
    bool inDefault = false;
    for (const char c : prompt) {
        if (c == '<') {
            inDefault = true;
        } else if (c == '>' && inDefault) {
            inDefault = false;
        } else if (!inDefault) {
            key += c;
        }
    }
    while (!key.empty() && (key.back() == ' ' || key.back() == ':')) {
        key.pop_back();
    }
    return key;
}

// Readline as the command line wants it, once per process: emacs keys whatever an inputrc asked
// for; bytes above 0x7F are characters in every locale, never Meta; no numeric arguments by Meta
// and a digit (nextKey bounds any that are reached otherwise); history lines as they were given,
// whatever was edited in them.
void setUpReadline() {
    static bool done = false;
    if (std::exchange(done, true)) {
        return;
    }
    rl_initialize();  // reads the inputrc
    rl_variable_bind("editing-mode", "emacs");
    rl_variable_bind("convert-meta", "off");
    rl_variable_bind("input-meta", "on");
    rl_variable_bind("output-meta", "on");
    rl_variable_bind("revert-all-at-newline", "on");
    // A paste is keys typed, as CAD users paste commands to run them: readline would make one
    // line of it, line breaks and all.
    rl_variable_bind("enable-bracketed-paste", "off");
    Keymap emacs = rl_get_keymap_by_name("emacs");
    std::vector<Keymap> seen;
    replaceAll(emacs, replacedCommands(), seen);
    for (const char key : std::string_view("0123456789-")) {
        rl_unbind_key_in_map(static_cast<unsigned char>(key), emacs_meta_keymap);
    }
    rl_bind_key_in_map(' ', spaceKey, emacs);
    stifle_history(static_cast<int>(kHistoryLines));
}

}  // namespace

CommandLine::CommandLine(std::FILE* in, std::FILE* out) {
    // The signals are ours; readline leaves them and the environment alone.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_change_environment = 0;
    rl_readline_name = "morv";
    rl_instream = in;
    rl_outstream = out;
    g_out = out;
    rl_getc_function = nextKey;
    rl_input_available_hook = queuedInput;
    rl_redisplay_function = redisplay;
    setUpReadline();
}

CommandLine::~CommandLine() {
    clear_history();
}

std::optional<std::wstring> CommandLine::read(std::wstring_view prompt, KeySource& source,
                                              const EndsName& endsName) {
    // readline wants a prompt of one line: what comes before its last line is plain output.
    const std::size_t lastBreak = prompt.rfind(L'\n');
    if (lastBreak != std::wstring_view::npos) {
        writeOut(win32::toUtf8(prompt.substr(0, lastBreak + 1)));
        prompt.remove_prefix(lastBreak + 1);
    }
    const std::string promptBytes = win32::toUtf8(prompt);
    // The commands' history under a key that no prompt has.
    std::deque<std::string>& history = histories_[endsName ? std::string("\n") : historyKey(promptBytes)];
    clear_history();
    for (const std::string& line : history) {
        add_history(line.c_str());
    }

    Reading reading;
    reading.source = &source;
    reading.endsName = endsName ? &endsName : nullptr;
    std::optional<std::string> line;
    {
        const ReadingNow now(reading);
        // Only the size: a redisplay here would show the last prompt once more (after a resize
        // while a dialog was up).
        rl_reset_screen_size();
        const std::unique_ptr<char, void (*)(void*)> typed(readline(promptBytes.c_str()), std::free);
        if (typed != nullptr) {
            line = typed.get();
        }
    }

    if (reading.ending == Ending::Cancelled) {
        writeOut(" *Cancel*\n");
        return std::wstring(L"^C");
    }
    if (!line) {
        writeOut("\n");
        return std::nullopt;
    }
    // A binding of the inputrc's may have gone past the bound within one key.
    if (line->size() > static_cast<std::size_t>(kLongestCommandLine)) {
        line->resize(static_cast<std::size_t>(boundOf(line->c_str())));
    }
    if (!line->empty() && (history.empty() || history.back() != *line)) {
        history.push_back(*line);
        if (history.size() > kHistoryLines) {
            history.pop_front();
        }
    }
    return win32::fromUtf8(*line);
}

}  // namespace frontend::terminal
