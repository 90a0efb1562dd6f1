// The command line's reading path, open to tests and the fuzzer: readline, reading its keys
// through the filter of key sequences from any source of bytes.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace frontend::terminal {

// A line longer than this takes no more: the rest of an insertion or a yank is cut off, so that
// yanking a line into itself cannot double it without end.
constexpr int kLongestCommandLine = 64 * 1024;
// Lines kept for recall, for each prompt.
constexpr std::size_t kHistoryLines = 1000;

// Where the command line's bytes come from: the terminal in a session.
class KeySource {
  public:
    // From next(): Ctrl-C's signal arrived (the line is cancelled), or the terminal's size
    // changed (the line is drawn anew, and the wait goes on).
    static constexpr int kInterrupted = -2;
    static constexpr int kResized = -3;

    virtual ~KeySource() = default;
    // Waits for the next byte (0 to 255), a signal, or EOF when the input has ended.
    virtual int next() = 0;
    // The next byte if one comes within `milliseconds`, or EOF.
    virtual int follow(int milliseconds) = 0;
    // Whether a byte waits to be read now (typed ahead, or pasted).
    virtual bool waiting() { return false; }
};

// The command line of a session: readline with its streams, bindings and bounds, and a history
// for each prompt. One at a time: readline is one per process.
class CommandLine {
  public:
    CommandLine(std::FILE* in, std::FILE* out);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Whether a command name typed at the command prompt ends at a Space.
    using EndsName = std::function<bool(std::wstring_view name)>;

    // Reads one line at `prompt`, the rest of the prompt's text written to the same stream as
    // readline's output. "^C" when cancelled (Ctrl-C, Esc), nullopt when the input ended (or
    // Ctrl-D on an empty line). Up and Down recall the lines given earlier at the same prompt
    // (whatever default it offers). With `endsName` it is the command prompt: a Space typed
    // right after a command name for which it answers true ends the line as Enter does (after
    // the name it is a character), and the history is that of the commands.
    std::optional<std::wstring> read(std::wstring_view prompt, KeySource& source,
                                     const EndsName& endsName = {});

  private:
    std::map<std::string, std::deque<std::string>> histories_;
};

}  // namespace frontend::terminal
