"""Writes drawings with ezdxf, in every version it writes and in the shapes real files come in.

Usage: make_ezdxf_drawings.py FOLDER
Prints one line per drawing: PATH<TAB>PLACE, where PLACE is 1 when the drawing has a variable
dictionary (so that LIGHTINGUNITS has a place), 0 when not.
"""
import os
import sys

import ezdxf

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]


def variants(version):
    """(name, with a variable dictionary, its extended data, a byte order mark, CR LF)"""
    yield "plain", False, False, False, False
    if version != "R12":
        yield "vars", True, False, False, False
        yield "vars-xdata", True, True, False, False
        yield "vars-bom", True, False, True, False
        yield "vars-crlf", True, False, False, True
    yield "bom-crlf", False, False, True, True


def make(folder, version, name, variables, xdata, bom, crlf):
    doc = ezdxf.new(version)
    doc.modelspace().add_line((0, 0), (1, 1))
    if variables:
        # ezdxf makes the variable dictionary for the wipeout frame; it is the root's dictionary
        # that holds that system variable.
        doc.set_wipeout_variables(frame=0)
        vd = next(e for _, e in doc.rootdict.items()
                  if e.dxftype() == "DICTIONARY" and "WIPEOUTFRAME" in e)
        vd.add_dict_var("HIDETEXT", "1")
        vd.add_dict_var("DIMASSOC", "2")
        if xdata:
            doc.appids.new("MORVTEST")
            vd.set_xdata("MORVTEST", [(1000, "kept"), (1070, 7)])
    path = os.path.join(folder, f"{version}-{name}.dxf")
    doc.saveas(path)
    with open(path, "rb") as f:
        data = f.read()
    if crlf:
        data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    if bom:
        data = b"\xef\xbb\xbf" + data
    with open(path, "wb") as f:
        f.write(data)
    return path


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for version in VERSIONS:
        for name, variables, xdata, bom, crlf in variants(version):
            path = make(folder, version, name, variables, xdata, bom, crlf)
            print(f"{path}\t{1 if variables else 0}")


if __name__ == "__main__":
    main()
