#include "key_filter.h"

namespace frontend::terminal {

Sequence classifySequence(std::string_view bytes) {
    if (bytes.empty() || bytes.front() != '\x1B') {
        return Sequence::Dropped;
    }
    if (bytes.size() > kLongestSequence) {
        return Sequence::Dropped;
    }
    if (bytes.size() == 1) {
        return Sequence::Incomplete;
    }
    const char second = bytes[1];
    if (second != '[' && second != 'O') {
        return Sequence::Key;  // Esc and one byte: Meta and that byte
    }
    if (bytes.size() == 2) {
        return Sequence::Incomplete;
    }
    if (second == 'O') {
        return Sequence::Key;  // SS3 and its final byte
    }
    // The old mouse report: Esc [ M and three bytes of button, column and row.
    if (bytes[2] == 'M') {
        return bytes.size() < 6 ? Sequence::Incomplete : Sequence::Mouse;
    }
    const bool mouse = bytes[2] == '<';
    // A key's parameters are digits and ';' only. Private markers and intermediate bytes come in
    // a terminal's answers to queries, never from a key: the whole sequence is read, then
    // dropped.
    bool keyParameters = true;
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x40 && c <= 0x7E && !(mouse && i == 2)) {
            if (i + 1 != bytes.size()) {
                return Sequence::Dropped;
            }
            return mouse ? Sequence::Mouse : keyParameters ? Sequence::Key : Sequence::Dropped;
        }
        if (!(mouse && i == 2) && !((c >= '0' && c <= '9') || c == ';')) {
            keyParameters = false;
        }
        if (c < 0x20 || c > 0x3F) {
            if (!(mouse && i == 2)) {
                return Sequence::Dropped;  // no parameter or intermediate byte
            }
        }
    }
    return Sequence::Incomplete;
}

}  // namespace frontend::terminal
