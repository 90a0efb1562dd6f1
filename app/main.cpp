// morv: the host program. Loads a module, then reads command lines from a script or from the
// person at standard input.
#include "app/batch.h"
#include "app/command_line.h"
#include "app/drawing_commands.h"
#include "app/geometry_commands.h"
#include "app/options.h"
#include "front_ends.h"

#include <morvane/drawing.h>
#include <morvane/drawing_file.h>
#include <morvane/help.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <script/script_ui.h>
#include <win32/format.h>
#include <win32/library.h>
#include <win32/problems.h>
#include <win32/ui.h>

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path executableFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path(error) : self.parent_path();
}

fs::path absolutePath(const fs::path& path) {
    std::error_code error;
    fs::path out = fs::absolute(path, error);
    return error ? path : out.lexically_normal();
}

void say(const std::wstring& text) {
    win32::currentUserInterface().write(text + L"\n");
}

using morv::Options;

// Whether two descriptors write to the same file (a terminal, or one file for both).
bool sameOutput(int a, int b) {
    struct stat x {};
    struct stat y {};
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The same file, also through a link or another name; two names of which neither exists yet are
// the same when they lead to one place.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::exists(a, error) || fs::exists(b, error)) {
        return fs::equivalent(a, b, error) && !error;
    }
    const fs::path x = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path y = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && x == y;
}

// The trace and the log start their files anew: one that is the script or a drawing would empty
// it before it is read, and two on one file would write over each other. Why not, or nothing.
std::optional<std::string> outputOverInput(const Options& options) {
    const struct {
        const char* name;
        const std::optional<fs::path>& file;
    } outputs[] = {{"trace file", options.trace}, {"log file", options.log}};
    for (const auto& output : outputs) {
        if (!output.file) {
            continue;
        }
        const auto refused = [&](const char* what, const fs::path& file) {
            return std::string("the ") + output.name + " cannot be the " + what + " " +
                   win32::visibleText(file.native());
        };
        if (options.script && sameFile(*options.script, *output.file)) {
            return refused("script", *options.script);
        }
        for (const auto& drawing : options.drawings) {
            if (sameFile(drawing, *output.file)) {
                return refused("drawing", drawing);
            }
        }
        if (&output.file != &options.trace && options.trace && sameFile(*options.trace, *output.file)) {
            return refused("trace file", *options.trace);
        }
    }
    return std::nullopt;
}

