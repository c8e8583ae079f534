#!/usr/bin/env python3
"""Runs every demo plot in every model mode through the built program and
prints one line per run: exit status, non-finite values, days with an N
budget difference, the water balance residual from the result table alone,
N2O, N gas loss and the soil's CO2-C.

    bench/mode_table.py [--build build] [--years 10] [--plots ___10,___20] [--modes capacity,darcy] [--jobs N]

The demo database is built from data/schema.sql and data/demo/*.sql as
scripts/demo builds it; every run gets its own copy, settings folder and data
path below a temporary folder. Plot ___70 needs the grassland-population
library: the stand-in the tests build (build/pradomix_standin/) is used.
"""
import argparse
import concurrent.futures
import glob
import math
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODES = {
    "capacity": {},
    "darcy": {"wdmode": "DARCY"},
    "vesk": {"vesk": "1"},
    "vesk_bd": {"vesk": "1", "BD_dynamics": "1"},
    "trg": {"gdmode": "TRG"},
}
# The settings scripts/demo writes: the program's defaults.
DEMO_SWITCHES = {"wdmode": "KoGl", "srf_wret": "0", "gdmode": "-", "vesk": "0", "BD_dynamics": "0",
                 "auto_soil": "1", "ptfmode": "3", "GWD": "6000", "y_end": "31.12"}
PLOTS = ["___10", "___20", "___30", "___40", "___50", "___60", "___70"]


def build_demo(folder):
    db = os.path.join(folder, "demo.db")
    script = [f'.read "{ROOT}/data/schema.sql"', "BEGIN;"]
    script += [f'.read "{f}"' for f in sorted(glob.glob(f"{ROOT}/data/demo/*.sql"))]
    script += ["COMMIT;", "update GVO_RSLT set AUSWAHL = '*';"]
    subprocess.run(["sqlite3", "-bail", db], input="\n".join(script), text=True, check=True)
    sysdat = os.path.join(folder, "sysdat")
    os.makedirs(sysdat)
    subprocess.run([sys.executable, f"{ROOT}/data/demo/gen_sysdat.py", sysdat], check=True)
    return db


