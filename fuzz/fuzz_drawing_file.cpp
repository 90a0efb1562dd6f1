// Any bytes as a drawing file: opening never crashes; a drawing that opens saves unchanged byte for
// byte, and saved with other units reads back with exactly those units.
#include <morvane/drawing_file.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    // Made once per process; the process id in the name keeps fuzzers running side by side from
    // overwriting each other's files.
    static const fs::path dir = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path d = base / ("mv_fuzz_drawing_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    const fs::path in = dir / "in.dxf";
    const fs::path out = dir / "out.dxf";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before open reads the file.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes;
    auto opened = morvane::DrawingFile::open(in);
    if (!opened) {
        if (opened.why().empty()) {
            std::abort();
        }
        return 0;
    }
    auto drawing = std::move(*opened);
    if (!drawing->saveAs(drawing->units(), out).ok() || readAll(out) != bytes) {
        std::abort();
    }
    // Starts from the defaults of DrawingUnits, not the drawing's own units, so fields not set
    // here must read back as those defaults.
    morvane::DrawingUnits changed;
    changed.lunits = 4;
    changed.angbase = 1.25;
    changed.insunits = -3;
    changed.lightingunits = 0;
    const bool lighting = drawing->hasLightingUnitsPlace();
    // No path is given: the save has to land in out, where saveAs put the drawing, because that is
    // the file reopened next.
    if (!drawing->save(changed).ok()) {
        std::abort();
    }
    auto reopened = morvane::DrawingFile::open(out);
    if (!reopened) {
        std::abort();
    }
    auto back = std::move(*reopened);
    // Without a place for lighting units the 0 set above has nowhere to go, and the file must read
    // back as 2.
    if (!lighting) {
        changed.lightingunits = 2;
    }
    if (!(back->units() == changed)) {
        std::abort();
    }
    return 0;
}
