/*
 * Estimates the hydraulic properties of a soil horizon from its texture, bulk density and organic
 * carbon, and evaluates the retention and conductivity curves built from them. derive_hydraulics
 * fills the gaps of a horizon_rec in dependency order, lets one of six regressions fill a vg_rec
 * or give two water contents directly, and ends with cip and ks. The curve functions work on a
 * vg_rec or on a vg_suction_curve, which holds its constants precomputed for repeated calls. The
 * rest writes finished horizons to a database table or a text report and reads parameters from
 * dBASE files, where a record must be selected before a field is read.
 */
#include "soil/horizon_hydraulics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/message_dialog.h"
#include "platform/db.h"
#include "platform/files.h"

namespace {

// Parameter order behind the 1-based index of horizon_param. The labels in write_horizon_report
// follow the same order, so a parameter added or moved here must be changed there too.
hparam horizon_rec::* const param_members[horizon_param_count] = {
    &horizon_rec::clay, &horizon_rec::silt, &horizon_rec::sand, &horizon_rec::fat,
    &horizon_rec::bd,   &horizon_rec::pd,   &horizon_rec::pv,   &horizon_rec::fc,
    &horizon_rec::pwp,  &horizon_rec::cip,  &horizon_rec::ks};

// Exact comparison works because the marker is assigned, never calculated.
bool missing(const hparam& p) { return p.value == hmissing; }

// Sets the pair the curve uses and the copy of θs from the estimate.
void set_curve_pair(vg_rec& vg, double theta_r, double theta_s) {
  vg.theta_r_est = theta_r;
  vg.theta_s_est = theta_s;
  vg.theta_r = theta_r;
  vg.theta_s = theta_s;
  vg.theta_s_copy = theta_s;
}

// Sand value of methods 0, 2 and 5: 100 minus the fraction below 0.05 mm,
// interpolated between (0.002 mm, clay) and (0.063 mm, silt + clay).
double sand_of_silt_plus_clay(double clay, double silt) {
  // With clay 20 and silt 50 the curve runs from 20 to 70 on a logarithmic size axis. 0.05 mm lies
  // at ln(25)/ln(31.5) = 0.933 of the way, which gives 66.65 below 0.05 mm and a sand value of
  // 33.35.
  return 100 - texture_interpol(clay, silt + clay, 0.002, 0.063, 0.05);
}

}  // namespace

// k runs from 1 to horizon_param_count and is not checked; 0 would index before the table.
hparam& horizon_param(horizon_rec& rec, int k) { return rec.*param_members[k - 1]; }
const hparam& horizon_param(const horizon_rec& rec, int k) { return rec.*param_members[k - 1]; }

bool ptf_method_known(int method) { return method >= 0 && method <= 5; }

void init_hparams(horizon_rec& rec) { rec = horizon_rec{}; }

// Keeps `given` in step with the value. Estimates are written straight to `value` instead, so
// `given` goes on telling input from estimate.
void set_hparam(hparam& p, double x) {
  p.value = x;
  p.given = x != hmissing;
}

// Linear in the logarithm of the size, so x, x1 and x2 must be positive and x1 and x2 must differ.
// An x outside x1..x2 extrapolates.
double texture_interpol(double y1, double y2, double x1, double x2, double x) {
  return y1 + (y2 - y1) * (std::log(x) - std::log(x1)) / (std::log(x2) - std::log(x1));
}

double fraction_below_005(double clay, double silt) { return texture_interpol(clay, silt, 0.002, 0.063, 0.05); }

double sand_above_005(double clay, double silt) { return (100 - clay) - fraction_below_005(clay, silt); }

double round6(double x) { return std::nearbyint(x * 1e6) / 1e6; }

// p = 0 asks for an estimate and is overwritten with the slope that belongs to it; a nonzero p
// gives the density at c = 0 by the inverse relation. Clay 20 and c = 2: a = 1.62145, p =
// -0.00754, result 1.62145·exp(-0.151) = about 1.39.
double bd_from_corg(double& p, double clay, double c) {
  double a;
  if (p != 0) {
    a = 2.684 + 140.943 * p;
  } else {
    a = 1.78345 - 0.0081 * clay;
    p = (a - 2.684) / 140.943;
  }
  return a * std::exp(10 * p * c);
}

