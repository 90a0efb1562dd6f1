// The geometry reader on small drawings that hold each kind it reads, the planes it turns into the
// world's, blocks inside blocks, and what it must count rather than read.
#include <morvane/geometry_reader.h>
#include "support/drawings.h"
#include "support/temp_folder.h"
#include <win32/format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace morvane {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

using testsupport::dxfPairs;

// Each test gets its own fixture and so its own scratch folder. Tests pass a drawing's bytes to
// the helper below and look at the geometry that comes back.
class GeometryReaderTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running. With an empty path the file names
    // would be relative and land in the working directory.
    void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

    // The stream is a temporary, closed at the end of its statement, so the bytes are on file
    // before they are read. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value; a failed read gives an empty geometry. A second call in one test overwrites the
    // first drawing.
    Geometry read(const std::string& bytes) {
        const fs::path file = folder_ / "g.dxf";
        std::ofstream(file, std::ios::binary) << bytes;
        auto g = readGeometry(file);
        EXPECT_TRUE(g) << win32::toUtf8(g.why());
        return g ? std::move(g).value() : Geometry{};
    }

    // Must stay declared before the reference below, which is bound to this object's path during
    // construction.
    testsupport::TempFolder scratch_{"mv-geometry"};
    const fs::path& folder_ = scratch_.path();
};

// A kind that is not in the list counts as 0, so a test can ask for one that never occurred.
std::uint64_t countOf(const std::vector<std::pair<std::string, std::uint64_t>>& list,
                      const std::string& name) {
    for (const auto& [kind, n] : list) {
        if (kind == name) {
            return n;
        }
    }
    return 0;
}

// One drawing holds all the kinds. Handles run from 1A to 26 in hexadecimal in file order, which
// lets the order check near the end tell entities apart.
TEST_F(GeometryReaderTest, ReadsEveryKindWithItsHandleLayerAndPlane) {
    const Geometry g =
        read(dxfPairs("0 SECTION|2 TABLES|0 TABLE|2 LAYER|0 LAYER|2 WALLS|62 -3|70 0|0 LAYER|2 OLD|62 5|70 "
                      "1|0 ENDTAB|0 ENDSEC|"
                      "0 SECTION|2 ENTITIES|"
                      "0 LINE|5 1A|8 WALLS|10 1|20 2|30 3|11 4|21 6|31 3|"
                      "0 POINT|5 1B|10 7|20 8|"
                      "0 CIRCLE|5 1C|8 OLD|10 2|20 3|40 1.5|210 0|220 0|230 -1|"
                      "0 ARC|5 1D|10 0|20 0|40 2|50 0|51 90|210 0|220 0|230 -1|"
                      "0 ELLIPSE|5 1E|10 0|20 0|11 3|21 0|40 0.5|41 0|42 3.141592653589793|"
                      "0 LWPOLYLINE|5 1F|90 2|70 1|10 -1|20 0|42 1|10 1|20 0|42 1|"
                      "0 POLYLINE|5 20|66 1|70 0|0 VERTEX|10 0|20 0|0 VERTEX|10 3|20 4|42 0.5|0 SEQEND|"
                      "0 POLYLINE|5 21|70 8|0 VERTEX|10 0|20 0|30 1|0 SEQEND|"
                      "0 TEXT|5 22|10 1|20 1|40 2.5|1 Hello|50 90|"
                      "0 MTEXT|5 23|10 5|20 5|40 1|3 first, |1 then the rest|"
                      "0 HATCH|5 24|0 HATCH|5 25|0 SPLINE|5 26|"
                      "0 ENDSEC|0 EOF"));
    const EntitySet& m = g.model;
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.lines[0].handle, 0x1Au);
    EXPECT_EQ(g.layers[m.lines[0].layer].name, "WALLS");
    EXPECT_EQ(m.lines[0].end, (Vec3{4, 6, 3}));
    ASSERT_EQ(m.points.size(), 1u);
    EXPECT_EQ(g.layers[m.points[0].layer].name, "0");  // no layer group: layer 0
    // Turned over into +Z: x and the arc's direction mirrored.
    ASSERT_EQ(m.circles.size(), 1u);
    // The normal 0,0,-1 makes the plane's x axis run along the world's -x, so the centre 2,3 lands
    // at -2,3.
    EXPECT_EQ(m.circles[0].centre, (Vec3{-2, 3, 0}));
    EXPECT_EQ(m.circles[0].normal, kUnitZ);
    ASSERT_EQ(m.arcs.size(), 1u);
    // Mirroring x turns an angle a into 180 - a and swaps the ends to stay counterclockwise: 0 to
    // 90 degrees becomes 90 to 180.
    EXPECT_NEAR(m.arcs[0].startAngle, kPi / 2, 1e-15);
    EXPECT_NEAR(m.arcs[0].endAngle, kPi, 1e-15);
    EXPECT_NEAR(arcPoint(m.arcs[0], m.arcs[0].endAngle).x, -2, 1e-15);
    ASSERT_EQ(m.ellipses.size(), 1u);
    // Parameters 0 to pi cover half of an ellipse with half axes 3 and 1.5, whose whole
    // circumference is about 14.5327.
    EXPECT_NEAR(*entityLength(m, {EntityKind::Ellipse, 0}), 7.2663362, 1e-6);
    ASSERT_EQ(m.polylines.size(), 2u);
    EXPECT_TRUE(m.polylines[0].closed);
    // Two vertices 2 apart, each with bulge 1, close into a circle of radius 1.
    EXPECT_NEAR(*entityArea(m, {EntityKind::Polyline, 0}), kPi, 1e-12);
    EXPECT_FALSE(m.polylines[1].lightweight);
    ASSERT_EQ(m.polylines[1].vertices.size(), 2u);
    EXPECT_EQ(m.polylines[1].vertices[1].bulge, 0.5);
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0].text, "Hello");
    EXPECT_NEAR(m.texts[0].rotation, kPi / 2, 1e-15);
    ASSERT_EQ(m.mtexts.size(), 1u);
    // The group 3 piece comes before the group 1 piece, and its trailing blank must survive the
    // joining.
    EXPECT_EQ(m.mtexts[0].text, "first, then the rest");
    EXPECT_EQ(countOf(g.unread, "HATCH"), 2u);
    EXPECT_EQ(countOf(g.unread, "SPLINE"), 1u);
    // Flag 8 in group 70 marks a 3D polyline. It is counted under a name of its own, while the 2D
    // one before it is read.
    EXPECT_EQ(countOf(g.unread, "POLYLINE (3D)"), 1u);
    // Unread means a kind the reader does not take up; skipped means a kind it knows but could not
    // use. Nothing here falls into the second group.
    EXPECT_EQ(g.skippedCount(), 0u);
    // File order across the kinds.
    const auto order = entitiesInOrder(m);
    ASSERT_EQ(order.size(), 9u);
    // Handle 21, the 3D polyline, leaves no gap: 20 is followed directly by 22.
    EXPECT_EQ(entityBase(m, order[6]).handle, 0x20u);
    EXPECT_EQ(entityBase(m, order[7]).handle, 0x22u);
    // The layer table.
    const Layer& walls = g.layers[m.lines[0].layer];
    // The negative colour -3 means the layer is off and its colour is 3; flag 1 in group 70
    // freezes the layer OLD.
    EXPECT_FALSE(walls.on);
    EXPECT_EQ(walls.colour, 3);
    EXPECT_TRUE(g.layers[m.circles[0].layer].frozen);
}

