"""Checks the geometry read from real drawings against an independent reader.

Usage: geometry_check.py REPORT
REPORT holds, per drawing, a line D<TAB>FILE<TAB>PRECISION<TAB>MINX<TAB>MINY<TAB>MAXX<TAB>MAXY (or
"empty" for the box), then one line E<TAB>HANDLE<TAB>KIND<TAB>LENGTH<TAB>AREA per model-space entity
("-" where it has none). Every figure must agree with ezdxf's to within half a unit of the last
printed decimal. Prints one line per problem and exits 1 when there is any.
"""
import math
import os
import sys
from multiprocessing import Pool

import ezdxf
from ezdxf import bbox
from ezdxf.math import Vec3

READ = {"LINE", "POINT", "CIRCLE", "ARC", "ELLIPSE", "LWPOLYLINE", "POLYLINE", "TEXT", "MTEXT", "INSERT"}
MAX_DEPTH = 16


def arc_span(start, end):
    span = (end - start) % 360.0
    return span if span > 0 else 360.0


def bulge_length(p, q, bulge):
    chord = math.dist(p, q)
    if bulge == 0 or chord == 0:
        return chord
    theta = abs(4 * math.atan(bulge))
    return chord / (2 * math.sin(theta / 2)) * theta


def bulge_segment_area(p, q, bulge):
    chord = math.dist(p, q)
    if bulge == 0 or chord == 0:
        return 0.0
    theta = 4 * math.atan(bulge)
    r = chord / (2 * math.sin(abs(theta) / 2))
    piece = r * r / 2 * (abs(theta) - math.sin(abs(theta)))
    return piece if theta > 0 else -piece


def polyline_points(e):
    """(x, y, bulge) in the plane of the polyline, and whether it is closed."""
    if e.dxftype() == "LWPOLYLINE":
        return [(x, y, b) for x, y, b in e.get_points("xyb")], e.closed
    return [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in e.vertices], e.is_closed


def polyline_figures(e):
    pts, closed = polyline_points(e)
    n = len(pts)
    segments = n if closed else n - 1
    length = sum(bulge_length(pts[i][:2], pts[(i + 1) % n][:2], pts[i][2]) for i in range(max(segments, 0)))
    if not closed:
        return length, None
    twice = sum(pts[i][0] * pts[(i + 1) % n][1] - pts[(i + 1) % n][0] * pts[i][1] for i in range(n))
    arcs = sum(bulge_segment_area(pts[i][:2], pts[(i + 1) % n][:2], pts[i][2]) for i in range(n))
    return length, abs(twice / 2 + arcs)


def ellipse_length(e):
    # A fine flattening: its chords fall short of the curve by far less than any printed decimal.
    pts = list(e.flattening(1e-7 * max(e.dxf.major_axis.magnitude, 1e-12)))
    return sum(a.distance(b) for a, b in zip(pts, pts[1:]))


def figures(e):
    kind = e.dxftype()
    if kind == "LINE":
        return e.dxf.start.distance(e.dxf.end), None
    if kind == "CIRCLE":
        return 2 * math.pi * e.dxf.radius, math.pi * e.dxf.radius ** 2
    if kind == "ARC":
        return e.dxf.radius * math.radians(arc_span(e.dxf.start_angle, e.dxf.end_angle)), None
    if kind == "ELLIPSE":
        whole = math.isclose(abs(e.dxf.end_param - e.dxf.start_param), 2 * math.pi, abs_tol=1e-9)
        major = e.dxf.major_axis.magnitude
        area = math.pi * major * major * e.dxf.ratio if whole else None
        return ellipse_length(e), area
    if kind in ("LWPOLYLINE", "POLYLINE"):
        return polyline_figures(e)
    return None, None


def primitives(entities, depth=0):
    """The entities of the kinds read, inserts placed by ezdxf's own explosion."""
    for e in entities:
        kind = e.dxftype()
        if kind == "INSERT":
            if depth < MAX_DEPTH:
                try:
                    yield from primitives(e.virtual_entities(), depth + 1)
                except Exception:  # noqa: BLE001 - an insert ezdxf cannot place adds nothing
                    pass
        elif kind == "POLYLINE" and not (e.is_2d_polyline):
            continue
        elif kind in READ:
            yield e


def expected_box(msp, sagitta):
    box = bbox.BoundingBox()
    for e in primitives(msp):
        kind = e.dxftype()
        if kind == "TEXT":
            box.extend([e.ocs().to_wcs(e.dxf.insert)])
        elif kind == "MTEXT":
            box.extend([e.dxf.insert])
        elif kind in ("CIRCLE", "ARC", "ELLIPSE"):
            # ezdxf boxes a curve by the Bezier curves that stand for it, which stray from the
            # curve by up to 1e-4 of its size; its flattening lies on the curve, within `sagitta`
            # of its extremes.
            box.extend(e.flattening(sagitta))
        elif kind in ("LWPOLYLINE", "POLYLINE"):
            for part in e.virtual_entities():  # lines and arcs
                if part.dxftype() == "ARC":
                    box.extend(part.flattening(sagitta))
                else:
                    box.extend([part.dxf.start, part.dxf.end])
        else:
            box.extend(bbox.extents([e]))
    return box


def close(a, b, tol):
    return abs(a - b) <= tol + 1e-9 * max(abs(a), abs(b))


def check(block):
    head, entities = block
    _, path, prec, *box = head
    tol = 0.5 * 10 ** -min(max(int(prec), 0), 8)
    problems = []
    try:
        doc = ezdxf.readfile(path)
    except Exception:  # noqa: BLE001 - a file it cannot read is left to the crash check
        return problems, 0
    msp = doc.modelspace()
    for _, handle, kind, length, area in entities:
        e = doc.entitydb.get(handle)
        if e is None:
            problems.append(f"{path}: entity {handle} ({kind}) unknown to ezdxf")
            continue
        want_length, want_area = figures(e)
        for name, got, want in (("length", length, want_length), ("area", area, want_area)):
            if (got == "-") != (want is None):
                problems.append(f"{path}: {kind} {handle} {name} {got} vs {want}")
            elif want is not None and not close(float(got), want, tol):
                problems.append(f"{path}: {kind} {handle} {name} {got} vs {want:.10g}")
    want = expected_box(msp, tol / 4)
    if box == ["empty"]:
        if want.has_data:
            problems.append(f"{path}: no extents, ezdxf has {want.extmin} {want.extmax}")
    elif not want.has_data:
        problems.append(f"{path}: extents {box}, ezdxf has none")
    else:
        got = [float(v) for v in box]
        expect = [want.extmin.x, want.extmin.y, want.extmax.x, want.extmax.y]
        if not all(close(g, w, tol) for g, w in zip(got, expect)):
            problems.append(f"{path}: extents {got} vs {expect}")
    return problems, len(entities)


def main():
    blocks = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts[0] == "D":
                blocks.append((parts, []))
            elif parts[0] == "E" and blocks:
                blocks[-1][1].append(parts)
    with Pool(min(4, os.cpu_count() or 1)) as pool:
        results = pool.map(check, blocks, chunksize=4)
    problems = [p for r, _ in results for p in r]
    for p in problems[:200]:
        print(p)
    print(f"checked {len(blocks)} drawings, {sum(n for _, n in results)} entities, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
