// The session state that the module sees: command version, prompt output and CMDACTIVE.
#include <morvane/host_state.h>

#include <mfc/afxwin.h>

#include <utility>

namespace morvane {
namespace {

// Session flags that callers set and cmdActive() combines into one number at each read. Refused
// lines leave two marks: the first reason, which takeLineRefusal() hands out once, and a flag that
// stays set until resetHostState().
struct HostState {
    std::uint8_t commandVersion = 2;
    int promptOutput = 1;
    bool commandRunning = false;
    bool scriptRunning = false;
    int extraBits = 0;
    std::optional<std::wstring> refusal;
    bool anyRefused = false;
};

HostState& state() {
    static HostState s;
    return s;
}

}  // namespace

std::uint8_t commandVersion() {
    return state().commandVersion;
}
void setCommandVersion(std::uint8_t version) {
    state().commandVersion = version;
}
int promptOutput() {
    return state().promptOutput;
}
void setPromptOutput(int enabled) {
    state().promptOutput = enabled;
}
bool commandRunning() {
    return state().commandRunning;
}
void setCommandRunning(bool running) {
    state().commandRunning = running;
}
bool scriptRunning() {
    return state().scriptRunning;
}
void setScriptRunning(bool running) {
    state().scriptRunning = running;
}
void setExtraCmdActiveBits(int bits) {
    state().extraBits = bits;
}

int cmdActive() {
    const HostState& s = state();
    // Extra bits are the starting value, so the flags below can add bits but never remove one set
    // by hand.
    int bits = s.extraBits;
    if (s.commandRunning) {
        bits |= kCmdActiveCommand;
    }
    if (s.scriptRunning) {
        bits |= kCmdActiveScript;
    }
    if (mfc::modalDialogDepth() > 0) {
        bits |= kCmdActiveDialog;
    }
    return bits;
}

void refuseLine(std::wstring reason) {
    auto& st = state();
    st.anyRefused = true;
    // Only the first reason is kept until it is taken; later ones would be follow-on messages.
    if (!st.refusal) {
        st.refusal = std::move(reason);
    }
}

std::optional<std::wstring> takeLineRefusal() {
    // Reading also empties the slot, so the next line starts without an old refusal.
    return std::exchange(state().refusal, std::nullopt);
}

bool anyLineRefused() {
    return state().anyRefused;
}

void resetHostState() {
    state() = HostState();
    clearConsoleCalls();
}

}  // namespace morvane
