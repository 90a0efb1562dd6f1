// Real drawings: every one opens, saves unchanged byte for byte, and with every unit changed
// saves into a file that an independent reader reads the new values from, nothing else changed.
#include <morvane/drawing_file.h>
#include <win32/format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvane::DrawingFile;
using morvane::DrawingUnits;

namespace {

const fs::path kLibrary = "/usr/share/librecad/library";
const char* const kPython = "/usr/bin/python3";

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<fs::path> realDrawings() {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(kLibrary, ec)) {
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(kLibrary, ec)) {
        if (e.is_regular_file() && e.path().extension() == ".dxf") {
            out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool haveReader() {
    return std::system((std::string(kPython) + " -c 'import ezdxf' >/dev/null 2>&1").c_str()) == 0;
}

TEST(RealDrawings, OpenSaveUnchangedAndChangedUnits) {
    const auto drawings = realDrawings();
    if (drawings.empty()) {
        GTEST_SKIP() << "no real drawings in " << kLibrary << " (Debian package librecad-data)";
    }
    // Every save is flushed to disk: in memory where there is such a folder, so that 2,500 take seconds.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path out = base / ("mv_real_drawings_" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream list(out / "list.txt");
    DrawingUnits changed;
    changed.lunits = 4;
    changed.luprec = 3;
    changed.aunits = 1;
    changed.auprec = 2;
    changed.angbase = M_PI / 2;
    changed.angdir = 1;
    changed.insunits = 6;
    changed.lightingunits = 1;
    changed.unitmode = 1;
    int crlf = 0;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        const fs::path& p = drawings[i];
        auto opened = DrawingFile::open(p);
        ASSERT_TRUE(opened) << win32::toUtf8(opened.why());
        auto d = std::move(*opened);
        const fs::path same = out / ("same" + std::to_string(i) + ".dxf");
        ASSERT_TRUE(d->saveAs(d->units(), same).ok()) << p;
        const std::string original = readAll(p);
        ASSERT_EQ(readAll(same), original) << p;
        fs::remove(same);

        auto reopened = DrawingFile::open(p);
        ASSERT_TRUE(reopened);
        auto fresh = std::move(*reopened);
        const bool lighting = fresh->hasLightingUnitsPlace();
        const fs::path saved = out / ("changed" + std::to_string(i) + ".dxf");
        const auto result = fresh->saveAs(changed, saved);
        ASSERT_TRUE(result.ok()) << p << ": " << win32::toUtf8(result.why());
        EXPECT_EQ(result->warnings.empty(), lighting) << p;
        auto back = DrawingFile::open(saved);
        ASSERT_TRUE(back) << win32::toUtf8(back.why());
        DrawingUnits expected = changed;
        if (!lighting) {
            expected.lightingunits = 2;
        }
        EXPECT_EQ((*back)->units(), expected) << p;
        crlf += original.find("\r\n") != std::string::npos;
        list << p.string() << '\t' << saved.string() << '\t' << (lighting ? 1 : 0) << '\n';
    }
    list.close();
    EXPECT_GT(crlf, 0);
    if (!haveReader()) {
        fs::remove_all(out);
        GTEST_SKIP() << "ezdxf missing for " << kPython << " (Debian package python3-ezdxf)";
    }
    const std::string command = std::string(kPython) + " " +
                                MV_SOURCE_DIR "/tests/morvane/drawing_check.py " +
                                (out / "list.txt").string() + " > " + (out / "report.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << readAll(out / "report.txt");
    fs::remove_all(out);
}

}  // namespace
