// Any bytes as a drawing file's geometry: reading never crashes, a file whose units open has
// geometry too unless its fault lies in a section the open passes over, and every measure,
// placement and index query on what was read stays bounded.
#include <morvane/drawing_file.h>
#include <morvane/dxf_tags.h>
#include <morvane/geometry_reader.h>
#include <morvane/spatial_index.h>

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The section a line of the file is in as the open sees it: the one last named, even after its
// end (a section that goes on after its end resumes); empty before any.
std::string sectionAt(std::string_view bytes, std::uint64_t line) {
    morvane::dxf::TagReader tags(bytes);
    morvane::dxf::Tag tag;
    std::string section;
    bool naming = false;
    while (tags.next(tag) && tag.codeLine.number < line) {
        const std::string_view v = morvane::dxf::trimmed(tag.value.text);
        if (naming) {
            section = tag.code == morvane::dxf::kName ? std::string(v) : std::string();
        }
        naming = tag.code == morvane::dxf::kStructureMarker && v == "SECTION";
    }
    return section;
}

}  // namespace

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
        if (g.why().empty()) {
            std::abort();
        }
        // The two read the same tags, but the open passes over the sections it copies as they
        // stand: a drawing that opens has its geometry read unless the fault is in one of those.
        if (opens) {
            const std::wstring why = g.why();
            const std::size_t at = why.find(L':');
            const std::uint64_t line =
                at == std::wstring::npos ? 0 : std::wcstoull(why.c_str() + at + 1, nullptr, 10);
            const std::string section =
                sectionAt(std::string_view(reinterpret_cast<const char*>(data), size), line);
            if (section.empty() || section == "HEADER" || section == "OBJECTS") {
                std::abort();
            }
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
