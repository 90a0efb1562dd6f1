// A script run over drawings one at a time: each from a fresh start, each reported in one line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace morv {

struct DrawingOutcome {
    enum class Kind { Saved, Unchanged, Failed };
    Kind kind = Kind::Unchanged;
    // Failed: where and why (`FILE:LINE: reason`); otherwise notes: what a save left out (a
    // variable with no place in the file, an owner not kept), changes left unsaved.
    std::wstring detail;
    // Saved: whether into the drawing's own file, and the other files the script saved the drawing
    // as (SAVEAS), in order.
    bool savedOwn = false;
    std::vector<std::filesystem::path> savedAs;
};

// Runs `script` (its text; `scriptName` for messages) over `drawing`: the host state and the
// drawing start anew, `startHost` then loads what the session needs (modules), and every module is
// unloaded at the end. The first refused line stops the script and fails the drawing. Nothing is
// saved unless the script says SAVE or SAVEAS; no drawing may save over a file that another drawing
// of the same run saved. Output goes to `out` as a script session writes it.
DrawingOutcome runScriptOverDrawing(const std::string& script, const std::filesystem::path& scriptName,
                                    const std::filesystem::path& drawing, std::ostream& out,
                                    const std::function<void()>& startHost);

// The report line: `DRAWING: saved`, `DRAWING: saved as OTHER`, `DRAWING: saved, and as OTHER`,
// `DRAWING: unchanged`, `DRAWING: failed: FILE:LINE: reason`.
std::wstring outcomeLine(const std::filesystem::path& drawing, const DrawingOutcome& outcome);

// What a batch runs and where it reports.
struct Batch {
    std::string script;  // its text
    std::filesystem::path scriptName;
    std::vector<std::filesystem::path> drawings;
    std::function<void()> startHost;
    // How many drawings run at once, each in a process of its own; 1 runs them here, in turn.
    unsigned jobs = 1;
    // Each drawing's line, in the order the drawings were given.
    std::ostream* out = nullptr;
    // Failures once more (null: not).
    std::ostream* failures = nullptr;
    // A terminal on which a line of how many are done and how many failed stands while it runs;
    // null: none.
    std::ostream* progress = nullptr;
    // Each drawing's transcript followed by its line, in the same order; null: none is kept. It may
    // be `out`, whose lines then follow their transcripts.
    std::ostream* transcripts = nullptr;
};

struct BatchResult {
    std::size_t failed = 0;
    bool traceFailed = false;  // the trace could not be written in one of the drawings' runs
};

// Runs the script over every drawing (runScriptOverDrawing) and reports each in one line as it
// ends, in the order given; a drawing that does not open or fails goes no further, the others go
// on.
BatchResult runBatch(const Batch& batch);

}  // namespace morv
