// Real drawings: the geometry of every one is read (the sanitizer build watches for faults and
// leaks), kinds not read are counted, and for a sample the lengths, areas and extents agree with
// an independent reader's.
#include <morvane/drawing_file.h>
#include <morvane/dxf_tags.h>
#include <morvane/geometry_reader.h>
#include <win32/format.h>

#include "support/drawings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kPython = "/usr/bin/python3";
// Every this many drawings one is checked against the independent reader.
constexpr std::size_t kSampleEvery = 4;

// Seventeen significant digits bring a double back exactly when the text is parsed, so printing
// adds no difference of its own to the comparison. The longest result, such as
// -1.7976931348623157e+308, has 24 characters and fits the buffer.
std::string real(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// A dash fills the area column of an entity that has none, so each entity row keeps the same
// number of fields.
std::string optionalReal(const std::optional<double>& v) {
    return v ? real(*v) : "-";
}

// Every drawing must be read and adds to the two counts; the sampled ones also go into a
// tab-separated report. A Python script then gets that report, and its exit status decides the
// second half of the test.
TEST(RealDrawings, GeometryOfEveryOneIsReadAndAgreesWithAnIndependentReader) {
    const auto drawings = testsupport::realDrawings();
    if (drawings.empty()) {
        GTEST_SKIP() << "no real drawings in " << testsupport::kRealDrawingsFolder
                     << " (Debian package librecad-data)";
    }
    const fs::path out = fs::temp_directory_path() / ("mv_real_geometry_" + std::to_string(::getpid()));
    fs::create_directories(out);
    std::ofstream report(out / "report.txt");
    std::uint64_t entities = 0;
    std::uint64_t unread = 0;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        const fs::path& p = drawings[i];
        const auto g = morvane::readGeometry(p);
        ASSERT_TRUE(g) << win32::toUtf8(g.why());
        entities += g->entityCount();
        unread += g->unreadCount();
        const auto file = morvane::DrawingFile::open(p);
        // Indices 0, 4, 8 and so on are sampled. The counts above come first, so a drawing left
        // out of the report still counts towards them.
        if (i % kSampleEvery != 0 || !file) {
            continue;
        }
        // A D row opens a drawing and the E rows after it belong to that drawing. The row is left
        // unfinished here, because either the word empty or the four extents still follow.
        report << "D\t" << p.string() << '\t' << (*file)->units().luprec;
        const morvane::Box box = morvane::extents(*g);
        if (box.empty()) {
            report << "\tempty\n";
        } else {
            report << '\t' << real(box.min.x) << '\t' << real(box.min.y) << '\t' << real(box.max.x) << '\t'
                   << real(box.max.y) << '\n';
        }
        // Only what stands in the model itself gets a row; entities inside block definitions are
        // not listed one by one.
        for (const morvane::EntityRef ref : morvane::entitiesInOrder(g->model)) {
            const auto length = morvane::entityLength(g->model, ref);
            if (!length) {
                continue;
            }
            report << "E\t" << morvane::dxf::handleText(morvane::entityBase(g->model, ref).handle) << '\t'
                   << morvane::entityKindName(ref.kind) << '\t' << real(*length) << '\t'
                   << optionalReal(morvane::entityArea(g->model, ref)) << '\n';
        }
    }
    // Closing flushes the buffered rows; the script runs while this object is still in scope and
    // could otherwise find a cut-off report.
    report.close();
    EXPECT_GT(entities, 10000u);
    EXPECT_GT(unread, 0u);  // the library has hatches, dimensions, splines
    // The counts are already checked at this point, so a machine without the module loses only the
    // comparison. GTEST_SKIP returns at once, hence the folder is removed before it.
    if (std::system((std::string(kPython) + " -c 'import ezdxf' >/dev/null 2>&1").c_str()) != 0) {
        fs::remove_all(out);
        GTEST_SKIP() << "ezdxf missing for " << kPython << " (Debian package python3-ezdxf)";
    }
    const std::string command =
        std::string(kPython) + " " + MV_SOURCE_DIR "/tests/morvane/geometry_check.py " +
        (out / "report.txt").string() + " > " + (out / "check.txt").string() + " 2>&1";
    // Output and errors of the script both land in check.txt, so a failure can show its text in
    // the test's own log.
    const int status = std::system(command.c_str());
    std::ifstream check(out / "check.txt");
    const std::string text{std::istreambuf_iterator<char>(check), {}};
    EXPECT_EQ(status, 0) << text;
    std::printf("%s", text.c_str());
    fs::remove_all(out);
}

}  // namespace
