// A script run over drawings one at a time: each from a fresh start, each reported in one line.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace morv {

struct DrawingOutcome {
    enum class Kind { Saved, Unchanged, Failed };
    Kind kind = Kind::Unchanged;
    // Failed: where and why (`FILE:LINE: reason`); Unchanged: a note when changes were left unsaved.
    std::wstring detail;
};

// Runs `script` (its text; `scriptName` for messages) over `drawing`: the host state and the
// drawing start anew, `startHost` then loads what the session needs (modules), and every module is
// unloaded at the end. The first refused line stops the script and fails the drawing. Nothing is
// saved unless the script says SAVE. Output goes to `out` as a script session writes it.
DrawingOutcome runScriptOverDrawing(const std::string& script, const std::filesystem::path& scriptName,
                                    const std::filesystem::path& drawing, std::ostream& out,
                                    const std::function<void()>& startHost);

// The report line: `DRAWING: saved`, `DRAWING: unchanged`, `DRAWING: failed: FILE:LINE: reason`.
std::wstring outcomeLine(const std::filesystem::path& drawing, const DrawingOutcome& outcome);

}  // namespace morv
