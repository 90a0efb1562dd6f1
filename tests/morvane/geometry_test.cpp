// The geometry model's measures and placement: bulges, arcs across 0, inserts with rows and
// columns, mirrored planes and blocks that insert themselves.
#include <morvane/geometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace morvane {
namespace {

constexpr double kPi = std::numbers::pi;

void expectBox(const Box& box, Vec3 min, Vec3 max) {
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR(box.min.x, min.x, 1e-12);
    EXPECT_NEAR(box.min.y, min.y, 1e-12);
    EXPECT_NEAR(box.min.z, min.z, 1e-12);
    EXPECT_NEAR(box.max.x, max.x, 1e-12);
    EXPECT_NEAR(box.max.y, max.y, 1e-12);
    EXPECT_NEAR(box.max.z, max.z, 1e-12);
}

PolylineEntity polyline(std::vector<PolylineVertex> vertices, bool closed) {
    PolylineEntity p;
    p.vertices = std::move(vertices);
    p.closed = closed;
    return p;
}

TEST(GeometryMeasures, PolylinesWithBulgesHaveArcLengthsAreasAndBoxes) {
    struct Case {
        const char* what;
        PolylineEntity p;
        double length;
        std::optional<double> area;
        Vec3 min, max;
    };
    const Case cases[] = {
        {"two half circles make a circle",
         polyline({{-1, 0, 1}, {1, 0, 1}}, true),
         2 * kPi,
         kPi,
         {-1, -1, 0},
         {1, 1, 0}},
        {"a square with its right side bulging out",
         polyline({{0, 0, 0}, {2, 0, 1}, {2, 2, 0}, {0, 2, 0}}, true),
         6 + kPi,
         4 + kPi / 2,
         {0, 0, 0},
         {3, 2, 0}},
        {"the same square clockwise, the bulge negative",
         polyline({{0, 0, 0}, {0, 2, 0}, {2, 2, -1}, {2, 0, 0}}, true),
         6 + kPi,
         4 + kPi / 2,
         {0, 0, 0},
         {3, 2, 0}},
        {"an open polyline has no area",
         polyline({{0, 0, 0}, {3, 4, 0}}, false),
         5,
         std::nullopt,
         {0, 0, 0},
         {3, 4, 0}},
        {"a bulge between equal vertices adds nothing",
         polyline({{1, 1, 1}, {1, 1, 0}}, false),
         0,
         std::nullopt,
         {1, 1, 0},
         {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntitySet set;
        set.polylines.push_back(c.p);
        const EntityRef ref{EntityKind::Polyline, 0};
        EXPECT_NEAR(*entityLength(set, ref), c.length, 1e-12);
        const auto area = entityArea(set, ref);
        ASSERT_EQ(area.has_value(), c.area.has_value());
        if (area) {
            EXPECT_NEAR(*area, *c.area, 1e-12);
        }
        expectBox(entityBox(Geometry{}, set, ref), c.min, c.max);
    }
}

TEST(GeometryMeasures, ArcsAndEllipses) {
    EntitySet set;
    ArcEntity across;  // 350 to 10 degrees: across 0, so its box reaches x = 1
    across.centre = {5, 5, 0};
    across.radius = 2;
    across.startAngle = 350 * kPi / 180;
    across.endAngle = 10 * kPi / 180;
    set.arcs.push_back(across);
    EXPECT_NEAR(*entityLength(set, {EntityKind::Arc, 0}), 2 * 20 * kPi / 180, 1e-12);
    expectBox(entityBox(Geometry{}, set, {EntityKind::Arc, 0}),
              {5 + 2 * std::cos(10 * kPi / 180), 5 - 2 * std::sin(10 * kPi / 180), 0},
              {7, 5 + 2 * std::sin(10 * kPi / 180), 0});

    EllipseEntity e;  // a whole ellipse, its major axis along y
    e.majorAxis = {0, 3, 0};
    e.ratio = 0.5;
    e.endParam = 2 * kPi;
    set.ellipses.push_back(e);
    const EntityRef ref{EntityKind::Ellipse, 0};
    EXPECT_NEAR(*entityArea(set, ref), kPi * 3 * 1.5, 1e-12);
    // Ramanujan's second approximation is exact to far below this for so mild an ellipse.
    const double a = 3, b = 1.5, h = (a - b) * (a - b) / ((a + b) * (a + b));
    EXPECT_NEAR(*entityLength(set, ref), kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h))), 1e-7);
    expectBox(entityBox(Geometry{}, set, ref), {-1.5, -3, 0}, {1.5, 3, 0});
    set.ellipses[0].endParam = kPi / 2;  // a quarter has a length but no area
    EXPECT_FALSE(entityArea(set, ref));
    expectBox(entityBox(Geometry{}, set, ref), {-1.5, 0, 0}, {0, 3, 0});
}

