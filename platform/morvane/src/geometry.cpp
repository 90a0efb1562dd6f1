// The geometry model's placement and measures: boxes are exact for every curve (each one is an
// elliptic arc under an affine map), lengths of ellipses are integrated numerically.
#include <morvane/geometry.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <queue>

namespace morvane {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;

Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(double k, const Vec3& a) {
    return {k * a.x, k * a.y, k * a.z};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(const Vec3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
// The test on n fails for zero and for NaN, and isfinite catches overflow, so a usable direction
// comes back whatever the input: a degenerate normal acts as +Z.
Vec3 unit(const Vec3& a) {
    const double n = norm(a);
    return n > 0.0 && std::isfinite(n) ? (1.0 / n) * a : kUnitZ;
}
double component(const Vec3& v, int k) {
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

// The sweep of an arc from `start` to `end` counter-clockwise, in (0, 2 pi]. Equal angles are a
// whole turn, and so is an end a turn on from the start give or take the rounding of the
// file's decimals (writers put 6.28318530718 for a whole ellipse).
double sweepOf(double start, double end) {
    constexpr double kSlack = 1e-9;
    const double raw = end - start;
    // fmod keeps the sign of its first argument, so an arc across the zero angle needs a turn
    // added: from 350 to 10 degrees raw is -340, which becomes 20.
    double s = std::fmod(raw, kTwoPi);
    if (s < 0.0) {
        s += kTwoPi;
    }
    // The slack applies just when the raw difference is over half a turn. An end of 6.28318530718
    // overshoots 2 pi by about 4e-13 and leaves that tiny remainder, which becomes a full turn; an
    // arc really 1e-10 wide has a small raw value and stays tiny.
    if (s == 0.0 || (std::fabs(raw) > kPi && (s < kSlack || s > kTwoPi - kSlack))) {
        s = kTwoPi;
    }
    return std::isfinite(s) ? s : 0.0;
}

// An elliptic arc: centre + cos(t) u + sin(t) v for t in [t0, t0 + sweep].
struct EllipticArc {
    // The vectors u and v need be neither perpendicular nor equally long. That is what lets an
    // affine map be applied to them directly, with t0 and sweep left as they are. The sweep must
    // not be negative: addTo and arcDistance test angles against it as a range upward from t0.
    Vec3 c, u, v;
    double t0 = 0.0;
    double sweep = kTwoPi;

    Vec3 at(double t) const { return c + std::cos(t) * u + std::sin(t) * v; }

    void addTo(Box& box) const {
        box.add(at(t0));
        box.add(at(t0 + sweep));
        // Between its two ends the arc can push the box out only where some coordinate turns. A
        // quarter of the unit circle, t0 = 0 and sweep = pi/2, has x turning at 0 and pi and y at
        // pi/2 and 3 pi/2; those within the sweep are 0 and pi/2, giving the box (0,0) to (1,1).
        for (int k = 0; k < 3; ++k) {
            const double uk = component(u, k);
            const double vk = component(v, k);
            if (uk == 0.0 && vk == 0.0) {
                continue;
            }
            // Each coordinate is extreme where its derivative vanishes: tan(t) = vk / uk.
            const double base = std::atan2(vk, uk);
            for (double t : {base, base + kPi}) {
                // The candidate is measured as an advance from t0 in [0, 2 pi), since atan2's
                // range says nothing about where the arc begins. If rounding drops a candidate at
                // an end, the ends added above still stand for it.
                double from = std::fmod(t - t0, kTwoPi);
                if (from < 0.0) {
                    from += kTwoPi;
                }
                if (from <= sweep) {
                    box.add(at(t0 + from));
                }
            }
        }
    }

    double length() const {
        // Gauss-Legendre, 8 points on each of 64 pieces: far below any printed precision.
        static constexpr std::array<double, 4> kX{0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                                  0.9602898564975363};
        static constexpr std::array<double, 4> kW{0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                                  0.1012285362903763};
        constexpr int kPieces = 64;
        // Integrates the speed, the length of the derivative vector, over equal pieces. The table
        // holds the positive nodes, so each is used on both sides of the middle.
        const double h = sweep / kPieces;
        double sum = 0.0;
        for (int i = 0; i < kPieces; ++i) {
            const double mid = t0 + (i + 0.5) * h;
            for (std::size_t j = 0; j < kX.size(); ++j) {
                for (double side : {-1.0, 1.0}) {
                    const double t = mid + side * kX[j] * h / 2;
                    sum += kW[j] * norm(-std::sin(t) * u + std::cos(t) * v);
                }
            }
        }
        // The weights sum to 2 on one piece, hence the half. For a circle of radius r each piece
        // gives 2r, and 64 * 2r * h / 2 is r times the sweep.
        return sum * h / 2;
    }
};

double segmentDistance(double px, double py, const Vec3& a, const Vec3& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Projects the point on the line as a fraction of the segment; the clamp then picks an end for
    // projections beyond it. Two coincident ends give t = 0, the distance to that point. Heights
    // play no part.
    double t = len2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Seen from above: exact for a circular arc in a flat plane, else along a fine polygon of it.
double arcDistance(const EllipticArc& a, double px, double py) {
    // The last condition asks for an arc that runs counter-clockwise from above, because the angle
    // test below compares plan angles with t. It also sends a zero radius to the polygon, where
    // all points coincide and the result is the distance to the centre.
    const bool flatCircle =
        a.u.z == 0.0 && a.v.z == 0.0 && std::fabs(a.u.x * a.v.x + a.u.y * a.v.y) < 1e-12 &&
        std::fabs(norm(a.u) - norm(a.v)) <= 1e-12 * norm(a.u) && (a.u.x * a.v.y - a.u.y * a.v.x) > 0.0;
    if (flatCircle) {
        const double r = norm(a.u);
        const double d = std::hypot(px - a.c.x, py - a.c.y);
        double from = std::fmod(std::atan2(py - a.c.y, px - a.c.x) - std::atan2(a.u.y, a.u.x) - a.t0, kTwoPi);
        if (from < 0.0) {
            from += kTwoPi;
        }
        if (from <= a.sweep) {
            return std::fabs(d - r);
        }
        // Outside the sweep no point of the arc faces the query point, and the nearest one is an
        // end.
        const Vec3 s = a.at(a.t0);
        const Vec3 e = a.at(a.t0 + a.sweep);
        return std::min(std::hypot(px - s.x, py - s.y), std::hypot(px - e.x, py - e.y));
    }
    constexpr int kPieces = 256;
    double best = HUGE_VAL;
    Vec3 prev = a.at(a.t0);
    for (int i = 1; i <= kPieces; ++i) {
        const Vec3 next = a.at(a.t0 + a.sweep * i / kPieces);
        best = std::min(best, segmentDistance(px, py, prev, next));
        prev = next;
    }
    return best;
}

EllipticArc transformed(const EllipticArc& a, const Transform& place) {
    return {place.point(a.c), place.vector(a.u), place.vector(a.v), a.t0, a.sweep};
}

EllipticArc circleArc(const Vec3& centre, double radius, const Vec3& normal, double t0, double sweep) {
    const auto [ax, ay] = planeAxes(normal);
    return {centre, radius * ax, radius * ay, t0, sweep};
}

EllipticArc ellipseArc(const EllipseEntity& e) {
    return {e.centre, e.majorAxis, minorAxis(e), e.startParam, sweepOf(e.startParam, e.endParam)};
}

// The arc of a polyline segment with a bulge, in the plane's own axes (z the elevation).
struct BulgeArc {
    double cx, cy, radius, start, sweep;  // sweep signed: negative runs clockwise
};

BulgeArc bulgeArc(const PolylineVertex& a, const PolylineVertex& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    // A bulge is the tangent of a quarter of the swept angle, positive for counter-clockwise. From
    // (0,0) to (2,0) with bulge 0.41421 theta is pi/2, the radius 2 / (2 sin(pi/4)) = 1.414, h = 1
    // and the centre (1,1), left of the chord. The bulge must be nonzero and the ends apart, since
    // both the sine and the chord are divisors; isArcSegment is the guard for that.
    const double theta = 4.0 * std::atan(a.bulge);
    const double radius = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
    // The centre lies off the chord's middle, to the left for a counter-clockwise arc.
    const double h = radius * std::cos(theta / 2.0) * (theta > 0 ? 1.0 : -1.0);
    const double mx = (a.x + b.x) / 2.0;
    const double my = (a.y + b.y) / 2.0;
    const double cx = mx - h * dy / chord;
    const double cy = my + h * dx / chord;
    return {cx, cy, radius, std::atan2(a.y - cy, a.x - cx), theta};
}

std::size_t segmentCount(const PolylineEntity& p) {
    const std::size_t n = p.vertices.size();
    if (n < 2) {
        return 0;
    }
    return p.closed ? n : n - 1;
}

// Whether the segment from vertex i to the next is an arc worth the name.
bool isArcSegment(const PolylineEntity& p, std::size_t i) {
    // Everything else is treated as a straight segment: a zero bulge, a non-finite one, or two
    // equal points, for which bulgeArc would divide by zero.
    const auto& a = p.vertices[i];
    const auto& b = p.vertices[(i + 1) % p.vertices.size()];
    return a.bulge != 0.0 && std::isfinite(a.bulge) && (a.x != b.x || a.y != b.y);
}

EllipticArc segmentArc(const PolylineEntity& p, std::size_t i) {
    const BulgeArc arc = bulgeArc(p.vertices[i], p.vertices[(i + 1) % p.vertices.size()]);
    const Vec3 centre = fromPlane(p.normal, {arc.cx, arc.cy, p.elevation});
    const auto [ax, ay] = planeAxes(p.normal);
    // A clockwise arc is the same arc run the other way: from its end, counter-clockwise.
    if (arc.sweep < 0) {
        return {centre, arc.radius * ax, arc.radius * ay, arc.start + arc.sweep, -arc.sweep};
    }
    return {centre, arc.radius * ax, arc.radius * ay, arc.start, arc.sweep};
}

double polylineLength(const PolylineEntity& p) {
    double sum = 0.0;
    const std::size_t n = p.vertices.size();
    for (std::size_t i = 0; i < segmentCount(p); ++i) {
        const auto& a = p.vertices[i];
        const auto& b = p.vertices[(i + 1) % n];
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        if (isArcSegment(p, i)) {
            // Arc length is radius times angle. A chord of 2 with bulge 1 has theta = pi and
            // radius 1, so it adds 3.1416 in place of 2.
            const double theta = std::fabs(4.0 * std::atan(a.bulge));
            sum += chord / (2.0 * std::sin(theta / 2.0)) * theta;
        } else {
            sum += chord;
        }
    }
    return sum;
}

double polylineArea(const PolylineEntity& p) {
    const std::size_t n = p.vertices.size();
    // The shoelace sum takes the polygon through the vertices, and each bulge adds or removes the
    // sliver between chord and arc. Both are signed by direction, so they must be combined before
    // fabs. Vertices (0,0) and (2,0), each with bulge 1, give a polygon of 0 and two slivers of
    // pi/2: the unit circle's pi.
    double twice = 0.0;
    double segments = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = p.vertices[i];
        const auto& b = p.vertices[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
        if (isArcSegment(p, i)) {
            const double theta = 4.0 * std::atan(a.bulge);
            const double chord = std::hypot(b.x - a.x, b.y - a.y);
            const double r = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
            const double piece = r * r / 2.0 * (std::fabs(theta) - std::sin(std::fabs(theta)));
            segments += theta > 0 ? piece : -piece;
        }
    }
    return std::fabs(twice / 2.0 + segments);
}

Transform rotationAbout(const Vec3& normal, double angle, const Vec3& scale) {
    // In the plane's axes: rotate about z after scaling; then the axes into world.
    const auto [ax, ay] = planeAxes(normal);
    const Vec3 az = unit(normal);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Scale works before rotation, so unequal factors stretch the block along its own axes and not
    // along the turned ones. The caller sets the translation; out.t stays at its default here.
    const double r[3][3] = {{c * scale.x, -s * scale.y, 0}, {s * scale.x, c * scale.y, 0}, {0, 0, scale.z}};
    const Vec3 cols[3] = {ax, ay, az};
    Transform out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out.m[i][j] = component(cols[0], i) * r[0][j] + component(cols[1], i) * r[1][j] +
                          component(cols[2], i) * r[2][j];
        }
    }
    return out;
}

// Places inserts within a budget, noting where it had to stop.
class Placer {
  public:
    Placer(const Geometry& g, PlacementCut* cut, std::uint64_t budget = kMaxPlacedEntities)
        : g_(g), cut_(cut), budget_(budget) {}

    void addSet(const EntitySet& set, const Transform& place, int depth, Box& box) {
        for (const auto& e : set.lines) {
            if (spend()) {
                box.add(place.point(e.start));
                box.add(place.point(e.end));
            }
        }
        for (const auto& e : set.points) {
            if (spend()) {
                box.add(place.point(e.at));
            }
        }
        // A text contributes its insertion point alone; the room its letters take is not in the
        // box.
        for (const auto& e : set.texts) {
            if (spend()) {
                box.add(place.point(e.insertion));
            }
        }
        for (const auto& e : set.mtexts) {
            if (spend()) {
                box.add(place.point(e.insertion));
            }
        }
        for (const auto& e : set.circles) {
            if (spend()) {
                transformed(circleArc(e.centre, e.radius, e.normal, 0.0, kTwoPi), place).addTo(box);
            }
        }
        for (const auto& e : set.arcs) {
            if (spend()) {
                transformed(
                    circleArc(e.centre, e.radius, e.normal, e.startAngle, sweepOf(e.startAngle, e.endAngle)),
                    place)
                    .addTo(box);
            }
        }
        for (const auto& e : set.ellipses) {
            if (spend()) {
                transformed(ellipseArc(e), place).addTo(box);
            }
        }
        for (const auto& e : set.polylines) {
            if (spend()) {
                addPolyline(e, place, box);
            }
        }
        for (const auto& e : set.inserts) {
            addInsert(e, place, depth, box);
        }
    }

    void addPolyline(const PolylineEntity& p, const Transform& place, Box& box) {
        for (std::size_t i = 0; i < p.vertices.size(); ++i) {
            // Covers straight segments and a lone vertex; the loop below adds what bulges push
            // beyond the vertices. No budget is spent here; that is up to the caller.
            box.add(place.point(vertexPoint(p, i)));
        }
        for (std::size_t i = 0; i < segmentCount(p); ++i) {
            if (isArcSegment(p, i)) {
                transformed(segmentArc(p, i), place).addTo(box);
            }
        }
    }

    void addInsert(const InsertEntity& e, const Transform& place, int depth, Box& box) {
        if (e.block >= g_.blocks.size()) {
            return;
        }
        const Block& block = g_.blocks[e.block];
        // This limit ends blocks that insert themselves, directly or in a ring. The first block
        // refused gives its name, and later ones do not replace it.
        if (depth >= kMaxInsertDepth) {
            if (cut_ != nullptr && !cut_->depth) {
                cut_->depth = true;
                if (cut_->block.empty()) {
                    cut_->block = block.name;
                }
            }
            return;
        }
        for (int row = 0; row < std::max<int>(1, e.rows); ++row) {
            for (int column = 0; column < std::max<int>(1, e.columns); ++column) {
                // Each cell costs one by itself, before its contents, so a large array of an empty
                // block also runs into the budget.
                if (!spend()) {
                    return;
                }
                addSet(block.entities, place.after(insertTransform(e, block, column, row)), depth + 1, box);
            }
        }
    }

  private:
    bool spend() {
        if (placed_ < budget_) {
            ++placed_;
            return true;
        }
        if (cut_ != nullptr) {
            cut_->budget = true;
        }
        return false;
    }

    const Geometry& g_;
    PlacementCut* cut_;
    std::uint64_t budget_;
    std::uint64_t placed_ = 0;
};

template <class List>
std::size_t sizeSum(const List& first) {
    return first.size();
}
template <class List, class... Rest>
std::size_t sizeSum(const List& first, const Rest&... rest) {
    return first.size() + sizeSum(rest...);
}

}  // namespace

const char* entityKindName(EntityKind kind) {
    switch (kind) {
        case EntityKind::Line:
            return "LINE";
        case EntityKind::Point:
            return "POINT";
        case EntityKind::Circle:
            return "CIRCLE";
        case EntityKind::Arc:
            return "ARC";
        case EntityKind::Ellipse:
            return "ELLIPSE";
        case EntityKind::Polyline:
            return "POLYLINE";
        case EntityKind::Text:
            return "TEXT";
        case EntityKind::MText:
            return "MTEXT";
        case EntityKind::Insert:
            return "INSERT";
    }
    return "?";
}

std::size_t EntitySet::size() const {
    return sizeSum(lines, points, circles, arcs, ellipses, polylines, texts, mtexts, inserts);
}

const EntityBase& entityBase(const EntitySet& set, EntityRef ref) {
    // The index is not checked, so ref must come from this same set. Inserts are returned after
    // the switch, which gives every path a result.
    switch (ref.kind) {
        case EntityKind::Line:
            return set.lines[ref.index];
        case EntityKind::Point:
            return set.points[ref.index];
        case EntityKind::Circle:
            return set.circles[ref.index];
        case EntityKind::Arc:
            return set.arcs[ref.index];
        case EntityKind::Ellipse:
            return set.ellipses[ref.index];
        case EntityKind::Polyline:
            return set.polylines[ref.index];
        case EntityKind::Text:
            return set.texts[ref.index];
        case EntityKind::MText:
            return set.mtexts[ref.index];
        case EntityKind::Insert:
            break;
    }
    return set.inserts[ref.index];
}

std::vector<EntityRef> entitiesInOrder(const EntitySet& set) {
    // Each list is in order already: merge them.
    struct Head {
        std::uint32_t order;
        EntityRef ref;
        bool operator>(const Head& o) const { return order > o.order; }
    };
    // The order of this table has to follow the values of EntityKind, because position k is cast
    // to the kind below. A new kind needs its place here too.
    const std::array<std::size_t, kEntityKindCount> sizes{
        set.lines.size(),     set.points.size(), set.circles.size(), set.arcs.size(),   set.ellipses.size(),
        set.polylines.size(), set.texts.size(),  set.mtexts.size(),  set.inserts.size()};
    // The queue holds at most one head per list, smallest order on top. With lines at 0 and 3 and
    // circles at 1 and 2 it yields line, circle, circle, line. The lists must each ascend in
    // order; equal orders in different lists come out in no promised sequence.
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (std::size_t k = 0; k < kEntityKindCount; ++k) {
        if (sizes[k] > 0) {
            const EntityRef ref{static_cast<EntityKind>(k), 0};
            heads.push({entityBase(set, ref).order, ref});
        }
    }
    std::vector<EntityRef> out;
    out.reserve(set.size());
    while (!heads.empty()) {
        Head h = heads.top();
        heads.pop();
        out.push_back(h.ref);
        if (++h.ref.index < sizes[static_cast<std::size_t>(h.ref.kind)]) {
            h.order = entityBase(set, h.ref).order;
            heads.push(h);
        }
    }
    return out;
}

std::size_t Geometry::entityCount() const {
    std::size_t n = model.size();
    for (const Block& b : blocks) {
        n += b.entities.size();
    }
    return n;
}

std::uint64_t Geometry::unreadCount() const {
    std::uint64_t n = 0;
    for (const auto& [kind, count] : unread) {
        n += count;
    }
    return n;
}

std::uint64_t Geometry::skippedCount() const {
    std::uint64_t n = 0;
    for (const auto& [kind, count] : skipped) {
        n += count;
    }
    return n;
}

std::optional<std::uint32_t> Geometry::findBlock(std::string_view name) const {
    // Block names are compared without case, as the format does.
    auto same = [name](const std::string& other) {
        // The four-iterator equal also compares lengths, so a prefix does not match. Folding
        // covers a to z alone; other bytes must agree exactly.
        return std::equal(name.begin(), name.end(), other.begin(), other.end(), [](char a, char b) {
            auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
            return up(a) == up(b);
        });
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (same(blocks[i].name)) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return std::nullopt;
}

std::optional<EntityRef> Geometry::findHandle(std::uint64_t handle) const {
    // Searches model space in drawing order, so the first holder of a repeated handle is returned.
    // Each call builds the whole ordered list, which is costly in a loop over many handles. The
    // contents of blocks are not searched.
    for (const EntityRef& ref : entitiesInOrder(model)) {
        if (entityBase(model, ref).handle == handle) {
            return ref;
        }
    }
    return std::nullopt;
}

Vec3 Transform::point(const Vec3& p) const {
    return Vec3{m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z} +
           t;
}

Vec3 Transform::vector(const Vec3& v) const {
    // Directions get the linear part without t; adding the translation to an arc's u or v would
    // distort its shape.
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Transform Transform::after(const Transform& first) const {
    Transform out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out.m[i][j] = m[i][0] * first.m[0][j] + m[i][1] * first.m[1][j] + m[i][2] * first.m[2][j];
        }
    }
    // With M and t of this transform and F and f of the first, M (F p + f) + t has the translation
    // M f + t, which is point(f). Doubling after a shift by (1,0,0) shifts by (2,0,0).
    out.t = point(first.t);
    return out;
}

bool Transform::isIdentity() const {
    const Transform id;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (m[i][j] != id.m[i][j]) {
                return false;
            }
        }
    }
    return t == Vec3{};
}

