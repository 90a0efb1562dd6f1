// What units.mvx offers the loader: its dynamic symbol table holds the entry points by their
// plain names and nothing else of the module.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The names of the defined symbols in the dynamic symbol table of a 64-bit ELF file; empty
// when the file cannot be read as one.
std::set<std::string> definedDynamicSymbols(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto fits = [&](std::size_t offset, std::size_t size) {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    };
    Elf64_Ehdr header{};
    if (!fits(0, sizeof header)) {
        return {};
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr)) {
        return {};
    }
    auto section = [&](std::size_t index) {
        Elf64_Shdr s{};
        const std::size_t at = header.e_shoff + index * sizeof s;
        if (index < header.e_shnum && fits(at, sizeof s)) {
            std::memcpy(&s, bytes.data() + at, sizeof s);
        }
        return s;
    };
    std::set<std::string> names;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || !fits(symbols.sh_offset, symbols.sh_size)) {
            continue;
        }
        const Elf64_Shdr strings = section(symbols.sh_link);
        if (!fits(strings.sh_offset, strings.sh_size)) {
            continue;
        }
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            std::memcpy(&symbol, bytes.data() + symbols.sh_offset + at, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) {
                continue;
            }
            const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
            names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
        }
    }
    return names;
}

TEST(ExportsTest, UnitsMvxDefinesOnlyItsEntryPoints) {
    const std::set<std::string> expected = {"DllMain", "mvrxEntryPoint", "mvrxGetApiVersion",
                                            "UNITS",   "DDUNITS",        "showInsUnitsWarning"};
    EXPECT_EQ(definedDynamicSymbols(std::filesystem::path(MV_BIN_DIR) / "units.mvx"), expected);
}

}  // namespace
