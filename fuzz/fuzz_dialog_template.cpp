// Dialog template bytes from outside: decoded, then built into a dialog and dumped, as a
// module's dialog is shown. `--extract LIBRARY FOLDER` writes the library's templates as seeds.
#include <script/dump.h>
#include <win32/dialog_template.h>
#include <win32/resources.h>
#include <win32/window.h>
#include <win32/windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Runs before the first input. An extraction leaves through exit whether it succeeds or fails,
    // so the fuzzer never starts with these arguments.
    if (*argc == 4 && std::strcmp((*argv)[1], "--extract") == 0) {
        const std::string library = (*argv)[2];
        HMODULE module = LoadLibraryW(std::wstring(library.begin(), library.end()).c_str());
        for (WORD id : {WORD{500}, WORD{501}}) {
            const auto bytes =
                module != nullptr ? win32::findResource(module, RT_DIALOG_ID, id) : std::nullopt;
            // A library that did not load arrives here as nullopt too, so either failure ends with
            // status 1. If only 501 is missing, template500.bin has already been written.
            if (!bytes) {
                std::exit(1);
            }
            std::ofstream out(std::string((*argv)[3]) + "/template" + std::to_string(id) + ".bin",
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<std::streamsize>(bytes->size()));
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto dialogTemplate =
        win32::parseDialogTemplate(std::span(reinterpret_cast<const std::byte*>(data), size));
    // Refusing the bytes is a valid outcome; only a template that parses goes on to be built.
    if (!dialogTemplate) {
        return 0;
    }
    HWND dialog = win32::createDialog(*dialogTemplate, nullptr);
    if (dialog != nullptr) {
        frontend::script::dumpDialog(dialog);
        // Inputs follow one another in the same process, so a dialog left standing would pile up
        // with those of later inputs.
        DestroyWindow(dialog);
    }
    return 0;
}
