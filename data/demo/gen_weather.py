#!/usr/bin/env python3
"""Daily weather of the demo station DEM (2001-2010) and its weather-generator file DEM.per.

Regenerate (from anywhere; python3 standard library only, no arguments needed):

    python3 data/demo/gen_weather.py            # rewrites data/demo/60_weather.sql and data/demo/DEM.per
    python3 data/demo/gen_weather.py --check    # same, then prints how DEM.per reproduces the weather

The output is deterministic (fixed seed); commit both files, so that building the demo data path
needs nothing but sqlite3.

How the weather is made
-----------------------
The days come from the same stochastic process the run's weather generator uses: a two-state
Markov chain for wet and dry days, Weibull amounts on wet days, and a bivariate lag-1
autoregressive process for the daily mean air temperature and global radiation with separate
means and deviations for wet and dry days. Its uniform numbers come from the program's own
32-bit congruential generator (x := x * 134775813 + 1 mod 2^32), seeded with 1, and the normal
numbers from the cosine branch of Box-Muller, so the series is reproducible bit for bit.

The process is driven by the hand-set monthly parameters SEED below (about 51.5 deg N, a loess
site in central Germany: ~9 deg C, ~600 mm). A year is kept only when it is plausible on its own
(annual rain 480-760 mm, mean temperature 8.0-10.2 deg C, at least 2 wet and 2 dry days in every
month, which the parameter estimation needs); otherwise the generator goes on and draws the year
again. Amounts are stored with 0.1 mm (a wet day gets at least 0.1 mm), temperatures with 0.1 K,
radiation in whole J/cm2. LTMAX/LTMIN spread the daily mean by a seasonal diurnal range,
narrower on wet days. On a handful of days GLOB is stored as -999 (missing) with a sunshine
duration SONN instead, taken from the generated radiation through the Angstrom relation that
the climate tool uses, so that the radiation-from-sunshine path is exercised.

DEM.per is then estimated from the stored rows exactly as the climate tool's "build wg file"
does (GLOB of the -999 days taken from SONN), and written in the convention of the run's reader:
  * line 11 holds the Weibull alpha of p = (-ln v / alpha)^(1/beta), i.e. 0.1^c / b of the fit
    to x = 0.1 * NIED (not 0.1^c * b);
  * line 15 holds the lag-1 correlation of temperature with the radiation of the day before,
    line 16 that of radiation with the temperature of the day before.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SQL_OUT = os.path.join(HERE, "60_weather.sql")
PER_OUT = os.path.join(HERE, "DEM.per")

STATION = "DEM"
FIRST_YEAR, LAST_YEAR = 2001, 2010
LATITUDE = 51.5
SEED_VALUE = 1

# Hand-set monthly parameters of the process (January .. December), in the reader's convention.
SEED = {
    "ltemw":  [1.0, 1.5, 4.5, 8.0, 12.5, 15.5, 17.5, 17.0, 14.0, 9.5, 5.0, 2.0],
    "ltemd":  [-0.5, 0.5, 4.0, 8.5, 13.5, 16.5, 18.5, 18.0, 14.5, 9.5, 4.5, 1.0],
    "tsdw":   [3.2, 3.2, 3.0, 2.8, 2.8, 2.6, 2.6, 2.5, 2.5, 2.8, 3.0, 3.2],
    "tsdd":   [4.0, 4.0, 3.6, 3.4, 3.3, 3.0, 3.0, 2.9, 3.0, 3.3, 3.6, 4.0],
    "radw":   [200, 350, 650, 1000, 1350, 1500, 1450, 1250, 900, 500, 250, 170],
    "radd":   [300, 550, 950, 1500, 1900, 2100, 2050, 1750, 1250, 650, 380, 250],
    "rsdw":   [60, 105, 195, 300, 405, 450, 435, 375, 270, 150, 75, 51],
    "rsdd":   [90, 165, 285, 450, 570, 630, 615, 525, 375, 195, 114, 75],
    "p_dw":   [0.42, 0.40, 0.40, 0.36, 0.36, 0.36, 0.34, 0.33, 0.32, 0.36, 0.42, 0.44],
    "p_wd":   [0.42, 0.44, 0.45, 0.48, 0.48, 0.48, 0.50, 0.50, 0.50, 0.46, 0.42, 0.40],
    # Weibull alpha/beta: mean wet-day amounts ~3 mm in winter, ~5 mm in summer
    "alpha":  [0.4222, 0.4346, 0.4106, 0.4252, 0.3585, 0.3409, 0.3263, 0.3409, 0.3652, 0.4252, 0.3997, 0.4106],
    "beta":   [0.85, 0.85, 0.85, 0.80, 0.78, 0.75, 0.75, 0.75, 0.78, 0.80, 0.85, 0.85],
    "r0":     [-0.10, -0.05, 0.15, 0.30, 0.40, 0.45, 0.45, 0.40, 0.30, 0.10, -0.05, -0.10],
    "m11":    [0.72, 0.72, 0.70, 0.68, 0.66, 0.65, 0.65, 0.65, 0.66, 0.68, 0.70, 0.72],
    "m12":    [-0.05, -0.05, 0.05, 0.15, 0.20, 0.20, 0.20, 0.20, 0.15, 0.05, -0.05, -0.05],
    "m21":    [0.05] * 12,
    "m22":    [0.30, 0.30, 0.32, 0.35, 0.38, 0.40, 0.40, 0.40, 0.38, 0.35, 0.32, 0.30],
    "p_wet0": 0.5,
}

# Upper bounds of generated radiation (J/cm2) per month; the lower bound is 116 in every month.
RAD_MAX = [706, 1133, 1792, 2521, 3079, 3318, 3176, 2686, 1992, 1289, 780, 579]
RAD_MIN = 116.0

# Diurnal temperature range of dry days (K); wet days get 60 % of it.
DTR_DRY = [6.0, 7.0, 9.0, 11.0, 12.0, 12.0, 12.0, 11.5, 10.5, 8.5, 6.5, 5.5]

# Days whose GLOB is stored as missing (-999) with a sunshine duration: the first usable day on
# or after each of these dates.
SUNSHINE_DAYS = [(2002, 5, 14), (2003, 6, 10), (2003, 6, 11), (2005, 9, 2), (2007, 3, 20), (2009, 7, 7)]


def month_days(year):
    return [31, 29 if year % 4 == 0 else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


class Uniform:
    """The program's congruential generator: draws in [0, 1)."""

    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def draw(self):
        self.x = (self.x * 134775813 + 1) & 0xFFFFFFFF
        return self.x / 4294967296.0

    def normal(self, mean, sd):
        u1 = self.draw()
        while u1 == 0.0:
            u1 = self.draw()
        u2 = self.draw()
        return mean + sd * math.sqrt(-2.0 * math.log(u1)) * math.cos(6.2831853072 * u2)


