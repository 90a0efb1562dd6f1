// Where the entities of model space are, for picks and views: the entities whose box meets a
// rectangle, and the entity nearest a point. Seen from above (x and y); boxes as entityBox gives
// them, so an insert is found by what it places.
#pragma once

#include <morvane/geometry.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace morvane {

class SpatialIndex {
  public:
    // Indexes `g`'s model space; the geometry must outlive the index and stay unchanged.
    explicit SpatialIndex(const Geometry& g);
    ~SpatialIndex();
    SpatialIndex(const SpatialIndex&) = delete;
    SpatialIndex& operator=(const SpatialIndex&) = delete;

    // The entities indexed (those with a box: not every coordinate infinite or not a number).
    std::size_t size() const;
    // Entities whose box meets the rectangle (corners in any order), in no particular order.
    std::vector<EntityRef> inRectangle(double x0, double y0, double x1, double y1) const;

    struct Nearest {
        EntityRef ref;
        double distance = 0.0;  // from the point to the entity itself, in x and y
    };
    // The entity nearest the point by its own shape (a line's segment, a circle's rim, a
    // polyline's segments and arcs); inserts and texts by their box. Nullopt when the index is
    // empty or nothing lies within `within`.
    std::optional<Nearest> nearest(double x, double y, double within = 1e300) const;

  private:
    struct Tree;
    const Geometry& g_;
    std::unique_ptr<Tree> tree_;
};

}  // namespace morvane
