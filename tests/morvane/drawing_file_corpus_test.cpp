// Real drawings and drawings of an independent writer: every one opens, saves unchanged byte for byte, and
// with every unit changed saves into a file that an independent reader reads the new values from, nothing
// else changed.
#include <morvane/drawing_file.h>
#include <win32/format.h>

#include "support/drawings.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

const char* const kPython = "/usr/bin/python3";

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool haveReader() {
    return std::system((std::string(kPython) + " -c 'import ezdxf' >/dev/null 2>&1").c_str()) == 0;
}

// Every unit variable changed from its default.
DrawingUnits changedUnits() {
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
    return changed;
}

TEST(RealDrawings, OpenSaveUnchangedAndChangedUnits) {
    const auto drawings = testsupport::realDrawings();
    if (drawings.empty()) {
        GTEST_SKIP() << "no real drawings in " << testsupport::kRealDrawingsFolder
                     << " (Debian package librecad-data)";
    }
    // Every save is flushed to disk: in memory where there is such a folder, so that 2,500 take seconds.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path out = base / ("mv_real_drawings_" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream list(out / "list.txt");
    const DrawingUnits changed = changedUnits();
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

// Drawings made by the independent writer in every version it writes, with and without a
// variable dictionary (its own metadata dictionary of dictionary variables comes first), with
// extended data on the variable dictionary, a byte order mark and CR LF: every one changed in
// every unit variable reads back in the independent reader with the new values.
TEST(IndependentDrawings, EveryVersionAndShapeSavesWhatTheReaderReads) {
    if (!haveReader()) {
        GTEST_SKIP() << "ezdxf missing for " << kPython << " (Debian package python3-ezdxf)";
    }
    const fs::path out = fs::temp_directory_path() / ("mv_ezdxf_drawings_" + std::to_string(::getpid()));
    fs::remove_all(out);
    const std::string make = std::string(kPython) +
                             " " MV_SOURCE_DIR "/tests/morvane/make_ezdxf_drawings.py " + out.string() +
                             " > " + out.string() + ".list";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::ifstream made(out.string() + ".list");
    std::ofstream list(out / "list.txt");
    std::string line;
    int drawings = 0;
    while (std::getline(made, line)) {
        const auto tab = line.find('\t');
        const fs::path original = line.substr(0, tab);
        const bool place = line.substr(tab + 1) == "1";
        auto d = DrawingFile::open(original);
        ASSERT_TRUE(d) << win32::toUtf8(d.why());
        EXPECT_EQ((*d)->hasLightingUnitsPlace(), place) << original;
        const fs::path saved = out / ("saved-" + original.filename().string());
        const auto result = (*d)->saveAs(changedUnits(), saved);
        ASSERT_TRUE(result) << original << ": " << win32::toUtf8(result.why());
        list << original.string() << '\t' << saved.string() << '\t' << (place ? 1 : 0) << '\n';
        ++drawings;
    }
    list.close();
    EXPECT_GT(drawings, 30);
    const std::string check = std::string(kPython) + " " MV_SOURCE_DIR "/tests/morvane/drawing_check.py " +
                              (out / "list.txt").string() + " > " + (out / "report.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << readAll(out / "report.txt");
    fs::remove_all(out);
    fs::remove(out.string() + ".list");
}

}  // namespace
