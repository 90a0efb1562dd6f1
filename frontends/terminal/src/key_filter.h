// The bytes of one key after Esc, as the command line's filter sees them before readline does:
// where a sequence ends, and whether it is a key, a mouse report or something to drop.
#pragma once

#include <cstddef>
#include <string_view>

namespace frontend::terminal {

// A sequence longer than this is no key of any terminal: it is dropped.
constexpr std::size_t kLongestSequence = 32;

enum class Sequence { Incomplete, Key, Mouse, Dropped };

// `bytes` starts with Esc. Incomplete: more bytes may follow; otherwise the sequence is whole.
Sequence classifySequence(std::string_view bytes);

}  // namespace frontend::terminal
