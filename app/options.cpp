// morv's options: each takes its value from the next word; anything not an option is a drawing.
#include "app/options.h"

#include <string_view>
#include <system_error>

namespace morv {

const char* const kUsage =
    "usage: morv [--script FILE] [--trace FILE] [--module FILE] [--library-path DIR]... [--no-module]\n"
    "            [--gui [--screenshots DIR]] [DRAWING.dxf]...\n"
    "       morv --help | --version\n";

const char* const kHelp =
    "  --script FILE        run the lines of FILE; the first refused line stops it (exit status 1)\n"
    "  --trace FILE         start FILE anew and append NAME=VALUE for every write of a system variable\n"
    "  --module FILE        the module to load at start (default: units.mvx beside morv)\n"
    "  --no-module          load no module at start\n"
    "  --library-path DIR   search DIR for libraries loaded by bare name (repeatable; replaces the default)\n"
    "  --gui                the graphical front end\n"
    "  --screenshots DIR    with --gui: write a picture of every dialog into DIR and end\n"
    "  DRAWING.dxf          the drawing to open; several need --script, which runs once for each\n"
    "  --help, --version    print this or the version and end\n"
    "Type HELP at the command prompt for the commands.\n";

const char* const kVersion = "morv 1.0\n";

std::optional<Options> parseOptions(int argc, const char* const* argv, std::ostream& err) {
    namespace fs = std::filesystem;
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        std::optional<fs::path>* target = arg == "--script"        ? &options.script
                                          : arg == "--trace"       ? &options.trace
                                          : arg == "--module"      ? &options.module
                                          : arg == "--screenshots" ? &options.screenshots
                                                                   : nullptr;
        if (target != nullptr || arg == "--library-path") {
            if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
                err << "morv: " << arg << " needs a value\n" << kUsage;
                return std::nullopt;
            }
            fs::path value(argv[++i]);
            if (target == nullptr) {
                options.libraryPath.push_back(std::move(value));
            } else {
                *target = std::move(value);
                if (target == &options.module) {
                    options.noModule = false;
                }
            }
        } else if (arg == "--no-module") {
            options.noModule = true;
        } else if (arg == "--gui") {
            options.gui = true;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (!arg.empty() && arg.front() != '-') {
            // A name that is no file is a slip on the command line, not a drawing to report on.
            std::error_code error;
            if (!fs::is_regular_file(arg, error)) {
                err << "morv: " << arg << (fs::exists(arg, error) ? " is not a drawing file\n" : " does not exist\n")
                    << kUsage;
                return std::nullopt;
            }
            options.drawings.emplace_back(arg);
        } else {
            err << "morv: unknown option " << (arg.empty() ? "\"\"" : arg) << "\n" << kUsage;
            return std::nullopt;
        }
    }
    if (options.screenshots && !options.gui) {
        err << "morv: --screenshots needs --gui\n" << kUsage;
        return std::nullopt;
    }
    if (options.drawings.size() > 1 && !options.script) {
        err << "morv: several drawings need --script, which then runs once for each\n" << kUsage;
        return std::nullopt;
    }
    return options;
}

}  // namespace morv