std::pair<Vec3, Vec3> planeAxes(const Vec3& normal) {
    const Vec3 n = unit(normal);
    if (n == kUnitZ) {
        return {{1, 0, 0}, {0, 1, 0}};
    }
    // The DXF arbitrary axis rule: a normal close to Z is crossed with Y, since its product with Z
    // would be near zero, and other normals are crossed with Z. Files store plane coordinates by
    // this rule, so the threshold cannot be tuned. For the normal (0,0,-1) it gives x = (-1,0,0)
    // and y = (0,1,0), the mirrored plane.
    constexpr double kNear = 1.0 / 64.0;
    const Vec3 ax =
        unit(std::fabs(n.x) < kNear && std::fabs(n.y) < kNear ? cross({0, 1, 0}, n) : cross(kUnitZ, n));
    return {ax, unit(cross(n, ax))};
}

Vec3 fromPlane(const Vec3& normal, const Vec3& p) {
    // With +Z the plane is the world's, and returning p unchanged avoids work and rounding. For
    // the normal (0,0,-1) the point (3,2,5) becomes (-3,2,-5).
    if (normal == kUnitZ) {
        return p;
    }
    const auto [ax, ay] = planeAxes(normal);
    return p.x * ax + p.y * ay + p.z * unit(normal);
}

