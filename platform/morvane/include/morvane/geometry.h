// The geometry of a drawing: the entities of model space and of the blocks, and the layers, read
// once from a drawing file and never written back. Points are world coordinates; a curve that
// lies in a plane keeps that plane's normal, and one whose normal was -Z comes out with +Z and
// its angles, bulges and x mirrored to match, so that flat drawings need no normals at all.
// Lengths are drawing units, angles radians.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Vec3&) const = default;
};

inline constexpr Vec3 kUnitZ{0.0, 0.0, 1.0};

enum class EntityKind : std::uint8_t { Line, Point, Circle, Arc, Ellipse, Polyline, Text, MText, Insert };
inline constexpr std::size_t kEntityKindCount = 9;
// The kind's name in a drawing file: "LINE", ..., "INSERT" (both polylines are "POLYLINE").
const char* entityKindName(EntityKind kind);

// What every entity has. `order` is its place among the entities of its section or block, so
// that kinds kept apart can still be gone through in the order of the file.
struct EntityBase {
    std::uint64_t handle = 0;
    std::uint32_t layer = 0;  // index into Geometry::layers
    std::uint32_t order = 0;
};

struct LineEntity : EntityBase {
    Vec3 start;
    Vec3 end;
};

struct PointEntity : EntityBase {
    Vec3 at;
};

struct CircleEntity : EntityBase {
    Vec3 centre;
    double radius = 0.0;
    Vec3 normal = kUnitZ;
};

// Counter-clockwise about the normal from start to end, angles in the plane's own axes (the x
// axis of the format's arbitrary-axis rule; world x for +Z).
struct ArcEntity : EntityBase {
    Vec3 centre;
    double radius = 0.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    Vec3 normal = kUnitZ;
};

// Points are centre + cos(t) * majorAxis + sin(t) * minorAxis(), t from startParam to endParam.
struct EllipseEntity : EntityBase {
    Vec3 centre;
    Vec3 majorAxis;  // from the centre to the end of the major axis
    Vec3 normal = kUnitZ;
    double ratio = 1.0;  // minor to major
    double startParam = 0.0;
    double endParam = 0.0;
};

// A polyline vertex in the plane's own axes; the bulge is tan(included angle / 4) of the arc to
// the next vertex, negative for clockwise.
struct PolylineVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
};

// LWPOLYLINE and 2D POLYLINE alike.
struct PolylineEntity : EntityBase {
    std::vector<PolylineVertex> vertices;
    double elevation = 0.0;
    Vec3 normal = kUnitZ;
    bool closed = false;
    bool lightweight = true;  // false for a POLYLINE with VERTEX entities
};

// TEXT and MTEXT. `insertion` is in world coordinates.
struct TextEntity : EntityBase {
    Vec3 insertion;
    double height = 0.0;
    double rotation = 0.0;
    Vec3 normal = kUnitZ;
    std::string text;  // as in the file (UTF-8 or the file's code page), chunks of MTEXT joined
};

// A block placed `columns` x `rows` times. Insertion point, rotation and spacings are in the
// plane of the normal, as in the file; insertTransform() gives the world placement.
struct InsertEntity : EntityBase {
    std::uint32_t block = 0;  // index into Geometry::blocks
    Vec3 insertion;
    Vec3 scale{1.0, 1.0, 1.0};
    double rotation = 0.0;
    Vec3 normal = kUnitZ;
    std::uint16_t columns = 1;
    std::uint16_t rows = 1;
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;
};

// Entities kept by kind; each list is in the order of the file.
struct EntitySet {
    std::vector<LineEntity> lines;
    std::vector<PointEntity> points;
    std::vector<CircleEntity> circles;
    std::vector<ArcEntity> arcs;
    std::vector<EllipseEntity> ellipses;
    std::vector<PolylineEntity> polylines;
    std::vector<TextEntity> texts;
    std::vector<TextEntity> mtexts;
    std::vector<InsertEntity> inserts;

    std::size_t size() const;
    bool empty() const { return size() == 0; }
};

// One entity of a set.
struct EntityRef {
    EntityKind kind = EntityKind::Line;
    std::uint32_t index = 0;
    bool operator==(const EntityRef&) const = default;
};

