// The geometry reader: a state machine over the tags of a file. Each entity's groups collect in a
// draft that becomes a model entity at the next code 0; the draft's numbers are parsed as they
// come, so that a drawing of a million lines is read in one pass with no copies of its text.
#include <morvane/geometry_reader.h>

#include <morvane/dxf_tags.h>
#include <win32/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace morvane {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadPerDeg = kPi / 180.0;

using dxf::trimmed;

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Most coordinates are plain decimals of few digits: read those at once. Both the digits as an
// integer and the power of ten are exact, so one division rounds as the full parser would.
bool plainDecimal(std::string_view text, double& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    // The text "-12.50" gives m = 1250 and two decimals, so 1250 / 100 = 12.5, then negated. A
    // long run of digits may wrap m, which is defined for unsigned and does no harm, as more than
    // 15 digits are refused below.
    std::uint64_t m = 0;
    int digits = 0;
    int decimals = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++decimals) {
            m = m * 10 + static_cast<std::uint64_t>(*p - '0');
        }
    }
    // An exponent, a plus sign, stray characters or too many digits leave out untouched, and
    // readReal turns to the full parser. Leading zeros count as digits as well, which costs speed
    // and not accuracy.
    if (p != end || digits == 0 || digits > 15) {
        return false;
    }
    const double v = static_cast<double>(m) / kPow10[decimals];
    out = negative ? -v : v;
    return true;
}

bool readReal(std::string_view text, double& out) {
    if (plainDecimal(trimmed(text), out)) {
        return true;
    }
    const auto real = dxf::number<double>(text);
    out = real.value_or(0.0);
    return real.has_value();
}

bool readInt(std::string_view text, long long& out) {
    if (const auto n = dxf::number<long long>(text)) {
        out = *n;
        return true;
    }
    // Some writers put integers as reals.
    double real = 0;
    // The bound lies under 2^63, about 9.22e18, so the cast cannot overflow. A fraction is cut
    // off: "1.9" reads as 1.
    if (readReal(text, real) && std::isfinite(real) && std::fabs(real) < 9e18) {
        out = static_cast<long long>(real);
        return true;
    }
    return false;
}

std::string upper(std::string_view s) {
    // Only ASCII letters change, in step with Geometry::findBlock, so that both match block names
    // alike.
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return out;
}

// What a code 0 starts.
enum class Kind : std::uint8_t {
    None,  // something not kept, or nothing
    Line,
    Point,
    Circle,
    Arc,
    Ellipse,
    LwPolyline,
    Polyline,
    Vertex,
    SeqEnd,
    Text,
    MText,
    Insert,
    Block,
    EndBlock,
    Layer,
};

Kind kindOf(std::string_view name) {
    struct Named {
        std::string_view name;
        Kind kind;
    };
    static constexpr Named kNames[] = {
        {"LINE", Kind::Line},         {"POINT", Kind::Point},     {"CIRCLE", Kind::Circle},
        {"ARC", Kind::Arc},           {"ELLIPSE", Kind::Ellipse}, {"LWPOLYLINE", Kind::LwPolyline},
        {"POLYLINE", Kind::Polyline}, {"VERTEX", Kind::Vertex},   {"SEQEND", Kind::SeqEnd},
        {"TEXT", Kind::Text},         {"MTEXT", Kind::MText},     {"INSERT", Kind::Insert},
        {"BLOCK", Kind::Block},       {"ENDBLK", Kind::EndBlock}, {"LAYER", Kind::Layer},
    };
    for (const Named& n : kNames) {
        if (n.name == name) {
            return n.kind;
        }
    }
    return Kind::None;
}

// The real groups a draft keeps, each in a slot of its own.
enum Slot : int {
    // Each value is an index into Draft::v and also a bit of Draft::seen, so there is room for 32
    // slots at most.
    X0,
    Y0,
    Z0,
    X1,
    Y1,
    Z1,
    R40,
    R41,
    R42,
    R43,
    R44,
    R45,
    A50,
    A51,
    NX,
    NY,
    NZ,
    Elev,
    SlotCount
};