// Door inserts KNOB, which is defined only after it, so block names have to be resolved
// independently of their order in the file.
TEST_F(GeometryReaderTest, InsertsPlaceNestedBlocksAndABlockThatInsertsItselfIsCut) {
    const Geometry g = read(dxfPairs(
        "0 SECTION|2 BLOCKS|"
        "0 BLOCK|2 Door|10 1|20 0|30 0|0 LINE|10 1|20 0|11 2|21 0|0 INSERT|2 KNOB|10 2|20 0|0 ENDBLK|"
        "0 BLOCK|2 KNOB|10 0|20 0|0 CIRCLE|10 0|20 0|40 0.25|0 ENDBLK|"
        "0 BLOCK|2 LOOP|0 POINT|10 0|20 0|0 INSERT|2 loop|10 1|20 0|0 ENDBLK|"
        "0 ENDSEC|0 SECTION|2 ENTITIES|"
        "0 INSERT|5 30|2 DOOR|10 10|20 0|41 2|42 2|50 90|66 1|0 ATTRIB|1 tag|0 SEQEND|"
        "0 INSERT|5 31|2 NOWHERE|10 0|20 0|"
        "0 INSERT|5 32|2 LOOP|10 100|20 100|"
        "0 ENDSEC|0 EOF"));
    ASSERT_EQ(g.blocks.size(), 3u);
    // Three inserts stand in the section, but the one naming NOWHERE is dropped and counted as
    // skipped.
    ASSERT_EQ(g.model.inserts.size(), 2u);
    EXPECT_EQ(g.blocks[g.model.inserts[0].block].name, "Door");  // names match without case
    EXPECT_EQ(countOf(g.skipped, "INSERT (no such block)"), 1u);
    EXPECT_EQ(countOf(g.unread, "ATTRIB"), 1u);
    const Box door = entityBox(g, g.model, {EntityKind::Insert, 0});
    // The line from 1 to 2 becomes 0 to 2 up from 10,0; the knob's circle sits at its end.
    EXPECT_NEAR(door.min.x, 9.5, 1e-12);
    // The knob's radius 0.25 is doubled by the scale to 0.5 around 10,2, which gives x from 9.5 to
    // 10.5 and y up to 2.5.
    EXPECT_NEAR(door.max.x, 10.5, 1e-12);
    EXPECT_NEAR(door.min.y, 0, 1e-12);
    EXPECT_NEAR(door.max.y, 2.5, 1e-12);
    PlacementCut cut;
    const Box all = extents(g, &cut);
    EXPECT_TRUE(cut.depth);
    EXPECT_EQ(cut.block, "LOOP");
    // Each level puts its point one further along x, starting at 100, so the last of
    // kMaxInsertDepth levels lies at 100 + kMaxInsertDepth - 1.
    EXPECT_NEAR(all.max.x, 100 + kMaxInsertDepth - 1, 1e-9);
}

