// The terminal user interface: the command line (command_line.cpp) for the lines the host reads,
// curses for dialogs, message boxes and task dialogs. The screen model (screen.cpp, keys.cpp)
// does the drawing and the keys; this file moves them between it and the terminal.
#include <terminal/terminal_ui.h>

#include "command_line.h"
#include "screen.h"

#include <win32/format.h>
#include <win32/window.h>

// Function-like curses macros (erase, clear, move, ...) would clash with C++ names.
#define NCURSES_NOMACROS 1
// Must be defined before the curses header is read, because it makes the header declare the
// wide-character calls used below (wget_wch, setcchar, the WACS_ line characters).
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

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
#include <fstream>
#include <iterator>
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

// Volatile sig_atomic_t is the type a handler may write while ordinary code reads it. The handlers
// set these flags to 1, and the code that acts on one resets it to 0 first, so a signal arriving
// during that work is noticed afterwards.
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_resized = 0;
// The handlers also write to this pipe, so that a signal between a look at the flags and the
// wait for input still ends the wait.
int g_wake[2] = {-1, -1};

// Runs inside a signal handler, so it sticks to write(), which is allowed there, and puts errno
// back for whatever call the signal interrupted. The byte's value means nothing. If the pipe is
// full the write fails at once, which does no harm: the bytes already in it will end the wait.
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

// Signal tells the caller to look at the flags again, not which signal came. Gone covers a hang-up
// as well as a failing poll().
enum class Wait { Input, Signal, Timeout, Gone };

// Waits for input on standard input or for a signal; `milliseconds` -1 waits as long as it takes.
Wait waitForInput(int milliseconds) {
    for (;;) {
        // Without a wake pipe only the first entry is polled. The second keeps its initial revents
        // of 0, so the test on it below still works.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        const int ready = poll(fds, g_wake[0] >= 0 ? 2 : 1, milliseconds);
        if (ready < 0) {
            // The handler has run, but its byte is still in the pipe, so the next wait may answer
            // Signal once more straight away. Callers cope because they simply look at the flags
            // and wait again.
            if (errno == EINTR) {
                return Wait::Signal;
            }
            return Wait::Gone;
        }
        if (ready == 0) {
            return Wait::Timeout;
        }
        // The pipe is looked at before standard input, so a signal wins when both are ready. The
        // input stays unread, and the next wait finds it.
        if ((fds[1].revents & POLLIN) != 0) {
            char drain[64];
            // Empties the pipe, so that several signals collapse into one wake-up. The loop ends
            // because the pipe is non-blocking: reading it when empty fails instead of waiting.
            while (read(g_wake[0], drain, sizeof drain) > 0) {
            }
            return Wait::Signal;
        }
        // Tested before giving up, since poll() can report a hang-up together with bytes that are
        // still to be read.
        if ((fds[0].revents & POLLIN) != 0) {
            return Wait::Input;
        }
        return Wait::Gone;  // hung up, or an error
    }
}

// Key codes of our own for Alt-Down and Alt-Up, which terminals send with a modifier.
constexpr int kAltDown = KEY_MAX + 101;
// Both codes lie above KEY_MAX, beyond the named curses keys, and differ from each other so that
// translate() can tell them apart. They take effect once define_key() ties them to their sequences
// in enterCurses().
constexpr int kAltUp = KEY_MAX + 102;

// Flushes at once, because curses and the command line use the same terminal and text left in the
// buffer would come out later, in the wrong place.
void writeOut(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Shown on the bottom line while the host has no status text there and no dialog covers that line.
const wchar_t* kHint = L"Tab: next  Space: press  F4: open list  Enter: OK  Esc: cancel  F1: help";

}  // namespace

// All the state behind the interface. The curses screen is created once, on first need, and then
// entered and left many times, so `screen` can be set while `cursesOn` is false. `views` is kept
// in the order the dialogs opened, which is also the drawing order. `box` is borrowed: it points
// at the local choice of a running chooseFrom().
struct TerminalUserInterface::Session {
    SCREEN* screen = nullptr;
    bool screenFailed = false;
    bool cursesOn = false;
    std::vector<std::unique_ptr<DialogView>> views;
    ChoiceBox* box = nullptr;
    std::wstring pending;  // what the host wrote while curses had the screen
    std::wstring status;
    std::optional<terminal::CommandLine> commandLine;
    struct sigaction oldInterrupt {};
    struct sigaction oldResize {};