// The entities of a set in the order of the file.
std::vector<EntityRef> entitiesInOrder(const EntitySet& set);
// The common part of an entity.
const EntityBase& entityBase(const EntitySet& set, EntityRef ref);

struct Block {
    std::string name;
    Vec3 base;
    EntitySet entities;
};

struct Layer {
    std::string name;
    int colour = 7;
    bool on = true;
    bool frozen = false;
};

struct Geometry {
    EntitySet model;
    std::vector<Block> blocks;
    // From the LAYER table, then any layer an entity names that the table lacks.
    std::vector<Layer> layers;
    // Entities of kinds that are not read, by kind name in file order of first sight, with
    // their count (model space and blocks together).
    std::vector<std::pair<std::string, std::uint64_t>> unread;
    // Entities left out because a group they need is missing or unreadable, by kind.
    std::vector<std::pair<std::string, std::uint64_t>> skipped;

    // Entities read, model space and blocks.
    std::size_t entityCount() const;
    std::uint64_t unreadCount() const;
    std::uint64_t skippedCount() const;
    std::optional<std::uint32_t> findBlock(std::string_view name) const;
    // A model-space entity by handle.
    std::optional<EntityRef> findHandle(std::uint64_t handle) const;
};

// ---- Placement ----

// An affine map of world space: p' = m * p + t.
struct Transform {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t;

    Vec3 point(const Vec3& p) const;
    Vec3 vector(const Vec3& v) const;
    // This map after `first`: p -> this(first(p)).
    Transform after(const Transform& first) const;
    bool isIdentity() const;
};

// The x and y axes of the plane with this normal (the format's arbitrary-axis rule).
std::pair<Vec3, Vec3> planeAxes(const Vec3& normal);
// A point given in the plane's own axes (x, y and the height z along the normal) in world.
Vec3 fromPlane(const Vec3& normal, const Vec3& p);
// The minor axis of an ellipse.
Vec3 minorAxis(const EllipseEntity& e);
// The world placement of the block's entities for one copy of an insert.
Transform insertTransform(const InsertEntity& insert, const Block& block, int column = 0, int row = 0);
// The world position of a polyline vertex.
Vec3 vertexPoint(const PolylineEntity& p, std::size_t i);
Vec3 arcPoint(const ArcEntity& a, double angle);

// ---- Measures ----

struct Box {
    Vec3 min{1.0, 1.0, 1.0};
    Vec3 max{0.0, 0.0, 0.0};
    bool empty() const { return min.x > max.x; }
    void add(const Vec3& p);
    void add(const Box& b);
};

double distance(const Vec3& a, const Vec3& b);
// Lengths: of lines, arcs and polylines their length, of circles and ellipses their
// circumference (an arc of an ellipse: its length). Nullopt for kinds without one.
std::optional<double> entityLength(const EntitySet& set, EntityRef ref);
// Areas of circles, whole ellipses and closed polylines (bulges counted); nullopt otherwise.
std::optional<double> entityArea(const EntitySet& set, EntityRef ref);
// The distance seen from above (x and y) from a point to an entity's own shape: a line's segment,
// a circle's or arc's rim, an ellipse, a polyline's segments and arcs, a point. Nullopt for texts
// and inserts, which have no line to measure to.
std::optional<double> distanceTo(const EntitySet& set, EntityRef ref, double x, double y);
// Area enclosed by points in order, as seen along +Z (the polygon closes itself).
double polygonArea(const std::vector<Vec3>& points);

// How far placing blocks goes: a block nested deeper than this (one that inserts itself, say) is
// not placed, and no measure places more than kMaxPlacedEntities entities.
inline constexpr int kMaxInsertDepth = 16;
inline constexpr std::uint64_t kMaxPlacedEntities = 10'000'000;

// What placing blocks had to leave out.
struct PlacementCut {
    bool depth = false;  // a block nested deeper than kMaxInsertDepth
    bool budget = false;
    std::string block;  // the block cut first
};

// The box around an entity in world (an insert: around what it places). Text counts by its
// insertion point.
Box entityBox(const Geometry& g, const EntitySet& set, EntityRef ref, const Transform& place = {},
              PlacementCut* cut = nullptr);
// The box around all of model space, placing at most `budget` entities.
Box extents(const Geometry& g, PlacementCut* cut = nullptr, std::uint64_t budget = kMaxPlacedEntities);

}  // namespace morvane
