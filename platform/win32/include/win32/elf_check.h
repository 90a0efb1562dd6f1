// Whether a file is a whole ELF shared object of this machine, checked before it reaches the
// dynamic loader: a truncated or foreign file must be refused with its reason, not mapped (a
// segment that ends past the end of the file faults when the loader touches it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win32 {

// Reads `size` bytes at `offset`; nothing when the file holds fewer.
using ByteRangeReader =
    std::function<std::optional<std::vector<unsigned char>>(std::uint64_t offset, std::size_t size)>;

// The reason the object is refused, for "Cannot load F: <reason>."; empty when it is sound.
std::wstring elfProblem(std::uint64_t fileSize, const ByteRangeReader& read);
std::wstring elfProblem(std::span<const unsigned char> bytes);
std::wstring elfFileProblem(const std::filesystem::path& file);

}  // namespace win32