int slotOf(int code) {
    switch (code) {
        case 10:
            return X0;
        case 20:
            return Y0;
        case 30:
            return Z0;
        case 11:
            return X1;
        case 21:
            return Y1;
        case 31:
            return Z1;
        case 40:
            return R40;
        case 41:
            return R41;
        case 42:
            return R42;
        case 43:
            return R43;
        case 44:
            return R44;
        case 45:
            return R45;
        case 50:
            return A50;
        case 51:
            return A51;
        case 210:
            return NX;
        case 220:
            return NY;
        case 230:
            return NZ;
        case 38:
            return Elev;
        default:
            return -1;
    }
}

constexpr std::uint32_t bit(int slot) {
    return std::uint32_t{1} << slot;
}

struct Draft {
    Kind kind = Kind::None;
    std::string name;  // the kind as written, for counting
    std::uint64_t handle = 0;
    std::uint32_t layer = 0;
    // Not cleared between drafts: an old number may remain in a slot, and the bits in seen tell
    // which ones belong to the present entity.
    double v[SlotCount] = {};
    std::uint32_t seen = 0;
    long long i70 = 0, i71 = 0, i66 = 0, i67 = 0, i62 = 0;
    bool bad = false;                      // a group that it needs could not be read
    std::string text;                      // 1 (and 3 before it for MTEXT)
    std::string name2;                     // 2: a block or layer name
    std::vector<PolylineVertex> vertices;  // LWPOLYLINE

    void reset(Kind k, std::string_view n) {
        kind = k;
        name.assign(n);
        handle = 0;
        layer = 0;
        seen = 0;
        i70 = i71 = i66 = i67 = 0;
        i62 = 7;
        bad = false;
        text.clear();
        name2.clear();
        vertices.clear();
    }
    bool has(std::uint32_t bits) const { return (seen & bits) == bits; }
    double get(int slot, double fallback) const { return (seen & bit(slot)) != 0 ? v[slot] : fallback; }
    // x and y are read without a look at seen, so has() must have confirmed them first; a missing
    // z counts as 0.
    Vec3 point0() const { return {v[X0], v[Y0], get(Z0, 0.0)}; }
    Vec3 point1() const { return {v[X1], v[Y1], get(Z1, 0.0)}; }
    Vec3 normal() const {
        if ((seen & (bit(NX) | bit(NY) | bit(NZ))) == 0) {
            return kUnitZ;
        }
        // A component left out takes its value from (0,0,1). A zero or non-finite length falls
        // back to +Z, so callers get a unit vector to build a plane from.
        const Vec3 n{get(NX, 0.0), get(NY, 0.0), get(NZ, 1.0)};
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(len > 0.0) || !std::isfinite(len)) {
            return kUnitZ;
        }
        return {n.x / len, n.y / len, n.z / len};
    }
};

// A normal that mirrors the plane's x: the entity is turned over into +Z.
bool mirrored(const Vec3& n) {
    return n.x == 0.0 && n.y == 0.0 && n.z < 0.0;
}

double clampCount(long long n) {
    // The upper bound fits the 16-bit row and column counts. A full array of 32767 by 32767 is
    // still over a billion cells, so placing it relies on the budget of its own.
    return static_cast<double>(std::clamp<long long>(n, 1, 32767));
}

}  // namespace

struct GeometryReader::State {
    Geometry g;
    // Awaiting lies between SECTION and the code 2 that names it. Sections under Other are passed
    // over whole.
    enum class Section { None, Awaiting, Tables, Blocks, Entities, Other } section = Section::None;
    Draft draft;
    bool ended = false;  // at the end of the file: what follows is no part of the drawing
    std::unordered_map<std::string, std::uint32_t> layerIndex;
    std::string lastLayerName = "\x01";  // no layer has this name
    std::uint32_t lastLayer = 0;
    // Block names as inserts name them (upper case), resolved at the end.
    std::unordered_map<std::string, std::uint32_t> insertNames;
    std::vector<std::string> insertNameList;
    // An index, not a pointer: g.blocks may move its elements as it grows.
    std::optional<std::uint32_t> block;  // the block whose entities are being read
    // A POLYLINE waiting for its vertices.
    std::optional<PolylineEntity> polyline;
    bool polylineFlat = false;
    bool polylinePaper = false;
    std::uint32_t polylineTarget = 0;
    std::vector<std::uint32_t> orders;  // next order in model space (0) and each block (1 + index)

