// Opening and saving a large drawing with one changed unit, beside copying the same file and
// flushing the copy (like with like: both reach the disk), and an independent reader's load and
// save of a smaller drawing of the same kind for scale. MV_BENCH_DRAWING_MB sets the size (100).
#include <morvane/drawing_file.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A real header, many lines in the entities and the dictionary variables at the end.
void makeDrawing(const fs::path& p, std::size_t megabytes) {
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
    out << "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nA\n  3\nHIDETEXT\n350\nB\n"
           "  0\nDICTIONARYVAR\n  5\nB\n280\n     0\n  1\n1\n  0\nENDSEC\n  0\nEOF\n";
}

std::size_t megabytes() {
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
const fs::path& bigDrawing() {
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

void BM_CopyAndFlush(benchmark::State& state) {
    const fs::path& from = bigDrawing();
    const fs::path to = from.parent_path() / "copy.dxf";
    std::vector<char> buffer(std::size_t{1} << 20);
    for (auto _ : state) {
        const int in = ::open(from.c_str(), O_RDONLY);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n = 0;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
            if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
                state.SkipWithError("write failed");
                break;
            }
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(from)));
}

void BM_OpenAndSaveOneChange(benchmark::State& state) {
    const fs::path& file = bigDrawing();
    short lunits = 2;
    for (auto _ : state) {
        auto opened = morvane::DrawingFile::open(file);
        if (!opened) {
            state.SkipWithError("the drawing does not open");
            break;
        }
        auto drawing = std::move(*opened);
        morvane::DrawingUnits units = drawing->units();
        lunits = lunits == 2 ? 4 : 2;
        units.lunits = lunits;
        if (!drawing->save(units).ok()) {
            state.SkipWithError("the drawing is not saved");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

// The independent reader is far slower: a smaller drawing, once; compare by bytes per second.
void BM_IndependentReaderLoadSave(benchmark::State& state) {
    const fs::path file = bigDrawing().parent_path() / "small.dxf";
    const std::size_t mb = std::max<std::size_t>(1, megabytes() / 25);
    makeDrawing(file, mb);
    const std::string command =
        "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
        "d.saveas(sys.argv[1] + '.out')\" " +
        file.string() + " >/dev/null 2>&1";
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("ezdxf is missing");
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ezdxf failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

}  // namespace

BENCHMARK(BM_CopyAndFlush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAndSaveOneChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndependentReaderLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
