// The command line as a person at a terminal has it: the session's command line (the key filter
// in front of readline()), fed the bytes line after line until they are used up, at the command
// prompt and at a question's. A byte 0xFF is a pause between bursts of keys (so that Esc at its
// end is Esc alone); 0xFF 0xFF is the byte, 0xFF 0xFE Ctrl-C's signal, 0xFF 0xFD a resize.
#include "command_line.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
            switch (at_ < size_ ? data_[at_] : 0) {
                case 0xFF:
                    ++at_;
                    return byte;
                case 0xFE:
                    ++at_;
                    return kInterrupted;
                case 0xFD:
                    ++at_;
                    return kResized;
                default:
                    break;  // a pause
            }
        }
        return EOF;
    }

    int follow(int /*milliseconds*/) override {
        if (at_ < size_ && data_[at_] == 0xFF && !(at_ + 1 < size_ && data_[at_ + 1] == 0xFF)) {
            // A signal ends the wait as the pause does, and comes with the next key.
            if (!(at_ + 1 < size_ && (data_[at_ + 1] == 0xFE || data_[at_ + 1] == 0xFD))) {
                ++at_;
            }
            return EOF;  // nothing followed within the moment
        }
        return next();
    }

    // Bytes before the next pause wait: they came in one burst.
    bool waiting() override { return at_ < size_ && data_[at_] != 0xFF; }

    std::size_t at() const { return at_; }
    bool usedUp() const { return at_ >= size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// readline keeps a kill ring and the last search strings from line to line, beyond the reach of
// its interface: keys fill them alike before each input, so that a finding replays. Ten kills
// (the ring's size), an incremental search and a whole-line search for "x".
const std::string kSameStart = [] {
    std::string keys;
    for (int i = 0; i < 10; ++i) {
        keys += "x\x01\x0B";  // x, Ctrl-A, Ctrl-K
    }
    keys += "\x12x\n";   // Ctrl-R x, Ctrl-J
    keys += "\x1Bpx\r";  // Meta-p x, Enter
    keys += "\r";
    return keys;
}();

std::FILE* g_in = nullptr;
std::FILE* g_out = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // A fixed terminal: its description and size, whatever the fuzzer runs under.
    setenv("TERM", "xterm-256color", 1);
    setenv("COLUMNS", "80", 1);
    setenv("LINES", "24", 1);
    const char* locale = std::getenv("MV_FUZZ_LOCALE");
    std::setlocale(LC_CTYPE, locale != nullptr ? locale : "C.UTF-8");
    g_in = std::fopen("/dev/null", "r");
    g_out = std::fopen("/dev/null", "w");
    if (g_in == nullptr || g_out == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    frontend::terminal::CommandLine commandLine(g_in, g_out);
    {
        Bursts start(reinterpret_cast<const std::uint8_t*>(kSameStart.data()), kSameStart.size());
        while (!start.usedUp()) {
            commandLine.read(L"Start: ", start);
        }
    }
    Bursts keys(data, size);
    // Mostly commands, every third line an answer to a question (with a default, after a line of
    // its own), as in a session.
    static const wchar_t* const kPrompts[] = {L"Command: ", L"Command: ", L"Angle:\nBase angle <0>: "};
    // A host whose commands of odd length take nothing after their name.
    const frontend::terminal::CommandLine::EndsName takesNothing = [](std::wstring_view name) {
        return name.size() % 2 == 1;
    };
    const frontend::terminal::CommandLine::EndsName atQuestion;
    for (std::size_t lines = 0; !keys.usedUp(); ++lines) {
        const std::size_t before = keys.at();
        const auto line =
            commandLine.read(kPrompts[lines % 3], keys, lines % 3 == 2 ? atQuestion : takesNothing);
        if (line && line->size() > static_cast<std::size_t>(frontend::terminal::kLongestCommandLine)) {
            std::fprintf(stderr, "a line of %zu characters\n", line->size());
            std::abort();
        }
        if (keys.at() == before && !keys.usedUp()) {
            std::fprintf(stderr, "a line read without taking a byte\n");
            std::abort();  // would spin for ever in a session
        }
    }
    return 0;
}
