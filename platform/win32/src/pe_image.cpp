/*
 * Turns the raw bytes of a PE32+ x64 file into a map from numeric type and name to byte ranges in
 * that file. A short-lived Parser reads the headers, gathers the sections, then walks the
 * three-level resource tree and records where each numbered resource lies. The sections must be
 * gathered before the walk, since they turn the addresses in the tree into file offsets. The
 * parser borrows the image's bytes and map, so the bytes are stored first, and a failed run
 * discards the whole image.
 */
#include "pe_image.h"

#include "byte_reader.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace win32::detail {

namespace {

constexpr std::uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kDosLfanewOffset = 0x3C;
constexpr std::size_t kOptionalDirectoryCountOffset = 108;
constexpr std::size_t kOptionalDirectoriesOffset = 112;
constexpr std::size_t kResourceDirectoryIndex = 2;
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;
constexpr std::size_t kResourceDataEntrySize = 16;
// In an entry's id this bit marks an offset to a name string; in its target, an offset to a
// further directory.
constexpr std::uint32_t kHighBit = 0x80000000;
constexpr int kLanguageLevel = 2;

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawPointer;
};

}  // namespace

// One Parser serves one run: sections_ and visited_ fill up as it goes and are not reset.
class PeImage::Parser {
  public:
    explicit Parser(std::span<const std::byte> file) : file_(file) {}

    bool run(std::map<std::pair<WORD, WORD>, Range>& resources) {
        resources_ = &resources;
        ByteReader reader(file_);
        if (reader.u16() != kDosSignature) {
            return fail("it has no DOS header");
        }
        reader.seek(kDosLfanewOffset);
        reader.seek(reader.u32());
        if (reader.u32() != kPeSignature || !reader.ok()) {
            return fail("it has no PE signature");
        }
        const std::uint16_t machine = reader.u16();
        const std::uint16_t sectionCount = reader.u16();
        reader.skip(12);  // time stamp, symbol table, symbol count
        const std::uint16_t optionalSize = reader.u16();
        reader.skip(2);  // characteristics
        const std::size_t optionalStart = reader.position();
        if (!reader.ok() || optionalSize < kOptionalDirectoriesOffset) {
            return fail("its file header is cut short");
        }
        if (machine != kMachineX64) {
            return fail("it is not an x64 image");
        }
        if (reader.u16() != kMagicPe32Plus) {
            return fail("it is not a PE32+ image");
        }
        reader.seek(optionalStart + kOptionalDirectoryCountOffset);
        const std::uint32_t directoryCount = reader.u32();
        // optionalSize is at least 112 by now, so the subtraction cannot wrap. A size of 240
        // leaves room for (240 - 112) / 8 = 16 directories.
        if (!reader.ok() || directoryCount > (optionalSize - kOptionalDirectoriesOffset) / 8) {
            return fail("its data directories do not fit its optional header");
        }
        std::uint32_t resourceRva = 0;
        std::uint32_t resourceSize = 0;
        if (directoryCount > kResourceDirectoryIndex) {
            reader.seek(optionalStart + kOptionalDirectoriesOffset + 8 * kResourceDirectoryIndex);
            resourceRva = reader.u32();
            resourceSize = reader.u32();
        }

        reader.seek(optionalStart + optionalSize);
        for (std::uint16_t i = 0; i < sectionCount; ++i) {
            reader.skip(8);  // name
            Section section{};
            section.virtualSize = reader.u32();
            section.virtualAddress = reader.u32();
            section.rawSize = reader.u32();
            section.rawPointer = reader.u32();
            reader.skip(16);  // relocations, line numbers, characteristics
            // Added in 64 bits: a pointer of 0xFFFFFFF0 and a size of 0x20 would wrap to 0x10 in
            // 32 bits and pass.
            if (!reader.ok() || std::uint64_t{section.rawPointer} + section.rawSize > file_.size()) {
                return fail("a section lies beyond the end of the file");
            }
            sections_.push_back(section);
        }
        // With a section count of zero the loop checks nothing, so the seek to the table is
        // checked here.
        if (!reader.ok()) {
            return fail("its section table is cut short");
        }
        if (resourceRva == 0 && resourceSize == 0) {
            return true;  // a valid image without resources
        }
        const auto region = regionAt(resourceRva);
        if (!region || region->size < kResourceDirectorySize) {
            return fail("its resource directory lies in no section");
        }
        // The tree runs to the end of its section's file data; resourceSize serves only the test
        // for an absent directory.
        tree_ = file_.subspan(region->offset, region->size);
        return walk(0, 0, 0, 0) || fail("its resource tree is damaged");
    }

    const char* reason() const { return reason_; }

  private:
    bool fail(const char* reason) {
        reason_ = reason;
        return false;
    }