    // Layer 0 is always there, first: an entity without a layer group is on it.
    State() { layerNamed("0"); }

    EntitySet& target() { return block ? g.blocks[*block].entities : g.model; }
    std::uint32_t nextOrder() {
        // Model space and each block number their entities from 0 on their own, and
        // entitiesInOrder merges by these numbers.
        const std::size_t k = block ? *block + 1 : 0;
        if (orders.size() <= k) {
            orders.resize(k + 1, 0);
        }
        return orders[k]++;
    }

    static void count(std::vector<std::pair<std::string, std::uint64_t>>& list, std::string_view name) {
        for (auto& [kind, n] : list) {
            if (kind == name) {
                ++n;
                return;
            }
        }
        list.emplace_back(std::string(name), 1);
    }

    std::uint32_t layerNamed(std::string_view name) {
        if (name == lastLayerName) {
            return lastLayer;
        }
        auto [at, added] =
            layerIndex.try_emplace(std::string(name), static_cast<std::uint32_t>(g.layers.size()));
        // A layer comes to exist at its first mention, by an entity or by the LAYER table, and its
        // index does not change after that.
        if (added) {
            g.layers.push_back(Layer{std::string(name)});
        }
        lastLayerName.assign(name);
        lastLayer = at->second;
        return lastLayer;
    }

    void tag(int code, std::string_view value) {
        if (code == 0) {
            const std::string_view name = trimmed(value);
            // The old draft must be finished before the new one starts: it needs its own groups,
            // and finishing a BLOCK or ENDBLK sets the block that startDraft then looks at.
            finishDraft();
            startDraft(name);
            return;
        }
        if (section == Section::Awaiting) {
            const std::string_view name = trimmed(value);
            section = code != 2            ? Section::Other
                      : name == "TABLES"   ? Section::Tables
                      : name == "BLOCKS"   ? Section::Blocks
                      : name == "ENTITIES" ? Section::Entities
                                           : Section::Other;
            return;
        }
        if (draft.kind == Kind::None) {
            return;
        }
        groupOfDraft(code, value);
    }

    void startDraft(std::string_view name) {
        if (name == "SECTION") {
            // Comes before block.reset(): a polyline still open belongs to the block that is being
            // left, and target() would send it to model space otherwise.
            endPolyline();
            section = Section::Awaiting;
            block.reset();
            draft.reset(Kind::None, {});
            return;
        }
        if (name == "ENDSEC" || name == "EOF") {
            ended = name == "EOF";
            endPolyline();
            section = Section::None;
            block.reset();
            draft.reset(Kind::None, {});
            return;
        }
        Kind kind = kindOf(name);
        // Within BLOCKS, entities count once a BLOCK draft is finished and until its ENDBLK is.
        const bool entities = section == Section::Entities || (section == Section::Blocks && block);
        if (section == Section::Tables) {
            kind = kind == Kind::Layer ? Kind::Layer : Kind::None;
        } else if (section == Section::Blocks && (kind == Kind::Block || kind == Kind::EndBlock)) {
            // The block is still the current one at this point; it changes when this BLOCK or
            // ENDBLK draft is finished, at the next code 0.
            endPolyline();
        } else if (!entities || kind == Kind::Layer || kind == Kind::Block || kind == Kind::EndBlock) {
            kind = Kind::None;
        }
        if (entities && kind != Kind::Vertex && kind != Kind::SeqEnd && polyline) {
            endPolyline();  // a POLYLINE without its SEQEND
        }
        if (entities && kind == Kind::None && !name.empty()) {
            count(g.unread, name);
        }
        draft.reset(kind, name);
    }

