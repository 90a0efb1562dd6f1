// The terminal user interface: GNU readline for the lines the host reads, curses for dialogs,
// message boxes and task dialogs. The screen model (screen.cpp, keys.cpp)
// does the drawing and the keys; this file moves them between it and the terminal.
#include <terminal/terminal_ui.h>

#include "command_line.h"
#include "key_filter.h"
#include "screen.h"

#include <win32/format.h>
#include <win32/window.h>

// Function-like curses macros (erase, clear, move, ...) would clash with C++ names.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
// readline's headers expect <stdio.h> before them.
#include <cstdio>
#include <readline/history.h>
#include <readline/readline.h>

// readline's search for a whole line; its callback interface leaves it set when the search is
// given up (see dispatch).
extern "C" struct RlSearchContext* _rl_nscxt;

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace frontend::terminal {
namespace {

using terminal::Canvas;
using terminal::ChoiceBox;
using terminal::DialogView;
using terminal::Key;

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_resized = 0;
// The handlers also write to this pipe, so that a signal between a look at the flags and the
// wait for input still ends the wait.
int g_wake[2] = {-1, -1};

void wakeUp() {
    const int saved = errno;
    if (g_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
    }
    errno = saved;
}
extern "C" void onInterrupt(int /*signal*/) {
    g_interrupted = 1;
    wakeUp();
}
extern "C" void onResize(int /*signal*/) {
    g_resized = 1;
    wakeUp();
}

enum class Wait { Input, Signal, Timeout, Gone };

// Waits for input on standard input or for a signal; `milliseconds` -1 waits as long as it takes.
Wait waitForInput(int milliseconds) {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        const int ready = poll(fds, g_wake[0] >= 0 ? 2 : 1, milliseconds);
        if (ready < 0) {
            if (errno == EINTR) {
                return Wait::Signal;
            }
            return Wait::Gone;
        }
        if (ready == 0) {
            return Wait::Timeout;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            char drain[64];
            while (read(g_wake[0], drain, sizeof drain) > 0) {
            }
            return Wait::Signal;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return Wait::Input;
        }
        return Wait::Gone;  // hung up, or an error
    }
}

// Key codes of our own for Alt-Down and Alt-Up, which terminals send with a modifier.
constexpr int kAltDown = KEY_MAX + 101;
constexpr int kAltUp = KEY_MAX + 102;

// Where the command line writes: readline's output stream.
std::FILE* g_out = stdout;

void writeOut(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), g_out);
    std::fflush(g_out);
}

// The line that readline's callback hands over.
struct LineState {
    bool done = false;
    std::optional<std::string> line;
};
LineState* g_line = nullptr;

extern "C" void onLine(char* line) {
    if (g_line != nullptr) {
        g_line->done = true;
        if (line != nullptr) {
            g_line->line = std::string(line);
        }
    }
    std::free(line);
    rl_callback_handler_remove();
}

// The bytes that the loop in readCommandLine has read for readline; readline reads any more
// itself, from the same source.
std::deque<int> g_input;
terminal::KeySource* g_source = nullptr;

extern "C" int nextByte(FILE* /*stream*/) {
    if (!g_input.empty()) {
        const int byte = g_input.front();
        g_input.pop_front();
        return byte;
    }
    for (;;) {
        const int byte = g_source != nullptr ? g_source->next() : EOF;
        if (byte != terminal::KeySource::kSignal) {
            return byte;
        }
    }
}

// readline sees only bytes that the filter has passed: whether more input waits is whether the
// filter has queued some, never a look at the terminal behind the filter's back.
extern "C" int queuedInput() {
    return g_input.empty() ? 0 : 1;
}

// Set while a command waits for the character it takes (a character search): such a wait must
// get a character, never an Esc sequence, which readline takes apart and then fails on.
bool g_awaitingCharacter = false;

template <rl_command_func_t* Command>
int takesCharacter(int count, int key) {
    g_awaitingCharacter = true;
    return Command(count, key);
}