    // The file bytes behind `rva`, up to the end of the section's data in the file.
    std::optional<Range> regionAt(std::uint32_t rva) const {
        for (const auto& section : sections_) {
            // The smaller of both sizes counts, unless the virtual size is 0. With address 0x1000,
            // virtual size 0x150, raw size 0x200 and raw pointer 0x400, rva 0x1010 gives offset
            // 0x410 and 0x140 bytes.
            std::uint32_t limit = section.rawSize;
            if (section.virtualSize != 0) {
                limit = std::min(limit, section.virtualSize);
            }
            // The first test keeps the subtraction from wrapping, and subtracting avoids a sum of
            // address and limit that could overflow.
            if (rva >= section.virtualAddress && rva - section.virtualAddress < limit) {
                const std::uint32_t into = rva - section.virtualAddress;
                return Range{std::size_t{section.rawPointer} + into, std::size_t{limit} - into};
            }
        }
        return std::nullopt;
    }

    // Walks one directory of the tree; offsets are relative to the start of the tree. Every
    // directory may be reached once only, so that a crafted tree cannot make the walk explode.
    bool walk(std::size_t offset, int level, std::uint32_t type, std::uint32_t name) {
        if (!visited_.insert(offset).second) {
            return false;
        }
        ByteReader reader(tree_, offset);
        reader.skip(12);  // characteristics, time stamp, version
        // Named and numbered entries are counted separately but lie in one run, so the sum is
        // enough, whichever count is read first.
        const std::size_t count = std::size_t{reader.u16()} + reader.u16();
        // Checked before the loop, so a count is refused unless all its 8-byte entries fit: 20
        // bytes left allow two.
        if (!reader.ok() || count > reader.remaining() / kResourceEntrySize) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t id = reader.u32();
            const std::uint32_t target = reader.u32();
            if ((id & kHighBit) != 0 && !nameReadable(id & ~kHighBit)) {
                return false;
            }
            const bool isDirectory = (target & kHighBit) != 0;
            // Levels 0 and 1 must lead to directories and level 2 to data, which also bounds the
            // recursion at three levels.
            if (isDirectory != (level < kLanguageLevel)) {
                return false;
            }
            bool ok = false;
            // The id met at level 0 becomes the type and the one at level 1 the name; the language
            // id at level 2 is dropped.
            if (level == 0) {
                ok = walk(target & ~kHighBit, 1, id, 0);
            } else if (level == 1) {
                ok = walk(target & ~kHighBit, 2, type, id);
            } else {
                ok = leaf(target, type, name);
            }
            if (!ok) {
                return false;
            }
        }
        return reader.ok();
    }

    // Checks only that the string fits in the tree. Its length counts 16-bit units, hence the
    // doubling.
    bool nameReadable(std::size_t offset) const {
        ByteReader reader(tree_, offset);
        const std::size_t length = reader.u16();
        reader.skip(2 * length);
        return reader.ok();
    }

    bool leaf(std::size_t offset, std::uint32_t type, std::uint32_t name) {
        ByteReader reader(tree_, offset);
        const std::uint32_t rva = reader.u32();
        const std::uint32_t size = reader.u32();
        reader.skip(kResourceDataEntrySize - 8);
        if (!reader.ok()) {
            return false;
        }
        // Unlike the offsets inside the tree, this is an image address, so the data may lie in
        // another section than the tree.
        const auto region = regionAt(rva);
        if (!region || size > region->size) {
            return false;
        }
        // Named types and names cannot be asked for by number; the first language wins.
        if (type <= 0xFFFF && name <= 0xFFFF) {
            resources_->try_emplace({static_cast<WORD>(type), static_cast<WORD>(name)},
                                    Range{region->offset, size});
        }
        return true;
    }

    std::span<const std::byte> file_;
    std::span<const std::byte> tree_;
    std::vector<Section> sections_;
    std::set<std::size_t> visited_;
    std::map<std::pair<WORD, WORD>, Range>* resources_ = nullptr;
    // Points to string literals, so the reason stays valid after the parser is gone.
    const char* reason_ = nullptr;
};

std::optional<PeImage> PeImage::parse(std::vector<std::byte> bytes, const char** reason) {
    PeImage image;
    image.bytes_ = std::move(bytes);
    Parser parser(image.bytes_);
    if (!parser.run(image.resources_)) {
        if (reason != nullptr) {
            *reason = parser.reason();
        }
        return std::nullopt;
    }
    return image;
}

bool PeImage::hasType(WORD type) const {
    // Keys sort by type first and 0 is the lowest name, so this lands on the type's first entry if
    // it has one. With keys {5, 101} and {6, 1}, type 5 finds {5, 101}, while type 7 reaches the
    // end.
    const auto first = resources_.lower_bound({type, 0});
    return first != resources_.end() && first->first.first == type;
}

std::optional<std::span<const std::byte>> PeImage::find(WORD type, WORD name) const {
    const auto found = resources_.find({type, name});
    if (found == resources_.end()) {
        return std::nullopt;
    }
    // The span borrows bytes_, so it must not outlive this image. leaf has already checked the
    // range, and a resource of size 0 gives an empty span, not nullopt.
    return std::span<const std::byte>(bytes_).subspan(found->second.offset, found->second.size);
}

}  // namespace win32::detail
