// The drawing's geometry as the view draws it: every curve flattened once into segments in world
// coordinates, inserts placed, kept in an R-tree so that a frame only touches what it shows.
// Segments that fall within one pixel are drawn as that pixel, once.
#include <qt/view_scene.h>

#include <morvane/geometry.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/function_output_iterator.hpp>

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <vector>

namespace frontend::qt {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoxPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;
using Item = std::pair<Box, std::uint32_t>;
using Tree = bgi::rtree<Item, bgi::rstar<16>>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The standard colour numbers: 1 to 9 by name, 10 to 249 a wheel of 24 hues in five shades and
// two saturations, 250 to 255 greys. 7 is white on the dark view.
QColor standardColour(int number) {
    // A negative number gives the colour of its positive. Numbers without a case or a range below,
    // such as 7, 0 or 256, end up white.
    number = std::abs(number);
    switch (number) {
        case 1:
            return {255, 0, 0};
        case 2:
            return {255, 255, 0};
        case 3:
            return {0, 255, 0};
        case 4:
            return {0, 255, 255};
        case 5:
            return {0, 0, 255};
        case 6:
            return {255, 0, 255};
        case 8:
            return {128, 128, 128};
        case 9:
            return {192, 192, 192};
        default:
            break;
    }
    if (number >= 10 && number <= 249) {
        // The tens choose the hue and the last digit the shade and saturation. For 53 the hue is
        // (5 - 1) * 15 = 60, the shade 3 / 2 = 1 with value 204, and the odd digit makes it pale.
        // The range runs from hue 0 at 10 to 345 at 240.
        const int hue = ((number / 10) - 1) * 15;
        const int shade = (number % 10) / 2;  // 0 brightest .. 4 darkest
        const bool pale = number % 2 == 1;
        static constexpr int kValue[] = {255, 204, 153, 127, 76};
        return QColor::fromHsv(hue, pale ? 127 : 255, kValue[shade]);
    }
    if (number >= 250 && number <= 255) {
        // Runs from 51 at 250 to 221 at 255, so the darkest grey still stands out from black.
        const int grey = 51 + (number - 250) * 34;
        return {grey, grey, grey};
    }
    return {255, 255, 255};
}

// A straight piece in world coordinates. The colour is an index into palette_, not a colour
// number. Both ends are equal for a point entity.
struct Segment {
    QPointF a;
    QPointF b;
    std::uint16_t colour;
};

// A text in world units, its rotation in radians counter-clockwise. Labels are not in a tree:
// paint goes through them all and tests each against the view.
struct Label {
    QPointF at;
    double height;
    double rotation;
    QString text;
    std::uint16_t colour;
};

// Does the costly work once, in the constructor: place walks the model and its inserts and fills
// segments_, snaps_ and labels_, and then the two trees are built over the first two. Tree items
// carry indices into those vectors, so the vectors must not change afterwards. paint and snap only
// read what was built.
class GeometryScene : public ViewScene {
  public:
    explicit GeometryScene(const morvane::Geometry& g) : g_(&g) {
        // The model starts with the default transform at depth 0 and with no layer to inherit, as
        // it lies in no insert.
        place(g.model, morvane::Transform{}, 0, std::nullopt);
        std::vector<Item> items;
        items.reserve(segments_.size());
        for (std::uint32_t i = 0; i < segments_.size(); ++i) {
            const Segment& s = segments_[i];
            items.emplace_back(Box({std::min(s.a.x(), s.b.x()), std::min(s.a.y(), s.b.y())},
                                   {std::max(s.a.x(), s.b.x()), std::max(s.a.y(), s.b.y())}),
                               i);
            extents_ |= QRectF(s.a, s.b).normalized();
            if (extents_.isNull()) {
                extents_ = QRectF(s.a, QSizeF(0, 0));
            }
        }
        segmentTree_ = Tree(items.begin(), items.end());  // packed at once
        std::vector<Item> snaps;
        for (std::uint32_t i = 0; i < snaps_.size(); ++i) {
            // A snap point is stored as a box of no size, so that both trees can share one item
            // type.
            const QPointF p = snaps_[i].at;
            snaps.emplace_back(Box({p.x(), p.y()}, {p.x(), p.y()}), i);
        }
        snapTree_ = Tree(snaps.begin(), snaps.end());
        // The width is an estimate, 0.6 of the height for each character: ten characters of height
        // 2 count as 12 by 2. No font is measured here.
        for (const Label& label : labels_) {
            extents_ |= QRectF(
                label.at, QSizeF(label.height * static_cast<double>(label.text.size()) * 0.6, label.height));
        }
        // layerOf, shown and colourFor read through this pointer, so they may run only before this
        // line. The scene has its own copy of all it draws, and the geometry need not outlive the
        // constructor.
        g_ = nullptr;  // read once
    }