struct CharacterCommand {
    rl_command_func_t* command;
    rl_command_func_t* wrapper;
};
// Keyboard macros go: readline runs a macro's keys all within one key of ours, where the line's
// bound cannot reach, and a macro that yanks the line twice doubles it with each of them.
constexpr CharacterCommand kCharacterCommands[] = {
    {rl_char_search, takesCharacter<rl_char_search>},
    {rl_backward_char_search, takesCharacter<rl_backward_char_search>},
    {rl_vi_char_search, takesCharacter<rl_vi_char_search>},
    {rl_vi_change_char, takesCharacter<rl_vi_change_char>},
    {rl_start_kbd_macro, nullptr},
    {rl_end_kbd_macro, nullptr},
    {rl_call_last_kbd_macro, nullptr},
};

// Puts the wrappers in place of the commands wherever they are bound, after any inputrc; no
// wrapper leaves the key unbound.
void wrapCharacterCommands(Keymap map, std::vector<Keymap>& seen) {
    if (map == nullptr || std::find(seen.begin(), seen.end(), map) != seen.end()) {
        return;
    }
    seen.push_back(map);
    for (int key = 0; key < KEYMAP_SIZE; ++key) {
        KEYMAP_ENTRY& entry = map[key];
        if (entry.type == ISKMAP) {
            wrapCharacterCommands(reinterpret_cast<Keymap>(entry.function), seen);
        } else if (entry.type == ISFUNC) {
            for (const CharacterCommand& c : kCharacterCommands) {
                if (entry.function == c.command) {
                    entry.function = c.wrapper;
                }
            }
        }
    }
}

const wchar_t* kHint = L"Tab: next  Space: press  F4: open list  Enter: OK  Esc: cancel  F1: help";

}  // namespace

struct TerminalUserInterface::Session {
    SCREEN* screen = nullptr;
    bool screenFailed = false;
    bool cursesOn = false;
    std::vector<std::unique_ptr<DialogView>> views;
    ChoiceBox* box = nullptr;
    std::wstring pending;  // what the host wrote while curses had the screen
    std::wstring status;
    std::string lastHistory;
    struct sigaction oldInterrupt {};
    struct sigaction oldResize {};

