// The test-only fault switch of the host's calls.
#include <morvane/host_faults.h>

#include <win32/load_faults.h>

namespace morvane {
namespace {

// Arming sets which host call, counted from 1, is to fail and how; hostCallFails() counts the
// calls and reports the one that matches. The user interface wrapper asks the same switch before
// it passes a call on, so its calls share one count with the others.
struct Switch {
    bool armed = false;
    std::size_t target = 0;
    std::size_t count = 0;
    bool fired = false;
    HostFaultKind kind = HostFaultKind::Fail;
};

Switch& faults() {
    static Switch s;
    return s;
}

}  // namespace

namespace detail {

bool hostCallFails() {
    Switch& s = faults();
    // Calls are counted only while armed, and only the exact match fires: with target 3, calls 1
    // and 2 pass, 3 fails and 4 passes again.
    if (!s.armed || ++s.count != s.target) {
        return false;
    }
    // Set before the throw, so hostFaultFired() is true for both kinds.
    s.fired = true;
    if (s.kind == HostFaultKind::Throw) {
        throw HostFault();
    }
    return true;
}

}  // namespace detail

void armHostFault(std::size_t n, HostFaultKind kind) {
    faults() = Switch{true, n, 0, false, kind};
    // String, library and template loads are the platform's: it asks the switch too.
    win32::setResourceFaultHook([] { return detail::hostCallFails(); });
}

void disarmHostFault() {
    // Only the armed flag is cleared, so the count and the fired flag can still be read
    // afterwards.
    faults().armed = false;
    win32::setResourceFaultHook(nullptr);
}

std::size_t hostCallsCounted() {
    return faults().count;
}

bool hostFaultFired() {
    return faults().fired;
}

bool FaultingUserInterface::dialogAction(HWND dialog) {
    // The fault is asked first, so the wrapped interface never sees a call that is made to fail.
    return !detail::hostCallFails() && inner_.dialogAction(dialog);
}

int FaultingUserInterface::messageBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    return detail::hostCallFails() ? 0 : inner_.messageBox(text, caption, type);
}

int FaultingUserInterface::taskDialog(std::wstring_view title, std::wstring_view text,
                                      const std::vector<Choice>& choices) {
    return detail::hostCallFails() ? 0 : inner_.taskDialog(title, text, choices);
}

std::optional<std::wstring> FaultingUserInterface::readLine(std::wstring_view prompt) {
    if (detail::hostCallFails()) {
        return std::nullopt;
    }
    return inner_.readLine(prompt);
}

}  // namespace morvane