def factor_correlations(s11, s12, s22):
    b11 = math.sqrt(s11)
    b21 = s12 / b11
    d = s22 - b21 * b21
    if d <= 1e-20:
        raise ValueError("correlation parameters give no valid factor")
    return b11, b21, math.sqrt(d)


def month_matrices(p, m):
    r0, m11, m12, m21, m22 = p["r0"][m], p["m11"][m], p["m12"][m], p["m21"][m], p["m22"][m]
    d = 1.0 - r0 * r0
    a11 = (m11 - r0 * m12) / d
    a12 = (m12 - r0 * m11) / d
    a21 = (m21 - r0 * m22) / d
    a22 = (m22 - r0 * m21) / d
    s11 = 1.0 - (a11 * m11 + a12 * m12)
    s12 = r0 - (a11 * m21 + a12 * m22)
    s22 = 1.0 - (a21 * m21 + a22 * m22)
    return (a11, a12, a21, a22) + factor_correlations(s11, s12, s22)


class Generator:
    """Wet/dry chain, Weibull amounts and the temperature/radiation process, as the run draws them."""

    def __init__(self, p, seed):
        self.p = p
        self.rng = Uniform(seed)
        self.mats = [month_matrices(p, m) for m in range(12)]
        b11, b21, b22 = factor_correlations(1.0, p["r0"][11], 1.0)
        z1 = self.rng.normal(0.0, 1.0)
        z2 = self.rng.normal(0.0, 1.0)
        self.res_t = b11 * z1
        self.res_r = b21 * z1 + b22 * z2
        u1, u2 = self.rng.draw(), self.rng.draw()
        if u1 <= p["p_wet0"]:
            self.wet = u2 > p["p_wd"][11]
        else:
            self.wet = u2 <= p["p_dw"][11]

    def year(self, year):
        """List of (month, day, rain mm, temperature degC, radiation J/cm2) for every day of the year."""
        p, days = self.p, []
        for m in range(12):
            a11, a12, a21, a22, b11, b21, b22 = self.mats[m]
            for d in range(1, month_days(year)[m] + 1):
                u = self.rng.draw()
                if self.wet:
                    v = self.rng.draw()
                    while v == 0.0:
                        v = self.rng.draw()
                    rain = (-math.log(v) / p["alpha"][m]) ** (1.0 / p["beta"][m])
                    mt, st, mr, sr = p["ltemw"][m], p["tsdw"][m], p["radw"][m], p["rsdw"][m]
                    if u <= p["p_wd"][m]:
                        self.wet = False
                else:
                    rain = 0.0
                    mt, st, mr, sr = p["ltemd"][m], p["tsdd"][m], p["radd"][m], p["rsdd"][m]
                    if u <= p["p_dw"][m]:
                        self.wet = True
                z1 = self.rng.normal(0.0, 1.0)
                z2 = self.rng.normal(0.0, 1.0)
                self.res_t = a11 * self.res_t + a12 * self.res_r + b11 * z1
                self.res_r = a21 * self.res_t + a22 * self.res_r + b21 * z1 + b22 * z2
                temp = mt + st * self.res_t
                rad = min(max(mr + sr * self.res_r, RAD_MIN), RAD_MAX[m])
                days.append((m + 1, d, rain, temp, rad))
        return days