Vec3 minorAxis(const EllipseEntity& e) {
    // The product points counter-clockwise from the major axis about the normal: major (2,0,0),
    // ratio 0.5 and normal Z give (0,1,0). Its length is the ratio times the major's, provided the
    // normal is perpendicular to the major axis.
    return e.ratio * cross(unit(e.normal), e.majorAxis);
}

Transform insertTransform(const InsertEntity& insert, const Block& block, int column, int row) {
    Transform place = rotationAbout(insert.normal, insert.rotation, insert.scale);
    // In the plane: insertion + R (S (p - base) + offset), offsets along the rotated axes.
    const double c = std::cos(insert.rotation);
    const double s = std::sin(insert.rotation);
    // The spacings are not multiplied by the insert's scale, but they do turn with its rotation.
    const double ox = column * insert.columnSpacing;
    const double oy = row * insert.rowSpacing;
    const Vec3 shift{insert.insertion.x + c * ox - s * oy, insert.insertion.y + s * ox + c * oy,
                     insert.insertion.z};
    // Subtracting the transformed base puts the block's base on the insertion point. With base
    // (1,0,0), scale 2 and insertion (10,0,0) t is (8,0,0), and the base maps to 2 + 8 = 10.
    place.t = fromPlane(insert.normal, shift) - place.vector(block.base);
    return place;
}