// Adds the volumes of the organic and the mineral part of a unit mass and inverts the sum. Clay 20
// and c = 2 give d = 0.0364, a mineral density of 2.719 and a result of about 2.59. A pd_min of 0
// or less selects the clay estimate.
double pd_from_corg(double pd_min, double clay, double c) {
  double d = c / 55;
  double mineral = pd_min > 0 ? pd_min : 2.659 + 0.003 * clay;
  return 1 / (d / (0.373 * d + 1.127) + (1 - d) / mineral);
}

// ---- retention pedotransfer functions ------------------------------------------

void ptf_retention(double& s, vg_rec& vg, double ks, double bd, double c, double clay, double silt,
                   double /*sand*/) {
  // The sand value is recalculated from clay and silt and handed back in s. Clay 20, silt 50, bd
  // 1.4 and c = 2 give s = 33.35, θs = 0.433, alpha = 0.0145 and n = 1.177.
  s = sand_of_silt_plus_clay(clay, silt);
  set_curve_pair(vg, 0, 0.6355 + 0.0013 * clay - 0.1631 * bd);
  vg.alpha = round6(std::exp(-4.3003 + 0.0138 * s - 0.0992 * c - 0.0097 * clay));
  double z = -1.0846 - 0.0085 * s - 0.0236 * clay + 0.0001 * s * s;
  vg.n = round6(std::exp(z) + 1);
  vg.m = 1;
  vg.l = 0.5;
  vg.ks = ks;
  vg.ks_copy = ks;
  // Among the estimates here, this one alone fills k0 and k_exp, the two constants vg_conductivity
  // scales its result with.
  vg.k0 = round6(std::exp(1.9582 + 0.0308 * s - 0.6142 * bd - 0.1566 * c));
  vg.k_exp = -1.8642 - 0.1317 * clay + 0.0067 * s;
}

// Same regressions for θs, alpha and n as ptf_retention, but m is tied to n, so vg_theta can read
// this record as it stands.
void ptf_vg_m(double& s, vg_rec& vg, double ks, double bd, double c, double clay, double silt,
              double /*sand*/) {
  s = sand_of_silt_plus_clay(clay, silt);
  set_curve_pair(vg, 0, 0.6355 + 0.0013 * clay - 0.1631 * bd);
  vg.alpha = round6(std::exp(-4.3003 + 0.0138 * s - 0.0992 * c - 0.0097 * clay));
  double z = -1.0846 - 0.0085 * s - 0.0236 * clay + 0.0001 * s * s;
  vg.n = round6(std::exp(z)) + 1;
  vg.m = 1 - 1 / vg.n;
  vg.l = 0.5;
  vg.ks = ks;
  vg.ks_copy = ks;
}

void ptf_vg_b(double& s, vg_rec& vg, double ks, double bd, double c, double clay, double silt,
              double /*sand*/) {
  s = sand_of_silt_plus_clay(clay, silt);
  // Unlike the other regressions this one has a residual water content above 0, and its n is the
  // regression itself without an added 1, to be read with m = 1.
  set_curve_pair(vg, 0.015 + 0.005 * clay + 0.014 * c, 0.81 - 0.283 * bd + 0.001 * clay);
  vg.alpha = round6(std::exp(-2.486 + 0.025 * s - 0.351 * c - 2.617 * bd - 0.023 * clay));
  vg.n = round6(std::exp(0.053 - 0.009 * s - 0.013 * clay + 0.00015 * s * s));
  vg.m = 1;
  vg.l = 0.5;
  vg.ks = ks;
  vg.ks_copy = ks;
}

// Two sets of coefficients, split at a sand value of 66.6. Both raise clay to a negative power, so
// clay must be above 0; the first does the same with s.
void ptf_classes(vg_rec& vg, double ks, double bd, double clay, double silt, double /*sand*/) {
  double s = sand_above_005(clay, silt);
  if (s < 66.6) {
    set_curve_pair(vg, 0, 0.788 - 0.263 * bd + 0.001 * clay);
    vg.alpha = round6(std::exp(-0.648 + 0.023 * s - 3.1618 * bd + 0.044 * clay));
    vg.n = round6(1.392 - 0.4189 * std::pow(s, -0.024) + 1.212 * std::pow(clay, -0.704));
  } else {
    set_curve_pair(vg, 0, 0.89 - 0.322 * bd + 0.001 * clay);
    vg.alpha = round6(std::exp(-4.197 + 0.013 * s - 0.276 * bd + 0.076 * clay));
    vg.n = round6(-2.562 + 7e-9 * std::pow(s, 4.004) + 3.75 * std::pow(clay, -0.016));
  }
  vg.m = 1 - 1 / vg.n;
  vg.l = 0.5;
  vg.ks = ks;
  vg.ks_copy = ks;
}

