// The batch in process: the lines in the order given, whether the drawings run here or in
// processes of their own, and the progress line that stands between them on a terminal.
#include <app/batch.h>

#include <gtest/gtest.h>

#include <morvane/drawing.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        morvane::resetHostForTests();
        std::string pattern = (fs::temp_directory_path() / "mv-batch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        const std::string plan = "  0\nSECTION\n  2\nHEADER\n  9\n$LUNITS\n 70\n2\n  0\nENDSEC\n  0\nEOF\n";
        for (const char* name : {"a.dxf", "c.dxf"}) {
            std::ofstream(folder_ / name, std::ios::binary) << plan;
        }
        batch_.script = "SETVAR LUNITS 4\nSAVE\n";
        batch_.scriptName = "s.scr";
        batch_.drawings = {folder_ / "a.dxf", folder_ / "nosuch.dxf", folder_ / "c.dxf"};
    }
    void TearDown() override {
        fs::remove_all(folder_);
        morvane::resetHostForTests();
    }

    std::string line(const char* name, const std::string& rest) const {
        return (folder_ / name).string() + ": " + rest + "\n";
    }

    fs::path folder_;
    morv::Batch batch_;
};

TEST_F(BatchTest, LinesComeInTheOrderGivenHereAndInProcesses) {
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        std::ostringstream out;
        std::ostringstream failures;
        std::ostringstream progress;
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
        const std::string shown = progress.str();
        const std::string last = "\rmorv: 2 of 3 done, 1 failed";
        EXPECT_NE(shown.find("\rmorv: 0 of 3 done, 0 failed"), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with(last + "\r" + std::string(last.size() - 1, ' ') + "\r")) << shown;
    }
}

}  // namespace
