// The geometry of the drawing in use and the commands that measure it: LIST, DIST, ID, AREA,
// EXTENTS and DISTOF. Every figure is written by the host's conversions, so it follows the
// drawing's units as they are when the command runs.
#pragma once

#include <filesystem>
#include <string_view>

namespace morvane {
struct Geometry;
}

namespace morv {

// Reads the geometry of the drawing just opened from `file` and says in one line what it holds;
// a file whose geometry cannot be read leaves the drawing without any, and says so.
void loadGeometry(const std::filesystem::path& file);
// Back to no geometry (the built-in drawing).
void forgetGeometry();
// The geometry of the drawing in use; null when it has none.
const morvane::Geometry* geometryInUse();

// The commands; `rest` is what follows the name.
void listCommand(std::wstring_view rest);
void distCommand(std::wstring_view rest);
void idCommand(std::wstring_view rest);
void areaCommand(std::wstring_view rest);
void extentsCommand(std::wstring_view rest);
void distofCommand(std::wstring_view rest);

// LIST ALL shows at most this many entities, then says how many more there are.
inline constexpr std::size_t kListAllBound = 100;

}  // namespace morv
