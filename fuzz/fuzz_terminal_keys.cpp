// The command line's filter of key sequences: any bytes are cut into sequences that end within
// the bound, each a key, a mouse report or dropped.
#include "key_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using frontend::terminal::classifySequence;
    using frontend::terminal::Sequence;
    std::string pending;
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = static_cast<char>(data[i]);
        if (pending.empty() && byte != '\x1B') {
            continue;  // a byte of its own goes to readline as it is
        }
        pending += byte;
        const Sequence kind = classifySequence(pending);
        if (kind == Sequence::Incomplete) {
            if (pending.size() > frontend::terminal::kLongestSequence) {
                std::abort();  // a sequence that never ends
            }
            continue;
        }
        pending.clear();
    }
    return 0;
}
