// The drawing the drawing-file and geometry benchmarks read: a real header, many lines in the
// entities and the dictionary variables at the end, made once per run on disk beside the build.
// MV_BENCH_DRAWING_MB sets its size (100).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

namespace fs = std::filesystem;

// A real header, many lines in the entities and the dictionary variables at the end.
inline void makeDrawing(const fs::path& p, std::size_t megabytes) {
    std::ofstream out(p, std::ios::binary);
    out << "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\nFFFFFF\n  9\n$INSBASE\n 10\n0.0\n 20\n0.0\n "
           "30\n0.0\n"
           "  9\n$LUNITS\n 70\n     2\n  9\n$LUPREC\n 70\n     4\n  9\n$AUNITS\n 70\n     0\n  9\n$AUPREC\n"
           " 70\n     0\n  9\n$INSUNITS\n 70\n     4\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    const std::size_t target = megabytes << 20;
    char line[256];
    for (std::size_t handle = 0x100, written = 0; written < target; ++handle) {
        const int n =
            std::snprintf(line, sizeof line,
                          "  0\nLINE\n  5\n%zX\n  8\n0\n 10\n%zu.25\n 20\n%zu.5\n 30\n0.0\n 11\n%zu.75\n"
                          " 21\n%zu.125\n 31\n0.0\n",
                          handle, handle % 1000, handle % 777, handle % 999, handle % 555);
        out.write(line, n);
        written += static_cast<std::size_t>(n);
    }
    out << "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n  "
           "3\nVARIABLES\n350\nA\n"
           "  0\nDICTIONARY\n  5\nA\n  3\nHIDETEXT\n350\nB\n"
           "  0\nDICTIONARYVAR\n  5\nB\n280\n     0\n  1\n1\n  0\nENDSEC\n  0\nEOF\n";
}

inline std::size_t megabytes() {
    const char* v = std::getenv("MV_BENCH_DRAWING_MB");
    const long n = v ? std::atol(v) : 100;
    return n > 0 ? static_cast<std::size_t>(n) : 100;
}

// The drawings go when the run ends: they are large.
struct Folder {
    fs::path path = fs::current_path() / "drawing_bench";
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// On disk beside the build, not in memory: the flush is part of what is measured.
inline const fs::path& bigDrawing() {
    static const Folder folder;
    static const fs::path p = [] {
        const fs::path& d = folder.path;
        fs::create_directories(d);
        const fs::path file = d / "big.dxf";
        makeDrawing(file, megabytes());
        return file;
    }();
    return p;
}

}  // namespace bench