def run_one(args, base, plot, mode):
    name = f"{plot}_{mode}"
    dp = os.path.join(base, name)
    os.makedirs(os.path.join(dp, "config"))
    shutil.copytree(os.path.join(base, "sysdat"), os.path.join(dp, "sysdat"))
    shutil.copy(f"{ROOT}/data/demo/DEM.per", dp)
    db = os.path.join(dp, "demo.db")
    shutil.copy(os.path.join(base, "demo.db"), db)
    switches = dict(DEMO_SWITCHES, **MODES[mode], **args.set)
    with open(os.path.join(dp, "config", "gorvo.ini"), "w") as f:
        f.write("[switches]\n" + "".join(f"{k}={v}\n" for k, v in switches.items()))
    env = dict(os.environ, GORVO_CONFIG_DIR=os.path.join(dp, "config"), QT_QPA_PLATFORM="offscreen",
               GORVO_PRADOMIX=os.path.join(os.path.abspath(args.build), "pradomix_standin", "forpradomix.so"))
    end = 2000 + args.years
    line = [f"PDB={db}", f"DP={dp}/", "A=01.01.2001", f"E=31.12.{end}", "D=DEMO_", f"S={plot}", "P=LOESS1",
            "W=DEM", "R=RS_T", "OF=1", "S+", "W-", "GO"]
    p = subprocess.run([os.path.join(args.build, "gorvo")] + line, env=env, capture_output=True, text=True)
    out = {"plot": plot, "mode": mode, "status": p.returncode, "err": p.stderr.strip().splitlines()[-1:]}
    msg = os.path.join(dp, "GORVOMSG.msg")
    lines = open(msg, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(msg) else []
    out["budget"] = sum("Diff. in N-Budget" in l for l in lines)
    con = sqlite3.connect(db)
    names = {r[0]: r[1] for r in con.execute("select RESULTAT, RESULTNR from GVO_RSLT")}
    try:
        out["nan"] = con.execute("select count(*) from RS_T where wert is null or wert != wert").fetchone()[0]
    except sqlite3.Error:
        out["nan"] = None
        return out

    def series(result):
        nr = names.get(result)
        if nr is None:
            return None
        return [r[0] for r in con.execute("select wert from RS_T where merkmal_id = ? order by datum", (nr,))]

    def total(result):
        s = series(result)
        return None if s is None else sum(v for v in s if v is not None)

    years = args.years
    rain, om, aet, seep, runoff = (total(n) for n in ("RAIN_K", "OM_WATER", "AET_SUM", "seepage", "RUNOFF"))
    out["seepage"] = None if seep is None else seep / args.years
    out["runoff"] = None if runoff is None else runoff / args.years
    leach = total("N_leach")
    out["leach"] = None if leach is None else leach / args.years
    soil, store = series("SlWt_PRFL"), series("W_STORE")
    if None not in (rain, aet, seep, soil) and soil:
        # Storage at the start: the first day's storage minus that day's net inflow.
        inflow = rain + (om or 0) - aet - seep - (runoff or 0)
        first = {n: (series(n) or [0])[0] or 0 for n in ("RAIN_K", "OM_WATER", "AET_SUM", "seepage", "RUNOFF")}
        first_in = first["RAIN_K"] + first["OM_WATER"] - first["AET_SUM"] - first["seepage"] - first["RUNOFF"]
        start = soil[0] + (store[0] if store else 0) - first_in
        end_ = soil[-1] + (store[-1] if store else 0)
        out["water"] = (inflow - (end_ - start)) / years
        out["water_complete"] = None not in (om, runoff, store)
    for key, result in (("n2o", "N2O"), ("ngas", "NGasLoss"), ("cmin", "C_MIN"), ("co2", "CO2")):
        t = total(result)
        out[key] = None if t is None else t / years
    return out


def fmt(v, pattern):
    return "-" if v is None else format(v, pattern)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--years", type=int, default=10)
    ap.add_argument("--plots", default=",".join(PLOTS))
    ap.add_argument("--modes", default=",".join(MODES))
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--set", action="append", default=[], help="a switch over the demo's, e.g. --set GWD=600")
    args = ap.parse_args()
    args.set = dict(kv.split("=", 1) for kv in args.set)
    base = tempfile.mkdtemp(prefix="gorvo_modes_")
    build_demo(base)
    todo = [(p, m) for p in args.plots.split(",") for m in args.modes.split(",")]
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        results = list(pool.map(run_one, [args] * len(todo), [base] * len(todo), *zip(*todo)))
    print("| plot | mode | exit | NaN | N-budget diff days | water residual mm/yr | N2O kg N/ha/yr | "
          "N gas loss kg N/ha/yr | C mineralised t C/ha/yr | CO2 emitted t C/ha/yr | seepage mm/yr | runoff mm/yr | "
          "N leached kg N/ha/yr |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in results:
        water = fmt(r.get("water"), ".3f") + ("" if r.get("water_complete", True) else " (no runoff/stores)")
        co2 = r.get("co2")
        print(f"| {r['plot']} | {r['mode']} | {r['status']} | {fmt(r.get('nan'), 'd')} | {r['budget']} | {water} | "
              f"{fmt(r.get('n2o'), '.2f')} | {fmt(r.get('ngas'), '.2f')} | "
              f"{fmt(None if r.get('cmin') is None else r['cmin'] / 1000, '.2f')} | "
              f"{fmt(None if co2 is None else co2 * 12 / 44 / 1000, '.2f')} | {fmt(r.get('seepage'), '.0f')} | "
              f"{fmt(r.get('runoff'), '.0f')} | {fmt(r.get('leach'), '.1f')} |"
              + ("" if r["status"] == 0 else f" {' '.join(r['err'])}"))
    shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
