// A resource-only library from outside: loaded from a file as LoadLibraryW does, then every
// string the module could ask for and both dialog templates.
#include <win32/dialog_template.h>
#include <win32/resources.h>
#include <win32/windows.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The name is built once per process, and the process id in it keeps fuzzers running side by side
// from writing over each other's library.
std::wstring libraryFile() {
    static const std::wstring name = [] {
        const char* folder = std::getenv("TMPDIR");
        const std::string file = std::string(folder != nullptr ? folder : "/tmp") + "/mvfuzz-" +
                                 std::to_string(::getpid()) + ".dll";
        return std::wstring(file.begin(), file.end());
    }();
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring wide = libraryFile();
    // Narrowing each character undoes the widening in libraryFile, which gives the stream the
    // original bytes of the path.
    const std::string narrow(wide.begin(), wide.end());
    {
        // The inner scope closes the stream, so that all bytes are on disk before LoadLibraryW
        // opens the file.
        std::ofstream file(narrow, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    HMODULE module = LoadLibraryW(wide.c_str());
    if (module != nullptr) {
        wchar_t buffer[64];
        for (UINT id = 0; id <= 1000; ++id) {
            // Without the string's block the buffer stays as it was: start each id empty.
            buffer[0] = L'\0';
            const int copied = LoadStringW(module, id, buffer, static_cast<int>(std::size(buffer)));
            const auto text = win32::loadString(module, id);
            // At most 63 characters fit beside the terminator. Both readers must also agree on
            // absence: a count of 0 goes with no value from loadString, so an empty string counts
            // as missing.
            if (copied < 0 || copied > 63 || buffer[copied] != L'\0' || (copied > 0) != text.has_value()) {
                std::abort();
            }
            const wchar_t* direct = nullptr;
            // With a size of 0 LoadStringW copies nothing and stores a pointer into the module's
            // own resource. That text has no terminator, so the comparison takes its length from
            // the return value, and it must happen before FreeLibrary.
            const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&direct), 0);
            if (length > 0 &&
                (direct == nullptr || std::wstring(direct, static_cast<std::size_t>(length)) != *text)) {
                std::abort();
            }
        }
        for (int id : {500, 501}) {
            const auto dialog = win32::loadDialogTemplate(module, id);
            if (dialog && dialog->id != id) {
                std::abort();
            }
        }
        FreeLibrary(module);
    }
    std::remove(narrow.c_str());
    return 0;
}
