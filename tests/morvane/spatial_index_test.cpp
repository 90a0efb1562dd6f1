// The spatial index: rectangles find what their boxes meet, and the nearest entity is nearest by
// its own shape, not by its box.
#include <morvane/spatial_index.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {
namespace {

Geometry drawing() {
    Geometry g;
    LineEntity diagonal;  // its box covers 0,0 to 10,10, but the line keeps to the diagonal
    diagonal.end = {10, 10, 0};
    g.model.lines.push_back(diagonal);
    CircleEntity ring;
    ring.centre = {20, 0, 0};
    ring.radius = 5;
    ring.order = 1;
    g.model.circles.push_back(ring);
    Block block;
    block.name = "B";
    PointEntity dot;
    dot.at = {1, 1, 0};
    block.entities.points.push_back(dot);
    g.blocks.push_back(block);
    InsertEntity insert;
    insert.insertion = {-30, -30, 0};
    insert.order = 2;
    g.model.inserts.push_back(insert);
    LineEntity lost;  // no box at all
    lost.start = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
    lost.end = {0, std::numeric_limits<double>::infinity(), 0};
    lost.order = 3;
    g.model.lines.push_back(lost);
    return g;
}

TEST(SpatialIndex, RectanglesFindWhatTheirBoxesMeet) {
    const Geometry g = drawing();
    const SpatialIndex index(g);
    EXPECT_EQ(index.size(), 3u);
    auto found = index.inRectangle(12, 6, 9, -6);  // corners in any order
    std::sort(found.begin(), found.end(), [](EntityRef a, EntityRef b) { return a.kind < b.kind; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (EntityRef{EntityKind::Line, 0}));
    EXPECT_EQ(index.inRectangle(-29.5, -29.5, -28.5, -28.5).size(), 1u);  // the insert's point at -29,-29
    EXPECT_TRUE(index.inRectangle(100, 100, 200, 200).empty());
    EXPECT_TRUE(index.inRectangle(std::nan(""), 0, 1, 1).empty());
}

TEST(SpatialIndex, TheNearestEntityByItsOwnShape) {
    const Geometry g = drawing();
    const SpatialIndex index(g);
    struct Case {
        double x, y;
        EntityRef ref;
        double distance;
    };
    const Case cases[] = {
        // Inside the line's box but nearer the ring's rim than the line.
        {10, 1, {EntityKind::Circle, 0}, std::hypot(10.0, 1.0) - 5},
        {20, 0, {EntityKind::Circle, 0}, 5},  // the centre: the rim is 5 away
        {5, 5, {EntityKind::Line, 0}, 0},
        {-29, -20, {EntityKind::Insert, 0}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const auto n = index.nearest(c.x, c.y);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->ref, c.ref);
        EXPECT_NEAR(n->distance, c.distance, 1e-12);
    }
    EXPECT_FALSE(index.nearest(100, 100, 1.0));
    EXPECT_FALSE(index.nearest(std::nan(""), 0));
    EXPECT_FALSE(SpatialIndex(Geometry{}).nearest(0, 0));
}

}  // namespace
}  // namespace morvane