    void groupOfDraft(int code, std::string_view value) {
        Draft& d = draft;
        if (const int slot = slotOf(code); slot >= 0) {
            // In an LWPOLYLINE these three codes repeat for every vertex, and a single slot would
            // hold just the last. Elsewhere a repeated code overwrites the earlier value.
            if (d.kind == Kind::LwPolyline && (slot == X0 || slot == Y0 || slot == R42)) {
                lwVertexGroup(slot, value);
                return;
            }
            double real = 0;
            if (!readReal(value, real)) {
                d.bad = true;
                return;
            }
            d.v[slot] = real;
            d.seen |= bit(slot);
            return;
        }
        switch (code) {
            case 5:
                d.handle = dxf::handle(value).value_or(d.handle);
                break;
            case 8:
                d.layer = layerNamed(trimmed(value));
                break;
            case 1:
                // The value is not trimmed, since spaces belong to the text. Long MTEXT comes in
                // pieces of code 3 with the last in code 1, and joining them in file order
                // restores it.
                d.text.append(value);
                break;
            case 3:
                if (d.kind == Kind::MText) {
                    d.text.append(value);
                }
                break;
            case 2:
                d.name2.assign(trimmed(value));
                break;
            case 62:
            case 66:
            case 67:
            case 70:
            case 71: {
                long long n = 0;
                if (!readInt(value, n)) {
                    d.bad = true;
                    break;
                }
                (code == 62   ? d.i62
                 : code == 66 ? d.i66
                 : code == 67 ? d.i67
                 : code == 70 ? d.i70
                              : d.i71) = n;
                break;
            }
            default:
                break;
        }
    }

    void lwVertexGroup(int slot, std::string_view value) {
        Draft& d = draft;
        double real = 0;
        if (!readReal(value, real)) {
            d.bad = true;
            return;
        }
        if (slot == X0) {
            // Each x opens a vertex; y and bulge then go to the latest one. The groups 10=0, 20=0,
            // 42=1, 10=2, 20=0 give (0,0) with bulge 1 and (2,0) with none: a half circle and its
            // end. The bits in seen tell that some x and some y came, not that each vertex has its
            // y.
            d.vertices.push_back({real, 0.0, 0.0});
            d.seen |= bit(X0);
        } else if (d.vertices.empty()) {
            d.bad = true;  // a y or bulge before any x
        } else if (slot == Y0) {
            d.vertices.back().y = real;
            d.seen |= bit(Y0);
        } else {
            d.vertices.back().bulge = real;
        }
    }

    // Skipped entities are of a kind the model keeps but could not be completed; unread ones are
    // of a kind or space it does not keep.
    void skip(std::string_view name) { count(g.skipped, name); }

    template <class E>
    void keep(std::vector<E>& list, E e) {
        e.handle = draft.handle;
        e.layer = draft.layer;
        // The order is drawn at the time of storing, so an entity skipped earlier takes no number
        // and each list ascends, as entitiesInOrder requires.
        e.order = nextOrder();
        list.push_back(std::move(e));
    }

