#!/usr/bin/env python3
"""Writes the demo region: a shapefile of square patches over the plots of the data set DEMO_.

    python3 data/demo/gen_region.py <folder>

writes <folder>/GISDEMO_.shp, .shx and .dbf. Importing it for the data set DEMO_ ("create GIS
support" on the data set's node of the plot workbench) makes DEMO_ a region. The files are
generated, never committed.

Every patch is a square of 100 m x 100 m (1 ha) in a 3 x 2 grid; the coordinates are demo values
in metres. Attribute table: ID and PATCH (the patch number), GEBIET "DEMO_", PARZELLE the plot's
SBEZ, BODEN "LOESS1", WETTER "DEM", R_FAKTOR 1, FLAECHE (ha), WERT 0.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing generated lands in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_sysdat import write_dbf  # noqa: E402  (the same dBASE III writer)

X0, Y0, SIDE = 4400000.0, 5700000.0, 100.0

# (PARZELLE, column, row): two patches of the demo plot, two of the grassland, two of the
# catch-crop plot.
PATCHES = [
    ("demo plot", 0, 0),
    ("demo plot", 1, 0),
    ("demo grassland", 2, 0),
    ("demo grassland", 0, 1),
    ("demo catch crop and maize", 1, 1),
    ("demo catch crop and maize", 2, 1),
]

DBF_FIELDS = [
    ("ID", "N", 10, 0),
    ("PATCH", "N", 10, 0),
    ("GEBIET", "C", 20, 0),
    ("PARZELLE", "C", 40, 0),
    ("BODEN", "C", 20, 0),
    ("WETTER", "C", 10, 0),
    ("R_FAKTOR", "N", 12, 4),
    ("FLAECHE", "N", 14, 4),
    ("WERT", "N", 16, 4),
]

POLYGON = 5


def square(col, row):
    x, y = X0 + col * SIDE, Y0 + row * SIDE
    # Outer rings of shapefiles run clockwise.
    return [(x, y), (x, y + SIDE), (x + SIDE, y + SIDE), (x + SIDE, y), (x, y)]


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def header(length_bytes, box):
    return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_bytes // 2)
            + struct.pack("<2i", 1000, POLYGON)
            + struct.pack("<4d", *box)
            + struct.pack("<4d", 0, 0, 0, 0))


def write_shapes(base, rings):
    records = []
    for ring in rings:
        content = struct.pack("<i4d2i", POLYGON, *bbox(ring), 1, len(ring)) + struct.pack("<i", 0)
        content += b"".join(struct.pack("<2d", x, y) for x, y in ring)
        records.append(content)
    box = bbox([p for ring in rings for p in ring])
    shp_body = b""
    shx_body = b""
    offset = 100
    for number, content in enumerate(records, start=1):
        shx_body += struct.pack(">2i", offset // 2, len(content) // 2)
        shp_body += struct.pack(">2i", number, len(content) // 2) + content
        offset += 8 + len(content)
    with open(base + ".shp", "wb") as f:
        f.write(header(100 + len(shp_body), box) + shp_body)
    with open(base + ".shx", "wb") as f:
        f.write(header(100 + len(shx_body), box) + shx_body)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: gen_region.py <folder>\n")
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    base = os.path.join(folder, "GISDEMO_")
    write_shapes(base, [square(col, row) for _, col, row in PATCHES])
    area_ha = SIDE * SIDE / 10000.0
    records = [(n, n, "DEMO_", plot, "LOESS1", "DEM", 1.0, area_ha, 0.0)
               for n, (plot, _, _) in enumerate(PATCHES, start=1)]
    write_dbf(base + ".dbf", DBF_FIELDS, records)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
