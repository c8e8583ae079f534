#pragma once
// Completes the physical and hydraulic description of one soil horizon from
// whatever the horizon table gives, by pedotransfer functions: texture,
// organic carbon, bulk and particle density, pore volume, field capacity and
// wilting point (one of six methods), share of fine pores and saturated
// conductivity. Also the van Genuchten retention curve, its inverse and the
// unsaturated conductivity of a retention record (Darcy model), the bulk
// density of a given organic carbon (soil structure), the output of a
// completed horizon to a table or a text report, and the reader of dBASE
// parameter files that two crop models use.
//
// Texture: clay is the share below 0.002 mm, FAT below 0.0063 mm, both per
// cent by mass. The silt value is read as the share below 0.063 mm in some
// formulas and added to clay in others; the calibrations rest on exactly
// these readings, so they are kept as they are.
#include <array>
#include <memory>
#include <string>

#include "frame/parameter_tables.h"

// The missing mark of horizon data.
inline constexpr double hmissing = -99;

// One value of a horizon and whether it came from the table.
struct hparam {
  double value = hmissing;
  bool given = false;
};

// Horizon record: eleven values in a fixed order (numbered 1..11 for
// `horizon_param`), then the retention block that method 0 fills.
struct horizon_rec {
  hparam clay;  // 1: below 0.002 mm, per cent
  hparam silt;  // 2: per cent
  hparam sand;  // 3: per cent
  hparam fat;   // 4: fine fraction FAT below 0.0063 mm, per cent
  hparam bd;    // 5: bulk density, g/cm³
  hparam pd;    // 6: particle density, g/cm³
  hparam pv;    // 7: pore volume, vol per cent
  hparam fc;    // 8: field capacity, vol per cent
  hparam pwp;   // 9: wilting point, vol per cent
  hparam cip;   // 10: share of fine pores, fraction
  hparam ks;    // 11: saturated conductivity, unit of the table's KF
  // Retention block (θr, θs as volume fractions, α in 1/cm, n, m).
  double theta_r = 0, theta_s = 0, alpha = 0, n = 0, m = 0;
};

inline constexpr int horizon_param_count = 11;
hparam& horizon_param(horizon_rec& rec, int k);  // k = 1..11
const hparam& horizon_param(const horizon_rec& rec, int k);

// Retention record of the van Genuchten curve. Water contents are volume
// fractions, heads cm of water.
struct vg_rec {
  double theta_r_est = 0, theta_s_est = 0;  // as estimated
  double theta_r = 0, theta_s = 0;          // the pair the curve uses
  double alpha = 0;                          // 1/cm
  double n = 0;
  double ks = 0;
  double ks_copy = 0;
  double k0 = 0;     // conductivity at saturation used by vg_conductivity
  double k_exp = 0;  // exponent of the conductivity function
  double theta_s_copy = 0;
  double l = 0;      // pore connectivity
  double m = 0;
};

// Methods of field capacity and wilting point (setting `ptfmode`):
// 0, 2, 4, 5 through a van Genuchten curve, 1 regressions on a Brooks-Corey
// curve, 3 linear regressions (the default).
inline constexpr int ptf_default_method = 3;
bool ptf_method_known(int method);  // 0..5

// All values missing, no flag set, retention block zero.
void init_hparams(horizon_rec& rec);
// A table value: given, unless it is the missing mark.
void set_hparam(hparam& p, double x);

// Cumulative fraction at grain diameter x (mm), interpolated on a log scale
// between (x1, y1) and (x2, y2).
double texture_interpol(double y1, double y2, double x1, double x2, double x);
double fraction_below_005(double clay, double silt);
double sand_above_005(double clay, double silt);

// x rounded to 6 decimals, halves to even.
double round6(double x);

// Bulk density of organic carbon c (per cent) with exponent p. p = 0 takes
// the clay relation and writes the exponent it implies back into p.
double bd_from_corg(double& p, double clay, double c);
// Particle density; a mineral density pd_min > 0 is used as given.
double pd_from_corg(double pd_min, double clay, double c);

// Fills the missing values of `rec` in a fixed order. c is the organic
// carbon (per cent; 0 takes 0.04·FAT + 0.5), d3 < d2 < d1 the pore diameters
// weighting the pore classes, pF values of wilting point and field capacity.
// A method outside 0..5 is taken as method 3.
void derive_hydraulics(int method, horizon_rec& rec, double c, double d3, double d2, double d1,
                       double pf_pwp, double pf_fc);

// Field capacity at most pore volume - 1 and wilting point at most field
// capacity - 1 (volume per cent): a pedotransfer function may estimate
// water contents that the horizon's pores cannot hold, and a soil whose
// field capacity reaches its pore volume never drains. A share of fine
// pores that was not given follows the new values (pore diameters as in
// `derive_hydraulics`). Values with PWP < FC < PV (by 1 or more) stay as
// they are; the result says whether one changed.
bool limit_water_contents(horizon_rec& rec, double d3, double d2, double d1);
// The same limits on a layer's values (volume per cent), for whatever
// changes them during a run.
bool limit_water_contents(double pv, double& fc, double& pwp);