    void finishDraft() {
        Draft& d = draft;
        const bool paper = d.i67 == 1;
        // Structure comes first: layers, blocks and vertices are handed on before paper space and
        // the bad mark are looked at.
        switch (d.kind) {
            case Kind::None:
            case Kind::SeqEnd:
                if (d.kind == Kind::SeqEnd) {
                    endPolyline();
                }
                return;
            case Kind::Layer:
                finishLayer();
                return;
            case Kind::Block:
                finishBlock();
                return;
            case Kind::EndBlock:
                block.reset();
                return;
            case Kind::Vertex:
                finishVertex();
                return;
            default:
                break;
        }
        // Inside a block the flag has no effect. A paper space POLYLINE is opened nonetheless,
        // marked as not flat, so that its vertices are dropped with it.
        if (paper && !block) {
            count(g.unread, d.name + " (paper space)");
            if (d.kind == Kind::Polyline) {
                startPolyline(true);
            }
            return;
        }
        constexpr std::uint32_t kXY0 = bit(X0) | bit(Y0);
        constexpr std::uint32_t kXY1 = bit(X1) | bit(Y1);
        EntitySet& set = target();
        if (d.bad && d.kind != Kind::Polyline) {
            skip(d.name);
            return;
        }
        const Vec3 n = d.normal();
        switch (d.kind) {
            case Kind::Line:
                if (!d.has(kXY0 | kXY1)) {
                    return skip(d.name);
                }
                // A line's ends are world coordinates already, so the normal is not applied; the
                // same goes for a point.
                keep(set.lines, LineEntity{{}, d.point0(), d.point1()});
                return;
            case Kind::Point:
                if (!d.has(kXY0)) {
                    return skip(d.name);
                }
                keep(set.points, PointEntity{{}, d.point0()});
                return;
            case Kind::Circle: {
                if (!d.has(kXY0 | bit(R40))) {
                    return skip(d.name);
                }
                CircleEntity c;
                c.radius = d.v[R40];
                // The centre needs the original normal. Once it is in world coordinates, a circle
                // about -Z has the same points as one about +Z, so the mirrored one can be stored
                // as flat.
                c.centre = fromPlane(n, d.point0());
                c.normal = mirrored(n) ? kUnitZ : n;
                keep(set.circles, c);
                return;
            }
            case Kind::Arc: {
                if (!d.has(kXY0 | bit(R40) | bit(A50) | bit(A51))) {
                    return skip(d.name);
                }
                ArcEntity a;
                a.radius = d.v[R40];
                a.centre = fromPlane(n, d.point0());
                a.startAngle = d.v[A50] * kRadPerDeg;
                a.endAngle = d.v[A51] * kRadPerDeg;
                a.normal = n;
                // The ends also change places so that the arc still runs counter-clockwise: 0 to
                // 90 degrees becomes 90 to 180. The new start is computed first, as the old end is
                // overwritten next.
                if (mirrored(n)) {
                    // Seen from +Z the arc runs the other way: angle t becomes pi - t.
                    const double start = kPi - a.endAngle;
                    a.endAngle = kPi - a.startAngle;
                    a.startAngle = start;
                    a.normal = kUnitZ;
                }
                keep(set.arcs, a);
                return;
            }
            case Kind::Ellipse: {
                if (!d.has(kXY0 | kXY1 | bit(R40))) {
                    return skip(d.name);
                }
                EllipseEntity e;
                // Centre and major axis are in world coordinates, the axis relative to the centre,
                // so neither passes through fromPlane. Groups 41 and 42 are parameters in radians,
                // unlike the degrees of an ARC; without them the ellipse is whole.
                e.centre = d.point0();
                e.majorAxis = d.point1();
                e.normal = n;
                e.ratio = d.v[R40];
                e.startParam = d.get(R41, 0.0);
                e.endParam = d.get(R42, 2.0 * kPi);
                keep(set.ellipses, e);
                return;
            }
            case Kind::LwPolyline: {
                if (d.vertices.empty() || !d.has(kXY0 | bit(Y0))) {
                    return skip(d.name);
                }
                PolylineEntity p;
                p.vertices = std::move(d.vertices);
                p.elevation = d.get(Elev, 0.0);
                p.closed = (d.i70 & 1) != 0;
                p.normal = n;
                flatten(p);
                keep(set.polylines, std::move(p));
                return;
            }
            case Kind::Polyline:
                startPolyline(false);
                return;
            case Kind::Text:
            case Kind::MText: {
                if (!d.has(kXY0 | bit(R40))) {
                    return skip(d.name);
                }
                TextEntity t;
                t.height = d.v[R40];
                t.rotation = d.get(A50, 0.0) * kRadPerDeg;
                t.normal = n;
                // MTEXT's point is in world coordinates, TEXT's in its plane.
                t.insertion = d.kind == Kind::MText ? d.point0() : fromPlane(n, d.point0());
                t.text = std::move(d.text);
                keep(d.kind == Kind::MText ? set.mtexts : set.texts, std::move(t));
                return;
            }
            case Kind::Insert: {
                if (!d.has(kXY0) || d.name2.empty()) {
                    return skip(d.name);
                }
                InsertEntity e;
                auto [at, added] = insertNames.try_emplace(upper(d.name2),
                                                           static_cast<std::uint32_t>(insertNameList.size()));
                // The first use of a name gives it the next index and later uses share it; upper
                // case makes Door and DOOR one name.
                if (added) {
                    insertNameList.push_back(at->first);
                }
                e.block = at->second;
                e.insertion = d.point0();
                e.scale = {d.get(R41, 1.0), d.get(R42, 1.0), d.get(R43, 1.0)};
                e.rotation = d.get(A50, 0.0) * kRadPerDeg;
                e.normal = n;
                e.columns = static_cast<std::uint16_t>(clampCount(d.i70 == 0 ? 1 : d.i70));
                e.rows = static_cast<std::uint16_t>(clampCount(d.i71 == 0 ? 1 : d.i71));
                e.columnSpacing = d.get(R44, 0.0);
                e.rowSpacing = d.get(R45, 0.0);
                keep(set.inserts, e);
                return;
            }
            default:
                return;
        }
    }

