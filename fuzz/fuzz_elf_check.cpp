// Any bytes as a module file: the check answers without reading outside them, and a file it
// passes has its header, program headers and loadable segments inside it.
#include <win32/elf_check.h>

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so that the sanitizer sees any read past its end.
    const std::vector<unsigned char> bytes(data, data + size);
    if (!win32::elfProblem(std::span(bytes.data(), bytes.size())).empty()) {
        return 0;
    }
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.e_type != ET_DYN || header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr)) > size) {
        std::abort();
    }
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, bytes.data() + header.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset)) {
            std::abort();
        }
    }
    return 0;
}
