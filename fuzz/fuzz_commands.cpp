// The command dispatcher on fuzzed lines, as a script would give them: host commands, and with
// MV_FUZZ_MODULE set to the module's file, the module's commands and their dialogs too. Nothing
// may crash, and every run ends.
#include "app/command_line.h"

#include <morvane/drawing.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <script/script_ui.h>
#include <win32/library.h>
#include <win32/ui.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

void loadModuleOnce() {
    static const bool loaded = [] {
        const char* file = std::getenv("MV_FUZZ_MODULE");
        if (file == nullptr || *file == '\0') {
            return false;
        }
        const std::filesystem::path module(file);
        win32::setLibrarySearchPath({module.parent_path()});
        return morvane::loadModule(module).ok();
    }();
    (void)loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    loadModuleOnce();
    morvane::resetHostForTests();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    frontend::script::ScriptUserInterface ui(in, out, true);
    win32::ScopedUserInterface installed(ui);
    morvane::setCommandVersion(1);
    morv::commandLoop();
    return 0;
}