    Session() {
        // Curses and the wide-character conversions follow the locale's character set, so this
        // comes before any screen is made. Number and date formats are left alone.
        std::setlocale(LC_CTYPE, "");
        // The pipe is made before the handlers are installed, so they find it ready. If it cannot
        // be made, both ends become -1, which wakeUp() and waitForInput() take as having no pipe.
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
        commandLine.emplace(stdin, stdout);
    }

    ~Session() {
        // Gives the terminal back and prints the held text while the screen still exists;
        // delscreen() comes after that.
        leaveCurses();
        if (screen != nullptr) {
            delscreen(screen);
        }
        // The former handlers return before the pipe is closed, so that ours cannot write to a
        // closed descriptor, or to another file that has since been given the same number.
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

    // May be called again while curses is on. A failure is remembered, so the message about the
    // terminal appears once and later calls just answer false.
    bool enterCurses() {
        if (cursesOn) {
            return true;
        }
        if (screenFailed) {
            return false;
        }
        std::fflush(stdout);
        if (screen == nullptr) {
            // newterm() answers null for a terminal it cannot drive, where initscr() would end the
            // program.
            screen = newterm(nullptr, stdout, stdin);
            if (screen == nullptr) {
                screenFailed = true;
                const char* term = std::getenv("TERM");
                writeOut(std::string("This terminal (TERM=") + (term != nullptr ? term : "") +
                         ") cannot show dialogs; they are cancelled.\n");
                return false;
            }
            set_term(screen);
            // In raw mode Ctrl-C arrives as character 3 instead of raising SIGINT, and translate()
            // turns it into Escape.
            raw();
            noecho();
            // Leaves Enter as carriage return (13) instead of turning it into line feed (10);
            // translate() accepts both.
            nonl();
            keypad(stdscr, TRUE);
            intrflush(stdscr, FALSE);
            // After an Esc, curses waits 25 milliseconds for the rest of a key sequence before
            // reporting a plain Esc. A longer wait would make cancelling feel slow.
            set_escdelay(25);
            // Reports a button press at once instead of waiting to see whether it becomes a click.
            mouseinterval(0);
            define_key("\033[1;3B", kAltDown);
            define_key("\033[1;3A", kAltUp);
        }
        cursesOn = true;
        // Mouse reports only while a dialog is up: at the command line they would be typing.
        mousemask(BUTTON1_PRESSED, nullptr);
        // The size may have changed while the command line had the terminal: TerminalKeys::next()
        // and readCommand() clear the resize flag without telling curses.
        updateSize();
        // Other output has overwritten what curses believes is on the screen, so the next refresh
        // must repaint all of it, not just the differences.
        clearok(curscr, TRUE);
        return true;
    }

    // Hands the terminal back to ordinary output. The order matters: mouse reports go off first,
    // then endwin() restores the terminal, and only then is the text held in `pending` printed, so
    // that it lands on the normal screen and not in the middle of a dialog.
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
        // Cleared before the size is asked for, so that a resize happening in between sets it
        // again and is handled next time.
        g_resized = 0;
        winsize size{};
        // Some terminals report a size of zero; curses then keeps the size it has. Nothing is
        // repainted when the size is unchanged.
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
            is_term_resized(size.ws_row, size.ws_col)) {
            resizeterm(size.ws_row, size.ws_col);
            clearok(curscr, TRUE);
        }
    }

    // Finds the dialog's view or appends a new one. The views are held by pointer, so a reference
    // from here survives the vector growing and stays good until dialogClosed() removes that view.
    DialogView& viewOf(HWND dialog) {
        for (auto& view : views) {
            if (view->dialog == dialog) {
                return *view;
            }
        }
        views.push_back(std::make_unique<DialogView>(dialog));
        return *views.back();
    }

    // Builds the whole picture afresh: visible dialogs from the outermost to the innermost, the
    // choice box on top, then the bottom line. The innermost dialog is the last one in `views`
    // whose window exists and is visible.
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
        // The lowest row a dialog covers, used to decide whether the bottom line is free. With 24
        // lines, a frame at row 2 of height 20 gives 21, below 23, so the hint is drawn on row 23;
        // a frame of height 24 at row 0 gives 23 and the hint is left out.
        int bottom = -1;
        for (int i = 0; i <= innermost; ++i) {
            DialogView& view = *views[static_cast<std::size_t>(i)];
            if (IsWindow(view.dialog) == FALSE || IsWindowVisible(view.dialog) == FALSE) {
                continue;
            }
            // While a choice box is up the keys go to it, so no dialog is drawn as having the
            // focus.
            const bool active = i == innermost && box == nullptr;
            if (terminal::fitsOn(canvas, view.dialog)) {
                terminal::drawDialog(canvas, view, active);
                bottom = std::max(bottom, view.frame.y + view.frame.height - 1);
            } else if (i == innermost) {
                // Wipes the outer dialogs already drawn, so that the notice stands alone. An outer
                // dialog that does not fit is merely skipped.
                canvas = Canvas(COLS, LINES);
                terminal::drawTooSmall(canvas, view.dialog);
                bottom = LINES - 1;
            }
        }
        if (box != nullptr) {
            // The cursor belongs to an edit in a dialog beneath, which cannot be typed in while
            // the box is open.
            canvas.cursor.reset();
            terminal::drawChoiceBox(canvas, *box);
        }
        if (bottom < LINES - 1 && (innermost >= 0 || !status.empty())) {
            canvas.text(0, LINES - 1, status.empty() ? std::wstring_view(kHint) : std::wstring_view(status),
                        terminal::kDim, COLS);
        }
        show(canvas);
    }

    // Writes each cell of the canvas into the curses window. This is cheap on the terminal,
    // because wrefresh() sends just what differs from the last picture.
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
                    // Works on a copy, since the line characters are shared by curses. The
                    // attributes are added with OR because the entry may already carry the one
                    // that selects the alternate character set.
                    shown = *line;
                    shown.attr |= attributes;
                } else {
                    const wchar_t text[2] = {cell.ch, L'\0'};
                    setcchar(&shown, text, attributes, 0, nullptr);
                }
                // For the bottom-right cell this answers an error, as the cursor cannot move past
                // it, but the character is stored all the same; hence the result is ignored.
                mvwadd_wch(stdscr, y, x, &shown);
            }
        }
        if (canvas.cursor) {
            curs_set(1);
            // The canvas keeps the cursor as (x, y), while curses takes the row first.
            wmove(stdscr, canvas.cursor->second, canvas.cursor->first);
        } else {
            curs_set(0);
            wmove(stdscr, std::max(0, canvas.height() - 1), 0);
        }
        wrefresh(stdscr);
    }

    // `result` must be looked at before `ch`, because key codes and characters share numbers: 258
    // is KEY_DOWN when the result is KEY_CODE_YES and the letter U+0102 otherwise. Anything not
    // recognised leaves the code None, which dialogAction() answers with a redraw.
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
                    // Other mouse events, or a report that cannot be fetched, leave the code None.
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
                // Relies on the no-delay mode set by readKey(): with nothing more to read this
                // answers ERR at once, which means a plain Esc. Esc then `o` becomes the character
                // `o` with alt set. Esc twice becomes Escape without alt, so an impatient user
                // still cancels.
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
        // Makes wget_wch() answer at once when there is no key. The waiting is left to
        // waitForInput(), which a signal can also end.
        nodelay(stdscr, TRUE);
        for (;;) {
            if (g_resized != 0) {
                updateSize();
                return Key{};
            }
            wint_t ch = 0;
            // Curses is asked before the wait, since it may already hold keys it has read ahead,
            // which poll() on the descriptor cannot see.
            const int result = wget_wch(stdscr, &ch);
            if (result != ERR) {
                return translate(result, ch);
            }
            const Wait wait = waitForInput(-1);
            if (wait == Wait::Gone) {
                return std::nullopt;
            }
            int waiting = 0;
            // At end of input poll() keeps reporting the descriptor as readable, so without this
            // test the loop would spin for ever. When bytes are waiting, the loop goes round and
            // curses reads them.
            if (wait == Wait::Input && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) {
                return std::nullopt;  // readable with nothing to read: the end of input
            }
        }
    }

    // Runs a box until a choice is made or input ends. It works on its own copy, because drawing
    // and keys change the box's focus and layout.
    int chooseFrom(ChoiceBox choice) {
        // Without a screen the text is printed as a plain line and the box answers its fallback,
        // so the caller is not left waiting.
        if (!enterCurses()) {
            writeOut(win32::toUtf8(choice.caption + L": " + choice.text + L"\n"));
            return terminal::choiceFallback(choice);
        }
        // Remembered so that a box opened while another is running gives way to it again at the
        // end.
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
        // Must come before returning, as `box` points at this function's own parameter. The
        // terminal is given back only when neither a dialog nor an outer box needs it.
        box = outer;
        if (views.empty() && box == nullptr) {
            leaveCurses();
        }
        return result;
    }
};

