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
#include <win32/ui.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>

namespace morv {
namespace {

// Every way out of a drawing's run leaves the host as a fresh start would find it.
struct SessionEnd {
    ~SessionEnd() {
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
    // What the file holds now against what it held: only a SAVE changes it.
    DrawingOutcome outcome;
    outcome.kind =
        drawingFileInUse()->units() == before ? DrawingOutcome::Kind::Unchanged : DrawingOutcome::Kind::Saved;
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