def day_of_year(year, month, day):
    return sum(month_days(year)[: month - 1]) + day


def extraterrestrial(doy, lat_deg):
    """Day length S0 (h) and the radiation factor of the climate tool's Angstrom relation (J/cm2)."""
    tau = 2.0 * math.pi * (doy - 172) / 365.0
    c1, s1 = math.cos(tau), math.sin(tau)
    c2, s2 = c1 * c1 - s1 * s1, 2.0 * c1 * s1
    sin_d = 0.39762 * c1 + 0.00678 + 0.00613 * s1 - 0.00661 * c2 - 0.00159 * s2
    cos_d = math.sqrt(1.0 - sin_d * sin_d)
    phi = lat_deg * math.pi / 180.0
    a, b = math.sin(phi) * sin_d, math.cos(phi) * cos_d
    cos_w = (-0.014544 - a) / b
    sin_w = math.sqrt(1.0 - cos_w * cos_w)
    w = math.atan(sin_w / cos_w)
    if w <= 0.0:
        w += math.pi
    s0 = 24.0 * w / math.pi
    e = 1.00011 - 0.03258 * c1 - 0.00755 * s1 + 0.00064 * c2 + 0.00034 * s2
    return s0, e * 37212000.0 * (b * sin_w + a * w) / 10000.0


def glob_from_sunshine(doy, lat_deg, sonn):
    s0, ra = extraterrestrial(doy, lat_deg)
    return (0.16 + 0.62 * sonn / s0) * ra


def sunshine_from_glob(doy, lat_deg, glob):
    s0, ra = extraterrestrial(doy, lat_deg)
    return (glob / ra - 0.16) / 0.62 * s0, s0


def plausible(year, rows):
    rain = sum(r["NIED"] for r in rows)
    temp = sum(r["LTEM"] for r in rows) / len(rows)
    if not (480.0 <= rain <= 760.0 and 8.0 <= temp <= 10.2):
        return False
    for m in range(1, 13):
        wet = sum(1 for r in rows if r["month"] == m and r["NIED"] > 0.01)
        if wet < 2 or month_days(year)[m - 1] - wet < 2:
            return False
    return True


def stored_rows(year, days):
    rows = []
    for month, day, rain, temp, rad in days:
        nied = round(rain, 1)
        if rain > 0.0 and nied < 0.1:
            nied = 0.1
        ltem = round(temp, 1)
        dtr = DTR_DRY[month - 1] * (0.6 if nied > 0.0 else 1.0)
        rows.append({"year": year, "month": month, "day": day, "NIED": nied, "LTEM": ltem,
                     "LTMAX": round(temp + 0.55 * dtr, 1), "LTMIN": round(temp - 0.45 * dtr, 1),
                     "GLOB": int(round(rad)), "SONN": None})
    return rows


