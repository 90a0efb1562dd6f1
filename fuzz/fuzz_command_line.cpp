// The command line as a person at a terminal has it: the key filter in front of readline's
// callback interface, fed the bytes line after line until they are used up. A byte 0xFF is a
// pause between bursts of keys (so that Esc at its end is Esc alone); 0xFF 0xFF is the byte.
#include "command_line.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
// readline's headers expect <stdio.h> before them.
#include <readline/history.h>
#include <readline/readline.h>

// readline offers no way to empty its kill ring or forget its keyboard macro; these let each
// input start from the same state, so that a finding replays.
extern "C" int _rl_last_command_was_kill;
extern "C" void _rl_kill_kbd_macro();

namespace {

using frontend::terminal::KeySource;

class Bursts final : public KeySource {
  public:
    Bursts(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    int next() override {
        while (at_ < size_) {
            const int byte = data_[at_++];
            if (byte != 0xFF) {
                return byte;
            }
            if (at_ < size_ && data_[at_] == 0xFF) {
                ++at_;
                return byte;
            }
        }
        return EOF;
    }

    int follow(int /*milliseconds*/) override {
        if (at_ < size_ && data_[at_] == 0xFF && !(at_ + 1 < size_ && data_[at_ + 1] == 0xFF)) {
            ++at_;
            return EOF;  // the pause: nothing followed within the moment
        }
        return next();
    }

    std::size_t at() const { return at_; }
    bool usedUp() const { return at_ >= size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The kill ring, filled with the same short kills whatever it held (it keeps ten).
void resetKillRing() {
    for (int i = 0; i < 10; ++i) {
        rl_replace_line("x", 1);
        _rl_last_command_was_kill = 0;
        rl_kill_text(0, rl_end);
    }
    rl_replace_line("", 1);
    _rl_last_command_was_kill = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // A fixed terminal: its description and size, whatever the fuzzer runs under.
    setenv("TERM", "xterm-256color", 1);
    setenv("COLUMNS", "80", 1);
    setenv("LINES", "24", 1);
    const char* locale = std::getenv("MV_FUZZ_LOCALE");
    std::setlocale(LC_CTYPE, locale != nullptr ? locale : "C.UTF-8");
    std::FILE* in = std::fopen("/dev/null", "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    if (in == nullptr || out == nullptr) {
        std::abort();
    }
    frontend::terminal::setUpCommandLine(in, out);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bursts keys(data, size);
    std::string lastHistory;
    while (!keys.usedUp()) {
        const std::size_t before = keys.at();
        const auto line = frontend::terminal::readCommandLine(L"Command: ", keys, lastHistory);
        if (line && line->size() > static_cast<std::size_t>(frontend::terminal::kLongestCommandLine)) {
            std::fprintf(stderr, "a line of %zu characters\n", line->size());
            std::abort();
        }
        if (keys.at() == before && !keys.usedUp()) {
            std::fprintf(stderr, "a line read without taking a byte\n");
            std::abort();  // would spin for ever in a session
        }
    }
    clear_history();
    _rl_kill_kbd_macro();
    resetKillRing();
    rl_emacs_editing_mode(1, 0);
    return 0;
}
