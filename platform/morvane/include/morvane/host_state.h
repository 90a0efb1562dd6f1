// The host's session state that the module sees through its API: the command version, whether
// prompts may print, and what CMDACTIVE reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What mvedGetCommandVersion answers: 1 while a script runs, 2 (the default) for a person.
std::uint8_t commandVersion();
void setCommandVersion(std::uint8_t version);

// What promptOutputEnabled answers (default 1).
int promptOutput();
void setPromptOutput(int enabled);

// CMDACTIVE bits: 1 while a command runs, 4 while a script runs, 8 while a modal dialog is open
// (taken from the dialog framework's depth at the time of asking).
constexpr int kCmdActiveCommand = 1;
constexpr int kCmdActiveScript = 4;
constexpr int kCmdActiveDialog = 8;

bool commandRunning();
void setCommandRunning(bool running);
bool scriptRunning();
void setScriptRunning(bool running);
// For tests of callers: bits ORed into CMDACTIVE as well (default 0).
void setExtraCmdActiveBits(int bits);
// The value of CMDACTIVE now.
int cmdActive();

// Marks a command as running for a scope, and restores the previous state after it.
class CommandRunningScope {
  public:
    CommandRunningScope() : previous_(commandRunning()) { setCommandRunning(true); }
    ~CommandRunningScope() { setCommandRunning(previous_); }
    CommandRunningScope(const CommandRunningScope&) = delete;
    CommandRunningScope& operator=(const CommandRunningScope&) = delete;

  private:
    bool previous_;
};

// A line that the host or a front end refused (an unknown command, a refused SETVAR, a dialog line
// that names no control or row, an answer that is not one of the choices). The reason has been
// shown already; whoever runs the lines takes it after each one: a script stops there, and the
// session's exit status becomes 1.
void refuseLine(std::wstring reason);
// The first refusal since the last take, and clears it.
std::optional<std::wstring> takeLineRefusal();
// Whether any line of the session was refused.
bool anyLineRefused();

// Restores the host state defaults (version 2, output 1, no flags, no extra bits, no console
// calls recorded, no refusals).
void resetHostState();

// The text screen and the status areas show nothing here; their calls are recorded instead, in
// order, so that callers can be checked (at least the last 4096 of them).
struct ConsoleCall {
    enum class Kind { TextScreen, StatusText };
    Kind kind = Kind::TextScreen;
    // mvedGrText's arguments; a null text is recorded as empty.
    int area = 0;
    std::wstring text;
    int highlight = 0;
    bool operator==(const ConsoleCall&) const = default;
};
const std::vector<ConsoleCall>& consoleCalls();
void clearConsoleCalls();

}  // namespace morvane
