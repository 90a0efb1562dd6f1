// The loader's check of a module file before dlopen: header, program headers and every loadable
// segment inside the file, and built for this machine.
#include <win32/elf_check.h>

#include <elf.h>
#include <link.h>

#include <bit>
#include <cstring>
#include <fstream>

namespace win32 {
namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#elif defined(__riscv)
constexpr unsigned kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned kMachine = EM_PPC64;
#else
#error "the machine code of this processor is not known"
#endif
// A process can load only objects of its own pointer width, so the expected class follows from the
// size of a pointer.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // The subtraction runs only once offset <= fileSize is known, so it cannot wrap. A sum could:
    // offset 100 with size 2^64 - 50 wraps to 50 and would seem to fit a file of 1000 bytes.
    return offset <= fileSize && size <= fileSize - offset;
}

template <class T>
T read(const std::vector<unsigned char>& bytes, std::size_t at) {
    T value;
    // Copied rather than cast, as the bytes need not be aligned for T. The caller makes sure that
    // a whole T lies at `at`.
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

std::wstring bytesText(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    return L"bytes " + std::to_wstring(offset) + L" to " + std::to_wstring(offset + size) +
           L" of a file of " + std::to_wstring(fileSize);
}

}  // namespace

// Empty text means that no problem was found; otherwise the text is a phrase giving the first one
// met. Only the header and the program header table are read; segments are judged by their ranges,
// not their contents.
std::wstring elfProblem(std::uint64_t fileSize, const ByteRangeReader& readBytes) {
    static constexpr unsigned char kMagic[] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};
    // The magic is read apart from the header, so that a 3-byte file is reported as no ELF file
    // and only one that starts like ELF as cut short.
    const auto magic = readBytes(0, sizeof kMagic);
    if (!magic || std::memcmp(magic->data(), kMagic, sizeof kMagic) != 0) {
        return L"it is not an ELF file";
    }
    const auto headerBytes = readBytes(0, sizeof(Header));
    if (!headerBytes) {
        return L"it ends inside its ELF header (" + std::to_wstring(fileSize) + L" bytes)";
    }
    const auto header = read<Header>(*headerBytes, 0);
    // The class decides the layout of the fields after e_ident, so it is settled before any of
    // those is used.
    if (header.e_ident[EI_CLASS] != kClass) {
        return header.e_ident[EI_CLASS] == ELFCLASS32 || header.e_ident[EI_CLASS] == ELFCLASS64
                   ? std::wstring(L"it is built for ") + (kClass == ELFCLASS64 ? L"32" : L"64") +
                         L"-bit code where this machine runs " + (kClass == ELFCLASS64 ? L"64" : L"32") +
                         L"-bit"
                   : L"its ELF class " + std::to_wstring(header.e_ident[EI_CLASS]) + L" is unknown";
    }
    // The byte order comes before the multi-byte fields, which would read as other numbers in the
    // wrong order.
    if (header.e_ident[EI_DATA] != kData) {
        return L"its byte order is not this machine's";
    }
    if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
        return L"its ELF version is unknown";
    }
    if (header.e_machine != kMachine) {
        return L"it is built for machine " + std::to_wstring(header.e_machine) + L" where this machine is " +
               std::to_wstring(kMachine);
    }
    // Position-independent executables carry ET_DYN as well and pass this test.
    if (header.e_type != ET_DYN) {
        return L"it is no shared object (ELF type " + std::to_wstring(header.e_type) + L")";
    }
    // The header may be larger than the structure, but the entry size must match exactly, as the
    // loop below steps by sizeof(ProgramHeader). PN_XNUM is no count: it says that the real one is
    // stored elsewhere.
    if (header.e_ehsize < sizeof(Header) || header.e_phentsize != sizeof(ProgramHeader) ||
        header.e_phnum == 0 || header.e_phnum == PN_XNUM) {
        return L"its program header table is malformed";
    }
    // The count has 16 bits, so even 65534 entries of 56 bytes stay below 4 MB and fit the size_t
    // below.
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!inside(header.e_phoff, tableSize, fileSize)) {
        return L"its program headers lie beyond the end of the file (" +
               bytesText(header.e_phoff, tableSize, fileSize) + L")";
    }
    const auto table = readBytes(header.e_phoff, static_cast<std::size_t>(tableSize));
    // The range fits by now, so this is a failed read, such as of a file that shrank after it was
    // measured.
    if (!table) {
        return L"its program headers cannot be read";
    }
    int loadable = 0;
    bool dynamic = false;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const auto ph = read<ProgramHeader>(*table, i * sizeof(ProgramHeader));
        if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC) {
            continue;
        }
        const bool load = ph.p_type == PT_LOAD;
        if (!inside(ph.p_offset, ph.p_filesz, fileSize)) {
            // The counter rises only after a segment has passed, so the one at fault is loadable +
            // 1, counted from 1 among loadable segments alone.
            return std::wstring(load ? L"its loadable segment " : L"its dynamic segment ") +
                   (load ? std::to_wstring(loadable + 1) + L" " : L"") +
                   L"lies beyond the end of the file (" + bytesText(ph.p_offset, ph.p_filesz, fileSize) +
                   L")";
        }
        // Fewer bytes in the file than in memory is normal, as the rest is filled with zeros; more
        // has no place to go.
        if (load && ph.p_filesz > ph.p_memsz) {
            return L"its loadable segment " + std::to_wstring(loadable + 1) +
                   L" holds more of the file than it maps";
        }
        loadable += load ? 1 : 0;
        dynamic = dynamic || !load;
    }
    if (loadable == 0) {
        return L"it has no loadable segment";
    }
    // The dynamic linker finds symbols, relocations and needed libraries through this segment.
    if (!dynamic) {
        return L"it has no dynamic segment";
    }
    return {};
}

std::wstring elfProblem(std::span<const unsigned char> bytes) {
    return elfProblem(bytes.size(), [&](std::uint64_t offset, std::size_t size) {
        std::optional<std::vector<unsigned char>> out;
        // The range is checked before the offsets become iterators, as forming one past the end is
        // already undefined.
        if (inside(offset, size, bytes.size())) {
            out.emplace(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        }
        return out;
    });
}

std::wstring elfFileProblem(const std::filesystem::path& file) {
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    // On failure file_size answers the largest number, so `error` must be tested before the size
    // is used.
    if (error || !in) {
        return L"it cannot be read";
    }
    return elfProblem(fileSize, [&](std::uint64_t offset, std::size_t size) {
        std::optional<std::vector<unsigned char>> out;
        if (!inside(offset, size, fileSize)) {
            return out;
        }
        std::vector<unsigned char> bytes(size);
        // A failed read leaves the stream in a failed state, in which later seeks and reads would
        // fail too.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        // A read that ends short sets the fail bit, so a partial range is never handed out.
        if (in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
            out = std::move(bytes);
        }
        return out;
    });
}

}  // namespace win32