// Session is defined in this source file, so the constructor and the destructor, which need the
// complete type, are defined here too.
TerminalUserInterface::TerminalUserInterface() : session_(std::make_unique<Session>()) {}

TerminalUserInterface::~TerminalUserInterface() = default;

// Both ends must be terminals: keys are read from one and the picture goes to the other.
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
    // Passing a status pointer makes setupterm() answer an error for an unknown terminal instead
    // of printing a message and ending the program.
    if (setupterm(nullptr, STDOUT_FILENO, &status) == OK) {
        char capability[] = "cup";
        const char* move = tigetstr(capability);
        // tigetstr() answers null when the terminal lacks the capability and -1 when the name is
        // not a string capability, so both count as unable.
        movesCursor = move != nullptr && move != reinterpret_cast<char*>(-1);
        // set_curterm() puts the former description back and returns the one just loaded, which is
        // then freed. A curses screen already in use thus keeps its own description.
        del_curterm(set_curterm(before));
    }
    if (movesCursor) {
        return std::nullopt;
    }
    return "This terminal (TERM=" + term +
           ") cannot move the cursor: commands and dialogs go line by line, as from a pipe.";
}

// Registers the view now, before any key is asked for, so that `views` follows the order of
// opening.
void TerminalUserInterface::dialogOpened(HWND dialog) {
    session_->viewOf(dialog);
}

