// The host's command line: one line at the command prompt is one command, the host's own or a
// module's.
#pragma once

#include <string>
#include <string_view>

namespace morv {

// Runs one line; answers false for QUIT.
bool runCommandLine(std::wstring_view line);

// The host's own commands, one line each ("  USAGE   what it does"), as HELP lists them.
std::wstring hostCommandList();

// Reads and runs command lines from the current user interface until QUIT or the end of input.
void commandLoop();

}  // namespace morv
