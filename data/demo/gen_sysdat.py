#!/usr/bin/env python3
"""Writes the dBASE parameter files a demo run reads from the data path's sysdat/ folder.

    python3 data/demo/gen_sysdat.py <folder>

The files are generated, never committed. Values are demo values: plausible placeholders,
not calibrated parameters.

ZRPARM.dbf  sugar-beet varieties, one record per variety, keyed by the first field. Record 1
            is the variety of an ordinary "KELM_ZR" crop; "KELM_ZRb" selects the key "B".
PLPTRAN.dbf parameters of the transpiration-coefficient crop (MODELL 'GORVO_T'); the crop
            number is the record number, so record 3 serves the demo crop 3 'silage maize'.
            Records 1 and 2 only fill the places of crop numbers 1 and 2, which are no GORVO_T
            crops in the demo. Dry matter in kg/ha, N concentrations in kg N per kg dry matter,
            temperature sums in degC days, transpiration in mm.
"""
import os
import struct
import sys

# A fixed "last update" date keeps the files byte for byte the same on every run.
LAST_UPDATE = (2001 - 1900, 1, 1)


def write_dbf(path, fields, records):
    """dBASE III file. fields: (name, type 'C' or 'N', width, decimals); records: tuples."""
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(f[2] for f in fields)
    out = bytearray()
    out += struct.pack("<B3BIHH20x", 0x03, *LAST_UPDATE, len(records), header_len, record_len)
    for name, kind, width, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), width, decimals)
    out += b"\x0d"
    for rec in records:
        out += b" "
        for (name, kind, width, decimals), value in zip(fields, rec):
            if kind == "C":
                text = str(value).ljust(width)
            else:
                text = f"{value:{width}.{decimals}f}"
            if len(text) != width:
                raise ValueError(f"{name}: {value!r} does not fit {width} characters")
            out += text.encode("ascii")
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


# ZRPARM.dbf. Assimilate pools are in g CO2/m2, dry matter in g/m2; the N concentrations
# (MIN_N_*, DIFF_N_*) are per cent of dry matter. demo values (all numeric columns)
ZRPARM_FIELDS = [("SORTE", "C", 8, 0)] + [
    (name, "N", 12, 6)
    for name in ("LAIGR7", "LAIKNH", "CO2TMRK1", "CO2TMRB5", "CO2TMRB6",
                 "LAI_F1", "LAI_F2", "LAI_F3", "LAI_F4", "LAI_F5", "LAI_F6",
                 "MIN_N_RK", "DIFF_N_RK", "MIN_N_RB", "DIFF_N_RB", "TRANSKO")
]
ZRPARM_RECORDS = [
    # SORTE LAIGR7 LAIKNH CO2TMRK1 CO2TMRB5 CO2TMRB6 LAI_F1 LAI_F2   LAI_F3 LAI_F4 LAI_F5 LAI_F6
    #       MIN_N_RK DIFF_N_RK MIN_N_RB DIFF_N_RB TRANSKO
    # Variety A, the demo's beet (plot ___50): on the loess site a beet body of 12-20 t DM/ha
    # with an N uptake of 180-280 kg N/ha. LAIGR7 0.85 sets the assimilation of a closed
    # canopy (1.2 grew 20-23 t); the beet body holds at most 1.0 % N of its dry matter and
    # the leaves 4.0 % (0.8 % and 3.0 % left the crop at 150-170 kg N/ha).
    ("A", 0.85, 0.80, 24.0, 0.50, 0.10, 2.50, 0.000837, 2.0, 1200.0, 5.0, 0.50,
     0.70, 0.30, 3.00, 1.00, 1.0),
    ("B", 1.10, 0.75, 23.0, 0.48, 0.10, 2.40, 0.000837, 2.0, 1200.0, 4.8, 0.48,
     0.50, 0.25, 2.00, 0.80, 1.0),
]

PLPTRAN_FIELDS = [("NAME", "C", 20, 0)] + [(n, "N", 12, 5) for n in (
    "COPT", "CMIN", "CMAX", "CTOX", "KNSEL", "TM_BGMAX", "TS_MAT", "K_NDEM", "T_EFF", "TRANSKO")]

# NAME, COPT, CMIN, CMAX, CTOX, KNSEL, TM_BGMAX, TS_MAT, K_NDEM, T_EFF, TRANSKO (demo values)
PLPTRAN_RECORDS = [
    ("fodder beet",   0.020, 0.010, 0.040, 0.030, 0.3, 3000, 2200, 0.3, 4.0, 40),
    ("spring oats",   0.025, 0.012, 0.045, 0.035, 0.3, 2500, 1400, 0.3, 4.0, 35),
    ("silage maize",  0.015, 0.008, 0.040, 0.030, 0.2, 1500, 2400, 0.3, 4.0, 60),
]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: gen_sysdat.py <folder>\n")
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    write_dbf(os.path.join(folder, "ZRPARM.dbf"), ZRPARM_FIELDS, ZRPARM_RECORDS)
    write_dbf(os.path.join(folder, "PLPTRAN.dbf"), PLPTRAN_FIELDS, PLPTRAN_RECORDS)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