// Closing the last dialog gives the terminal back, which also prints what the host wrote
// meanwhile.
void TerminalUserInterface::dialogClosed(HWND dialog) {
    auto& views = session_->views;
    std::erase_if(views, [dialog](const auto& view) { return view->dialog == dialog; });
    if (views.empty()) {
        session_->leaveCurses();
    }
}

// Draws, then handles one key and returns, so the caller can react before asking for the next.
// False means that dialogs cannot be shown or that input has ended.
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
        // Just a redraw, after a resize or a key with no meaning here; the status text stays.
        if (key->code == Key::None) {
            continue;
        }
        // What the host said (a help topic, say) stands until the next key.
        s.status.clear();
        DialogView& view = s.viewOf(dialog);
        // The same test as in render(), at the same size, so the key is judged by what the user
        // sees: the dialog or the notice that it is too small.
        const Canvas size(COLS, LINES);
        if (!terminal::fitsOn(size, dialog)) {
            terminal::handleTooSmallKey(dialog, *key);
        } else {
            terminal::handleDialogKey(view, *key);
        }
        // True even when the key changed nothing, since the handlers' answers are not used.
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

// The terminal behind standard input, and the signals that come while the line waits for it.
class TerminalKeys final : public terminal::KeySource {
  public:
    // Reads straight from the descriptor, not through stdin's buffer, so that poll() keeps telling
    // the truth about what is left. The flags are looked at before each wait; if both are set, the
    // interrupt is answered now and the resize on the next call.
    int next() override {
        for (;;) {
            if (g_interrupted != 0) {
                g_interrupted = 0;
                return kInterrupted;
            }
            if (g_resized != 0) {
                g_resized = 0;
                return kResized;
            }
            const Wait wait = waitForInput(-1);
            if (wait == Wait::Signal) {
                continue;
            }
            if (wait == Wait::Gone) {
                return EOF;
            }
            unsigned char byte = 0;
            const ssize_t count = read(STDIN_FILENO, &byte, 1);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for EOF,
            // which is negative.
            return count == 1 ? byte : EOF;
        }
    }

