// The current drawing's system variables as the host itself sees them: new drawings, setting and
// reading variables by name as text (SETVAR, GETVAR), the journal of every write and the trace.
// ShareMVSysVar, MvDbDatabase and mvedGetVar (host/mvhost.h) work on the same drawing.
#pragma once

#include <morvane/result.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Puts every variable to the values of a new drawing (LUNITS 2, LUPREC 4, AUNITS 0, AUPREC 0,
// ANGBASE 0, ANGDIR 0, INSUNITS 4, LIGHTINGUNITS 2, UNITMODE 0). Not a write: nothing is
// journalled or traced.
void newDrawing();

// For tests: a new drawing, an empty journal, no observer and no trace file, and the host state
// of host_state.h back to its defaults.
void resetHostForTests();

// What SETVAR and GETVAR answer: the value written or read (integers in decimal, ANGBASE as
// %.17g), or a message for the user.
using VariableResult = Result<std::wstring>;

// Sets a variable (name in any case) from text. Refuses, with a message and no change, an
// unknown name, the read-only CMDACTIVE, text that is not a number, and a value the variable
// cannot hold (16-bit integers; ANGBASE a finite real).
VariableResult setVariableFromText(std::wstring_view name, std::wstring_view value);
// Reads a variable (name in any case), CMDACTIVE included.
VariableResult getVariableText(std::wstring_view name);
// The canonical (upper-case) name of a known variable; empty for an unknown one.
std::wstring canonicalVariableName(std::wstring_view name);

// One write of a variable, whoever made it (also writes of an unchanged value). The journal keeps
// at least the last 4096 writes, so that a long session does not grow with it.
struct JournalEntry {
    std::wstring name;   // upper case, e.g. L"LUPREC"
    std::wstring value;  // as in the trace: integers in decimal, ANGBASE as %.17g
    bool operator==(const JournalEntry&) const = default;
};
const std::vector<JournalEntry>& journal();
void clearJournal();

// Called after every write (null removes it); answers the observer it replaces.
using WriteObserver = std::function<void(const JournalEntry&)>;
WriteObserver setWriteObserver(WriteObserver observer);

// The trace file: from now on each write appends `NAME=VALUE` and a newline and flushes at once.
// The file is created or emptied; opening never waits (a FIFO needs its reader already). Answers
// the reason (and traces nothing) when it cannot be opened. The first failed write is reported
// through win32::reportProblem, and the trace stops.
Result<void> startTrace(const std::filesystem::path& file);
// Whether `file` is the open trace file (by identity, whatever its name).
bool isTraceFile(const std::filesystem::path& file);
// Whether a write of the trace started last has failed.
bool traceFailed();
void stopTrace();

}  // namespace morvane