    // A polyline in a mirrored plane is turned over: x and the bulges change sign.
    static void flatten(PolylineEntity& p) {
        // Mirroring reverses the sense of a turn, hence the bulge, and the plane's z points down,
        // hence the elevation. Vertex (3,2) at elevation 5 becomes (-3,2) at -5, the same world
        // point that fromPlane finds for the old normal.
        if (!mirrored(p.normal)) {
            return;
        }
        for (auto& v : p.vertices) {
            v.x = -v.x;
            v.bulge = -v.bulge;
        }
        p.elevation = -p.elevation;
        p.normal = kUnitZ;
    }

    void startPolyline(bool paper) {
        const Draft& d = draft;
        // 8, 16 and 64: a 3D polyline, a mesh, a face mesh; not flat.
        polylineFlat = !paper && (d.i70 & (8 | 16 | 64)) == 0 && !d.bad;
        polylinePaper = paper;
        if (!paper && !polylineFlat) {
            count(g.unread, (d.i70 & 8) != 0 ? "POLYLINE (3D)" : "POLYLINE (mesh)");
        }
        // The header's groups are copied now because the first VERTEX reuses the draft. The
        // elevation of this kind is in group 30, where LWPOLYLINE has 38.
        PolylineEntity p;
        p.handle = d.handle;
        p.layer = d.layer;
        p.elevation = d.get(Z0, 0.0);
        p.closed = (d.i70 & 1) != 0;
        p.normal = d.normal();
        p.lightweight = false;
        polyline = std::move(p);
    }

    void finishVertex() {
        if (!polyline || !polylineFlat) {
            return;
        }
        const Draft& d = draft;
        // 16: a spline's frame point, not on the curve.
        if ((d.i70 & 16) != 0) {
            return;
        }
        if (d.bad || !d.has(bit(X0) | bit(Y0))) {
            // One broken vertex gives up the whole polyline. Clearing the flag makes the later
            // vertices and endPolyline pass it by, so it is counted once.
            polylineFlat = false;
            skip("POLYLINE");
            return;
        }
        polyline->vertices.push_back({d.v[X0], d.v[Y0], d.get(R42, 0.0)});
    }

    void endPolyline() {
        // Called from SEQEND, from the next entity, at section ends and in finish(); after the
        // first call polyline is empty and the others do nothing.
        if (!polyline) {
            return;
        }
        PolylineEntity p = std::move(*polyline);
        polyline.reset();
        // Whatever cleared the flag has counted the polyline already.
        if (!polylineFlat) {
            return;
        }
        if (p.vertices.empty()) {
            skip("POLYLINE");
            return;
        }
        flatten(p);
        // keep() does not serve here: the draft may by now be a VERTEX or a SEQEND, so handle and
        // layer are those taken from the header.
        p.order = nextOrder();
        target().polylines.push_back(std::move(p));
    }

    void finishLayer() {
        const Draft& d = draft;
        if (d.name2.empty()) {
            return;
        }
        Layer& layer = g.layers[layerNamed(d.name2)];
        // The sign of the colour number is the on/off switch: -3 is colour 3 on a layer that is
        // off. An entity may have created the layer earlier; this fills in its properties.
        layer.colour = static_cast<int>(std::clamp<long long>(d.i62 < 0 ? -d.i62 : d.i62, 0, 32767));
        layer.on = d.i62 >= 0;
        layer.frozen = (d.i70 & 1) != 0;
    }

    void finishBlock() {
        const Draft& d = draft;
        Block b;
        b.name = d.name2;
        b.base = {d.get(X0, 0.0), d.get(Y0, 0.0), d.get(Z0, 0.0)};
        g.blocks.push_back(std::move(b));
        block = static_cast<std::uint32_t>(g.blocks.size() - 1);
    }