    Session() {
        std::setlocale(LC_CTYPE, "");
        if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_wake[0] = g_wake[1] = -1;
        }
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no restart: a waiting poll() wakes up
        action.sa_handler = onInterrupt;
        sigaction(SIGINT, &action, &oldInterrupt);
        action.sa_handler = onResize;
        sigaction(SIGWINCH, &action, &oldResize);
        terminal::setUpCommandLine(stdin, stdout);
    }

    ~Session() {
        leaveCurses();
        if (screen != nullptr) {
            delscreen(screen);
        }
        clear_history();
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGWINCH, &oldResize, nullptr);
        for (int& fd : g_wake) {
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
        }
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool enterCurses() {
        if (cursesOn) {
            return true;
        }
        if (screenFailed) {
            return false;
        }
        std::fflush(stdout);
        if (screen == nullptr) {
            screen = newterm(nullptr, stdout, stdin);
            if (screen == nullptr) {
                screenFailed = true;
                const char* term = std::getenv("TERM");
                writeOut(std::string("This terminal (TERM=") + (term != nullptr ? term : "") +
                         ") cannot show dialogs; they are cancelled.\n");
                return false;
            }
            set_term(screen);
            raw();
            noecho();
            nonl();
            keypad(stdscr, TRUE);
            intrflush(stdscr, FALSE);
            set_escdelay(25);
            mouseinterval(0);
            define_key("\033[1;3B", kAltDown);
            define_key("\033[1;3A", kAltUp);
        }
        cursesOn = true;
        // Mouse reports only while a dialog is up: at the command line they would be typing.
        mousemask(BUTTON1_PRESSED, nullptr);
        updateSize();
        clearok(curscr, TRUE);
        return true;
    }

    void leaveCurses() {
        if (!cursesOn) {
            return;
        }
        mousemask(0, nullptr);
        endwin();
        cursesOn = false;
        if (!pending.empty()) {
            writeOut(win32::toUtf8(pending));
        }
        pending.clear();
        status.clear();
    }

    // The terminal's size now: curses only learns of a change through us.
    void updateSize() {
        g_resized = 0;
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
            is_term_resized(size.ws_row, size.ws_col)) {
            resizeterm(size.ws_row, size.ws_col);
            clearok(curscr, TRUE);
        }
    }

    DialogView& viewOf(HWND dialog) {
        for (auto& view : views) {
            if (view->dialog == dialog) {
                return *view;
            }
        }
        views.push_back(std::make_unique<DialogView>(dialog));
        return *views.back();
    }

    void render() {
        if (g_resized != 0) {
            updateSize();
        }
        Canvas canvas(COLS, LINES);
        int innermost = -1;
        for (std::size_t i = 0; i < views.size(); ++i) {
            views[i]->drawn = false;
            if (IsWindow(views[i]->dialog) != FALSE && IsWindowVisible(views[i]->dialog) != FALSE) {
                innermost = static_cast<int>(i);
            }
        }
        int bottom = -1;
        for (int i = 0; i <= innermost; ++i) {
            DialogView& view = *views[static_cast<std::size_t>(i)];
            if (IsWindow(view.dialog) == FALSE || IsWindowVisible(view.dialog) == FALSE) {
                continue;
            }
            const bool active = i == innermost && box == nullptr;
            if (terminal::fitsOn(canvas, view.dialog)) {
                terminal::drawDialog(canvas, view, active);
                bottom = std::max(bottom, view.frame.y + view.frame.height - 1);
            } else if (i == innermost) {
                canvas = Canvas(COLS, LINES);
                terminal::drawTooSmall(canvas, view.dialog);
                bottom = LINES - 1;
            }
        }
        if (box != nullptr) {
            canvas.cursor.reset();
            terminal::drawChoiceBox(canvas, *box);
        }
        if (bottom < LINES - 1 && (innermost >= 0 || !status.empty())) {
            canvas.text(0, LINES - 1, status.empty() ? std::wstring_view(kHint) : std::wstring_view(status),
                        terminal::kDim, COLS);
        }
        show(canvas);
    }

    static void show(const Canvas& canvas) {
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const terminal::Cell& cell = canvas.at(x, y);
                attr_t attributes = A_NORMAL;
                if ((cell.attributes & terminal::kReverse) != 0) {
                    attributes |= A_REVERSE;
                }
                if ((cell.attributes & terminal::kDim) != 0) {
                    attributes |= A_DIM;
                }
                if ((cell.attributes & terminal::kBold) != 0) {
                    attributes |= A_BOLD;
                }
                if ((cell.attributes & terminal::kUnderline) != 0) {
                    attributes |= A_UNDERLINE;
                }
                const cchar_t* line = nullptr;
                switch (cell.ch) {
                    case L'\u2500':
                        line = WACS_HLINE;
                        break;
                    case L'\u2502':
                        line = WACS_VLINE;
                        break;
                    case L'\u250C':
                        line = WACS_ULCORNER;
                        break;
                    case L'\u2510':
                        line = WACS_URCORNER;
                        break;
                    case L'\u2514':
                        line = WACS_LLCORNER;
                        break;
                    case L'\u2518':
                        line = WACS_LRCORNER;
                        break;
                    default:
                        break;
                }
                cchar_t shown{};
                if (line != nullptr) {
                    shown = *line;
                    shown.attr |= attributes;
                } else {
                    const wchar_t text[2] = {cell.ch, L'\0'};
                    setcchar(&shown, text, attributes, 0, nullptr);
                }
                mvwadd_wch(stdscr, y, x, &shown);
            }
        }
        if (canvas.cursor) {
            curs_set(1);
            wmove(stdscr, canvas.cursor->second, canvas.cursor->first);
        } else {
            curs_set(0);
            wmove(stdscr, std::max(0, canvas.height() - 1), 0);
        }
        wrefresh(stdscr);
    }

    Key translate(int result, wint_t ch) {
        Key key;
        if (result == KEY_CODE_YES) {
            switch (static_cast<int>(ch)) {
                case KEY_UP:
                    key.code = Key::Up;
                    break;
                case KEY_DOWN:
                    key.code = Key::Down;
                    break;
                case KEY_LEFT:
                    key.code = Key::Left;
                    break;
                case KEY_RIGHT:
                    key.code = Key::Right;
                    break;
                case KEY_HOME:
                    key.code = Key::Home;
                    break;
                case KEY_END:
                    key.code = Key::End;
                    break;
                case KEY_PPAGE:
                    key.code = Key::PageUp;
                    break;
                case KEY_NPAGE:
                    key.code = Key::PageDown;
                    break;
                case KEY_BTAB:
                    key.code = Key::BackTab;
                    break;
                case KEY_BACKSPACE:
                    key.code = Key::Backspace;
                    break;
                case KEY_DC:
                    key.code = Key::Delete;
                    break;
                case KEY_ENTER:
                    key.code = Key::Enter;
                    break;
                case KEY_F(1):
                    key.code = Key::Help;
                    break;
                case KEY_F(4):
                    key.code = Key::F4;
                    break;
                case kAltDown:
                    key.code = Key::Down;
                    key.alt = true;
                    break;
                case kAltUp:
                    key.code = Key::Up;
                    key.alt = true;
                    break;
                case KEY_MOUSE: {
                    MEVENT event{};
                    if (getmouse(&event) == OK && (event.bstate & BUTTON1_PRESSED) != 0) {
                        key.code = Key::Click;
                        key.x = event.x;
                        key.y = event.y;
                    }
                    break;
                }
                default:
                    break;
            }
            return key;
        }
        switch (ch) {
            case 9:
                key.code = Key::Tab;
                break;
            case 10:
            case 13:
                key.code = Key::Enter;
                break;
            case 3:  // Ctrl-C cancels as Esc does
                key.code = Key::Escape;
                break;
            case 8:
            case 127:
                key.code = Key::Backspace;
                break;
            case 27: {
                // Esc followed at once by a key is that key with Alt.
                wint_t next = 0;
                const int more = wget_wch(stdscr, &next);
                if (more == ERR) {
                    key.code = Key::Escape;
                } else {
                    key = translate(more, next);
                    key.alt = key.code != Key::Escape;
                }
                break;
            }
            default:
                if (ch >= 32) {
                    key.code = Key::Character;
                    key.ch = static_cast<wchar_t>(ch);
                }
                break;
        }
        return key;
    }

    // The next key; a key with code None asks for a redraw (the terminal was resized), nullopt
    // means that the terminal has gone.
    std::optional<Key> readKey() {
        nodelay(stdscr, TRUE);
        for (;;) {
            if (g_resized != 0) {
                updateSize();
                return Key{};
            }
            wint_t ch = 0;
            const int result = wget_wch(stdscr, &ch);
            if (result != ERR) {
                return translate(result, ch);
            }
            const Wait wait = waitForInput(-1);
            if (wait == Wait::Gone) {
                return std::nullopt;
            }
            int waiting = 0;
            if (wait == Wait::Input && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) {
                return std::nullopt;  // readable with nothing to read: the end of input
            }
        }
    }

    int chooseFrom(ChoiceBox choice) {
        if (!enterCurses()) {
            writeOut(win32::toUtf8(choice.caption + L": " + choice.text + L"\n"));
            return terminal::choiceFallback(choice);
        }
        ChoiceBox* outer = box;
        box = &choice;
        int result = terminal::choiceFallback(choice);
        for (;;) {
            render();
            const auto key = readKey();
            if (!key) {
                break;
            }
            if (const auto chosen = terminal::handleChoiceKey(choice, *key)) {
                result = *chosen;
                break;
            }
        }
        box = outer;
        if (views.empty() && box == nullptr) {
            leaveCurses();
        }
        return result;
    }
};

