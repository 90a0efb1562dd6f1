// Opening and saving a large drawing with one changed unit, beside copying the same file and
// flushing the copy (like with like: both reach the disk), and an independent reader's load and
// save of a smaller drawing of the same kind for scale. MV_BENCH_DRAWING_MB sets the size (100).
#include "big_drawing.h"
#include "ratio_report.h"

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
using bench::bigDrawing;
using bench::makeDrawing;
using bench::megabytes;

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

// Opening alone, from the page cache once the first run has read it.
void BM_Open(benchmark::State& state) {
    const fs::path& file = bigDrawing();
    for (auto _ : state) {
        auto opened = morvane::DrawingFile::open(file);
        if (!opened) {
            state.SkipWithError("the drawing does not open");
            break;
        }
        benchmark::DoNotOptimize(opened);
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
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
// A save as fast as a copy: opening and saving with one change against copying and flushing.
const bool kSaveGoal = bench::addRatioGoal({"open+save / flushed copy", "BM_OpenAndSaveOneChange/real_time",
                                            "BM_CopyAndFlush/real_time", 1.2, true});
}  // namespace
BENCHMARK(BM_IndependentReaderLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