Vec3 vertexPoint(const PolylineEntity& p, std::size_t i) {
    const auto& v = p.vertices[i];
    return fromPlane(p.normal, {v.x, v.y, p.elevation});
}

Vec3 arcPoint(const ArcEntity& a, double angle) {
    return circleArc(a.centre, a.radius, a.normal, angle, 0.0).at(angle);
}

void Box::add(const Vec3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        return;  // a point at infinity has no box
    }
    if (empty()) {
        min = max = p;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

void Box::add(const Box& b) {
    if (!b.empty()) {
        add(b.min);
        add(b.max);
    }
}

double distance(const Vec3& a, const Vec3& b) {
    return norm(b - a);
}

std::optional<double> entityLength(const EntitySet& set, EntityRef ref) {
    switch (ref.kind) {
        case EntityKind::Line: {
            const auto& e = set.lines[ref.index];
            return distance(e.start, e.end);
        }
        case EntityKind::Circle:
            return kTwoPi * std::fabs(set.circles[ref.index].radius);
        case EntityKind::Arc: {
            const auto& e = set.arcs[ref.index];
            return std::fabs(e.radius) * sweepOf(e.startAngle, e.endAngle);
        }
        case EntityKind::Ellipse:
            return ellipseArc(set.ellipses[ref.index]).length();
        case EntityKind::Polyline:
            return polylineLength(set.polylines[ref.index]);
        default:
            return std::nullopt;
    }
}

std::optional<double> entityArea(const EntitySet& set, EntityRef ref) {
    switch (ref.kind) {
        case EntityKind::Circle: {
            const double r = set.circles[ref.index].radius;
            return kPi * r * r;
        }
        case EntityKind::Ellipse: {
            const auto& e = set.ellipses[ref.index];
            if (std::fabs(sweepOf(e.startParam, e.endParam) - kTwoPi) > 1e-9) {
                return std::nullopt;
            }
            return kPi * norm(e.majorAxis) * norm(minorAxis(e));
        }
        case EntityKind::Polyline: {
            const auto& p = set.polylines[ref.index];
            if (!p.closed) {
                return std::nullopt;
            }
            return polylineArea(p);
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> distanceTo(const EntitySet& set, EntityRef ref, double x, double y) {
    switch (ref.kind) {
        case EntityKind::Line:
            // Distances are in plan: x and y of world coordinates are compared and height is
            // ignored.
            return segmentDistance(x, y, set.lines[ref.index].start, set.lines[ref.index].end);
        case EntityKind::Point: {
            const Vec3& p = set.points[ref.index].at;
            return std::hypot(x - p.x, y - p.y);
        }
        case EntityKind::Circle: {
            const auto& e = set.circles[ref.index];
            return arcDistance(circleArc(e.centre, e.radius, e.normal, 0.0, kTwoPi), x, y);
        }
        case EntityKind::Arc: {
            const auto& e = set.arcs[ref.index];
            return arcDistance(
                circleArc(e.centre, e.radius, e.normal, e.startAngle, sweepOf(e.startAngle, e.endAngle)), x,
                y);
        }
        case EntityKind::Ellipse:
            return arcDistance(ellipseArc(set.ellipses[ref.index]), x, y);
        case EntityKind::Polyline: {
            const auto& p = set.polylines[ref.index];
            if (p.vertices.empty()) {
                return std::nullopt;
            }
            double best = HUGE_VAL;
            // A lone vertex has no segments, even when closed, so its distance is taken directly;
            // otherwise best would stay infinite.
            if (p.vertices.size() == 1) {
                const Vec3 v = vertexPoint(p, 0);
                best = std::hypot(x - v.x, y - v.y);
            }
            for (std::size_t i = 0; i < segmentCount(p); ++i) {
                best = std::min(best, isArcSegment(p, i)
                                          ? arcDistance(segmentArc(p, i), x, y)
                                          : segmentDistance(x, y, vertexPoint(p, i),
                                                            vertexPoint(p, (i + 1) % p.vertices.size())));
            }
            return best;
        }
        default:
            return std::nullopt;
    }
}

double polygonArea(const std::vector<Vec3>& points) {
    // Takes the plan outline, with the edge from last to first implied. The points (0,0), (4,0),
    // (4,3) sum to 12, so the area is 6. Crossing loops of opposite direction cancel.
    double twice = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3& a = points[i];
        const Vec3& b = points[(i + 1) % points.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice / 2.0);
}

Box entityBox(const Geometry& g, const EntitySet& set, EntityRef ref, const Transform& place,
              PlacementCut* cut) {
    Box box;
    // The budget matters just for inserts here; the other kinds are added without spending.
    Placer placer(g, cut);
    switch (ref.kind) {
        case EntityKind::Line:
            box.add(place.point(set.lines[ref.index].start));
            box.add(place.point(set.lines[ref.index].end));
            break;
        case EntityKind::Point:
            box.add(place.point(set.points[ref.index].at));
            break;
        case EntityKind::Text:
            box.add(place.point(set.texts[ref.index].insertion));
            break;
        case EntityKind::MText:
            box.add(place.point(set.mtexts[ref.index].insertion));
            break;
        case EntityKind::Circle: {
            const auto& e = set.circles[ref.index];
            transformed(circleArc(e.centre, e.radius, e.normal, 0.0, kTwoPi), place).addTo(box);
            break;
        }
        case EntityKind::Arc: {
            const auto& e = set.arcs[ref.index];
            transformed(
                circleArc(e.centre, e.radius, e.normal, e.startAngle, sweepOf(e.startAngle, e.endAngle)),
                place)
                .addTo(box);
            break;
        }
        case EntityKind::Ellipse:
            transformed(ellipseArc(set.ellipses[ref.index]), place).addTo(box);
            break;
        case EntityKind::Polyline:
            placer.addPolyline(set.polylines[ref.index], place, box);
            break;
        case EntityKind::Insert:
            placer.addInsert(set.inserts[ref.index], place, 0, box);
            break;
    }
    return box;
}

Box extents(const Geometry& g, PlacementCut* cut, std::uint64_t budget) {
    Box box;
    // Starts from model space with the identity, so a block counts where an insert places it and
    // not at its own coordinates.
    Placer(g, cut, budget).addSet(g.model, Transform{}, 0, box);
    return box;
}

}  // namespace morvane