    QRectF extents() const override { return extents_; }

    void paint(QPainter& painter, const QTransform& toPixels, const QRectF& visible) const override {
        const Box view({visible.left(), visible.top()}, {visible.right(), visible.bottom()});
        // Lines and dots are gathered by colour, so each colour costs one pen and at most two draw
        // calls. The drawing order therefore follows the palette and not the entities, and the
        // labels come on top.
        std::vector<std::vector<QLineF>> lines(palette_.size());
        std::vector<std::vector<QPoint>> dots(palette_.size());
        // One dot per pixel however many tiny segments fall in it.
        std::unordered_set<std::uint64_t> dotted;
        // The tree compares boxes, so a slanting segment can be found although it misses the view
        // itself; the painter clips it.
        segmentTree_.query(bgi::intersects(view), boost::make_function_output_iterator([&](const Item& item) {
                               const Segment& s = segments_[item.second];
                               const QPointF a = toPixels.map(s.a);
                               const QPointF b = toPixels.map(s.b);
                               if (std::abs(a.x() - b.x()) < 1.0 && std::abs(a.y() - b.y()) < 1.0) {
                                   const QPoint p = a.toPoint();
                                   // Column in the upper half, row in the lower. The step through
                                   // 32 bits unsigned keeps a negative row from spreading its sign
                                   // bits over the column.
                                   const auto key =
                                       (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x())) << 32) |
                                       static_cast<std::uint32_t>(p.y());
                                   // The set is shared by all colours: the first segment the query
                                   // yields for a pixel decides its colour.
                                   if (dotted.insert(key).second) {
                                       dots[s.colour].push_back(p);
                                   }
                               } else {
                                   lines[s.colour].emplace_back(a, b);
                               }
                           }));
        for (std::size_t c = 0; c < palette_.size(); ++c) {
            // Width 0 is Qt's cosmetic pen, one pixel wide whatever the transform. The points are
            // already in pixels.
            painter.setPen(QPen(palette_[c], 0));
            if (!lines[c].empty()) {
                painter.drawLines(lines[c].data(), static_cast<int>(lines[c].size()));
            }
            if (!dots[c].empty()) {
                painter.drawPoints(dots[c].data(), static_cast<int>(dots[c].size()));
            }
        }
        // The length that one unit along x has after the transform, that is, pixels per drawing
        // unit.
        const double scale = std::hypot(toPixels.m11(), toPixels.m12());
        for (const Label& label : labels_) {
            const double pixels = label.height * scale;
            // Text under two pixels high could not be read and is left out, which also spares the
            // font work when zoomed far out.
            if (pixels < 2.0 ||
                !visible.intersects(
                    QRectF(label.at,
                           QSizeF(label.height * static_cast<double>(label.text.size()), label.height))
                        .normalized())) {
                continue;
            }
            QFont font = painter.font();
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
            // Each label moves and turns the painter, so the state is put back before the next one
            // is placed in pixels.
            painter.save();
            painter.setFont(font);
            painter.setPen(palette_[label.colour]);
            painter.translate(toPixels.map(label.at));
            // QPainter turns clockwise in degrees, the label counter-clockwise in radians: pi / 2
            // becomes -90.
            painter.rotate(-label.rotation * 180.0 / std::numbers::pi);
            painter.drawText(QPointF(0, 0), label.text);
            painter.restore();
        }
    }

    // Gives the snap point closest to the place within the radius, both in drawing units, or
    // nullopt when there is none.
    std::optional<Snap> snap(QPointF at, double radius) const override {
        const Box near({at.x() - radius, at.y() - radius}, {at.x() + radius, at.y() + radius});
        std::optional<Snap> best;
        double nearest = radius;
        snapTree_.query(bgi::intersects(near), boost::make_function_output_iterator([&](const Item& item) {
                            const Snap& s = snaps_[item.second];
                            const double d = std::hypot(s.at.x() - at.x(), s.at.y() - at.y());
                            // The query covers a square and this test cuts it to a circle: with
                            // radius 4, a point 3 off in both directions is 4.24 away and is
                            // refused. A point at exactly the radius still counts, and of two
                            // equally near the one visited later wins.
                            if (d <= nearest) {
                                nearest = d;
                                best = s;
                            }
                        }));
        return best;
    }

  private:
    // Finds or adds the colour and returns its place in palette_. Entries are never removed, so an
    // index stays good, and standardColour gives far fewer colours than 16 bits can count. The
    // linear search is short for the same reason.
    std::uint16_t colourIndex(int number) {
        const QColor colour = standardColour(number);
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            if (palette_[i] == colour) {
                return static_cast<std::uint16_t>(i);
            }
        }
        palette_.push_back(colour);
        return static_cast<std::uint16_t>(palette_.size() - 1);
    }

    // The layer an entity is drawn on: one on layer 0 inside a block takes the insert's.
    std::optional<std::uint32_t> layerOf(std::uint32_t layer, std::optional<std::uint32_t> inherited) const {
        // Without an inherited layer, in the model itself, layer 0 stays layer 0. The result
        // always holds a value, which is why the callers read it without a test.
        if (inherited && layer < g_->layers.size() && g_->layers[layer].name == "0") {
            return inherited;
        }
        return layer;
    }

    // A layer index beyond the table counts as visible, and colourFor gives it colour 7, so a bad
    // reference still shows its entity.
    bool shown(std::uint32_t layer) const {
        return layer >= g_->layers.size() || (g_->layers[layer].on && !g_->layers[layer].frozen);
    }

    // Drops z after the transform: the view looks straight down on the drawing.
    QPointF flat(const morvane::Vec3& p) const { return {p.x, p.y}; }

    void polyline(const std::vector<morvane::Vec3>& points, std::uint16_t colour) {
        // Starts at 1, so an empty list or a single point yields no segment and nothing is
        // subtracted from a size of zero.
        for (std::size_t i = 1; i < points.size(); ++i) {
            segments_.push_back({flat(points[i - 1]), flat(points[i]), colour});
        }
    }

    // Takes the point in the entity's own coordinates and transforms it here. Passing one that has
    // been through t already would place it twice.
    void addSnap(const morvane::Transform& t, const morvane::Vec3& p, Snap::Kind kind) {
        snaps_.push_back({flat(t.point(p)), kind});
    }

    // Points along an arc of the plane, `steps` chosen by the angle it turns.
    static int stepsFor(double sweep) {
        // One step for every 5 degrees begun: 12 degrees give 2.4 and so 3 steps, a full turn 72.
        // The lower bound of 1 matters because the callers divide by the result.
        return std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / (kTwoPi / 72))), 1, 72);
    }

    // Flattens one set of entities, calling itself for the blocks that are inserted. t takes the
    // set's coordinates to the world, and inherited is the layer of the insert around it. Entities
    // on hidden layers leave no segments, labels or snap points, so nothing can snap to what is
    // not seen.
    void place(const morvane::EntitySet& set, const morvane::Transform& t, int depth,
               std::optional<std::uint32_t> inherited) {
        // The count runs over the whole recursion and stops nested arrays of inserts from growing
        // without end. It is tested only on entry, so a set once begun is finished and the total
        // can pass the limit.
        if (placed_ > morvane::kMaxPlacedEntities) {
            return;
        }
        for (const auto& e : set.lines) {
            const auto layer = layerOf(e.layer, inherited);
            if (!shown(*layer)) {
                continue;
            }
            const auto c = colourFor(*layer);
            polyline({t.point(e.start), t.point(e.end)}, c);
            addSnap(t, e.start, Snap::Kind::End);
            addSnap(t, e.end, Snap::Kind::End);
            addSnap(t, {(e.start.x + e.end.x) / 2, (e.start.y + e.end.y) / 2, (e.start.z + e.end.z) / 2},
                    Snap::Kind::Middle);
            ++placed_;
        }
        for (const auto& e : set.points) {
            const auto layer = layerOf(e.layer, inherited);
            if (!shown(*layer)) {
                continue;
            }
            const QPointF p = flat(t.point(e.at));
            // A segment of no length always falls within one pixel, so paint draws it as a dot at
            // any zoom.
            segments_.push_back({p, p, colourFor(*layer)});
            addSnap(t, e.at, Snap::Kind::End);
            ++placed_;
        }
        for (const auto& e : set.circles) {
            const auto layer = layerOf(e.layer, inherited);
            if (!shown(*layer)) {
                continue;
            }
            // A circle is drawn as an arc of one full turn. The false below leaves out the end and
            // middle snaps, which would mark arbitrary places on it; the centre remains.
            morvane::ArcEntity whole;
            whole.centre = e.centre;
            whole.radius = e.radius;
            whole.normal = e.normal;
            whole.startAngle = 0.0;
            whole.endAngle = kTwoPi;
            arc(whole, t, colourFor(*layer), false);
            ++placed_;
        }
        for (const auto& e : set.arcs) {
            const auto layer = layerOf(e.layer, inherited);
            if (!shown(*layer)) {
                continue;
            }
            arc(e, t, colourFor(*layer), true);
            ++placed_;
        }
        for (const auto& e : set.ellipses) {
            const auto layer = layerOf(e.layer, inherited);
            if (!shown(*layer)) {
                continue;
            }
            double end = e.endParam;
            // Raises the end past the start, so the sweep is positive. Equal parameters become a
            // full turn, a whole ellipse.
            while (end <= e.startParam) {
                end += kTwoPi;
            }
            const double sweep = end - e.startParam;
            const int steps = stepsFor(sweep);
            const morvane::Vec3 minor = morvane::minorAxis(e);
            std::vector<morvane::Vec3> points;
            // Counts up to and including steps, so that both ends of the curve are among the
            // points.
            for (int i = 0; i <= steps; ++i) {
                const double p = e.startParam + sweep * i / steps;
                points.push_back(t.point({e.centre.x + std::cos(p) * e.majorAxis.x + std::sin(p) * minor.x,
                                          e.centre.y + std::cos(p) * e.majorAxis.y + std::sin(p) * minor.y,
                                          e.centre.z + std::cos(p) * e.majorAxis.z + std::sin(p) * minor.z}));
            }
            polyline(points, colourFor(*layer));
            addSnap(t, e.centre, Snap::Kind::Centre);
            ++placed_;
        }
        for (const auto& e : set.polylines) {
            const auto layer = layerOf(e.layer, inherited);
            if (!shown(*layer)) {
                continue;
            }
            polylineEntity(e, t, colourFor(*layer));
            ++placed_;
        }
        for (const auto* texts : {&set.texts, &set.mtexts}) {
            for (const auto& e : *texts) {
                const auto layer = layerOf(e.layer, inherited);
                if (!shown(*layer) || e.text.empty()) {
                    continue;
                }
                // The text's direction goes through t as a vector, so the inserts' turn and scale
                // both show in it. Rotation 0 inside an insert turned by 90 degrees and scaled by
                // 2 gives (0, 2): the height doubles and the angle becomes pi / 2.
                const morvane::Vec3 along = t.vector({std::cos(e.rotation), std::sin(e.rotation), 0.0});
                const double stretch = std::hypot(along.x, along.y);
                labels_.push_back({flat(t.point(e.insertion)), e.height * stretch,
                                   std::atan2(along.y, along.x),
                                   QString::fromUtf8(e.text.data(), static_cast<qsizetype>(e.text.size())),
                                   colourFor(*layer)});
                addSnap(t, e.insertion, Snap::Kind::End);
                ++placed_;
            }
        }
        for (const auto& e : set.inserts) {
            // The depth limit ends the recursion for a block that inserts itself, directly or
            // through others. The index test must come before the block is looked up below.
            if (depth >= morvane::kMaxInsertDepth || e.block >= g_->blocks.size()) {
                continue;
            }
            const auto layer = layerOf(e.layer, inherited);
            // A hidden insert hides all its contents, whatever their own layers say, because the
            // block is never entered.
            if (!shown(*layer)) {
                continue;
            }
            const morvane::Block& block = g_->blocks[e.block];
            // A count of zero or less is taken as 1, so a plain insert is placed once. In an array
            // every cell places the whole block again.
            for (int column = 0; column < std::max<int>(1, e.columns); ++column) {
                for (int row = 0; row < std::max<int>(1, e.rows); ++row) {
                    // Block coordinates go through the insert's own transform first and then
                    // through t. The insert's resolved layer is handed on, so layer 0 entities
                    // take it through several levels of nesting.
                    place(block.entities, t.after(morvane::insertTransform(e, block, column, row)), depth + 1,
                          layer);
                }
            }
        }
    }

    std::uint16_t colourFor(std::uint32_t layer) {
        return colourIndex(layer < g_->layers.size() ? g_->layers[layer].colour : 7);
    }

    void arc(const morvane::ArcEntity& e, const morvane::Transform& t, std::uint16_t colour, bool ends) {
        double end = e.endAngle;
        // From 350 to 10 degrees the end becomes 370 and the sweep 20. Equal angles give a full
        // turn.
        while (end <= e.startAngle) {
            end += kTwoPi;
        }
        const double sweep = end - e.startAngle;
        const int steps = stepsFor(sweep);
        std::vector<morvane::Vec3> points;
        for (int i = 0; i <= steps; ++i) {
            points.push_back(t.point(morvane::arcPoint(e, e.startAngle + sweep * i / steps)));
        }
        polyline(points, colour);
        addSnap(t, e.centre, Snap::Kind::Centre);
        if (ends) {
            addSnap(t, morvane::arcPoint(e, e.startAngle), Snap::Kind::End);
            addSnap(t, morvane::arcPoint(e, end), Snap::Kind::End);
            addSnap(t, morvane::arcPoint(e, e.startAngle + sweep / 2), Snap::Kind::Middle);
        }
    }

    void polylineEntity(const morvane::PolylineEntity& p, const morvane::Transform& t, std::uint16_t colour) {
        const std::size_t n = p.vertices.size();
        // A closed polyline has one more span, from the last vertex back to the first: four
        // vertices give 4 spans closed and 3 open. The test for zero keeps the unsigned n - 1 from
        // wrapping round.
        const std::size_t spans = p.closed ? n : (n == 0 ? 0 : n - 1);
        for (std::size_t i = 0; i < n; ++i) {
            addSnap(t, morvane::vertexPoint(p, i), Snap::Kind::End);
        }
        for (std::size_t i = 0; i < spans; ++i) {
            const auto& v0 = p.vertices[i];
            const auto& v1 = p.vertices[(i + 1) % n];
            const double bulge = v0.bulge;
            std::vector<morvane::Vec3> points;
            // In the plane's own axes; a bulge is tan(a quarter of the included angle).
            const double included = 4.0 * std::atan(bulge);
            // The angle is signed, negative for a clockwise arc. A bulge of 1 gives 4 * atan(1) =
            // pi, a half circle, and 0 a straight span in one step.
            const int steps = bulge == 0.0 ? 1 : stepsFor(included);
            const double cx = (v0.x + v1.x) / 2, cy = (v0.y + v1.y) / 2;
            const double dx = v1.x - v0.x, dy = v1.y - v0.y;
            const double chord = std::hypot(dx, dy);
            double ox = 0, oy = 0, radius = 0, start = 0;
            if (bulge != 0.0 && chord > 0.0) {
                // The centre lies off the chord's middle, on the left for a counter-clockwise arc.
                const double sagitta = chord / 2 * bulge;
                // Radius from half the chord h and the sagitta s: (h * h + s * s) / (2 * |s|).
                // From (0, 0) to (2, 0) with bulge 0.5, s is 0.5 and the radius 1.25.
                radius = (chord / 2 * chord / 2 + sagitta * sagitta) / (2 * std::abs(sagitta));
                // Distance from the chord's middle to the centre, 0.75 in that case, so the centre
                // is (1, 0.75). For a bulge beyond 1 in size it turns negative and puts the centre
                // on the other side, as an arc of more than half a circle needs.
                const double off = radius - std::abs(sagitta);
                const double nx = -dy / chord, ny = dx / chord;
                const double sign = bulge > 0 ? 1.0 : -1.0;
                ox = cx + nx * off * sign;
                oy = cy + ny * off * sign;
                start = std::atan2(v0.y - oy, v0.x - ox);
            }
            morvane::Vec3 middle{};
            for (int k = 0; k <= steps; ++k) {
                double x = 0, y = 0;
                // Two vertices at one place define no arc whatever the bulge says, so the span is
                // treated as straight. This must be the opposite of the test that set the centre
                // and radius, which are still zero here.
                if (bulge == 0.0 || chord == 0.0) {
                    x = v0.x + dx * k / steps;
                    y = v0.y + dy * k / steps;
                } else {
                    const double a = start + included * k / steps;
                    x = ox + radius * std::cos(a);
                    y = oy + radius * std::sin(a);
                }
                // x and y lie in the polyline's own plane at its elevation. fromPlane brings them
                // out by the normal before t is applied.
                points.push_back(t.point(morvane::fromPlane(p.normal, {x, y, p.elevation})));
            }
            if (bulge == 0.0 || chord == 0.0) {
                middle = morvane::fromPlane(p.normal, {cx, cy, p.elevation});
            } else {
                const double a = start + included / 2;
                // The middle of a curved span is taken on the arc at half the angle, not on the
                // chord.
                middle = morvane::fromPlane(
                    p.normal, {ox + radius * std::cos(a), oy + radius * std::sin(a), p.elevation});
            }
            addSnap(t, middle, Snap::Kind::Middle);
            polyline(points, colour);
        }
    }

    const morvane::Geometry* g_;  // while the scene is made
    std::vector<Segment> segments_;
    std::vector<Label> labels_;
    std::vector<Snap> snaps_;
    std::vector<QColor> palette_;
    // Entities placed so far, over all levels of inserts. An insert is not counted itself, only
    // what it places.
    std::uint64_t placed_ = 0;
    QRectF extents_;
    Tree segmentTree_;
    Tree snapTree_;
};

}  // namespace

// The scene is a snapshot: later changes to the geometry do not reach it, and a new scene has to
// be made to show them.
std::shared_ptr<const ViewScene> geometryScene(const morvane::Geometry& geometry) {
    return std::make_shared<GeometryScene>(geometry);
}

}  // namespace frontend::qt