// Retention pedotransfer functions. `s` returns the sand value each routine
// derives itself; the sand argument is not used.
void ptf_retention(double& s, vg_rec& vg, double ks, double bd, double c, double clay, double silt,
                   double sand);  // method 0 (m = 1)
void ptf_vg_b(double& s, vg_rec& vg, double ks, double bd, double c, double clay, double silt,
              double sand);  // method 2
void ptf_vg_m(double& s, vg_rec& vg, double ks, double bd, double c, double clay, double silt,
              double sand);  // method 5 (m = 1 - 1/n)
void ptf_classes(vg_rec& vg, double ks, double bd, double clay, double silt, double sand);  // method 4
// Method 1: water contents (vol per cent) at the heads h_pwp and h_fc (cm).
void ptf_brooks_corey(double& theta_pwp, double& theta_fc, double clay, double silt, double pv,
                      double h_pwp, double h_fc);
// Method 3.
void ptf_linear(double& theta_pwp, double& theta_fc, double clay, double f10);

// Water content (fraction) at head h (cm; negative is suction).
double vg_theta(const vg_rec& vg, double h);
// Suction (positive, cm) of water content theta. It takes m = 1 - 1/n from n,
// not the stored m, so vg_head(vg_theta(-h)) = h holds only for records with
// m = 1 - 1/n (methods 4 and 5), not for method 0 (m = 1).
double vg_head(const vg_rec& vg, double theta);
// Unsaturated conductivity at suction h (cm): K0 at and above saturation
// (h <= 0); below it K0·D^e·R, D = (1 + (αh)^n)^m, m = 1 - 1/n, e the
// record's exponent and R the Mualem factor of the effective saturation 1/D.
// The soil temperature t (°C) is accepted for the viscosity of water, which
// the calibration leaves out.
double vg_conductivity(const vg_rec& vg, double t, double h);

// The constants that `vg_head` and `vg_conductivity` derive from a record's
// n, worked out once: the Darcy model reads them some million times a
// simulated year. Each is computed by the very operations the per-call form
// used (the head's m as 1 - 1/n, the conductivity's as (n - 1)/n), so that
// both forms give the same value to the last bit.
struct vg_suction_curve {
  double theta_r = 0, theta_s = 0, alpha = 0, n = 0, k0 = 0, k_exp = 0;
  double inv_n = 0;       // 1/n
  double inv_m_head = 0;  // 1/m, m = 1 - 1/n
  double m_cond = 0;      // (n - 1)/n
  double inv_m_cond = 0;  // 1/m_cond
};
vg_suction_curve vg_suction_curve_of(const vg_rec& vg);
double vg_head(const vg_suction_curve& c, double theta);
// The same, with u = (S_e)^(-1/m) of that water content (1 where the
// suction is 0 for full pores), from which h = (u - 1)^(1/n)/alpha.
double vg_head(const vg_suction_curve& c, double theta, double& u);
double vg_conductivity(const vg_suction_curve& c, double h);

// Saturated conductivity regression (the method is accepted, one regression
// serves all) into vg.ks, inch per hour turned into the unit of KF (mm/d).
void estimate_ks(int method, const horizon_rec& rec, vg_rec& vg, double c);

// The columns of a stored horizon after its NAME, in the order
// `store_horizon` writes them, and a record's values for them.
inline constexpr const char* horizon_row_columns = "clay, silt, FAT, BD, PD, PV, FC, PWP, CIP, KS";
std::array<double, 10> horizon_row_values(const horizon_rec& rec);

// Appends the completed horizon as one row (NAME, clay, silt, FAT, BD, PD,
// PV, FC, PWP, CIP, KS; missing values stay -99). Throws db_error when the
// table cannot be written.
void store_horizon(const horizon_rec& rec, const std::string& name, const gorvo::platform::connection& db,
                   const std::string& table = "tmphrzn");

// The text report of one horizon; the first call (first = true) rewrites the
// file and clears `first`, later calls append.
void write_horizon_report(const horizon_rec& rec, const std::string& name, const std::string& path,
                          bool& first);
// " 1.50000000000000E+0000": sign or blank, digit, point, 14 digits, E, sign
// and four exponent digits.
std::string sci23(double x);

// ---- dBASE parameter files ---------------------------------------------------
// A parameter file whose field 1 is the key.
struct dbparm_file {
  std::unique_ptr<db_file> file;
  std::string key_field;  // name of field 1
  bool error = false;
};

// Opens the file; a missing one shows "Severe Error" (setting `abbruch`)
// and leaves the result without table and key field.
dbparm_file dbparm_open(const std::string& path);
void dbparm_close(dbparm_file& f);
// recno != 0: to that record, key := its key field. recno = 0: to the record
// whose key field equals key, recno := its number.
void dbparm_goto(dbparm_file& f, int& recno, std::string& key, bool& found);
// The field of the current record as a number. A missing or non-numeric
// field shows "Error in modul dbparm" and ends the program.
double dbparm_real(dbparm_file& f, const std::string& field);
