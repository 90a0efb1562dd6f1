// The batch in process: the lines in the order given, whether the drawings run here or in
// processes of their own, and the progress line that stands between them on a terminal.
#include <app/batch.h>
#include <app/drawing_commands.h>

#include <gtest/gtest.h>

#include <host/mvrx.h>
#include <morvane/drawing.h>
#include <morvane/drawing_file.h>
#include <morvane/host_state.h>
#include <morvane/registry.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Where the progress goes, and whether a.dxf's run is to end last: its process then waits for
// the parent to report the other two, so the order in which the runs end is the test's own.
fs::path progressFile;
bool aEndsLast = false;

void endLast() {
    if (!aEndsLast || morv::drawingFileInUse()->path().filename() != "a.dxf") {
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::ifstream in(progressFile, std::ios::binary);
        const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (shown.find("2 of 3 done") != std::string::npos) {
            return;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            morvane::refuseLine(L"the other drawings were not reported within 60 seconds");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void registerEndLast() {
    auto* stack = static_cast<MvEdCommandStack*>(
        morvane::lookupTyped(L"MORV_REGISTERED_COMMANDS", MvEdCommandStack::desc()));
    if (stack != nullptr && !morvane::findCommand(L"ENDLAST")) {
        stack->registerCommand(L"BATCHTEST", L"ENDLAST", L"ENDLAST", 0x10001, endLast);
    }
}

class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        morvane::resetHostForTests();
        morvane::resetRegistryForTests();
        std::string pattern = (fs::temp_directory_path() / "mv-batch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        const std::string plan = "  0\nSECTION\n  2\nHEADER\n  9\n$LUNITS\n 70\n2\n  0\nENDSEC\n  0\nEOF\n";
        for (const char* name : {"a.dxf", "c.dxf"}) {
            std::ofstream(folder_ / name, std::ios::binary) << plan;
        }
        batch_.script = "SETVAR LUNITS 4\nSAVE\nENDLAST\n";
        batch_.startHost = registerEndLast;
        progressFile = folder_ / "progress";
        batch_.scriptName = "s.scr";
        batch_.drawings = {folder_ / "a.dxf", folder_ / "nosuch.dxf", folder_ / "c.dxf"};
    }
    void TearDown() override {
        fs::remove_all(folder_);
        aEndsLast = false;
        morvane::resetRegistryForTests();
        morvane::resetHostForTests();
    }

    std::string line(const char* name, const std::string& rest) const {
        return (folder_ / name).string() + ": " + rest + "\n";
    }

    fs::path folder_;
    morv::Batch batch_;
};

// In processes the first drawing ends last, after the missing one and the third.
TEST_F(BatchTest, LinesComeInTheOrderGivenHereAndInProcesses) {
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        std::ostringstream out;
        std::ostringstream failures;
        std::ofstream progress(progressFile, std::ios::binary | std::ios::trunc);
        aEndsLast = jobs > 1;
        batch_.out = &out;
        batch_.failures = &failures;
        batch_.progress = &progress;
        batch_.jobs = jobs;
        const morv::BatchResult result = morv::runBatch(batch_);
        EXPECT_EQ(result.failed, 1u);
        const std::string missing = failures.str();
        EXPECT_EQ(missing.rfind((folder_ / "nosuch.dxf").string() + ": failed: ", 0), 0u) << missing;
        EXPECT_EQ(out.str(), line("a.dxf", jobs == 1 ? "saved" : "unchanged") + missing +
                                 line("c.dxf", jobs == 1 ? "saved" : "unchanged"));
        // The progress line is rewritten in place and blanked before each line and at the end.
        progress.close();
        std::ifstream in(progressFile, std::ios::binary);
        const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string last = "\rmorv: 2 of 3 done, 1 failed";
        EXPECT_NE(shown.find("\rmorv: 0 of 3 done, 0 failed"), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with(last + "\r" + std::string(last.size() - 1, ' ') + "\r")) << shown;
    }
}

}  // namespace
