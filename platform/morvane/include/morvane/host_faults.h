// For tests only: a switch that makes the Nth host call of a module fail, so that every way out of
// the module's commands can be walked. Off unless a test arms it; then it counts the calls.
#pragma once

#include <win32/ui.h>

#include <cstddef>
#include <stdexcept>

namespace morvane {

enum class HostFaultKind {
    // The call answers its failure (an error status or result code, no text, a refused
    // dialog); a read that has no way to fail reads as usual.
    Fail,
    // The call throws HostFault.
    Throw,
};

struct HostFault : std::runtime_error {
    HostFault() : std::runtime_error("injected host fault") {}
};

// Counts the host calls from now on; call `n` (from 1) faults. With n 0 the calls are only counted.
void armHostFault(std::size_t n, HostFaultKind kind);
void disarmHostFault();
// The calls counted since the switch was armed, and whether the fault came.
std::size_t hostCallsCounted();
bool hostFaultFired();

// Arms the switch for a scope.
class HostFaultScope {
  public:
    HostFaultScope(std::size_t n, HostFaultKind kind) { armHostFault(n, kind); }
    ~HostFaultScope() { disarmHostFault(); }
    HostFaultScope(const HostFaultScope&) = delete;
    HostFaultScope& operator=(const HostFaultScope&) = delete;
};

// The user's side of the host as a call of its own: each dialog action, message box, task
// dialog and prompt line is counted, and the faulty one is refused (the dialog cancelled as at
// the end of input, no button, no line) or throws.
class FaultingUserInterface : public win32::UserInterface {
  public:
    explicit FaultingUserInterface(win32::UserInterface& inner) : inner_(inner) {}
    void dialogOpened(HWND dialog) override { inner_.dialogOpened(dialog); }
    void dialogClosed(HWND dialog) override { inner_.dialogClosed(dialog); }
    bool dialogAction(HWND dialog) override;
    int messageBox(std::wstring_view text, std::wstring_view caption, UINT type) override;
    int taskDialog(std::wstring_view title, std::wstring_view text,
                   const std::vector<Choice>& choices) override;
    std::optional<std::wstring> readLine(std::wstring_view prompt) override;
    void write(std::wstring_view text) override { inner_.write(text); }
    bool inputPending() override { return inner_.inputPending(); }

  private:
    win32::UserInterface& inner_;
};

namespace detail {
// Counts one host call; true when it is to fail (it has thrown instead when asked to).
bool hostCallFails();
}  // namespace detail

}  // namespace morvane
