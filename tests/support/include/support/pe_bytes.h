// Test-side access to the bytes of a PE file: enough to find the places that the damage table
// breaks, written independently of the loader so that the two cannot share a mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe_bytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t get(const Bytes& b, std::size_t at, int width) {
    if (at + width > b.size()) {
        throw std::out_of_range("read outside the test file");
    }
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        v |= std::uint32_t{b[at + i]} << (8 * i);
    }
    return v;
}

inline void put(Bytes& b, std::size_t at, int width, std::uint32_t v) {
    for (int i = 0; i < width; ++i) {
        b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// File offsets of the structures of a well-formed image.
struct Layout {
    std::size_t pe = 0;               // "PE\0\0"
    std::size_t optional = 0;         // optional header
    std::size_t sections = 0;         // first section header
    std::size_t resourceSection = 0;  // header of the section holding the resources
    std::size_t tree = 0;             // root resource directory
    std::uint32_t treeRva = 0;
    std::uint32_t sectionRva = 0;
    std::uint32_t sectionRaw = 0;

    std::size_t fileOffset(std::uint32_t rva) const { return rva - sectionRva + sectionRaw; }
};

inline Layout layout(const Bytes& b) {
    Layout l;
    l.pe = get(b, 0x3C, 4);
    l.optional = l.pe + 24;
    l.sections = l.optional + get(b, l.pe + 20, 2);
    l.treeRva = get(b, l.optional + 112 + 16, 4);
    const std::size_t count = get(b, l.pe + 6, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t s = l.sections + 40 * i;
        const std::uint32_t va = get(b, s + 12, 4);
        if (l.treeRva >= va && l.treeRva < va + get(b, s + 16, 4)) {
            l.resourceSection = s;
            l.sectionRva = va;
            l.sectionRaw = get(b, s + 20, 4);
        }
    }
    if (l.resourceSection == 0) {
        throw std::runtime_error("no resource section");
    }
    l.tree = l.fileOffset(l.treeRva);
    return l;
}

// File offset of the directory entry with `id` in the directory at `directory`.
inline std::optional<std::size_t> entry(const Bytes& b, std::size_t directory, std::uint32_t id) {
    const std::size_t count = get(b, directory + 12, 2) + get(b, directory + 14, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = directory + 16 + 8 * i;
        if (get(b, e, 4) == id) {
            return e;
        }
    }
    return std::nullopt;
}

// Where a resource lives: its type, name and language entries, its data entry and data.
struct Resource {
    std::size_t typeEntry = 0;
    std::size_t nameEntry = 0;
    std::size_t languageEntry = 0;
    std::size_t dataEntry = 0;
    std::size_t data = 0;
    std::uint32_t size = 0;
};

inline Resource resource(const Bytes& b, std::uint32_t type, std::uint32_t name) {
    const Layout l = layout(b);
    Resource r;
    r.typeEntry = entry(b, l.tree, type).value();
    const std::size_t names = l.tree + (get(b, r.typeEntry + 4, 4) & 0x7FFFFFFF);
    r.nameEntry = entry(b, names, name).value();
    const std::size_t languages = l.tree + (get(b, r.nameEntry + 4, 4) & 0x7FFFFFFF);
    r.languageEntry = languages + 16;
    r.dataEntry = l.tree + get(b, r.languageEntry + 4, 4);
    r.data = l.fileOffset(get(b, r.dataEntry, 4));
    r.size = get(b, r.dataEntry + 4, 4);
    return r;
}

}  // namespace pe_bytes