int run(const Options& options) {
    const fs::path home = executableFolder();
    int status = 0;
    // Beside morv in a build, in the shared data of an installed one.
    morvane::setHelpFolders({home / "help", home.parent_path() / "share" / "morv" / "help"});

    std::ifstream scriptFile;
    if (options.script) {
        std::error_code error;
        // A folder opens like a file here and would read as an empty script.
        if (!fs::is_directory(*options.script, error)) {
            scriptFile.open(*options.script, std::ios::in | std::ios::binary);
        }
        if (!scriptFile.is_open() || !scriptFile) {
            std::cerr << "morv: cannot open the script " << win32::visibleText(options.script->native())
                      << "\n";
            return 1;
        }
    }
    // A person at a terminal gets line editing and dialogs drawn in it; anything else is read as
    // a script. Echo when nobody types: the output then reads as the session's history. The
    // terminal and graphical front ends are libraries opened only here, when asked for.
    std::optional<frontend::script::ScriptUserInterface> script;
    win32::UserInterface* ui = nullptr;
    const morvane::FrontEndTable* frontEnd = nullptr;
    bool lineInterfaceAtTerminal = false;  // a person types, without editing or drawn dialogs
    if (options.gui) {
        if (!morv::haveGraphicalFrontEnd()) {
            std::cerr << "morv: this build has no graphical front end (it was configured without Qt 6). "
                         "Install qt6-base-dev (tools/install-deps does), configure again with MV_GUI=AUTO "
                         "or ON, and build.\n";
            return 1;
        }
        const auto loaded = morv::loadFrontEnd(home, morvane::kGraphicalFrontEndLibrary);
        if (!loaded) {
            std::cerr << "morv: cannot load the graphical front end: " << win32::toUtf8(loaded.why()) << "\n";
            return 1;
        }
        auto started = (*loaded)->start(options.screenshots.value_or(fs::path()));
        if (!started) {
            std::cerr << "morv: " << win32::toUtf8(started.why()) << "\n";
            return 1;
        }
        frontEnd = *loaded;
        ui = *started;
        if (frontEnd->setDrawingSource != nullptr) {
            frontEnd->setDrawingSource(ui, [] {
                const morvane::DrawingFile* file = morv::drawingFileInUse();
                return morvane::DrawingState{file != nullptr ? file->path() : fs::path(),
                                             morv::drawingChanged()};
            });
            morv::setDrawingShownHook([frontEnd, ui] { frontEnd->showGeometry(ui, morv::geometryInUse()); });
            // A window asks its questions in message boxes.
            morv::setAskInMessageBoxes(true);
        }
    } else if (!options.script && isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) {
        const auto loaded = morv::loadFrontEnd(home, morvane::kTerminalFrontEndLibrary);
        if (!loaded) {
            std::cout << "morv: cannot load the terminal front end (" << win32::toUtf8(loaded.why())
                      << "): commands and dialogs go line by line, as from a pipe." << std::endl;
            lineInterfaceAtTerminal = true;
        } else if (const std::string unsuitable = (*loaded)->unsuitable(); !unsuitable.empty()) {
            std::cout << unsuitable << std::endl;
            lineInterfaceAtTerminal = true;
        } else if (auto started = (*loaded)->start({}); started) {
            frontEnd = *loaded;
            ui = *started;
        } else {
            std::cout << "morv: " << win32::toUtf8(started.why()) << std::endl;
        }
    }
    // Whatever happens below, the front end is stopped before its library's state goes.
    struct StopFrontEnd {
        const morvane::FrontEndTable* table;
        win32::UserInterface* ui;
        ~StopFrontEnd() {
            if (table != nullptr) {
                table->stop(ui);
            }
        }
    } stopFrontEnd{frontEnd, ui};
    if (ui == nullptr) {
        const bool echo = options.script || isatty(STDIN_FILENO) == 0;
        if (!options.script) {
            // Unsynchronised, std::cin reads the descriptor itself and can tell what is there to
            // read without waiting (MvUiIsInputPending); nothing else here uses C's stdin or stdout.
            std::ios::sync_with_stdio(false);
        }
        ui = &script.emplace(options.script ? static_cast<std::istream&>(scriptFile) : std::cin, std::cout,
                             echo);
        if (options.script) {
            script->stopAtFirstRefusal(options.script->string(), std::cerr);
        } else if (lineInterfaceAtTerminal) {
            script->sayWhenDialogsOpen();
        }
    }
    win32::ScopedUserInterface installed(*ui);
    // Why a damaged library or template cannot be used: the module's own messages cannot say.
    win32::setProblemReporter(
        [](const std::wstring& line) { std::cerr << "morv: " << win32::toUtf8(line) << '\n'; });

    morvane::setCommandVersion(options.script ? 1 : 2);
    morvane::setScriptRunning(options.script.has_value());

    if (options.trace) {
        if (const auto trace = morvane::startTrace(*options.trace); !trace) {
            std::cerr << "morv: cannot open the trace file " << win32::visibleText(options.trace->native())
                      << " (" << win32::toUtf8(trace.why()) << "); going on without it.\n";
            status = 1;
        }
    }

    const fs::path module = options.module ? absolutePath(*options.module) : home / "units.mvx";
    // Without the option each module finds its libraries in its own folder, then beside morv.
    if (!options.libraryPath.empty()) {
        std::vector<fs::path> folders;
        for (const auto& folder : options.libraryPath) {
            folders.push_back(absolutePath(folder));
        }
        win32::setLibrarySearchPath(std::move(folders));
    }

    const auto startHost = [&] {
        if (!options.noModule) {
            const auto result = morvane::loadModule(module);
            if (!result) {
                say(result.why());
            }
        }
    };

    if (options.script && !options.drawings.empty()) {
        std::ofstream log;
        if (options.log) {
            log.open(*options.log, std::ios::out | std::ios::trunc | std::ios::binary);
            if (!log) {
                std::cerr << "morv: cannot open the log file " << win32::visibleText(options.log->native())
                          << "\n";
                return 1;
            }
        }
        morv::Batch batch;
        batch.script.assign(std::istreambuf_iterator<char>(scriptFile), std::istreambuf_iterator<char>());
        batch.scriptName = *options.script;
        batch.drawings = options.drawings;
        batch.startHost = startHost;
        batch.jobs = options.jobs;
        batch.out = &std::cout;
        // A failure goes to standard error as well, unless that is where standard output goes.
        batch.failures = sameOutput(STDOUT_FILENO, STDERR_FILENO) ? nullptr : &std::cerr;
        batch.progress = isatty(STDERR_FILENO) != 0 ? &std::cerr : nullptr;
        batch.transcripts = options.log ? &log : options.verbose ? &std::cout : nullptr;
        const morv::BatchResult result = morv::runBatch(batch);
        if (result.failed > 0 || result.traceFailed) {
            status = 1;
        }
        if (log.is_open() && !log.flush()) {
            std::cerr << "morv: cannot write the log file " << win32::visibleText(options.log->native())
                      << "\n";
            status = 1;
        }
    } else {
        startHost();
        if (!options.drawings.empty()) {
            morv::openDrawing(options.drawings.front());
        }
        morv::commandLoop();
        if (script) {
            script->settleRefusal();  // the last line's, when the input ended right after it
        }
        morv::endDrawingSession();
    }

    morvane::unloadAllModules();
    morvane::setScriptRunning(false);
    if (morvane::traceFailed() || morvane::anyLineRefused() ||
        (frontEnd != nullptr && frontEnd->failed(ui))) {
        status = 1;
    }
    morvane::stopTrace();
    std::cout.flush();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = morv::parseOptions(argc, argv, std::cerr);
    if (!options) {
        return 2;
    }
    if (options->help) {
        std::cout << morv::kUsage << morv::kHelp
                  << "Commands at the command prompt, in any case (a loaded module adds its own: units.mvx\n"
                     "UNITS, DDUNITS and -UNITS; HELP lists them):\n"
                  << win32::toUtf8(morv::hostCommandList()) << morv::kExitStatus;
        return 0;
    }
    if (options->version) {
        std::cout << morv::kVersion;
        return 0;
    }
    if (const auto refused = outputOverInput(*options)) {
        std::cerr << "morv: " << *refused << "\n" << morv::kUsage;
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::cerr << "morv: " << win32::visibleText(e.what()) << "\n";  // it may name a file
    } catch (...) {
        std::cerr << "morv: unexpected failure\n";
    }
    return 1;
}