def make_weather():
    gen = Generator(SEED, SEED_VALUE)
    rows, drawn = [], 0
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        while True:
            drawn += 1
            candidate = stored_rows(year, gen.year(year))
            if plausible(year, candidate):
                break
        rows.extend(candidate)
    for (y, m, d) in SUNSHINE_DAYS:
        start = next(i for i, r in enumerate(rows) if (r["year"], r["month"], r["day"]) == (y, m, d))
        for r in rows[start:]:
            doy = day_of_year(r["year"], r["month"], r["day"])
            sonn, s0 = sunshine_from_glob(doy, LATITUDE, r["GLOB"])
            if 0.5 <= sonn <= s0 - 0.5:
                r["SONN"], r["GLOB"] = round(sonn, 1), -999
                break
    return rows, drawn


def sql_value(v):
    return "NULL" if v is None else repr(v)


def write_sql(rows):
    out = ["-- Daily weather of the demo station DEM, 2001-01-01 .. 2010-12-31 (one row per day).",
           "-- Demo values: generated by data/demo/gen_weather.py (deterministic); do not edit by hand,",
           "-- run `python3 data/demo/gen_weather.py` instead. GLOB in J/cm2 (-999 = missing, SONN then",
           "-- holds the sunshine hours), LTEM/LTMAX/LTMIN in degC, NIED in mm.", ""]
    cols = "(wstat, WIDX, DATUM, LTEM, LTMAX, LTMIN, NIED, GLOB, SONN)"
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        for m in range(1, 13):
            month = [r for r in rows if r["year"] == year and r["month"] == m]
            out.append(f"INSERT INTO gvo_cldat {cols} VALUES")
            lines = []
            for r in month:
                lines.append(f"('{STATION}','{STATION}_{year}','{year:04d}-{m:02d}-{r['day']:02d}',"
                             f"{r['LTEM']},{r['LTMAX']},{r['LTMIN']},{r['NIED']},{r['GLOB']},"
                             f"{sql_value(r['SONN'])})")
            out.append(",\n".join(lines) + ";")
    with open(SQL_OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def estimate_per(rows):
    """Monthly generator parameters from the stored rows, as the climate tool estimates them."""
    months = [[] for _ in range(12)]
    for r in rows:  # station-years in order, days in date order
        glob = r["GLOB"]
        if glob < 0 and r["SONN"] is not None:
            glob = glob_from_sunshine(day_of_year(r["year"], r["month"], r["day"]), LATITUDE, r["SONN"])
        months[r["month"] - 1].append([r["LTEM"], r["NIED"], float(glob)])
    res = {k: [0.0] * 12 for k in ("ltemw", "ltemd", "tsdw", "tsdd", "radw", "radd", "rsdw", "rsdd",
                                      "p_dw", "p_wd", "alpha", "beta", "r0", "m11", "m12", "m21", "m22")}
    for m, days in enumerate(months):
        wet = [d for d in days if d[1] > 0.01]
        dry = [d for d in days if d[1] <= 0.01]
        if len(wet) < 2 or len(dry) < 2:
            raise ValueError(f"month {m + 1}: fewer than 2 wet or dry days")
        mean = lambda xs, i: sum(x[i] for x in xs) / len(xs)
        res["ltemw"][m], res["ltemd"][m] = mean(wet, 0), mean(dry, 0)
        res["radw"][m], res["radd"][m] = mean(wet, 2), mean(dry, 2)
        sd = lambda xs, i, mu: math.sqrt(sum((x[i] - mu) ** 2 for x in xs) / (len(xs) - 1))
        res["tsdw"][m], res["tsdd"][m] = sd(wet, 0, res["ltemw"][m]), sd(dry, 0, res["ltemd"][m])
        res["rsdw"][m], res["rsdd"][m] = sd(wet, 2, res["radw"][m]), sd(dry, 2, res["radd"][m])
        # residuals, each day scaled with the deviations of its pair's first day
        def resid(d):
            w = d[1] > 0.01
            return (d[0] - (res["ltemw"][m] if w else res["ltemd"][m]),
                    d[2] - (res["radw"][m] if w else res["radd"][m]))
        n1 = len(days) - 1
        sums = [0.0] * 5
        dw = ww = nd = nw = 0
        for d, e in zip(days[:-1], days[1:]):
            w = d[1] > 0.01
            st = res["tsdw"][m] if w else res["tsdd"][m]
            sr = res["rsdw"][m] if w else res["rsdd"][m]
            (t0, r0), (t1, r1) = resid(d), resid(e)
            x0, x1, y0, y1 = t0 / st, t1 / st, r0 / sr, r1 / sr
            sums[0] += x0 * y0
            sums[1] += x0 * x1
            sums[2] += x1 * y0   # temperature with the radiation of the day before
            sums[3] += x0 * y1   # radiation with the temperature of the day before
            sums[4] += y0 * y1
            if w:
                nw += 1
                ww += e[1] <= 0.01
            else:
                nd += 1
                dw += e[1] > 0.01
        res["r0"][m], res["m11"][m], res["m12"][m], res["m21"][m], res["m22"][m] = (s / n1 for s in sums)
        res["p_dw"][m] = dw / nd
        res["p_wd"][m] = ww / nw
        # maximum-likelihood Weibull fit to x = 0.1 * amount (Newton on the shape c)
        xs = [0.1 * d[1] for d in wet]
        lmean = sum(math.log(x) for x in xs) / len(xs)
        c, i = 0.8, 0
        while True:
            i += 1
            c0 = c
            s0 = sum(x ** c0 for x in xs)
            s1 = sum(x ** c0 * math.log(x) for x in xs)
            s2 = sum(x ** c0 * math.log(x) ** 2 for x in xs)
            r = s1 / s0
            f = r - 1.0 / c0 - lmean
            fd = s2 / s0 - r * r + 1.0 / (c0 * c0)
            c = c0 - f / fd
            if not c > 1e-11:
                c = c0 / 2.0
            if abs((c - c0) / (0.001 + c0)) <= 1e-5 or i > 20:
                break
        b = sum(x ** c for x in xs) / len(xs)
        res["beta"][m] = c
        res["alpha"][m] = 0.1 ** c / b   # P(NIED > y) = exp(-(0.1^c / b) * y^c)
    dec = months[11]
    res["p_wet0"] = sum(1 for d in dec if d[1] > 0.01) / len(dec)
    return res


PER_ROWS = [("ltemw", 4), ("ltemd", 4), ("tsdw", 4), ("tsdd", 4), ("radw", 1), ("radd", 1),
            ("rsdw", 1), ("rsdd", 1), ("p_dw", 4), ("p_wd", 4), ("alpha", 4), ("beta", 4),
            ("r0", 4), ("m11", 4), ("m12", 4), ("m21", 4), ("m22", 4)]


def write_per(p):
    lines = ["".join(f"{v:7.{dec}f} " for v in p[key]) for key, dec in PER_ROWS]
    lines.append(f"{p['p_wet0']:7.4f}")
    with open(PER_OUT, "w", encoding="ascii", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def read_per(path):
    with open(path, encoding="ascii", newline="") as f:
        lines = f.read().split("\r\n")
    p = {key: [float(v) for v in lines[i].split()[:12]] for i, (key, _) in enumerate(PER_ROWS)}
    p["p_wet0"] = float(lines[17].split()[0])
    return p


def main():
    rows, drawn = make_weather()
    write_sql(rows)
    per = estimate_per(rows)
    write_per(per)
    years = range(FIRST_YEAR, LAST_YEAR + 1)
    rain = [sum(r["NIED"] for r in rows if r["year"] == y) for y in years]
    temp = [sum(r["LTEM"] for r in rows if r["year"] == y) / sum(1 for r in rows if r["year"] == y) for y in years]
    print(f"{len(rows)} days ({drawn} years drawn for {len(rain)} kept); rain "
          f"{min(rain):.0f}..{max(rain):.0f} mm (mean {sum(rain) / len(rain):.0f}); temperature "
          f"{min(temp):.1f}..{max(temp):.1f} degC (mean {sum(temp) / len(temp):.2f})")
    if "--check" in sys.argv:
        back = read_per(PER_OUT)
        for key, _ in PER_ROWS:
            print(f"{key:6s} seed " + " ".join(f"{v:7.3f}" for v in SEED[key]))
            print(f"{'':6s} file " + " ".join(f"{v:7.3f}" for v in back[key]))
        gen = Generator(back, 7)
        sims = [gen.year(1999 + k) for k in range(30)]
        print("30 years from DEM.per: rain %.0f mm, temperature %.2f degC" % (
            sum(sum(d[2] for d in y) for y in sims) / 30,
            sum(sum(d[3] for d in y) / len(y) for y in sims) / 30))


if __name__ == "__main__":
    main()
