// morv's command line: what a session is asked to do, read from its argument vector.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace morv {

struct Options {
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> trace;
    std::optional<std::filesystem::path> module;
    bool noModule = false;
    bool gui = false;
    // With --gui: write a picture of every dialog into this folder and end.
    std::optional<std::filesystem::path> screenshots;
    std::vector<std::filesystem::path> libraryPath;
    // Drawings to open, in the order given.
    std::vector<std::filesystem::path> drawings;
    // A batch (--script with drawings): where the transcripts go, if anywhere, and how many
    // drawings run at once.
    std::optional<std::filesystem::path> log;
    bool verbose = false;
    unsigned jobs = 1;
    // --help or --version: print it and end.
    bool help = false;
    bool version = false;
};

// The usage lines that --help and every bad option print.
extern const char* const kUsage;
// What --help prints: the usage and one line per option.
extern const char* const kHelp;
// What --help prints last: what the exit status says.
extern const char* const kExitStatus;
extern const char* const kVersion;

// Nullopt for a command line that does not fit; the reason and the usage went to `err` then
// (the exit status is 2).
std::optional<Options> parseOptions(int argc, const char* const* argv, std::ostream& err);

}  // namespace morv
