"""Checks drawings saved with changed units against their originals, with an independent reader.

Usage: drawing_check.py LIST
LIST has one line per drawing: ORIGINAL<TAB>SAVED<TAB>LIGHTING, where LIGHTING is 1 when the saved
file must hold LIGHTINGUNITS. Expected values are those below. Prints one line per problem and
exits 1 when there is any.
"""
import math
import os
import sys
from multiprocessing import Pool

import ezdxf

EXPECTED = {"$LUNITS": 4, "$LUPREC": 3, "$AUNITS": 1, "$AUPREC": 2, "$ANGDIR": 1, "$INSUNITS": 6, "$UNITMODE": 1}
ANGBASE_RADIANS = math.pi / 2
LIGHTING = 1
UNIT_VARS = set(EXPECTED) | {"$ANGBASE"}


def pairs(data):
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [(lines[i], lines[i + 1] if i + 1 < len(lines) else b"") for i in range(0, len(lines), 2)]


def code(line):
    try:
        return int(line.strip())
    except ValueError:
        return None


# System variables that drawings keep as dictionary variables (a writer's metadata holds others).
SYSTEM_DICTIONARY_VARIABLES = {
    "CANNOSCALE", "DIMASSOC", "DRAWORDERCTL", "FIELDEVAL", "HALOGAP", "HIDETEXT", "HIDEXREFSCALES", "INDEXCTL",
    "INTERSECTIONCOLOR", "INTERSECTIONDISPLAY", "LIGHTINGUNITS", "MSLTSCALE", "OBSCUREDCOLOR", "OBSCUREDLTYPE",
    "PROJECTNAME", "SORTENTS", "WIPEOUTFRAME", "XCLIPFRAME"}


def variable_dictionary(doc):
    """The dictionary the root names whose dictionary variables are system variables, or None."""
    for _, entry in doc.rootdict.items():
        if getattr(entry, "dxftype", lambda: "")() != "DICTIONARY":
            continue
        if any(name in SYSTEM_DICTIONARY_VARIABLES and getattr(value, "dxftype", lambda: "")() == "DICTIONARYVAR"
               for name, value in entry.items()):
            return entry
    return None


def lighting_value(doc):
    """LIGHTINGUNITS of the variable dictionary."""
    variables = variable_dictionary(doc)
    entry = variables.get("LIGHTINGUNITS") if variables is not None else None
    return entry.dxf.value if entry is not None and hasattr(entry, "dxf") else None


def without_new_objects(a, b):
    """b without the objects whose handles a does not have (the added dictionary variable)."""
    handles = {v.strip() for k, (c, v) in enumerate(a)
               if code(c) == 5 and not (k > 0 and a[k - 1][1].strip() == b"$HANDSEED")}
    out = []
    j = 0
    while j < len(b):
        if (code(b[j][0]) == 0 and j + 1 < len(b) and code(b[j + 1][0]) == 5
                and b[j + 1][1].strip() not in handles):
            j += 1
            while j < len(b) and code(b[j][0]) != 0:
                j += 1
            continue
        out.append(b[j])
        j += 1
    return out


def compare_bytes(original, saved, path):
    """Every difference is a unit value, the handle seed, or an added unit line or object."""
    a, b = pairs(original), pairs(saved)
    b = without_new_objects(a, b)
    crlf = original.split(b"\n", 1)[0].endswith(b"\r")
    i = j = 0
    prev = None
    while i < len(a) or j < len(b):
        if i < len(a) and j < len(b) and a[i] == b[j]:
            prev = a[i]
            i += 1
            j += 1
            continue
        if j >= len(b):
            return f"{path}: saved file ends early at pair {i}"
        bc, bv = b[j]
        if crlf and not (bc.endswith(b"\r") and bv.endswith(b"\r")):
            return f"{path}: added or changed line without CR LF at pair {j}"
        name = prev[1].strip().decode("latin-1") if prev and code(prev[0]) == 9 else ""
        if i < len(a) and code(a[i][0]) == code(bc) and (name in UNIT_VARS or name == "$HANDSEED"):
            i += 1
            j += 1
            prev = b[j - 1]
            continue
        if i < len(a) and code(bc) == 1 and code(a[i][0]) == 1:
            i += 1  # the value of the lighting units' dictionary variable
            j += 1
            continue
        if code(bc) == 9 and bv.strip().decode("latin-1") in UNIT_VARS:
            j += 2  # an added header variable and its value
            continue
        if code(bc) == 0 and bv.strip() == b"SECTION" and j + 1 < len(b) and b[j + 1][1].strip() == b"HEADER":
            j += 2  # an added header: its variables follow, then its end
            while j < len(b) and code(b[j][0]) == 9:
                j += 2
            j += 1
            continue
        if code(bc) == 3 and bv.strip() == b"LIGHTINGUNITS":
            j += 2
            continue
        return f"{path}: differs at pair {i} of the original ({a[i] if i < len(a) else 'end'!r} vs {b[j]!r})"
    return None


def read_drawing(path):
    """ezdxf's reader; its readfile takes a file with a byte order mark for no drawing, its reader of
    text reads one when the mark is taken off as text."""
    with open(path, "rb") as f:
        marked = f.read(3) == b"\xef\xbb\xbf"
    if not marked:
        return ezdxf.readfile(path)
    with open(path, encoding="utf-8-sig", errors="surrogateescape") as f:
        return ezdxf.read(f)


def audit_errors(doc):
    return {(e.code, e.message) for e in doc.audit().errors}


def check(line):
    original, saved, lighting = line.split("\t")
    problems = []
    with open(original, "rb") as f:
        a = f.read()
    with open(saved, "rb") as f:
        b = f.read()
    diff = compare_bytes(a, b, saved)
    if diff:
        problems.append(diff)
    try:
        before = read_drawing(original)
    except Exception:  # noqa: BLE001 - a file it cannot read is compared byte for byte only
        return problems
    try:
        doc = read_drawing(saved)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        return problems + [f"{saved}: ezdxf cannot read it: {e}"]
    for name, value in EXPECTED.items():
        got = doc.header.get(name)
        if got != value:
            problems.append(f"{saved}: {name} is {got!r}, not {value}")
    angbase = doc.header.get("$ANGBASE")
    if angbase is None or math.radians(angbase) != ANGBASE_RADIANS:
        problems.append(f"{saved}: $ANGBASE is {angbase!r}")
    if lighting.strip() == "1" and lighting_value(doc) not in (LIGHTING, str(LIGHTING)):
        problems.append(f"{saved}: LIGHTINGUNITS is {lighting_value(doc)!r}")
    new_errors = audit_errors(doc) - audit_errors(before)
    if new_errors:
        problems.append(f"{saved}: new audit errors {sorted(new_errors)[:3]}")
    return problems


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        items = [line.rstrip("\n") for line in f if line.strip()]
    with Pool(min(4, os.cpu_count() or 1)) as pool:
        results = pool.map(check, items, chunksize=16)
    problems = [p for r in results for p in r]
    for p in problems:
        print(p)
    print(f"checked {len(items)} drawings, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
