// Every key sequence kept as a seed of the command line's fuzzer, replayed through the fuzzer's
// own entry (the session's reading path) in an ordinary test: each once crashed, hung or lost
// memory in some version, and none may again (the sanitizer build tells the last two apart).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

TEST(TerminalCommandLineSeeds, EverySeedReplaysCleanly) {
    const fs::path folder = fs::path(MV_SOURCE_DIR) / "fuzz" / "seeds" / "command_line";
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(folder)) {
        seeds.push_back(entry.path());
    }
    ASSERT_FALSE(seeds.empty()) << folder;
    LLVMFuzzerInitialize(nullptr, nullptr);
    for (const fs::path& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        // Named before it runs: the harness aborts on what it finds.
        std::fprintf(stderr, "%s\n", seed.filename().c_str());
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  0);
    }
}

}  // namespace
