// A batch: the script's lines are the session's input, counted so that a refusal names its line.
#include "app/batch.h"

#include "app/command_line.h"
#include "app/drawing_commands.h"

#include <morvane/drawing.h>
#include <morvane/drawing_file.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <script/script_ui.h>
#include <win32/format.h>
#include <win32/text.h>
#include <win32/ui.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>

namespace morv {
namespace {

// The files that the drawings run so far saved: none of the others may write over them.
std::vector<std::filesystem::path>& savedByEarlierDrawings() {
    static std::vector<std::filesystem::path> files;
    return files;
}

// Every way out of a drawing's run leaves the host as a fresh start would find it.
struct SessionEnd {
    ~SessionEnd() {
        for (auto& file : takeSavedFiles()) {
            savedByEarlierDrawings().push_back(std::move(file));
        }
        setFilesOfOtherDrawings({});
        forgetDrawing();
        morvane::unloadAllModules();
        morvane::setScriptRunning(false);
    }
};

}  // namespace

DrawingOutcome runScriptOverDrawing(const std::string& script, const std::filesystem::path& scriptName,
                                    const std::filesystem::path& drawing, std::ostream& out,
                                    const std::function<void()>& startHost) {
    std::istringstream in(script);
    frontend::script::ScriptUserInterface ui(in, out, true);
    // The first refused line stops the script; its report, FILE:LINE: reason, is the outcome.
    std::ostringstream refusal;
    ui.stopAtFirstRefusal(scriptName.string(), refusal);
    win32::ScopedUserInterface installed(ui);
    const SessionEnd end;
    forgetDrawing();
    (void)takeSavedFiles();
    setFilesOfOtherDrawings(savedByEarlierDrawings());
    morvane::newDrawing();
    morvane::resetHostState();
    morvane::setCommandVersion(1);
    morvane::setScriptRunning(true);
    if (startHost) {
        startHost();
    }
    if (!openDrawing(drawing)) {
        return {DrawingOutcome::Kind::Failed, morvane::takeLineRefusal().value_or(L"cannot open")};
    }
    const morvane::DrawingUnits before = drawingFileInUse()->units();
    for (;;) {
        const auto line = ui.readLine(L"Command: ");
        if (!line) {
            break;
        }
        if (*line == L"^C") {
            continue;
        }
        bool goOn = true;
        try {
            goOn = runCommandLine(*line);
        } catch (const std::exception& e) {
            morvane::refuseLine(L"The command line failed: " + win32::fromUtf8(e.what()));
        }
        if (ui.settleRefusal() || !goOn) {
            break;
        }
    }
    if (std::string report = refusal.str(); !report.empty()) {
        while (!report.empty() && report.back() == '\n') {
            report.pop_back();
        }
        return {DrawingOutcome::Kind::Failed, win32::fromUtf8(report)};
    }
    // What the script saved: the drawing's own file when it changed it, others by name.
    DrawingOutcome outcome;
    const std::vector<std::filesystem::path> savedFiles = takeSavedFiles();
    savedByEarlierDrawings().insert(savedByEarlierDrawings().end(), savedFiles.begin(), savedFiles.end());
    bool savedOwn = false;
    for (const auto& file : savedFiles) {
        std::error_code error;
        if (std::filesystem::equivalent(file, drawing, error) && !error) {
            savedOwn = true;
        } else if (std::find(outcome.savedAs.begin(), outcome.savedAs.end(), file) == outcome.savedAs.end()) {
            outcome.savedAs.push_back(file);
        }
    }
    // A SAVE that changed nothing leaves the drawing unchanged.
    std::error_code error;
    const bool ownInUse = std::filesystem::equivalent(drawingFileInUse()->path(), drawing, error) && !error;
    savedOwn = savedOwn && (!ownInUse || !(drawingFileInUse()->units() == before));
    outcome.kind =
        savedOwn || !outcome.savedAs.empty() ? DrawingOutcome::Kind::Saved : DrawingOutcome::Kind::Unchanged;
    if (drawingChanged()) {
        outcome.detail = L"its last changes were not saved";
    }
    return outcome;
}

std::wstring outcomeLine(const std::filesystem::path& drawing, const DrawingOutcome& outcome) {
    std::wstring line = win32::fromUtf8(drawing.string()) + L": ";
    switch (outcome.kind) {
        case DrawingOutcome::Kind::Saved:
            line += L"saved";
            for (std::size_t i = 0; i < outcome.savedAs.size(); ++i) {
                line += (i == 0 ? L" as " : L", ") +
                        win32::visibleText(win32::fromUtf8(outcome.savedAs[i].string()));
            }
            break;
        case DrawingOutcome::Kind::Unchanged:
            line += L"unchanged";
            break;
        case DrawingOutcome::Kind::Failed:
            line += L"failed";
            break;
    }
    if (!outcome.detail.empty()) {
        line += (outcome.kind == DrawingOutcome::Kind::Failed ? L": " : L" (") + outcome.detail +
                (outcome.kind == DrawingOutcome::Kind::Failed ? L"" : L")");
    }
    return line;
}

}  // namespace morv
