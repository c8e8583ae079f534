#!/usr/bin/env python3
"""Writes the dBASE parameter files of the demo data set into a folder (the data path's sysdat/).

    python3 data/demo/gen_sysdat.py <folder>

Standard library only; the files are generated at demo build time and never committed.

PLPTRAN.dbf: parameters of the transpiration-coefficient crop (MODELL 'GORVO_T'); the crop
number is the record number, so record 3 serves the demo crop 3 'silage maize'. Records 1 and 2
only fill the places of crop numbers 1 and 2, which are no GORVO_T crops in the demo.
All values are demo values: dry matter in kg/ha, N concentrations in kg N per kg dry matter,
temperature sums in degC days, transpiration in mm.
"""
import datetime
import os
import struct
import sys


def write_dbf(path, fields, records):
    """dBASE III file: fields = [(name, 'C' or 'N', length, decimals)], records = lists of values."""
    today = datetime.date(2024, 1, 1)  # fixed, so that the file does not change from build to build
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(f[2] for f in fields)
    out = bytearray()
    out += struct.pack('<BBBBIHH20x', 0x03, today.year - 1900, today.month, today.day,
                       len(records), header_len, record_len)
    for name, kind, length, decimals in fields:
        out += struct.pack('<11sc4xBB14x', name.encode('ascii'), kind.encode('ascii'), length, decimals)
    out += b'\x0d'
    for rec in records:
        out += b' '
        for (name, kind, length, decimals), value in zip(fields, rec):
            if kind == 'C':
                text = str(value).ljust(length)[:length]
            else:
                text = f'{value:{length}.{decimals}f}'
                if len(text) > length:
                    raise ValueError(f'{name}: {value} does not fit N({length},{decimals})')
            out += text.encode('ascii')
    out += b'\x1a'
    with open(path, 'wb') as f:
        f.write(out)


PLPTRAN_FIELDS = [('NAME', 'C', 20, 0)] + [(n, 'N', 12, 5) for n in (
    'COPT', 'CMIN', 'CMAX', 'CTOX', 'KNSEL', 'TM_BGMAX', 'TS_MAT', 'K_NDEM', 'T_EFF', 'TRANSKO')]

# NAME, COPT, CMIN, CMAX, CTOX, KNSEL, TM_BGMAX, TS_MAT, K_NDEM, T_EFF, TRANSKO (demo values)
PLPTRAN_RECORDS = [
    ['fodder beet',   0.020, 0.010, 0.040, 0.030, 0.3, 3000, 2200, 0.3, 4.0, 40],
    ['spring oats',   0.025, 0.012, 0.045, 0.035, 0.3, 2500, 1400, 0.3, 4.0, 35],
    ['silage maize',  0.015, 0.008, 0.040, 0.030, 0.2, 1500, 2400, 0.3, 4.0, 60],
]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    write_dbf(os.path.join(folder, 'PLPTRAN.dbf'), PLPTRAN_FIELDS, PLPTRAN_RECORDS)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
