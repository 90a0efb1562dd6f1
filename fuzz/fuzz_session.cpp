// A whole session of the real module: the loader loads units.mvx against a resource library from
// the input, and the rest of the input runs as a script (UNITS, DDUNITS, -UNITS, the Direction
// Control dialog, answers and dialog lines). The host is reset between inputs.
//
// Input: one flags byte (bit 0: the script's command version, bit 1: a script is running, bit 2:
// echo), four bytes of library length (little-endian; clamped to what follows), the library,
// then the script's lines. `--make-seeds LIBRARY... FOLDER` writes seeds from libraries.
#include "app/command_line.h"

#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <script/script_ui.h>
#include <win32/library.h>
#include <win32/ui.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kBin = MV_BIN_DIR;
fs::path libraryFolder;

// Commands that name files of the machine: a fuzzed line must not load or write them.
bool namesFiles(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    line.remove_prefix(first);
    while (!line.empty() && (line.front() == '_' || line.front() == '.')) {
        line.remove_prefix(1);
    }
    std::string word(line.substr(0, line.find_first_of(" \t\r")));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const char* name : {"APPLOAD", "OPEN", "SAVE", "SAVEAS", "QSAVE", "NEW"}) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

std::string withoutFileCommands(std::string_view script) {
    std::string kept;
    kept.reserve(script.size());
    while (!script.empty()) {
        const auto end = std::min(script.find('\n'), script.size());
        const std::string_view line = script.substr(0, end + (end < script.size() ? 1 : 0));
        if (!namesFiles(line)) {
            kept += line;
        }
        script.remove_prefix(line.size());
    }
    return kept;
}

class NullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seeds: each library with a few sessions through both dialogs and the command line.
[[noreturn]] void makeSeeds(int count, char** paths) {
    const fs::path folder = paths[count - 1];
    static const char* const scripts[] = {
        "DDUNITS\ndump\nselect 1002 #3\nselect 1004 #2\nclick 1010\nok\nGETVAR LUNITS\n",
        "UNITS\nclick 1015\nclick 1055\ntype 1063 30\nok\nok\nGETVAR ANGBASE\n",
        "-UNITS\n4\n16\n1\n2\nE\nN\n\nGETVAR AUNITS\n",
        "SETVAR LIGHTINGUNITS 2\nDDUNITS\nselect 1012 #0\nok\n1\nSETVAR LUPREC 9\n-UNITS\n\n\n",
        "DDUNITS\nclick 1015\nclick 1055\nclick 1061\n1,1\n2,3\nclick 1061\n^C\nok\ncancel\n",
        "APPUNLOAD units\nUNITS\nINSUNITSWARN\n2\n",
    };
    std::string all;
    for (const char* script : scripts) {
        all += script;
    }
    int n = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const std::string library = readFile(paths[i]);
        // One long session too: the fuzzer makes no input longer than its longest seed.
        std::vector<std::string> sessions(std::begin(scripts), std::end(scripts));
        if (i == 0) {
            sessions.push_back(all);
        }
        for (const std::string& script : sessions) {
            const auto size = static_cast<std::uint32_t>(library.size());
            std::string seed(1, static_cast<char>(n % 8));
            for (int b = 0; b < 4; ++b) {
                seed += static_cast<char>((size >> (8 * b)) & 0xFF);
            }
            seed += library;
            seed += script;
            std::ofstream(folder / ("seed" + std::to_string(n++)), std::ios::binary) << seed;
        }
    }
    std::exit(n > 0 ? 0 : 1);
}

void removeFolder() {
    std::error_code error;
    fs::remove_all(libraryFolder, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc >= 4 && std::strcmp((*argv)[1], "--make-seeds") == 0) {
        makeSeeds(*argc - 2, *argv + 2);
    }
    // Loaded once for good: the loader's unload then leaves the code, and the coverage counters
    // that the fuzzer reads, mapped.
    for (const char* name : {"units.mvx", "KsApplicationFrame.so"}) {
        if (dlopen((kBin / name).c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            std::fprintf(stderr, "cannot open %s: %s\n", name, dlerror());
            std::exit(1);
        }
    }
    std::string pattern = (fs::temp_directory_path() / "mv-fuzz-session-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    libraryFolder = pattern;
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const unsigned flags = data[0];
    std::size_t libraryLength = 0;
    for (int b = 3; b >= 0; --b) {
        libraryLength = (libraryLength << 8) | data[1 + b];
    }
    libraryLength = std::min(libraryLength, size - 5);
    const auto* library = reinterpret_cast<const char*>(data + 5);
    const fs::path libraryFile = libraryFolder / "unitsRes.dll";
    {
        std::error_code error;
        fs::remove(libraryFile, error);
    }
    if (libraryLength > 0) {
        std::ofstream(libraryFile, std::ios::binary)
            .write(library, static_cast<std::streamsize>(libraryLength));
    }
    std::istringstream in(
        withoutFileCommands(std::string_view(library + libraryLength, size - 5 - libraryLength)));
    // MV_FUZZ_SHOW=1 shows the session, to see what an input does.
    static const bool show = std::getenv("MV_FUZZ_SHOW") != nullptr;
    NullBuffer nothing;
    std::ostream out(show ? std::cerr.rdbuf() : &nothing);

    morvane::resetHostForTests();
    {
        frontend::script::ScriptUserInterface ui(in, out, (flags & 4) != 0);
        const win32::ScopedUserInterface installed(ui);
        win32::setLibrarySearchPath({libraryFolder});
        morvane::setCommandVersion((flags & 1) != 0 ? 1 : 2);
        morvane::setScriptRunning((flags & 2) != 0);
        morvane::loadModule(kBin / "units.mvx");
        morv::commandLoop();
        morvane::unloadAllModules();
        morvane::setScriptRunning(false);
    }
    win32::setLibrarySearchPath({});
    morvane::resetHostForTests();
    return 0;
}