// Fills no vg_rec: it returns the two water contents in per cent, read from a power law with entry
// suction hb. h_pwp and h_fc are positive suctions in the unit of hb.
void ptf_brooks_corey(double& theta_pwp, double& theta_fc, double clay, double silt, double pv,
                      double h_pwp, double h_fc) {
  const double cl = clay;
  const double f = pv / 100;  // porosity
  const double s = sand_above_005(clay, silt);
  const double cl2 = cl * cl, s2 = s * s, f2 = f * f;
  double hb = std::exp(5.3396738 + 0.1845038 * cl - 2.48394546 * f - 0.00213853 * cl2 -
                       0.04356349 * s * f - 0.61745089 * cl * f + 0.00143598 * s2 * f2 -
                       0.00855375 * cl2 * f2 - 0.00001282 * s2 * cl + 0.00895359 * cl2 * f -
                       0.00072472 * s2 * f + 0.0000054 * cl2 * s + 0.5002806 * f2 * cl);
  double lambda = std::exp(-0.7842831 + 0.0177544 * s - 1.062498 * f - 0.00005304 * s2 -
                           0.00273493 * cl2 + 1.11134946 * f2 - 0.03088295 * s * f +
                           0.00026587 * s2 * f2 - 0.00610522 * cl2 * f2 - 0.00000235 * s2 * cl +
                           0.00798746 * cl2 * f - 0.00674491 * f2 * cl);
  double theta_r = -0.0182482 + 0.00087269 * s + 0.00513488 * cl + 0.02939286 * f - 0.00015395 * cl2 -
                   0.0010827 * s * f - 0.00018233 * cl2 * f2 + 0.00030703 * cl2 * f -
                   0.0023584 * f2 * cl;
  double theta_s = 0.01162 - 0.001473 * s - 0.002236 * cl + 0.98402 * f + 0.0000987 * cl2 +
                   0.003616 * s * f - 0.010859 * cl * f - 0.000096 * cl2 * f - 0.002437 * f2 * s +
                   0.0115395 * f2 * cl;
  theta_pwp = 100 * (theta_r + (theta_s - theta_r) * std::pow(hb / h_pwp, lambda));
  theta_fc = 100 * (theta_r + (theta_s - theta_r) * std::pow(hb / h_fc, lambda));
}

void ptf_linear(double& theta_pwp, double& theta_fc, double clay, double f10) {
  theta_fc = 0.85 * f10 + 3.4;
  theta_pwp = 0.74 * clay + 1.23;
}

// ---- curve ---------------------------------------------------------------------

double vg_theta(const vg_rec& vg, double h) {
  // h is a pressure head, negative in unsaturated soil, whereas vg_head returns suction as a
  // positive number. A suction must therefore be passed with its sign turned.
  if (h >= 0) return vg.theta_s;
  return vg.theta_r + (vg.theta_s - vg.theta_r) / std::pow(1 + std::pow(vg.alpha * std::fabs(h), vg.n), vg.m);
}

// Takes the exponent from n alone and ignores vg.m, so the suction curve has the form m = 1 - 1/n
// even where the record stores m = 1. n must differ from 1, or the divisions here have a zero
// divisor.
vg_suction_curve vg_suction_curve_of(const vg_rec& vg) {
  vg_suction_curve c;
  c.theta_r = vg.theta_r;
  c.theta_s = vg.theta_s;
  c.alpha = vg.alpha;
  c.n = vg.n;
  c.k0 = vg.k0;
  c.k_exp = vg.k_exp;
  c.inv_n = 1 / vg.n;
  c.inv_m_head = 1 / (1 - 1 / vg.n);
  c.m_cond = (vg.n - 1) / vg.n;
  c.inv_m_cond = 1 / c.m_cond;
  return c;
}

