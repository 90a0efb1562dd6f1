// Start-up: morv running an empty script (the module loaded, nothing read), against a program
// that links nothing of ours. What morv maps at start is what a script or a batch run pays.
#include "ratio_report.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the program to its end with its output thrown away; false when it cannot be run or fails.
bool runProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_StartupMorvEmptyScript(benchmark::State& state) {
    const fs::path script =
        fs::temp_directory_path() / ("mv-bench-empty-" + std::to_string(getpid()) + ".scr");
    std::ofstream(script).close();
    const std::string morv = (fs::path(MV_BIN_DIR) / "morv").string();
    for (auto _ : state) {
        if (!runProgram({morv, "--script", script.string()})) {
            state.SkipWithError("morv --script of an empty script failed");
            break;
        }
    }
    fs::remove(script);
}
BENCHMARK(BM_StartupMorvEmptyScript)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same start of a process, with nothing of ours to map.
void BM_StartupProgramLinkingNothing(benchmark::State& state) {
    for (auto _ : state) {
        if (!runProgram({"/bin/true"})) {
            state.SkipWithError("/bin/true failed");
            break;
        }
    }
}
BENCHMARK(BM_StartupProgramLinkingNothing)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kStartupGoal =
    bench::addRatioGoal({"morv --script (empty) vs /bin/true", "BM_StartupMorvEmptyScript/real_time",
                         "BM_StartupProgramLinkingNothing/real_time", 3.0, true});

}  // namespace