    // A zero timeout makes this a look without waiting, and no byte is consumed.
    bool waiting() override {
        pollfd more{STDIN_FILENO, POLLIN, 0};
        return poll(&more, 1, 0) > 0 && (more.revents & POLLIN) != 0;
    }

    // The next byte if it comes within the time given. A timeout, an interrupting signal and the
    // end of input all answer EOF; the signal flags stay set for next() to report.
    int follow(int milliseconds) override {
        pollfd more{STDIN_FILENO, POLLIN, 0};
        unsigned char byte = 0;
        if (poll(&more, 1, milliseconds) <= 0 || read(STDIN_FILENO, &byte, 1) != 1) {
            return EOF;
        }
        return byte;
    }
};

}  // namespace

std::optional<std::wstring> TerminalUserInterface::readLine(std::wstring_view prompt) {
    return readCommand(prompt, nullptr);
}

std::optional<std::wstring> TerminalUserInterface::readCommand(
    std::wstring_view prompt, const std::function<bool(std::wstring_view)>& endsName) {
    Session& s = *session_;
    // The line editor needs the terminal in its ordinary state, and text held back during a dialog
    // must appear above the prompt.
    s.leaveCurses();
    // An interrupt or resize from before this prompt must not affect the line about to be typed.
    g_interrupted = 0;
    g_resized = 0;
    TerminalKeys keys;
    return s.commandLine->read(prompt, keys, endsName);
}

// Printing while curses has the screen would spoil the picture, so the text is held in `pending`
// until leaveCurses() prints it, and its last line becomes the status.
void TerminalUserInterface::write(std::wstring_view text) {
    Session& s = *session_;
    if (!s.cursesOn) {
        writeOut(win32::toUtf8(text));
        return;
    }
    s.pending += text;
    // The bottom line shows the last line written.
    std::wstring_view last = s.pending;
    // Trailing line ends are dropped first, or the last line would be empty. From "a\nSaved.\r\n"
    // this leaves "a\nSaved.", and the status becomes "Saved.". Searching all of `pending` lets a
    // line written in several pieces show whole.
    while (!last.empty() && (last.back() == L'\n' || last.back() == L'\r')) {
        last.remove_suffix(1);
    }
    const std::size_t start = last.find_last_of(L"\r\n");
    s.status = std::wstring(start == std::wstring_view::npos ? last : last.substr(start + 1));
}

// Looks without consuming. Curses is asked first, as it may hold keys that poll() cannot see, and
// the key is put back by the call of its own kind, so a key code does not return as a character.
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
    // At the command line the page is simply printed; over a dialog it becomes a message box, and
    // the answer to its OK button is of no interest.
    if (!session_->cursesOn) {
        write(wide);
        return;
    }
    const std::wstring caption = L"Help: " + std::wstring(topic);
    session_->chooseFrom(terminal::messageChoiceBox(wide, caption, MB_OK));
}

// The views stay registered with their focus and cursors, so the next dialogAction() can take the
// screen again and continue where the user was.
void TerminalUserInterface::editorCommandBegan(HWND /*dialog*/) {
    // The dialog steps aside: the prompts that follow are on the command line.
    session_->leaveCurses();
}

void TerminalUserInterface::editorCommandEnded(HWND /*dialog*/, bool /*restored*/) {
    // Nothing to do now: the next action on the dialog draws it again when it is visible.
}

}  // namespace frontend::terminal
