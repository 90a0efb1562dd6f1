// The benchmarks' main: the usual runs, then each goal's ratio beside its bound. With
// --benchmark_repetitions the medians are compared, else the single runs.
#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Prints the usual console report and also keeps each run's times by name. A goal's two benchmarks
// may arrive in separate calls, so the ratios wait for Finalize, when both maps are full.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const Times times{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
            // Repetitions also bring other aggregates, such as the mean and the deviation. Only
            // the median is kept, under the name without its suffix, so it shares its key with the
            // single runs.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians_[name] = times;
                }
            } else {
                // Repetitions share one name, so the last one stays here; find uses it only when
                // there is no median.
                singles_[name] = times;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const auto& goal : bench::ratioGoals()) {
            const Times* oursTimes = find(goal.benchmark);
            const Times* peerTimes = find(goal.peer);
            // A filter may have left out either benchmark; the goal then gets no row.
            if (oursTimes == nullptr || peerTimes == nullptr) {
                continue;
            }
            const double* ours = goal.realTime ? &oursTimes->real : &oursTimes->cpu;
            const double* peer = goal.realTime ? &peerTimes->real : &peerTimes->cpu;
            if (*peer <= 0.0) {
                continue;
            }
            if (!header) {
                std::printf("\n%-34s %10s %10s %8s %8s\n", "ratio to the peer", "ns", "peer ns", "ratio",
                            "bound");
                header = true;
            }
            // Ours 5.0 beside a peer of 2.0 gives 2.50, within a bound of 3.0; a ratio equal to
            // the bound is not over.
            const double ratio = *ours / *peer;
            std::printf("%-34s %10.2f %10.2f %8.2f %8.2f%s\n", goal.label.c_str(), *ours, *peer, ratio,
                        goal.bound, ratio <= goal.bound ? "" : "  over");
        }
        std::fflush(stdout);
    }

  private:
    struct Times {
        double cpu = 0;
        double real = 0;
    };

    const Times* find(const std::string& name) const {
        if (auto it = medians_.find(name); it != medians_.end()) {
            return &it->second;
        }
        if (auto it = singles_.find(name); it != singles_.end()) {
            return &it->second;
        }
        return nullptr;
    }

    std::map<std::string, Times> medians_;
    std::map<std::string, Times> singles_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
