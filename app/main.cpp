// morv: the host program. Loads a module, then reads command lines from a script or from the
// person at standard input.
#include "app/command_line.h"

#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <script/script_ui.h>
#include <terminal/terminal_ui.h>
#include <win32/format.h>
#include <win32/library.h>
#include <win32/ui.h>

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: morv [--script FILE] [--trace FILE] [--module FILE] [--library-path DIR]... [--no-module]\n";

struct Options {
    std::optional<fs::path> script;
    std::optional<fs::path> trace;
    std::optional<fs::path> module;
    bool noModule = false;
    std::vector<fs::path> libraryPath;
};

// Nullopt for a command line that does not fit; the usage has been printed then.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<fs::path> {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                return std::nullopt;
            }
            return fs::path(argv[++i]);
        };
        std::optional<fs::path>* target = arg == "--script"   ? &options.script
                                          : arg == "--trace"  ? &options.trace
                                          : arg == "--module" ? &options.module
                                                              : nullptr;
        if (target != nullptr || arg == "--library-path") {
            auto path = value();
            if (!path) {
                std::cerr << "morv: " << arg << " needs a value\n" << kUsage;
                return std::nullopt;
            }
            if (target != nullptr) {
                *target = std::move(path);
                if (target == &options.module) {
                    options.noModule = false;
                }
            } else {
                options.libraryPath.push_back(*path);
            }
        } else if (arg == "--no-module") {
            options.noModule = true;
        } else {
            std::cerr << "morv: unknown option " << arg << "\n" << kUsage;
            return std::nullopt;
        }
    }
    return options;
}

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

int run(const Options& options) {
    const fs::path home = executableFolder();

    std::ifstream scriptFile;
    if (options.script) {
        std::error_code error;
        // A folder opens like a file here and would read as an empty script.
        if (!fs::is_directory(*options.script, error)) {
            scriptFile.open(*options.script, std::ios::in | std::ios::binary);
        }
        if (!scriptFile.is_open() || !scriptFile) {
            std::cerr << "morv: cannot open the script " << options.script->string() << "\n";
            return 1;
        }
    }
    // A person at a terminal gets line editing and dialogs drawn in it; anything else is read as
    // a script. Echo when nobody types: the output then reads as the session's history.
    std::optional<morvane::TerminalUserInterface> terminal;
    std::optional<morvane::ScriptUserInterface> script;
    win32::UserInterface* ui = nullptr;
    const bool atTerminal = !options.script && morvane::TerminalUserInterface::available();
    const auto unsuitable = atTerminal ? morvane::TerminalUserInterface::unsuitable() : std::nullopt;
    if (unsuitable) {
        std::cout << *unsuitable << std::endl;
    }
    if (atTerminal && !unsuitable) {
        ui = &terminal.emplace();
    } else {
        const bool echo = options.script || isatty(STDIN_FILENO) == 0;
        if (!options.script) {
            // Unsynchronised, std::cin reads the descriptor itself and can tell what is there to
            // read without waiting (MvUiIsInputPending); nothing else here uses C's stdin or stdout.
            std::ios::sync_with_stdio(false);
        }
        ui = &script.emplace(options.script ? static_cast<std::istream&>(scriptFile) : std::cin, std::cout,
                             echo);
    }
    win32::ScopedUserInterface installed(*ui);
    // Why a damaged library or template cannot be used: the module's own messages cannot say.
    win32::setProblemReporter(
        [](const std::wstring& line) { std::cerr << "morv: " << win32::toUtf8(line) << '\n'; });

    morvane::setCommandVersion(options.script ? 1 : 2);
    morvane::setScriptRunning(options.script.has_value());

    if (options.trace && !morvane::startTrace(*options.trace)) {
        say(L"Cannot open the trace file " + win32::fromUtf8(options.trace->native()) +
            L"; going on without it.");
    }

    const fs::path module = options.module ? absolutePath(*options.module) : home / "units.mvx";
    if (!options.libraryPath.empty()) {
        std::vector<fs::path> folders;
        for (const auto& folder : options.libraryPath) {
            folders.push_back(absolutePath(folder));
        }
        win32::setLibrarySearchPath(std::move(folders));
    } else if (options.noModule || module.parent_path() == home) {
        win32::setLibrarySearchPath({home});
    } else {
        win32::setLibrarySearchPath({module.parent_path(), home});
    }

    if (!options.noModule) {
        const auto result = morvane::loadModule(module);
        if (!result.ok) {
            say(result.message);
        }
    }

    morv::commandLoop();

    morvane::unloadAllModules();
    morvane::setScriptRunning(false);
    morvane::stopTrace();
    std::cout.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::cerr << "morv: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "morv: unexpected failure\n";
    }
    return 1;
}