// A missing or unparsable group drops the whole entity, whereas nan, inf and 1e308 parse as
// numbers and stay in the model as they are.
TEST_F(GeometryReaderTest, EntitiesMissingWhatTheyNeedAreSkippedAndAbsurdNumbersKept) {
    const Geometry g =
        read(dxfPairs("0 SECTION|2 ENTITIES|"
                      "0 LINE|10 0|20 0|11 1|"            // no end y
                      "0 CIRCLE|10 0|20 0|"               // no radius
                      "0 ARC|10 0|20 0|40 1|50 x|51 90|"  // an angle that is no number
                      "0 LWPOLYLINE|90 0|"
                      "0 INSERT|10 0|20 0|"  // no block name
                      "0 LINE|10 nan|20 inf|11 1e308|21 -1e308|"
                      "0 LINE|67 1|10 0|20 0|11 1|21 1|"  // paper space
                      "0 ENDSEC|0 EOF"));
    EXPECT_EQ(countOf(g.skipped, "LINE"), 1u);
    EXPECT_EQ(countOf(g.skipped, "CIRCLE"), 1u);
    EXPECT_EQ(countOf(g.skipped, "ARC"), 1u);
    EXPECT_EQ(countOf(g.skipped, "LWPOLYLINE"), 1u);
    EXPECT_EQ(countOf(g.skipped, "INSERT"), 1u);
    EXPECT_EQ(countOf(g.unread, "LINE (paper space)"), 1u);
    // Of the three LINE entities only the one with the absurd numbers remains: the first is
    // skipped and the paper space one is counted as unread.
    ASSERT_EQ(g.model.lines.size(), 1u);
    EXPECT_TRUE(std::isnan(g.model.lines[0].start.x));
    EXPECT_FALSE(std::isfinite(*entityLength(g.model, {EntityKind::Line, 0})));
    // A point at infinity has no box; the finite end still has one.
    const Box box = extents(g);
    // The start point, nan and inf, adds nothing, so the end point alone sets the box.
    EXPECT_EQ(box.min.x, 1e308);
}

TEST_F(GeometryReaderTest, AFileThatIsNoDrawingIsRefusedWithItsLine) {
    const fs::path file = folder_ / "bad.dxf";
    std::ofstream(file, std::ios::binary) << "  0\nSECTION\nabc\n";
    const auto bad = readGeometry(file);
    EXPECT_FALSE(bad);
    EXPECT_NE(bad.why().find(L"bad.dxf:3: "), std::wstring::npos) << win32::toUtf8(bad.why());
    const auto missing = readGeometry(folder_ / "missing.dxf");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.why().find(L"missing.dxf"), std::wstring::npos);
    // What follows the end of the file is no part of it.
    const Geometry g = read(dxfPairs("0 SECTION|2 ENTITIES|0 POINT|10 1|20 2|0 ENDSEC|0 EOF") + "junk\n");
    EXPECT_EQ(g.model.points.size(), 1u);
}

// A missing ENTITIES section is no error: the helper expects the read to succeed, and the box
// stays empty rather than shrinking to a point at the origin.
TEST_F(GeometryReaderTest, ADrawingWithoutEntitiesHasNoGeometry) {
    const Geometry g = read(dxfPairs("0 SECTION|2 HEADER|9 $LUNITS|70 2|0 ENDSEC|0 EOF"));
    EXPECT_EQ(g.entityCount(), 0u);
    EXPECT_TRUE(extents(g).empty());
}

}  // namespace
}  // namespace morvane
