// The command line's reading path, open to tests and the fuzzer: readline's callback interface
// behind the filter of key sequences, fed from any source of bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace frontend::terminal {

// A line longer than this takes no more: the rest of an insertion or a yank is cut off, so that
// yanking a line into itself cannot double it without end.
constexpr int kLongestCommandLine = 64 * 1024;
// Lines kept for recall.
constexpr int kHistoryLines = 1000;

// Where the command line's bytes come from: the terminal in a session.
class KeySource {
  public:
    // From next(): a signal arrived; look at the flags and wait again.
    static constexpr int kSignal = -2;

    virtual ~KeySource() = default;
    // Waits for the next byte (0 to 255), kSignal, or EOF when the input has ended.
    virtual int next() = 0;
    // The next byte if one comes within `milliseconds`, or EOF.
    virtual int follow(int milliseconds) = 0;
};

// Readline as the command line wants it: its streams, bindings and bounds. Once per process, or
// again to start afresh.
void setUpCommandLine(std::FILE* in, std::FILE* out);

// Reads one line at `prompt`, the rest of the prompt's text written to the same stream as
// readline's output. "^C" when cancelled (Ctrl-C, Esc), nullopt when the input ended. A line
// different from `lastHistory` goes into the history and becomes it.
std::optional<std::wstring> readCommandLine(std::wstring_view prompt, KeySource& source,
                                            std::string& lastHistory);

}  // namespace frontend::terminal