TerminalUserInterface::TerminalUserInterface() : session_(std::make_unique<Session>()) {}

TerminalUserInterface::~TerminalUserInterface() = default;

bool TerminalUserInterface::available() {
    return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

std::optional<std::string> TerminalUserInterface::unsuitable() {
    const char* name = std::getenv("TERM");
    const std::string term = name != nullptr ? name : "";
    // Asked of the terminal description itself, without taking the screen.
    TERMINAL* const before = cur_term;
    int status = 0;
    bool movesCursor = false;
    if (setupterm(nullptr, STDOUT_FILENO, &status) == OK) {
        char capability[] = "cup";
        const char* move = tigetstr(capability);
        movesCursor = move != nullptr && move != reinterpret_cast<char*>(-1);
        del_curterm(set_curterm(before));
    }
    if (movesCursor) {
        return std::nullopt;
    }
    return "This terminal (TERM=" + term +
           ") cannot move the cursor: commands and dialogs go line by line, as from a pipe.";
}

void TerminalUserInterface::dialogOpened(HWND dialog) {
    session_->viewOf(dialog);
}

void TerminalUserInterface::dialogClosed(HWND dialog) {
    auto& views = session_->views;
    std::erase_if(views, [dialog](const auto& view) { return view->dialog == dialog; });
    if (views.empty()) {
        session_->leaveCurses();
    }
}

bool TerminalUserInterface::dialogAction(HWND dialog) {
    Session& s = *session_;
    if (!s.enterCurses()) {
        return false;
    }
    for (;;) {
        s.render();
        const auto key = s.readKey();
        if (!key) {
            return false;
        }
        if (key->code == Key::None) {
            continue;
        }
        // What the host said (a help topic, say) stands until the next key.
        s.status.clear();
        DialogView& view = s.viewOf(dialog);
        const Canvas size(COLS, LINES);
        if (!terminal::fitsOn(size, dialog)) {
            terminal::handleTooSmallKey(dialog, *key);
        } else {
            terminal::handleDialogKey(view, *key);
        }
        return true;
    }
}

int TerminalUserInterface::messageBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    return session_->chooseFrom(terminal::messageChoiceBox(text, caption, type));
}

