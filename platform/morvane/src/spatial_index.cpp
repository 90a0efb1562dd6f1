// The spatial index over Boost.Geometry's R-tree, bulk-loaded from the entities' boxes. The nearest
// entity is found by walking boxes outwards and measuring each entity's own shape, until the next
// box lies farther than the best entity so far.
#include <morvane/spatial_index.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Point2 = bg::model::point<double, 2, bg::cs::cartesian>;
using Box2 = bg::model::box<Point2>;
using Value = std::pair<Box2, EntityRef>;

}  // namespace

struct SpatialIndex::Tree {
    bgi::rtree<Value, bgi::rstar<16>> rtree;
};

SpatialIndex::SpatialIndex(const Geometry& g) : g_(g), tree_(std::make_unique<Tree>()) {
    std::vector<Value> values;
    const auto all = entitiesInOrder(g.model);
    values.reserve(all.size());
    for (const EntityRef ref : all) {
        const Box box = entityBox(g, g.model, ref);
        if (box.empty()) {
            continue;
        }
        values.emplace_back(Box2(Point2(box.min.x, box.min.y), Point2(box.max.x, box.max.y)), ref);
    }
    // The packing constructor builds a better tree than inserting one by one, and faster.
    tree_->rtree = bgi::rtree<Value, bgi::rstar<16>>(values.begin(), values.end());
}

SpatialIndex::~SpatialIndex() = default;

std::size_t SpatialIndex::size() const {
    return tree_->rtree.size();
}

std::vector<EntityRef> SpatialIndex::inRectangle(double x0, double y0, double x1, double y1) const {
    std::vector<EntityRef> out;
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
        return out;
    }
    const Box2 area(Point2(std::min(x0, x1), std::min(y0, y1)), Point2(std::max(x0, x1), std::max(y0, y1)));
    std::vector<Value> found;
    tree_->rtree.query(bgi::intersects(area), std::back_inserter(found));
    out.reserve(found.size());
    for (const Value& v : found) {
        out.push_back(v.second);
    }
    return out;
}

std::optional<SpatialIndex::Nearest> SpatialIndex::nearest(double x, double y, double within) const {
    if (!std::isfinite(x) || !std::isfinite(y) || tree_->rtree.empty()) {
        return std::nullopt;
    }
    const Point2 p(x, y);
    std::optional<Nearest> best;
    double bound = within;
    // Boxes come in order of their distance; an entity is never nearer than its box.
    for (auto it = tree_->rtree.qbegin(bgi::nearest(p, static_cast<unsigned>(tree_->rtree.size())));
         it != tree_->rtree.qend(); ++it) {
        const double boxDistance = bg::distance(p, it->first);
        if (boxDistance > bound || (best && boxDistance > best->distance)) {
            break;
        }
        const double d = distanceTo(g_.model, it->second, x, y).value_or(boxDistance);
        if (d <= bound && (!best || d < best->distance)) {
            best = Nearest{it->second, d};
        }
    }
    return best;
}

}  // namespace morvane
