// Any bytes as a drawing file's geometry: reading never crashes, a file whose units open has
// geometry too, and every measure, placement and index query on what was read stays bounded.
#include <morvane/drawing_file.h>
#include <morvane/geometry_reader.h>
#include <morvane/spatial_index.h>

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path d = base / ("mv_fuzz_geometry_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    const fs::path in = dir / "in.dxf";
    std::ofstream(in, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto g = morvane::readGeometry(in);
    const bool opens = morvane::DrawingFile::open(in).ok();
    if (!g) {
        // The two read the same tags: a drawing that opens has its geometry read.
        if (g.why().empty() || opens) {
            std::abort();
        }
        return 0;
    }
    // A budget a fuzzer can afford per input; the depth bound holds as it is.
    morvane::PlacementCut cut;
    const morvane::Box box = morvane::extents(*g, &cut, 100'000);
    for (const morvane::EntityRef ref : morvane::entitiesInOrder(g->model)) {
        (void)morvane::entityLength(g->model, ref);
        (void)morvane::entityArea(g->model, ref);
        (void)morvane::distanceTo(g->model, ref, 1.0, 2.0);
    }
    if (g->model.size() <= 64) {
        const morvane::SpatialIndex index(*g);
        (void)index.nearest(0.0, 0.0);
        if (!box.empty()) {
            (void)index.inRectangle(box.min.x, box.min.y, box.max.x, box.max.y);
        }
    }
    return 0;
}
