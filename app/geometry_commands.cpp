// The geometry of the drawing in use and the commands that measure it. Figures go through the
// host's conversions (mvdbRToS, mvdbAngToS) with the drawing's own settings, and points come in
// through the host's point input, so that what is typed and what is shown follow the units.
#include "app/geometry_commands.h"

#include <host/mvhost.h>
#include <morvane/dxf_tags.h>
#include <morvane/geometry_reader.h>
#include <morvane/host_state.h>
#include <win32/format.h>
#include <win32/text.h>
#include <win32/ui.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morv {
namespace {

using morvane::EntityKind;
using morvane::EntityRef;
using morvane::Geometry;
using morvane::Vec3;

// Empty when no file is open and also when the open file's geometry could not be read, so the
// commands test for null before they measure.
std::unique_ptr<Geometry>& geometry() {
    static std::unique_ptr<Geometry> g;
    return g;
}

void write(const std::wstring& text) {
    win32::currentUserInterface().write(text);
}

void say(const std::wstring& line) {
    write(line + L"\n");
}

void refuse(const std::wstring& reason) {
    say(reason);
    morvane::refuseLine(reason);
}

// A number that the conversions cannot write (not a number, infinite) as printf writes it.
std::wstring unwritable(double v) {
    // Not a number has to be tested first: it compares false with 0 and would otherwise come out
    // as "inf".
    return std::isnan(v) ? L"nan" : v < 0 ? L"-inf" : L"inf";
}

// A length in the drawing's units.
std::wstring len(double v) {
    wchar_t text[512];
    // The two -1 arguments ask for the drawing's own units and precision.
    return mvdbRToS(v, -1, -1, text) == MVRT_NORM ? std::wstring(text) : unwritable(v);
}

// A plain number (a scale, a ratio, a bulge) at the drawing's precision: decimal, or scientific
// when the drawing's lengths are.
std::wstring plain(double v) {
    wchar_t text[512];
    // Feet and inches make no sense for a ratio: with LUNITS 4 a scale of 1.5 would be written as
    // a length in inches. Every mode but 1, scientific, therefore becomes 2, decimal.
    const int units = ShareMVSysVar::getLUNITS() == 1 ? 1 : 2;
    return mvdbRToS(v, units, -1, text) == MVRT_NORM ? std::wstring(text) : unwritable(v);
}

// A direction in the world (radians counter-clockwise from x) as the drawing shows angles: from
// ANGBASE, turning the way ANGDIR says.
std::wstring angle(double radians) {
    // With ANGBASE at 90 degrees and a direction of 30, radians becomes 180 - 30 = 150 degrees;
    // the conversion takes off the 90 and shows 60, which is 90 - 30.
    if (ShareMVSysVar::getANGDIR() == 1) {
        // The conversion shows the angle less ANGBASE; turned the other way it is ANGBASE less it.
        radians = 2.0 * ShareMVSysVar::getANGBASE() - radians;
    }
    wchar_t text[128];
    return mvdbAngToS(radians, -1, -1, text) == MVRT_NORM ? std::wstring(text) : unwritable(radians);
}

// An area: square inches with square feet beside them in the units of feet and inches, square
// units otherwise.
std::wstring area(double v) {
    const int lunits = ShareMVSysVar::getLUNITS();
    // In modes 3 and 4, engineering and architectural, a drawing unit is an inch, so 144 square
    // units make a square foot: 288 is shown with 2 beside it. Mode 2 in the calls keeps both
    // figures decimal, since an area cannot be written in feet and inches.
    if (lunits == 3 || lunits == 4) {
        wchar_t inches[512];
        wchar_t feet[512];
        const bool ok =
            mvdbRToS(v, 2, -1, inches) == MVRT_NORM && mvdbRToS(v / 144.0, 2, -1, feet) == MVRT_NORM;
        return ok ? std::wstring(inches) + L" square in. (" + feet + L" square ft.)"
                  : unwritable(v) + L" square in.";
    }
    return plain(v);
}

std::wstring point(const Vec3& p) {
    return L"X = " + len(p.x) + L"  Y = " + len(p.y) + L"  Z = " + len(p.z);
}

// Names and text from a drawing are outside text: shown with their control characters visible, so
// that a drawing cannot steer the terminal.
std::wstring text(std::string_view bytes) {
    return win32::visibleText(win32::fromUtf8(bytes));
}

std::wstring handleText(std::uint64_t handle) {
    return text(morvane::dxf::handleText(handle));
}

// ---- LIST ----

constexpr std::size_t kVerticesShown = 50;

// Both sorts of polyline share one EntityKind, so the name comes from the entity's own flag.
std::wstring kindLabel(const morvane::EntitySet& set, EntityRef ref) {
    if (ref.kind == EntityKind::Polyline) {
        return set.polylines[ref.index].lightweight ? L"LWPOLYLINE" : L"POLYLINE";
    }
    return text(morvane::entityKindName(ref.kind));
}

// The reference must belong to g.model, as those from findHandle and entitiesInOrder do, because
// its index is used unchecked. The whole listing is gathered in `out` and written in one go at the
// end.
void listEntity(const Geometry& g, EntityRef ref) {
    const morvane::EntitySet& set = g.model;
    const morvane::EntityBase& base = morvane::entityBase(set, ref);
    const morvane::Layer& layer = g.layers[base.layer];
    std::wstring out = kindLabel(set, ref) + L"  Layer: \"" + text(layer.name) + L"\"" +
                       (layer.on ? L"" : L" (off)") + (layer.frozen ? L" (frozen)" : L"") + L"  Handle = " +
                       handleText(base.handle) + L"\n";
    auto line = [&out](const std::wstring& s) { out += L"    " + s + L"\n"; };
    // Both are optional. The cases below use the length directly for the kinds that have one, but
    // test the area of ellipses and polylines, as an elliptical arc or an open polyline encloses
    // none.
    const auto length = morvane::entityLength(set, ref);
    const auto surface = morvane::entityArea(set, ref);
    switch (ref.kind) {
        case EntityKind::Line: {
            const auto& e = set.lines[ref.index];
            const Vec3 d{e.end.x - e.start.x, e.end.y - e.start.y, e.end.z - e.start.z};
            line(L"from point  " + point(e.start));
            line(L"  to point  " + point(e.end));
            // The angle leaves Z out. For a line straight up both deltas are 0, and atan2 gives 0
            // for that.
            line(L"Length = " + len(*length) + L",  Angle in XY Plane = " + angle(std::atan2(d.y, d.x)));
            line(L"Delta X = " + len(d.x) + L",  Delta Y = " + len(d.y) + L",  Delta Z = " + len(d.z));
            break;
        }
        case EntityKind::Point:
            line(L"at point  " + point(set.points[ref.index].at));
            break;
        case EntityKind::Circle: {
            const auto& e = set.circles[ref.index];
            line(L"center point  " + point(e.centre));
            line(L"Radius = " + len(e.radius));
            line(L"Circumference = " + len(*length));
            line(L"Area = " + area(*surface));
            break;
        }
        case EntityKind::Arc: {
            const auto& e = set.arcs[ref.index];
            line(L"center point  " + point(e.centre));
            line(L"Radius = " + len(e.radius));
            line(L"Start angle = " + angle(e.startAngle) + L",  End angle = " + angle(e.endAngle));
            line(L"Length = " + len(*length));
            break;
        }
        case EntityKind::Ellipse: {
            const auto& e = set.ellipses[ref.index];
            line(L"center point  " + point(e.centre));
            // majorAxis is a vector from the centre and not a point. A centre of (10, 5, 0) and an
            // axis of (4, 0, 0) give the end (14, 5, 0) and a major radius of 4.
            line(L"Major axis end  " +
                 point({e.centre.x + e.majorAxis.x, e.centre.y + e.majorAxis.y, e.centre.z + e.majorAxis.z}));
            line(L"Major radius = " + len(std::hypot(e.majorAxis.x, e.majorAxis.y, e.majorAxis.z)) +
                 L",  Radius ratio = " + plain(e.ratio));
            line(L"Length = " + len(*length));
            if (surface) {
                line(L"Area = " + area(*surface));
            }
            break;
        }
        case EntityKind::Polyline: {
            const auto& e = set.polylines[ref.index];
            line(std::wstring(e.closed ? L"Closed" : L"Open") + L", " + std::to_wstring(e.vertices.size()) +
                 L" vertices");
            // A long polyline is cut off so that it does not flood the output; its length and area
            // below are still those of the whole.
            for (std::size_t i = 0; i < e.vertices.size() && i < kVerticesShown; ++i) {
                std::wstring v = L"at point  " + point(morvane::vertexPoint(e, i));
                // A bulge of 0 is a straight segment, so only the vertices that begin an arc
                // mention it.
                if (e.vertices[i].bulge != 0.0) {
                    v += L"  bulge " + plain(e.vertices[i].bulge);
                }
                line(v);
            }
            // With 120 vertices, 50 have been listed and this line speaks of the other 70.
            if (e.vertices.size() > kVerticesShown) {
                line(L"... and " + std::to_wstring(e.vertices.size() - kVerticesShown) + L" more vertices");
            }
            line((e.closed ? L"Perimeter = " : L"Length = ") + len(*length));
            if (surface) {
                line(L"Area = " + area(*surface));
            }
            break;
        }
        case EntityKind::Text:
        case EntityKind::MText: {
            const auto& e = ref.kind == EntityKind::Text ? set.texts[ref.index] : set.mtexts[ref.index];
            line(L"insertion point  " + point(e.insertion));
            line(L"Height = " + len(e.height) + L",  Rotation angle = " + angle(e.rotation));
            line(L"Text = \"" + text(e.text) + L"\"");
            break;
        }
        case EntityKind::Insert: {
            const auto& e = set.inserts[ref.index];
            const morvane::Block& block = g.blocks[e.block];
            // The place is found by sending the block's base point through the insert's own
            // transform, so it is where that point really lands.
            const Vec3 at = morvane::insertTransform(e, block).point(block.base);
            line(L"Block name: \"" + text(block.name) + L"\"");
            line(L"at point  " + point(at));
            line(L"X scale factor = " + plain(e.scale.x) + L",  Y scale factor = " + plain(e.scale.y) +
                 L",  Z scale factor = " + plain(e.scale.z));
            line(L"Rotation angle = " + angle(e.rotation));
            // Only an insert that repeats its block has spacings worth showing; a single one is 1
            // by 1.
            if (e.columns > 1 || e.rows > 1) {
                line(L"Columns = " + std::to_wstring(e.columns) + L",  Rows = " + std::to_wstring(e.rows) +
                     L",  Column spacing = " + len(e.columnSpacing) + L",  Row spacing = " +
                     len(e.rowSpacing));
            }
            break;
        }
    }
    write(out);
}

// ---- Points ----

// Asks for a point; nullopt when the person ends (Enter) or cancels, `cancelled` telling which.
std::optional<Vec3> askPoint(const wchar_t* prompt, const Vec3* from, bool& cancelled,
                             int* status = nullptr) {
    // The base point is passed on only when `from` is given; otherwise the prompt gets a null
    // pointer and not the origin.
    double base[3] = {};
    if (from != nullptr) {
        base[0] = from->x;
        base[1] = from->y;
        base[2] = from->z;
    }
    double p[3] = {};
    const int got = mvedGetPoint(from != nullptr ? base : nullptr, prompt, p);
    if (status != nullptr) {
        *status = got;
    }
    // Enter and a keyword also give no point, yet they are not cancellations. Any other status is,
    // and *Cancel* is said here so that the callers can simply return.
    cancelled = got != MVRT_NORM && got != MVRT_NONE && got != MVRT_KWORD;
    if (got != MVRT_NORM) {
        if (cancelled) {
            say(L"*Cancel*");
        }
        return std::nullopt;
    }
    return Vec3{p[0], p[1], p[2]};
}

// For the commands that ask for their points. When it returns false the refusal has been made and
// the caller has only to return.
bool takesNothing(std::wstring_view rest, const wchar_t* usage) {
    if (!rest.empty()) {
        refuse(std::wstring(L"Usage: ") + usage + L" (the points are asked for)");
        return false;
    }
    return true;
}

// A word with characters outside printable ASCII cannot be a handle and gives nullopt; the callers
// treat that like a handle that no entity has.
std::optional<std::uint64_t> typedHandle(std::wstring_view word) {
    const auto ascii = win32::printableAscii(word);
    return ascii ? morvane::dxf::handle(*ascii) : std::nullopt;
}

// A block that inserts itself, directly or through others; empty when none does.
std::string selfInsertingBlock(const Geometry& g) {
    // New is not yet reached, Open is on the chain now being followed, and Done has been followed
    // to its end. Meeting an Open block again means that the chain has come back to it.
    enum class Mark : std::uint8_t { New, Open, Done };
    std::vector<Mark> marks(g.blocks.size(), Mark::New);
    // Depth first without recursion: a file's nesting is outside input.
    for (std::size_t start = 0; start < g.blocks.size(); ++start) {
        if (marks[start] != Mark::New) {
            continue;
        }
        // Each entry holds a block and the index of its next insert to follow. If A inserts B and
        // B inserts A, both are Open when B's insert is looked at, and A's name is returned.
        std::vector<std::pair<std::uint32_t, std::size_t>> stack{{static_cast<std::uint32_t>(start), 0}};
        marks[start] = Mark::Open;
        while (!stack.empty()) {
            // These refer into the stack, so they must not be used after the emplace_back or
            // pop_back below. That is why the index is advanced and the mark is set before those
            // calls.
            auto& [block, next] = stack.back();
            const auto& inserts = g.blocks[block].entities.inserts;
            if (next == inserts.size()) {
                marks[block] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const std::uint32_t child = inserts[next++].block;
            if (marks[child] == Mark::Open) {
                return g.blocks[child].name;
            }
            // A Done child is passed over: no loop was found below it. A block inserted in many
            // places is thus followed once, and sharing it is not mistaken for a loop.
            if (marks[child] == Mark::New) {
                marks[child] = Mark::Open;
                stack.emplace_back(child, 0);
            }
        }
    }
    return {};
}

// Gives text such as "HATCH 3, SPLINE 1", in the order of the list.
std::wstring counted(const std::vector<std::pair<std::string, std::uint64_t>>& list) {
    std::wstring out;
    for (const auto& [kind, n] : list) {
        out += (out.empty() ? L"" : L", ") + text(kind) + L" " + std::to_wstring(n);
    }
    return out;
}

}  // namespace

// The drawing's units must be in force already, since INSUNITS is read for the message. Nothing is
// returned: a failure is said and leaves no geometry.
void loadGeometry(const std::filesystem::path& file) {
    auto read = morvane::readGeometry(file);
    const std::wstring name = win32::visibleText(win32::fromUtf8(file.string()));
    if (!read) {
        // Without this the former drawing's geometry would stay and be measured as if it were this
        // one's.
        geometry().reset();
        say(L"The geometry of " + name + L" cannot be read (" + read.why() + L"); its units are in use.");
        return;
    }
    geometry() = std::make_unique<Geometry>(std::move(read).value());
    const Geometry& g = *geometry();
    const int insunits = ShareMVSysVar::getINSUNITS();
    const MvString* units = mvedGetUnitsValueString(static_cast<MvDb::UnitsValue>(insunits));
    std::wstring line = L"Opened " + name + L": " + std::to_wstring(g.entityCount()) + L" entities read";
    // Two different losses: kinds of entity that are not read at all, and entities that were left
    // out because a group was missing.
    if (!g.unread.empty()) {
        line += L" (not read: " + counted(g.unread) + L")";
    }
    if (!g.skipped.empty()) {
        line += L", " + std::to_wstring(g.skippedCount()) + L" skipped for a missing group (" +
                counted(g.skipped) + L")";
    }
    // A value with no name in the host is shown as its number.
    line += L", insertion units " +
            (units != nullptr ? std::wstring(units->kwszPtr()) : std::to_wstring(insunits));
    // A block that inserts itself does not stop the drawing from being used; the person is only
    // told how deep it is placed.
    if (const std::string loop = selfInsertingBlock(g); !loop.empty()) {
        line += L"; block \"" + text(loop) + L"\" inserts itself and is placed " +
                std::to_wstring(morvane::kMaxInsertDepth) + L" deep only";
    }
    say(line + L".");
}

void forgetGeometry() {
    geometry().reset();
}

// The pointer is good until the next loadGeometry or forgetGeometry, so each command fetches it
// anew.
const Geometry* geometryInUse() {
    return geometry().get();
}

// Takes handles or ALL from the command line, or asks for them when the line has none. Handles
// that are found are listed even if others in the same line are not.
void listCommand(std::wstring_view rest) {
    const Geometry* g = geometryInUse();
    std::wstring typed(rest);
    if (typed.empty()) {
        const auto answer =
            win32::currentUserInterface().readLine(L"Handles of the entities to list, or ALL: ");
        // The end of input and a line reading ^C both cancel aloud; a blank line ends the command
        // without a word.
        if (!answer || win32::trimBlanks(*answer) == L"^C") {
            say(L"*Cancel*");
            return;
        }
        // Copied into `typed` because `answer` ends with this block, while the words split off
        // below are views that need the text to stay.
        typed = win32::trimBlanks(*answer);
        if (typed.empty()) {
            return;
        }
    }
    if (g == nullptr || g->model.empty()) {
        say(L"The drawing has no geometry to list.");
        return;
    }
    std::vector<std::wstring_view> words;
    // For "  1A  2B" the blanks are trimmed, "1A" is taken and removed, and the next turn takes
    // "2B", where no blank is found and min gives the end of the text. Trailing blanks trim to
    // nothing, so no empty word is added.
    for (std::wstring_view r = typed; !r.empty();) {
        r = win32::trimBlanks(r);
        const std::size_t end = std::min(r.find_first_of(L" \t"), r.size());
        if (end > 0) {
            words.push_back(r.substr(0, end));
        }
        r.remove_prefix(end);
    }
    // ALL counts only when it stands alone, in upper or lower case. In "ALL 1A" it is looked up as
    // a handle like any other word.
    if (words.size() == 1 && win32::upperCase(words[0]) == L"ALL") {
        const auto all = morvane::entitiesInOrder(g->model);
        for (std::size_t i = 0; i < all.size() && i < kListAllBound; ++i) {
            listEntity(*g, all[i]);
        }
        // The listing above stops at kListAllBound; the rest are only counted.
        if (all.size() > kListAllBound) {
            say(L"... and " + std::to_wstring(all.size() - kListAllBound) + L" more entities (" +
                std::to_wstring(all.size()) + L" in all); LIST HANDLE lists any one.");
        }
        return;
    }
    // Unknown handles are gathered and refused in one message after the listing, spelled as they
    // were typed.
    std::wstring missing;
    for (const std::wstring_view word : words) {
        const auto handle = typedHandle(word);
        const auto ref = handle ? g->findHandle(*handle) : std::nullopt;
        if (!ref) {
            missing += (missing.empty() ? L"" : L", ") + std::wstring(word);
            continue;
        }
        listEntity(*g, *ref);
    }
    if (!missing.empty()) {
        refuse(L"LIST: no entity of model space has the handle " + missing + L".");
    }
}

// Enter or a cancellation at either prompt ends the command without a result. The first point goes
// into the second prompt as its base.
void distCommand(std::wstring_view rest) {
    if (!takesNothing(rest, L"DIST")) {
        return;
    }
    bool cancelled = false;
    const auto first = askPoint(L"First point: ", nullptr, cancelled);
    if (!first) {
        return;
    }
    const auto second = askPoint(L"Second point: ", &*first, cancelled);
    if (!second) {
        return;
    }
    // Second less first, so the signs give the direction of travel. From (5, 0, 0) to (2, 4, 0)
    // the deltas are -3 and 4, and the angle is about 127 degrees from x.
    const Vec3 d{second->x - first->x, second->y - first->y, second->z - first->z};
    say(L"Distance = " + len(morvane::distance(*first, *second)) + L", Angle in XY Plane = " +
        angle(std::atan2(d.y, d.x)) + L", Delta X = " + len(d.x) + L", Delta Y = " + len(d.y) +
        L", Delta Z = " + len(d.z));
}

void idCommand(std::wstring_view rest) {
    if (!takesNothing(rest, L"ID")) {
        return;
    }
    bool cancelled = false;
    if (const auto p = askPoint(L"Point: ", nullptr, cancelled)) {
        say(L"X = " + len(p->x) + L"  Y = " + len(p->y) + L"  Z = " + len(p->z));
    }
}

// Measures either an entity named by its handle or a polygon given corner by corner. The first
// prompt decides: the keyword Object leads to the entity, a point begins the polygon.
void areaCommand(std::wstring_view rest) {
    if (!takesNothing(rest, L"AREA")) {
        return;
    }
    bool cancelled = false;
    int status = 0;
    mvedInitGet(0, L"Object");
    auto first = askPoint(L"First corner point or [Object]: ", nullptr, cancelled, &status);
    // askPoint returns nullopt for the keyword as it does for Enter, so the status has to be
    // looked at before `first`.
    if (status == MVRT_KWORD) {
        const Geometry* g = geometryInUse();
        if (g == nullptr || g->model.empty()) {
            say(L"The drawing has no geometry to measure.");
            return;
        }
        // Asks again after a handle that will not do. A blank line, ^C or the end of input leaves
        // the loop, so it cannot go round forever on ended input.
        for (;;) {
            const auto answer =
                win32::currentUserInterface().readLine(L"Handle of a circle or closed polyline: ");
            if (!answer || win32::trimBlanks(*answer) == L"^C") {
                say(L"*Cancel*");
                return;
            }
            const std::wstring_view typed = win32::trimBlanks(*answer);
            if (typed.empty()) {
                return;
            }
            const auto handle = typedHandle(typed);
            const auto ref = handle ? g->findHandle(*handle) : std::nullopt;
            // Empty if the word is no handle, if no entity has it, or if the entity encloses no
            // area. Whether `ref` is set tells the last case from the others in the message below.
            const auto surface = ref ? morvane::entityArea(g->model, *ref) : std::nullopt;
            if (!surface) {
                say(ref ? L"That entity encloses no area: a circle, a whole ellipse or a closed polyline "
                          L"does."
                        : L"No entity of model space has that handle.");
                continue;
            }
            // The only other entities said to have an area are circles and whole ellipses, and for
            // those the length is called a circumference.
            const bool round = ref->kind != EntityKind::Polyline;
            say(L"Area = " + area(*surface) + (round ? L", Circumference = " : L", Perimeter = ") +
                len(*morvane::entityLength(g->model, *ref)));
            return;
        }
    }
    if (!first) {
        return;
    }
    std::vector<Vec3> corners{*first};
    for (;;) {
        // The base is always the latest corner. Its address is taken anew each turn, because
        // push_back may move the vector's contents.
        const auto next = askPoint(L"Next corner point (Enter to end): ", &corners.back(), cancelled);
        // Has to come before the test of `next`, which is empty both ways: a cancellation drops
        // the measurement, while Enter ends the list of corners and shows the result.
        if (cancelled) {
            return;
        }
        if (!next) {
            break;
        }
        corners.push_back(*next);
    }
    double perimeter = 0.0;
    // The remainder brings the last corner back to the first and so adds the closing side. For (0,
    // 0), (4, 0), (4, 3) the sides are 4, 3 and 5, in all 12. A single corner is measured against
    // itself, and two corners count their distance there and back.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        perimeter += morvane::distance(corners[i], corners[(i + 1) % corners.size()]);
    }
    say(L"Area = " + area(morvane::polygonArea(corners)) + L", Perimeter = " + len(perimeter));
}