Geometry blockOfOneLine() {
    Geometry g;
    Block block;
    block.name = "BAR";
    block.base = {1, 0, 0};
    LineEntity line;
    line.start = {1, 0, 0};
    line.end = {2, 0, 0};
    block.entities.lines.push_back(line);
    g.blocks.push_back(block);
    return g;
}

TEST(GeometryPlacement, InsertsScaleRotateAndRepeatInRowsAndColumns) {
    Geometry g = blockOfOneLine();
    InsertEntity insert;
    insert.insertion = {10, 0, 0};
    insert.scale = {2, 2, 2};
    insert.rotation = kPi / 2;
    insert.columns = 2;
    insert.columnSpacing = 5;  // along the rotated x axis: up
    insert.rows = 2;
    insert.rowSpacing = 3;  // along the rotated y axis: to the left
    g.model.inserts.push_back(insert);
    expectBox(extents(g), {7, 0, 0}, {10, 7, 0});

    // Mirrored by its normal: the insertion point's x runs the other way in the world.
    g.model.inserts[0] = InsertEntity{};
    g.model.inserts[0].insertion = {10, 0, 0};
    g.model.inserts[0].normal = {0, 0, -1};
    expectBox(extents(g), {-11, 0, 0}, {-10, 0, 0});
}

TEST(GeometryPlacement, ABlockThatInsertsItselfIsCutAtTheDepthBound) {
    Geometry g = blockOfOneLine();
    InsertEntity self;
    self.insertion = {0, 1, 0};
    g.blocks[0].entities.inserts.push_back(self);
    g.model.inserts.push_back(InsertEntity{});
    PlacementCut cut;
    const Box box = extents(g, &cut);
    EXPECT_TRUE(cut.depth);
    EXPECT_EQ(cut.block, "BAR");
    // Each level is one up and one to the left of the one that placed it.
    expectBox(box, {-(kMaxInsertDepth - 1.0), 0, 0}, {1, kMaxInsertDepth - 1.0, 0});

    // Many copies at every level: the budget stops it long before the depth does.
    g.blocks[0].entities.inserts[0].columns = 1000;
    cut = {};
    extents(g, &cut, 100'000);
    EXPECT_TRUE(cut.budget);
}

TEST(GeometryModel, KindsKeptApartAreGoneThroughInFileOrder) {
    EntitySet set;
    set.lines.resize(2);
    set.circles.resize(1);
    set.inserts.resize(1);
    set.lines[0].order = 1;
    set.lines[1].order = 3;
    set.circles[0].order = 2;
    set.inserts[0].order = 0;
    const std::vector<EntityRef> expected{
        {EntityKind::Insert, 0}, {EntityKind::Line, 0}, {EntityKind::Circle, 0}, {EntityKind::Line, 1}};
    EXPECT_EQ(entitiesInOrder(set), expected);
    static_assert(sizeof(LineEntity) <= 64, "a line is stored in 64 bytes");
}

}  // namespace
}  // namespace morvane
