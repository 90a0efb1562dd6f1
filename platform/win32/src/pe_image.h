// A resource-only PE32+ library read as data. Everything is validated once when the file is
// read: headers, section table and the whole resource tree, so that lookups later only index.
#pragma once

#include <win32/windows.h>

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace win32::detail {

class PeImage {
  public:
    // nullopt when the bytes are not a PE32+ x64 image with a readable resource tree; `reason`
    // then receives why, in a few words ("its resource tree is damaged").
    static std::optional<PeImage> parse(std::vector<std::byte> bytes, const char** reason = nullptr);

    // The data of resource type/name in its first language.
    std::optional<std::span<const std::byte>> find(WORD type, WORD name) const;
    bool hasType(WORD type) const;

  private:
    struct Range {
        std::size_t offset;
        std::size_t size;
    };
    class Parser;

    std::vector<std::byte> bytes_;
    std::map<std::pair<WORD, WORD>, Range> resources_;
};

}  // namespace win32::detail