void extentsCommand(std::wstring_view rest) {
    if (!rest.empty()) {
        refuse(L"Usage: EXTENTS");
        return;
    }
    const Geometry* g = geometryInUse();
    morvane::PlacementCut cut;
    // Without geometry a default Box stands in, and the test for an empty box then covers both a
    // drawing with no geometry and one with nothing to enclose.
    const morvane::Box box = g != nullptr ? morvane::extents(*g, &cut) : morvane::Box{};
    if (box.empty()) {
        say(L"The drawing has no geometry.");
        return;
    }
    say(L"Lower left corner:  " + point(box.min));
    say(L"Upper right corner: " + point(box.max));
    // Either limit means that the corners shown cover only what was placed, so the person is told
    // after them. Both messages can appear.
    if (cut.depth) {
        say(L"Block \"" + text(cut.block) + L"\" is nested more than " +
            std::to_wstring(morvane::kMaxInsertDepth) +
            L" deep (it inserts itself?): what lies deeper is left out.");
    }
    if (cut.budget) {
        say(L"Placing blocks stopped after " + std::to_wstring(morvane::kMaxPlacedEntities) +
            L" entities: what lies beyond is left out.");
    }
}

void distofCommand(std::wstring_view rest) {
    const std::wstring typed(rest);
    if (typed.empty()) {
        refuse(L"Usage: DISTOF TEXT");
        return;
    }
    double value = 0.0;
    // An embedded null would end the text early in c_str(), and what follows it would be ignored
    // unnoticed; such text is refused. The -1 reads the length in the drawing's own units.
    if (typed.find(L'\0') != std::wstring::npos || mvdbDistToF(typed.c_str(), -1, &value) != MVRT_NORM) {
        say(L"DISTOF: \"" + win32::visibleText(typed) + L"\" is not a length.");
        return;
    }
    // As ANGTOF shows its radians: 17 significant digits.
    char number[64];
    // Seventeen digits are enough to give back the same double: 0.1 is shown as
    // 0.10000000000000001. Sign, digits, point and exponent need far fewer than 64 characters, so
    // the conversion cannot run out of room.
    const auto end = std::to_chars(number, number + sizeof number, value, std::chars_format::general, 17).ptr;
    // to_chars writes no terminating null, so the length has to come from the end pointer.
    say(win32::fromUtf8(std::string_view(number, static_cast<std::size_t>(end - number))));
}

}  // namespace morv