    // Inserts name blocks by name: each name now becomes its block, and an insert of a block that
    // the file lacks is skipped.
    void resolveInserts() {
        std::unordered_map<std::string, std::uint32_t> byName;
        for (std::size_t i = 0; i < g.blocks.size(); ++i) {
            // try_emplace keeps the first block of a name, as findBlock does.
            byName.try_emplace(upper(g.blocks[i].name), static_cast<std::uint32_t>(i));
        }
        // Signed 64 bits hold every 32-bit index and -1 for a name with no block.
        std::vector<std::int64_t> resolved(insertNameList.size(), -1);
        for (std::size_t i = 0; i < insertNameList.size(); ++i) {
            if (auto at = byName.find(insertNameList[i]); at != byName.end()) {
                resolved[i] = at->second;
            }
        }
        auto resolve = [&](EntitySet& set) {
            auto& list = set.inserts;
            // The predicate also rewrites the index, turning it from a name number into a block
            // number. It may therefore run just once over a list: a second pass would take block
            // numbers for name numbers.
            const auto kept = std::remove_if(list.begin(), list.end(), [&](InsertEntity& e) {
                if (resolved[e.block] < 0) {
                    count(g.skipped, "INSERT (no such block)");
                    return true;
                }
                e.block = static_cast<std::uint32_t>(resolved[e.block]);
                return false;
            });
            list.erase(kept, list.end());
        };
        resolve(g.model);
        for (Block& b : g.blocks) {
            resolve(b.entities);
        }
    }

    // Lists grown by doubling hold up to twice what they need: a drawing of a million lines keeps
    // only the lines.
    static void fit(EntitySet& set) {
        set.lines.shrink_to_fit();
        set.points.shrink_to_fit();
        set.circles.shrink_to_fit();
        set.arcs.shrink_to_fit();
        set.ellipses.shrink_to_fit();
        set.polylines.shrink_to_fit();
        set.texts.shrink_to_fit();
        set.mtexts.shrink_to_fit();
        set.inserts.shrink_to_fit();
    }

    Geometry finish() {
        // The file may stop without a final code 0, so the last draft and polyline are closed
        // first. Inserts are resolved when all blocks are known, and before fit, which then trims
        // the lists after the removal.
        finishDraft();
        endPolyline();
        resolveInserts();
        fit(g.model);
        for (Block& b : g.blocks) {
            fit(b.entities);
        }
        return std::move(g);
    }
};

GeometryReader::GeometryReader() : state_(std::make_unique<State>()) {}
GeometryReader::~GeometryReader() = default;

void GeometryReader::tag(int code, std::string_view value) {
    state_->tag(code, value);
}

void GeometryReader::reserveLines(std::size_t lines) {
    state_->g.model.lines.reserve(lines);
}

bool GeometryReader::ended() const {
    return state_->ended;
}

bool GeometryReader::wantsGroups() const {
    // Without a draft, tag() would ignore the groups up to the next code 0, so the caller may skip
    // them. Awaiting is the exception: its code 2 names the section.
    return state_->section == State::Section::Awaiting || state_->draft.kind != Kind::None;
}

Geometry GeometryReader::finish() {
    Geometry g = state_->finish();
    // The old state was emptied by the move; a new one makes the reader ready for another file,
    // with layer 0 in place.
    state_ = std::make_unique<State>();
    return g;
}

Result<Geometry> readGeometry(const std::filesystem::path& file) {
    std::optional<dxf::TagError> failure;
    const FileDescriptor fd = dxf::openTagFile(file, failure);
    GeometryReader reader;
    if (fd.valid()) {
        // A drawing is mostly lines, each of them 80 bytes or more of text: room for that many
        // spares the copies of growing; the pages never written are never taken.
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
            // A file of 8,000,000 bytes reserves 100,000 lines. If fstat fails, the read goes on
            // without room set aside.
            reader.reserveLines(static_cast<std::size_t>(st.st_size) / 80);
        }
        dxf::TagReader tags(fd.get());
        dxf::Tag tag;
        while (true) {
            if (!reader.wantsGroups()) {
                tags.skipOtherPairs();
            }
            // A false result means the end of the tags or an error; tags.error() after the loop
            // tells which.
            if (!tags.next(tag)) {
                break;
            }
            reader.tag(tag.code, tag.value.text);
            if (reader.ended()) {
                break;
            }
        }
        failure = tags.error();
    }
    // On a failure the geometry read so far is dropped; the caller gets file, line and reason.
    if (failure) {
        return Failure{win32::fromUtf8(file.string()) + L":" + std::to_wstring(failure->line) + L": " +
                       win32::fromUtf8(failure->reason)};
    }
    return reader.finish();
}

}  // namespace morvane
