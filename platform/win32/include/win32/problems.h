// One place for the platform to say why something that exists could not be used.
#pragma once

#include <functional>
#include <string>

namespace win32 {

// Where the platform says, one line each, why a library that exists was refused and why a
// dialog template could not be read: the module's own messages cannot tell a damaged file from
// a missing one. None by default; null removes it.
using ProblemReporter = std::function<void(const std::wstring&)>;
void setProblemReporter(ProblemReporter reporter);
void reportProblem(const std::wstring& line);

}  // namespace win32