int TerminalUserInterface::taskDialog(std::wstring_view title, std::wstring_view text,
                                      const std::vector<Choice>& choices) {
    return session_->chooseFrom(terminal::taskChoiceBox(title, text, choices));
}

namespace {

// The terminal behind standard input.
class TerminalKeys final : public terminal::KeySource {
  public:
    int next() override {
        if (waitForInput(-1) == Wait::Signal) {
            return kSignal;
        }
        unsigned char byte = 0;
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count < 0 && errno == EINTR) {
            return kSignal;
        }
        return count == 1 ? byte : EOF;
    }

    int follow(int milliseconds) override {
        pollfd more{STDIN_FILENO, POLLIN, 0};
        unsigned char byte = 0;
        if (poll(&more, 1, milliseconds) <= 0 || read(STDIN_FILENO, &byte, 1) != 1) {
            return EOF;
        }
        return byte;
    }
};

// One key for readline, and the line's bound kept: what went past it is cut off, with a bell.
// A search for a whole line that is given up (Ctrl-G, rubbing out past its start, Enter with
// nothing to search for) is dropped by readline's callback interface without being freed: its
// text's undo list goes when the line comes back, its context when the next search begins. The
// undo list serves no key within the search, so it goes before each; the context goes through
// readline's own cleanup, handed the search back.
void dispatch() {
    const bool searching = RL_ISSTATE(RL_STATE_NSEARCH);
    if (searching) {
        rl_free_undo_list();
    }
    rl_callback_read_char();
    if (searching && !RL_ISSTATE(RL_STATE_NSEARCH) && _rl_nscxt != nullptr) {
        RL_SETSTATE(RL_STATE_NSEARCH);
        rl_callback_sigcleanup();
    }
    if ((g_line == nullptr || !g_line->done) && rl_end > terminal::kLongestCommandLine) {
        // On a whole character: the line is taken as UTF-8.
        int cut = terminal::kLongestCommandLine;
        while (cut > 0 && (static_cast<unsigned char>(rl_line_buffer[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        rl_delete_text(cut, rl_end);
        rl_point = std::min(rl_point, rl_end);
        rl_mark = std::min(rl_mark, rl_end);
        rl_ding();
    }
}

// No byte held back (a plain int rather than an optional: GCC's optimiser takes an optional's
// value for uninitialised here).
constexpr int kNothingHeld = std::numeric_limits<int>::min();

// The bytes of the character that `lead` begins, none when it is broken off or begins none; the
// byte that broke it (or EOF) is left in `held`, to be the next key. readline would read the rest
// of a character itself, past the filter, and a search given a broken one ends without its prompt.
std::string wholeCharacter(unsigned char lead, terminal::KeySource& source, int& held) {
    std::string bytes(1, static_cast<char>(lead));
    for (;;) {
        std::mbstate_t shift{};
        const std::size_t length = std::mbrtowc(nullptr, bytes.data(), bytes.size(), &shift);
        if (length == static_cast<std::size_t>(-1)) {
            // A byte that begins no character goes too: readline's moves by words step on the
            // spot over one (vi's E, and its completion, for ever).
            if (bytes.size() > 1) {
                held = static_cast<unsigned char>(bytes.back());
            }
            return {};
        }
        if (length != static_cast<std::size_t>(-2)) {
            return bytes;
        }
        int next = terminal::KeySource::kSignal;
        while (next == terminal::KeySource::kSignal) {
            next = source.next();
        }
        if (next == EOF) {
            held = EOF;
            return {};
        }
        bytes += static_cast<char>(next);
    }
}

// Hands readline the bytes of one key, as long as the line takes them.
void dispatchAll(const std::string& bytes) {
    g_input.assign(bytes.begin(), bytes.end());
    for (int& byte : g_input) {
        byte &= 0xFF;
    }
    while (!g_input.empty() && (g_line == nullptr || !g_line->done)) {
        dispatch();
    }
    g_input.clear();
}

// Ctrl-G: what readline is in the middle of (a search, a wait for a character) ends.
void giveUp() {
    g_input.assign(1, 0x07);
    dispatch();
}

// An incremental search given the first key of a longer binding (Ctrl-X) ends on the key after
// it, and readline hands both back to itself within that key's dispatch: a binding that then
// fails (Ctrl-X e, no command) jumps out through a frame that is gone. So the search ends at
// the first key instead, keeping the line it found, and the keys reach the line as usual.
bool beginsLongerBinding(unsigned char byte) {
    const Keymap map = rl_get_keymap();
    return map != nullptr && map[byte].type == ISKMAP;
}
void endSearchKeepingLine() {
    // Ctrl-J is one of the keys that end a search as no command, unless an inputrc chose others
    // (which readline tells only in their written form): then the search is given up.
    const bool defaultTerminators = rl_variable_value("isearch-terminators") == nullptr;
    g_input.assign(1, defaultTerminators ? '\n' : 0x07);
    dispatch();
}

// The rest of a sequence that began with Esc, as far as it has come within a moment; bounded.
std::string escapeSequence(terminal::KeySource& source) {
    std::string sequence(1, '\x1B');
    while (terminal::classifySequence(sequence) == terminal::Sequence::Incomplete) {
        const int next = source.follow(40);
        if (next == EOF) {
            break;
        }
        sequence += static_cast<char>(next);
    }
    return sequence;
}

// Hands a key's sequence to readline, except what readline must not see: mouse reports and
// sequences that are no key. A search, or a command waiting for its character, takes no
// sequence: it ends (Ctrl-G) instead, as some of readline's states fail on one. A wait for a
// character ends at a dropped sequence too, so that the next key is a key again.
void feedSequence(const std::string& sequence) {
    const bool key = terminal::classifySequence(sequence) == terminal::Sequence::Key;
    if (std::exchange(g_awaitingCharacter, false) ||
        (key && RL_ISSTATE(RL_STATE_ISEARCH | RL_STATE_NSEARCH | RL_STATE_CHARSEARCH))) {
        giveUp();
        return;
    }
    if (!key) {
        return;
    }
    dispatchAll(sequence);
}

}  // namespace

void setUpCommandLine(std::FILE* in, std::FILE* out) {
    // The signals are ours; readline leaves them and the environment alone.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_change_environment = 0;
    rl_readline_name = "morv";
    rl_instream = in;
    rl_outstream = out;
    g_out = out;
    rl_getc_function = nextByte;
    rl_input_available_hook = queuedInput;
    // Bytes above 0x7F are characters in every locale, never Meta; no numeric arguments by
    // Meta and a digit (the filter bounds any that are reached otherwise).
    rl_initialize();
    rl_variable_bind("convert-meta", "off");
    rl_variable_bind("input-meta", "on");
    rl_variable_bind("output-meta", "on");
    for (const char key : std::string_view("0123456789-")) {
        rl_unbind_key_in_map(static_cast<unsigned char>(key), emacs_meta_keymap);
    }
    std::vector<Keymap> seen;
    for (const char* name : {"emacs", "vi-command", "vi-insert"}) {
        wrapCharacterCommands(rl_get_keymap_by_name(name), seen);
    }
    stifle_history(kHistoryLines);
}

std::optional<std::wstring> readCommandLine(std::wstring_view prompt, KeySource& source,
                                            std::string& lastHistory) {
    // readline wants a prompt of one line: what comes before its last line is plain output.
    const std::size_t lastBreak = prompt.rfind(L'\n');
    if (lastBreak != std::wstring_view::npos) {
        writeOut(win32::toUtf8(prompt.substr(0, lastBreak + 1)));
        prompt.remove_prefix(lastBreak + 1);
    }
    const std::string promptBytes = win32::toUtf8(prompt);

    LineState state;
    g_line = &state;
    g_source = &source;
    g_interrupted = 0;
    // Only the size: a redisplay here would show the last prompt once more (after a resize
    // while a dialog was up).
    g_resized = 0;
    rl_reset_screen_size();
    rl_callback_handler_install(promptBytes.c_str(), onLine);
    bool cancelled = false;
    bool searchEnded = false;
    int endsTold = 0;
    int held = kNothingHeld;
    // One byte at a time, so that nothing after the line is taken from whoever reads next.
    while (!state.done) {
        if (g_interrupted != 0) {
            g_interrupted = 0;
            cancelled = true;
            break;
        }
        if (g_resized != 0) {
            g_resized = 0;
            rl_resize_terminal();
        }
        const int next = held != kNothingHeld ? std::exchange(held, kNothingHeld) : source.next();
        if (next == KeySource::kSignal) {
            continue;
        }
        if (next == EOF) {
            // A search ends first: readline, ending the line inside one, loses its prompt. So
            // does a numeric argument, which takes the end of input as no key and waits on.
            if (!searchEnded &&
                RL_ISSTATE(RL_STATE_ISEARCH | RL_STATE_NSEARCH | RL_STATE_CHARSEARCH | RL_STATE_NUMERICARG)) {
                searchEnded = true;
                giveUp();
                continue;
            }
            g_input.assign(1, EOF);
            dispatch();  // takes the end of input as well, and says so
            // Told twice (the first may be taken as Ctrl-D on the line), readline that still
            // waits is left: the input has ended all the same.
            if (!state.done && ++endsTold >= 2) {
                break;
            }
            continue;
        }
        const auto byte = static_cast<unsigned char>(next);
        if (byte == 0x1B && !RL_ISSTATE(RL_STATE_MULTIKEY)) {
            const std::string sequence = escapeSequence(source);
            // Esc alone cancels, as Ctrl-C does.
            if (sequence.size() == 1) {
                cancelled = true;
                break;
            }
            feedSequence(sequence);
            continue;
        }
        // Nor a NUL: a search that it ends loses its prompt inside readline.
        if (byte == 0 && RL_ISSTATE(RL_STATE_ISEARCH | RL_STATE_NSEARCH)) {
            giveUp();
            continue;
        }
        if (RL_ISSTATE(RL_STATE_ISEARCH) && beginsLongerBinding(byte)) {
            endSearchKeepingLine();
        }
        // A numeric argument stays small, however it was begun.
        if (RL_ISSTATE(RL_STATE_NUMERICARG) && byte >= '0' && byte <= '9' &&
            std::abs(rl_numeric_arg) >= 100) {
            continue;
        }
        if (byte >= 0x80 && MB_CUR_MAX > 1) {
            // A command waiting for a character still waits when a broken one is dropped.
            const std::string character = wholeCharacter(byte, source, held);
            if (!character.empty()) {
                g_awaitingCharacter = false;
                dispatchAll(character);
            }
            continue;
        }
        g_awaitingCharacter = false;
        g_input.assign(1, byte);
        dispatch();
    }
    // A cancelled search ends first too: readline's cleanup of one leaves the line's prompt
    // saved away, and lost.
    if (!state.done && RL_ISSTATE(RL_STATE_NSEARCH)) {
        giveUp();
    }
    g_line = nullptr;
    g_source = nullptr;
    g_awaitingCharacter = false;
    g_input.clear();
    if (!state.done) {
        // Cancelled (or the terminal failed): the typed line goes, the prompt ends.
        rl_free_line_state();
        rl_callback_sigcleanup();
        rl_point = rl_end;
        rl_redisplay();
        writeOut(cancelled ? " *Cancel*\n" : "\n");
        rl_replace_line("", 0);
        rl_callback_handler_remove();
        if (cancelled) {
            return std::wstring(L"^C");
        }
        return std::nullopt;
    }
    if (!state.line) {
        writeOut("\n");
        return std::nullopt;
    }
    if (!state.line->empty() && *state.line != lastHistory) {
        add_history(state.line->c_str());
        lastHistory = *state.line;
    }
    return win32::fromUtf8(*state.line);
}

std::optional<std::wstring> TerminalUserInterface::readLine(std::wstring_view prompt) {
    Session& s = *session_;
    s.leaveCurses();
    TerminalKeys keys;
    return terminal::readCommandLine(prompt, keys, s.lastHistory);
}

void TerminalUserInterface::write(std::wstring_view text) {
    Session& s = *session_;
    if (!s.cursesOn) {
        writeOut(win32::toUtf8(text));
        return;
    }
    s.pending += text;
    // The bottom line shows the last line written.
    std::wstring_view last = s.pending;
    while (!last.empty() && (last.back() == L'\n' || last.back() == L'\r')) {
        last.remove_suffix(1);
    }
    const std::size_t start = last.find_last_of(L"\r\n");
    s.status = std::wstring(start == std::wstring_view::npos ? last : last.substr(start + 1));
}

bool TerminalUserInterface::inputPending() {
    Session& s = *session_;
    if (s.cursesOn) {
        nodelay(stdscr, TRUE);
        wint_t ch = 0;
        const int result = wget_wch(stdscr, &ch);
        if (result == KEY_CODE_YES) {
            ungetch(static_cast<int>(ch));
            return true;
        }
        if (result != ERR) {
            unget_wch(static_cast<wchar_t>(ch));
            return true;
        }
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

void TerminalUserInterface::showHelp(std::wstring_view topic, const std::filesystem::path* page) {
    std::string text = "There is no help page for this topic.\n";
    if (page != nullptr) {
        std::ifstream in(*page, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::wstring wide = win32::fromUtf8(text);
    if (!session_->cursesOn) {
        write(wide);
        return;
    }
    const std::wstring caption = L"Help: " + std::wstring(topic);
    session_->chooseFrom(terminal::messageChoiceBox(wide, caption, MB_OK));
}

void TerminalUserInterface::editorCommandBegan(HWND /*dialog*/) {
    // The dialog steps aside: the prompts that follow are on the command line.
    session_->leaveCurses();
}

void TerminalUserInterface::editorCommandEnded(HWND /*dialog*/, bool /*restored*/) {
    // Nothing to do now: the next action on the dialog draws it again when it is visible.
}

}  // namespace frontend::terminal
