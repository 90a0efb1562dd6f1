// The API-version handshake that host and module share. The host calls the module's
// mvrxGetApiVersion with a value of its own and expects kMvApiVersion; then with a second value
// and expects the mixed state XOR that value; then with 0, which resets the module's state.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kMvApiVersion = 0x4D560117u;

struct MvApiMixTable {
    // When the marker holds kMvApiMixBypass the table is not mixed in.
    std::uint32_t marker;
    std::uint16_t entries[8];
    std::uint16_t words[4];
};

inline constexpr std::uint32_t kMvApiMixBypass = 0xB1A5ED00u;

inline constexpr MvApiMixTable kMvApiMixTable = {
    0x00C0FFEEu,
    {0x3A71, 0x9C04, 0x51E2, 0x07BD, 0xE468, 0x2F93, 0x8D15, 0x64CA},
    {0x1F2E, 0x0B07, 0x4C3D, 0x7A61},
};

// The state after the module's first answer to `hostValue`.
constexpr std::uint32_t mvApiMix(std::uint32_t hostValue, const MvApiMixTable& table = kMvApiMixTable) {
    std::uint32_t state = hostValue;
    if (table.marker != kMvApiMixBypass) {
        for (unsigned i = 0; i < 8; ++i) {
            // The shift depends only on the entry's position.
            state ^= static_cast<std::uint32_t>(table.entries[i]) << ((i * 5u) % 17u);
        }
        state ^= static_cast<std::uint32_t>(table.words[0]) * table.words[1] +
                 ((static_cast<std::uint32_t>(table.words[2]) << 16) | table.words[3]);
    }
    return state ^ kMvApiVersion;
}

// On x86-64 the export's code starts with a two-byte short jump over a 32-bit field that holds
// kMvApiVersion; the host checks the field before it calls.
inline constexpr unsigned char kMvApiJumpOpcode = 0xEB;
inline constexpr unsigned char kMvApiJumpLength = 0x04;