// Inverts the retention curve; u - 1 equals (alpha·h)^n. With θr = 0, θs = 0.4, n = 2, alpha =
// 0.01 and theta = 0.2, u = 2² = 4 and h = √3/0.01 = 173.2 cm. The caller gets u as well, to
// derive further constants from it.
double vg_head(const vg_suction_curve& c, double theta, double& u) {
  double x = theta - c.theta_r;
  // At, below or just above θr the suction is that of a water content
  // 1e-6 above it, large but finite.
  if (x < 1e-6) x = 1e-6;
  const double range = c.theta_s - c.theta_r;
  // Full pores (u = 1 to the last bit) have no suction; pow(1, y) is 1 for
  // every y, so the call is skipped there.
  u = 1;
  if (x == range) return 0;
  u = std::pow(range / x, c.inv_m_head);
  // Above θs u falls below 1 and the root of a negative number would be NaN, so the suction is set
  // to 0.
  return u > 1 ? std::pow(u - 1, c.inv_n) / c.alpha : 0;
}

double vg_head(const vg_suction_curve& c, double theta) {
  double u;
  return vg_head(c, theta, u);
}

// Here h is a positive suction; at 0 or below the result is k0, which the formula also reaches as
// h goes to 0. For n = 2 and alpha·h = √3: d = 2, se = 0.5, r = 1 - √0.75 = 0.134, so the result
// is k0·2^k_exp·0.018.
double vg_conductivity(const vg_suction_curve& c, double h) {
  if (h <= 0) return c.k0;
  const double m = c.m_cond;
  double d = std::pow(1 + std::pow(c.alpha * h, c.n), m);
  double se = 1 / d;  // effective saturation
  double r = 1 - std::pow(1 - std::pow(se, c.inv_m_cond), m);
  return c.k0 * std::pow(d, c.k_exp) * r * r;
}

double vg_head(const vg_rec& vg, double theta) { return vg_head(vg_suction_curve_of(vg), theta); }

double vg_conductivity(const vg_rec& vg, double /*t*/, double h) {
  return vg_conductivity(vg_suction_curve_of(vg), h);
}

void estimate_ks(int /*method*/, const horizon_rec& rec, vg_rec& vg, double /*c*/) {
  double s = sand_above_005(rec.clay.value, rec.silt.value);
  // The factor 25.4·24 turns inches per hour into mm per day. A sand value of 50 with clay 20
  // gives 10^-0.098·609.6 = about 486.
  vg.ks = std::pow(10.0, -0.6 + 0.0126 * s - 0.0064 * rec.clay.value) * 25.4 * 24;
}

// ---- completion of a horizon -------------------------------------------------------

namespace {

// Each pore volume is divided by its own d, and the share is that of the pores below the wilting
// point. pwp 10, fc 30 and pv 45 with d = 1, 10 and 100 give 10/(10 + 2 + 0.15) = 0.82. Scaling
// all three d alike changes nothing.
double fine_pore_share(const horizon_rec& rec, double d3, double d2, double d1) {
  const double fc = rec.fc.value, pwp = rec.pwp.value, pv = rec.pv.value;
  return (pwp / d3) / (pwp / d3 + (fc - pwp) / d2 + (pv - fc) / d1);
}

}  // namespace

// Keeps at least 1 per cent between pwp, fc and pv. fc goes first because the limit of pwp depends
// on it: pv 40, fc 42, pwp 38.5 become fc 39 and pwp 38. There is no lower limit at 0.
bool limit_water_contents(double pv, double& fc, double& pwp) {
  bool changed = false;
  if (fc > pv - 1) {
    fc = pv - 1;
    changed = true;
  }
  if (pwp > fc - 1) {
    pwp = fc - 1;
    changed = true;
  }
  return changed;
}

bool limit_water_contents(horizon_rec& rec, double d3, double d2, double d1) {
  const bool changed = limit_water_contents(rec.pv.value, rec.fc.value, rec.pwp.value);
  // cip depends on the three contents, so an estimated one is renewed after a cut; a given one
  // stays.
  if (changed && !rec.cip.given) rec.cip.value = fine_pore_share(rec, d3, d2, d1);
  return changed;
}

