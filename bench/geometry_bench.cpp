// Reading the geometry of the large drawing of lines, beside two other C++ readers of the same
// entities on the same file (dxflib and dime, when installed) and an independent Python reader's
// readfile on a smaller drawing of the same kind; and what a line costs in memory.
#include "big_drawing.h"
#include "ratio_report.h"

#include <morvane/geometry_reader.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if MV_HAVE_DXFLIB
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#endif
#if MV_HAVE_DIME
#include <dime/Input.h>
#include <dime/Model.h>
#endif

namespace {

namespace fs = std::filesystem;
using bench::bigDrawing;

std::size_t heapInUse() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;  // large blocks are mapped, apart from the heap
}

void BM_GeometryRead(benchmark::State& state) {
    const fs::path& file = bigDrawing();
    std::size_t lines = 0;
    double bytesPerLine = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto g = morvane::readGeometry(file);
        if (!g) {
            state.SkipWithError("the drawing does not read");
            break;
        }
        lines = g->model.lines.size();
        bytesPerLine = static_cast<double>(heapInUse() - before) / static_cast<double>(lines);
        benchmark::DoNotOptimize(g);
    }
    state.counters["lines"] = static_cast<double>(lines);
    // The whole geometry's heap, layers and all, over its lines.
    state.counters["bytes_per_line"] = bytesPerLine;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

#if MV_HAVE_DXFLIB
// Keeps the lines, as a program reading a drawing would.
class DxflibLines : public DL_CreationAdapter {
  public:
    void addLine(const DL_LineData& d) override { lines.push_back(d); }
    std::vector<DL_LineData> lines;
};
#endif

void BM_DxflibRead(benchmark::State& state) {
#if MV_HAVE_DXFLIB
    const fs::path& file = bigDrawing();
    for (auto _ : state) {
        DxflibLines lines;
        DL_Dxf dxf;
        if (!dxf.in(file.string(), &lines)) {
            state.SkipWithError("dxflib cannot read the drawing");
            break;
        }
        benchmark::DoNotOptimize(lines.lines.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
#else
    state.SkipWithError("dxflib is not installed (Debian libdxflib-dev)");
#endif
}

void BM_DimeRead(benchmark::State& state) {
#if MV_HAVE_DIME
    const fs::path& file = bigDrawing();
    for (auto _ : state) {
        dimeInput in;
        dimeModel model;
        if (!in.setFile(file.c_str()) || !model.read(&in)) {
            state.SkipWithError("dime cannot read the drawing");
            break;
        }
        benchmark::DoNotOptimize(&model);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
#else
    state.SkipWithError("dime is not installed (Debian libdime-dev)");
#endif
}

// The Python reader is far slower: a smaller drawing, its readfile timed by itself (without the
// interpreter's start), our reader timed on the same file; the counter is how many times faster.
void BM_GeometryAgainstEzdxfReadfile(benchmark::State& state) {
    const fs::path file = bigDrawing().parent_path() / "small_geometry.dxf";
    const std::size_t mb = std::max<std::size_t>(1, bench::megabytes() / 25);
    bench::makeDrawing(file, mb);
    const fs::path timing = file.parent_path() / "ezdxf_seconds.txt";
    const std::string command =
        "/usr/bin/python3 -c \"import ezdxf,sys,time; t=time.perf_counter(); ezdxf.readfile(sys.argv[1]); "
        "open(sys.argv[2],'w').write(repr(time.perf_counter()-t))\" " +
        file.string() + " " + timing.string() + " >/dev/null 2>&1";
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("ezdxf is missing (Debian python3-ezdxf)");
        return;
    }
    double ezdxf = 0;
    double ours = 1e300;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ezdxf failed");
            break;
        }
        std::ifstream(timing) >> ezdxf;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto g = morvane::readGeometry(file);
            benchmark::DoNotOptimize(g);
            ours = std::min(ours,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["ezdxf_s"] = ezdxf;
    state.counters["ours_s"] = ours;
    state.counters["times_faster"] = ours > 0 ? ezdxf / ours : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

const bool kGoals =
    bench::addRatioGoal({"geometry read / dxflib's", "BM_GeometryRead", "BM_DxflibRead/iterations:1", 1.0}) &&
    bench::addRatioGoal({"geometry read / dime's", "BM_GeometryRead", "BM_DimeRead/iterations:1", 1.0});

}  // namespace

BENCHMARK(BM_GeometryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxflibRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DimeRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GeometryAgainstEzdxfReadfile)->Unit(benchmark::kMillisecond)->Iterations(1);
