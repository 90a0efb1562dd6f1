// The API-version handshake. On x86-64 the export is a few bytes of code of its own: a short
// jump over a 32-bit field that holds the version, which the host reads before it calls, and
// then a jump into the routine that answers.
#include "entry/entry_point.h"

#include <host/mvapiversion.h>

namespace {

// Zero when the module is loaded and after the host's 0.
std::uint32_t handshakeState = 0;

}  // namespace

extern "C" __attribute__((visibility("hidden"), used)) std::uint32_t mvrxAnswerApiVersion(
    std::uint32_t value) {
    std::uint32_t answer;
    if (handshakeState != 0) {
        handshakeState ^= value;
        answer = handshakeState;
    } else {
        answer = kMvApiVersion;
        handshakeState = mvApiMix(value, kMvApiMixTable);
    }
    if (value == 0) {
        handshakeState = 0;
    }
    return answer;
}

#if defined(__x86_64__)
// The assembler needs the field as a literal; it must be the header's constant.
#define MV_API_VERSION_FIELD 0x4D560117
static_assert(MV_API_VERSION_FIELD == kMvApiVersion, "the version field must hold kMvApiVersion");
static_assert(kMvApiJumpOpcode == 0xEB && kMvApiJumpLength == 0x04, "a short jump over four bytes");
#define MV_STRINGIFY2(x) #x
#define MV_STRINGIFY(x) MV_STRINGIFY2(x)
asm(".pushsection .text\n"
    ".globl mvrxGetApiVersion\n"
    ".type mvrxGetApiVersion, @function\n"
    "mvrxGetApiVersion:\n"
    ".byte 0xEB, 0x04\n"
    ".long " MV_STRINGIFY(MV_API_VERSION_FIELD) "\n"
    "jmp mvrxAnswerApiVersion\n"
    ".size mvrxGetApiVersion, . - mvrxGetApiVersion\n"
    ".popsection\n");
#else
MV_EXPORT std::uint32_t mvrxGetApiVersion(std::uint32_t value) {
    return mvrxAnswerApiVersion(value);
}
#endif