// Values already present are kept, including the estimates of an earlier call, so a changed input
// takes full effect only on a record whose estimates were reset. cip is the exception: it is
// recalculated whenever it was not given.
void derive_hydraulics(int method, horizon_rec& rec, double c, double d3, double d2, double d1,
                       double pf_pwp, double pf_fc) {
  if (!ptf_method_known(method)) method = ptf_default_method;
  const double clay = rec.clay.value;
  const double silt = rec.silt.value;

  // The order of this block matters: fat feeds the estimate of c, c feeds bd and pd, and these
  // give pv. A negative fat counts as absent.
  if (rec.fat.value < 0) rec.fat.value = texture_interpol(clay, silt, 0.002, 0.063, 0.0063);
  const double f10 = texture_interpol(rec.fat.value, silt + clay, 0.0063, 0.063, 0.01);
  if (c == 0) c = 0.04 * rec.fat.value + 0.5;
  if (missing(rec.bd)) {
    double p = 0;
    rec.bd.value = bd_from_corg(p, clay, c);
  }
  if (missing(rec.pd)) {
    // A known pv fixes the particle density through bd: bd 1.325 with pv 50 gives 1.325/0.5 =
    // 2.65. Otherwise pd comes from carbon and clay, and pv follows from it below.
    if (missing(rec.pv)) rec.pd.value = pd_from_corg(0, clay, c);
    else rec.pd.value = rec.bd.value / (1 - rec.pv.value / 100);
  }
  if (missing(rec.pv)) rec.pv.value = (1 - rec.bd.value / rec.pd.value) * 100;

  // pF is the decimal logarithm of the suction in cm, so pF 4.2 is about 15849 cm.
  const double h_fc = std::pow(10.0, pf_fc);
  const double h_pwp = std::pow(10.0, pf_pwp);
  const double bd = rec.bd.value;
  const double sand = rec.sand.value;
  double theta_fc = 0, theta_pwp = 0;
  vg_rec vg;
  double s = 0;
  bool from_curve = true;
  switch (method) {
    case 0:
      ptf_retention(s, vg, hmissing, bd, c, clay, silt, sand);
      // Method 0 is the one case that also stores its curve in the horizon; the others leave these
      // fields of rec as they were.
      rec.theta_r = 0;
      rec.theta_s = vg.theta_s;
      rec.alpha = vg.alpha;
      rec.n = vg.n;
      rec.m = 1;
      break;
    case 1:
      ptf_brooks_corey(theta_pwp, theta_fc, clay, silt, rec.pv.value, h_pwp, h_fc);
      from_curve = false;
      break;
    case 2:
      ptf_vg_b(s, vg, hmissing, bd, c, clay, silt, sand);
      break;
    case 3:
      ptf_linear(theta_pwp, theta_fc, clay, f10);
      from_curve = false;
      break;
    case 4:
      ptf_classes(vg, hmissing, bd, clay, silt, sand);
      break;
    case 5:
      ptf_vg_m(s, vg, hmissing, bd, c, clay, silt, sand);
      break;
  }
  if (from_curve) {
    // Method 0 regresses n - 1, the form of a curve with m = 1 - 1/n; read
    // with its stored m = 1 the curve falls to about θs/200 at pF 4.2 and
    // gives every soil a wilting point near 0. Its water contents are read
    // from the curve the regression belongs to; the retention block keeps m = 1.
    vg_rec curve = vg;
    if (method == 0 && vg.n > 1) curve.m = 1 - 1 / vg.n;
    // The curve gives fractions while fc and pwp are in per cent, and it expects the suctions as
    // negative heads.
    theta_fc = 100 * vg_theta(curve, -h_fc);
    theta_pwp = 100 * vg_theta(curve, -h_pwp);
  }
  if (missing(rec.fc)) rec.fc.value = theta_fc;
  if (missing(rec.pwp)) rec.pwp.value = theta_pwp;

  // Has to follow fc, pwp and pv, since all three enter the share.
  if (!rec.cip.given) rec.cip.value = fine_pore_share(rec, d3, d2, d1);

  estimate_ks(3, rec, vg, c);
  if (missing(rec.ks)) {
    rec.ks.value = vg.ks;
    rec.ks.given = false;
  }
}

// ---- output ---------------------------------------------------------------------------

std::array<double, 10> horizon_row_values(const horizon_rec& rec) {
  // Ten values without sand, in the order in which store_horizon binds them; horizon_row_columns
  // must name its columns in this order.
  return {rec.clay.value, rec.silt.value, rec.fat.value, rec.bd.value, rec.pd.value,
          rec.pv.value,   rec.fc.value,   rec.pwp.value, rec.cip.value, rec.ks.value};
}

