"""An independent DXF reader and writer for the DXF filter's tests.

  dxf_outside.py dump FILE   prints the model-space entities of FILE, one sorted line each
  dxf_outside.py make FILE   writes a drawing to FILE with the outside writer and prints the
                             lines a reader must find in it (the entities it cannot carry,
                             TEXT and INSERT, are written but not listed)

Exit code 3 when the outside library is not installed.
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def num(v):
    s = "%.6f" % (round(v, 6) + 0.0)
    return "0.000000" if s == "-0.000000" else s


def pts(points):
    return " ".join(num(c) for p in points for c in (p[0], p[1], p[2]))


def dump(doc):
    out = []
    for e in doc.modelspace():
        t = e.dxftype()
        head = "%s %s %s" % (e.dxf.layer, e.dxf.get("linetype", "BYLAYER").upper(), t)
        if t == "LINE":
            out.append("%s %s" % (head, pts([e.dxf.start, e.dxf.end])))
        elif t == "CIRCLE":
            out.append("%s %s %s" % (head, pts([e.dxf.center]), num(e.dxf.radius)))
        elif t == "ARC":
            out.append("%s %s %s %s %s" % (head, pts([e.dxf.center]), num(e.dxf.radius),
                                           num(e.dxf.start_angle % 360), num(e.dxf.end_angle % 360)))
        elif t == "LWPOLYLINE":
            z = e.dxf.get("elevation", 0)
            head = head.replace("LWPOLYLINE", "POLY")
            out.append("%s %d %s" % (head, int(e.closed), pts([(x, y, z) for x, y in e.get_points("xy")])))
        elif t == "POLYLINE":
            head = head.replace("POLYLINE", "POLY")
            out.append("%s %d %s" % (head, int(e.is_closed), pts([v.dxf.location for v in e.vertices])))
        else:
            out.append("other " + t)
    # The reader adds a "Defpoints" layer to every document it loads.
    layers = sorted(layer.dxf.name for layer in doc.layers if layer.dxf.name.lower() != "defpoints")
    return sorted(out) + ["layers " + ",".join(layers)]


def make(path):
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = 4
    for name in ("1", "2", "3"):
        doc.layers.add(name)
    doc.linetypes.add("DASHED_X", pattern=[0.75, 0.5, -0.25], description="dashed")
    msp = doc.modelspace()
    for i in range(12):
        msp.add_line((i * 1.5, -i, 0), (i + 0.125, 7.25, 0.5 * i), dxfattribs={"layer": str(1 + i % 3)})
    msp.add_line((0, 0, 0), (10, 10, 0), dxfattribs={"layer": "2", "linetype": "DASHED_X"})
    msp.add_circle((3, 4, 0), 2.5, dxfattribs={"layer": "1"})
    msp.add_arc((-1, 2, 0), 4, 30, 300, dxfattribs={"layer": "3"})
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 3), (0, 3)], close=True, dxfattribs={"layer": "2"})
    msp.add_lwpolyline([(1, 1), (2, 5.5), (7, -2)], dxfattribs={"layer": "1"})
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6.5)], dxfattribs={"layer": "3"})
    expected = dump(doc)
    msp.add_text("not carried", dxfattribs={"layer": "1"})
    block = doc.blocks.new("B")
    block.add_line((0, 0), (1, 1))
    msp.add_blockref("B", (5, 5))
    doc.saveas(path)
    return expected


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("dump", "make"):
        sys.exit(2)
    lines = make(sys.argv[2]) if sys.argv[1] == "make" else dump(ezdxf.readfile(sys.argv[2]))
    print("\n".join(lines))
