// morv's options: each takes its value from the next word; anything not an option is a drawing.
#include "app/options.h"

#include <win32/format.h>

#include <charconv>
#include <string_view>
#include <system_error>

namespace morv {

// Turns morv's command line into an Options value and holds the texts that describe it.
// parseOptions reads the words once from left to right, storing each value or flag as it comes,
// and then checks the combinations, so the order of the words does not matter to those checks.
// Whatever is refused, in the loop or after it, ends the same way: one message and kUsage go to
// the caller's stream and no Options come back.
const char* const kUsage =
    "usage: morv [--script FILE] [--trace FILE] [--module FILE] [--library-path DIR]... [--no-module]\n"
    "            [--gui [--screenshots DIR]] [DRAWING.dxf]...\n"
    "       morv --script FILE [--jobs N] [--log FILE | --verbose] DRAWING.dxf...\n"
    "       morv --help | --version\n";

const char* const kHelp =
    "Options:\n"
    "  --script FILE        run the lines of FILE; the first refused line stops it (exit status 1)\n"
    "  --trace FILE         start FILE anew and append NAME=VALUE for every write of a system variable\n"
    "  --module FILE        the module to load at start (default: units.mvx beside morv)\n"
    "  --no-module          load no module at start\n"
    "  --library-path DIR   search DIR for libraries loaded by bare name (repeatable; replaces the default)\n"
    "  --gui                the graphical front end\n"
    "  --screenshots DIR    with --gui: write a picture of every dialog into DIR and end\n"
    "  DRAWING.dxf          the drawing to open; several need --script, which runs once for each\n"
    "  --jobs N             with --script and drawings: run N drawings at once, each in a process\n"
    "  --log FILE           with --script and drawings: write each drawing's transcript into FILE\n"
    "  --verbose            with --script and drawings: print each drawing's transcript before its line\n"
    "  --help, --version    print this or the version and end\n"
    "";

const char* const kExitStatus =
    "Exit status:\n"
    "  0                    at QUIT or at the end of the input\n"
    "  1                    a line was refused, the trace or a picture could not be written, or a\n"
    "                       drawing of a batch failed\n"
    "  2                    a bad option\n";

const char* const kVersion = "morv 1.0\n";

namespace {
// More processes than that only wait for each other.
constexpr unsigned kMaxJobs = 256;
}  // namespace

// An empty result means the reason has already been written to err, so a caller has only the exit
// left to choose. The disk is looked at in one case: a drawing given without a script.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::ostream& err) {
    namespace fs = std::filesystem;
    Options options;
    for (int i = 1; i < argc; ++i) {
        // A null word becomes an empty one, which ends in the unknown option branch.
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        // Options that store a single path share one branch below through this pointer. It stays
        // null for every other word, --library-path included, which appends to a list instead.
        std::optional<fs::path>* target = arg == "--script"        ? &options.script
                                          : arg == "--trace"       ? &options.trace
                                          : arg == "--module"      ? &options.module
                                          : arg == "--screenshots" ? &options.screenshots
                                          : arg == "--log"         ? &options.log
                                                                   : nullptr;
        if (arg == "--jobs") {
            const std::string_view value = i + 1 < argc && argv[i + 1] != nullptr ? argv[++i] : "";
            unsigned jobs = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            // The whole word must be the number: from_chars stops at the x of "8x", so end falls
            // short, and it takes no sign or leading space. A number too large for unsigned comes
            // back as an error, and 0 and 257 fail the range.
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || jobs < 1 ||
                jobs > kMaxJobs) {
                err << "morv: --jobs needs a number from 1 to " << kMaxJobs << "\n" << kUsage;
                return std::nullopt;
            }
            options.jobs = jobs;
        } else if (target != nullptr || arg == "--library-path") {
            // An empty value is refused like a missing one, but a leading dash is not looked at:
            // in "--script --gui" the script is a file named --gui.
            if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
                err << "morv: " << arg << " needs a value\n" << kUsage;
                return std::nullopt;
            }
            fs::path value(argv[++i]);
            if (target == nullptr) {
                options.libraryPath.push_back(std::move(value));
            } else {
                *target = std::move(value);
                // The later of --module and --no-module wins, since naming a module takes back an
                // earlier --no-module.
                if (target == &options.module) {
                    options.noModule = false;
                }
            }
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--no-module") {
            options.noModule = true;
        } else if (arg == "--gui") {
            options.gui = true;
        } else if (arg == "--help") {
            // Parsing goes on after this flag, so "--help --bogus" is still an error.
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (!arg.empty() && arg.front() != '-') {
            options.drawings.emplace_back(arg);
        } else {
            // A lone "-" ends here too. An empty word is shown as a pair of quotes, or the message
            // would name nothing.
            err << "morv: unknown option " << (arg.empty() ? "\"\"" : win32::visibleText(arg)) << "\n"
                << kUsage;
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
    // A batch reports a drawing that does not open and goes on; a session started on one that
    // is no file was a slip on the command line.
    if (!options.script && !options.drawings.empty()) {
        std::error_code error;
        // The check above has already refused several drawings without a script, so the front one
        // is the only one.
        const fs::path& drawing = options.drawings.front();
        // With the error_code overloads a path that cannot be examined gives false instead of an
        // exception, and is refused.
        if (!fs::is_regular_file(drawing, error)) {
            err << "morv: " << win32::visibleText(drawing.native())
                << (fs::exists(drawing, error) ? " is not a regular file\n" : " does not exist\n") << kUsage;
            return std::nullopt;
        }
    }
    // A job count of 1 asks for nothing special, so "--jobs 1" passes here even without a script.
    if ((options.log || options.verbose || options.jobs != 1) &&
        (!options.script || options.drawings.empty())) {
        err << "morv: --jobs, --log and --verbose go with --script and drawings\n" << kUsage;
        return std::nullopt;
    }
    if (options.log && options.verbose) {
        err << "morv: --log and --verbose both say where the transcripts go: give one\n" << kUsage;
        return std::nullopt;
    }
    return options;
}

}  // namespace morv