void store_horizon(const horizon_rec& rec, const std::string& name, const gorvo::platform::connection& db,
                   const std::string& table) {
  namespace pf = gorvo::platform;
  // A table name cannot be bound as a parameter, so it is quoted as an identifier; the name and
  // the ten values fill the eleven placeholders.
  const std::string sql = "insert into " + pf::quote_identifier(table) + " (NAME, " + horizon_row_columns +
                          ") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  std::vector<pf::sql_value> values{pf::sql_value(name)};
  for (double v : horizon_row_values(rec)) values.emplace_back(v);
  db.exec(sql, pf::params(std::move(values)));
}

// Fixed width of 23 characters: sign or blank, 16 characters of mantissa, E, exponent sign and
// four exponent digits. 1234.5 becomes " 1.23450000000000E+0003"; non-finite values are
// right-aligned words.
std::string sci23(double x) {
  if (!std::isfinite(x)) {
    std::string t = std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
    return std::string(23 - t.size(), ' ') + t;
  }
  char buf[48];
  // [-]d.dddddddddddddde±XX[X], with "." whatever the locale says
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string s(buf, r.ptr);
  std::size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  if (mantissa[0] != '-') mantissa.insert(0, " ");
  char sign = s[e + 1];
  int exponent = 0;
  // Starts behind the exponent's sign because from_chars accepts no plus; the sign was saved
  // above.
  std::from_chars(s.data() + e + 2, s.data() + s.size(), exponent);
  char exp_digits[16];
  std::snprintf(exp_digits, sizeof exp_digits, "%04d", exponent);
  return mantissa + "E" + sign + exp_digits;
}

void write_horizon_report(const horizon_rec& rec, const std::string& name, const std::string& path,
                          bool& first) {
  static const char* const labels[horizon_param_count] = {"clay", "silt", "sand", "FAT", "bd",  "pd",
                                                          "pvol", "fcap", "pwp",  "cif", "ks"};
  std::vector<std::string> lines{"horizon, parameter, value, original"};
  for (int k = 1; k <= horizon_param_count; ++k) {
    const hparam& p = horizon_param(rec, k);
    lines.push_back(name + ", " + labels[k - 1] + ", " + sci23(p.value) + ", " + (p.given ? "TRUE" : "FALSE"));
  }
  // The caller keeps `first` across horizons: the first block goes out through write_lines, and
  // clearing the flag makes later blocks append.
  if (first) {
    gorvo::platform::write_lines(path, lines);
    first = false;
  } else {
    for (const std::string& line : lines) gorvo::platform::append_line(path, line);
  }
}

// ---- dBASE parameter files ------------------------------------------------------

dbparm_file dbparm_open(const std::string& path) {
  dbparm_file f;
  f.file = db_file_open(path);
  if (f.file->has_table()) {
    bool found = false;
    // The first field of the table serves as the search key. Without a table key_field is left
    // unset, and the functions below test has_table before using it.
    f.key_field = db_file_field_name(*f.file, 1, found);
  }
  return f;
}

void dbparm_close(dbparm_file& f) {
  if (f.file) db_file_close(f.file);
}

// Works both ways: a nonzero recno selects that record and returns its key, while recno 0 searches
// for key and returns the record number. After a failed search recno is overwritten all the same,
// so callers must test found.
void dbparm_goto(dbparm_file& f, int& recno, std::string& key, bool& found) {
  found = false;
  if (!f.file || !f.file->has_table()) return;
  if (recno != 0) {
    found = db_file_goto(*f.file, recno);
    if (found) {
      int kind = 0;
      key = db_file_string(*f.file, f.key_field, kind);
    }
  } else {
    db_file_goto(*f.file, 1);
    found = f.file->locate(f.key_field, key);
    recno = db_file_recno(*f.file);
  }
}

// Reads from the current record, so dbparm_goto comes first. Without a table `found` stays false,
// which leads to the same fatal error as an unknown field or one whose kind is not 2.
double dbparm_real(dbparm_file& f, const std::string& field) {
  bool found = false;
  int kind = f.file && f.file->has_table() ? db_file_field_kind(*f.file, field, found) : 4;
  if (!found || kind != 2) {
    std::string text = "for " + field + " no value available !";
    ok_dialog_show("Error in modul dbparm", text);
    f.error = true;
    end_after_fatal_error(text);
  }
  return db_file_real(*f.file, field);
}
