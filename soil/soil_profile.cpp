/*
 * Builds the soil profile of a run from the database and holds the calculations on its layers:
 * means, texture checks, water per fine earth, heat and the deep storage layers. `setup_profile`
 * reads the profile's rows in depth order, looks up each horizon in GRVHRZN, checks and completes
 * its values and writes them to layers 1 to 20 of a new `soilprofil`. Deeper layers go to the
 * global `storage_layers`, which `storage_list_step` later drains from top to bottom. Input that
 * cannot be used puts its explanation into `subtext` before `fatal_error` is called. Thermal
 * diffusivity and the pore-space start come last, because they need the finished profile.
 */
#include "soil/soil_profile.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "soil/darcy.h"
#include "soil/pore_space_coupling.h"
#include "soil/start_values.h"

namespace pf = gorvo::platform;

std::unique_ptr<soilprofil> soil_profile;
// `setup_profile` empties and refills this list itself, whereas the profile is handed to its
// caller. It stays null when no horizon reaches below layer 20.
std::unique_ptr<storage_list> storage_layers;
double deep_uptake_share = 0;

// ---- accessors and means --------------------------------------------------------

void soilprofil::copy_layers(const profil_t& from, int n, profil_t& out) {
  // Layers count from 1 and end at 20; entries of `out` after n keep what they held.
  n = std::min(n, 20);
  for (int i = 1; i <= n; ++i) out[i] = from[i];
}

std::optional<double> soilprofil::topsoil_mean(const profil_t& v) const {
  int n = std::min(topsoil_depth, 20);
  // No plough layer gives no value, which a caller can tell apart from a mean of 0.
  if (n < 1) return std::nullopt;
  double sum = 0;
  for (int i = 1; i <= n; ++i) sum += v[i];
  return sum / n;
}

void soilprofil::mean_grain_diameter(int layer, double& d, double& s) const {
  double fc = clay[layer] / 100;
  double fs = sand[layer] / 100;
  // A geometric mean: the logarithms of one diameter per texture class are averaged with the mass
  // fractions as weights, silt being what clay and sand leave. Pure sand gives 354.965 / 1000 =
  // 0.355.
  d = std::exp(fc * std::log(0.632) + (1 - fc - fs) * std::log(11.225) + fs * std::log(354.965)) / 1000;
  s = 6.08025 * d + 128.237 * d * d;
}

// Works for the inert-carbon method "PS" alone: spreads `c` over the layers by their fine-pore
// share and sets `c_inert` to the mean. `done` reports whether at least one layer had a share.
// Example: c = 2 with a share of 0.4 in each counted layer gives 0.8.
void soilprofil::layer_texture_update(bool& done, double c) {
  done = false;
  if (cim != "PS") return;
  profil_t v{};
  double sum = 0;
  int count = 0;
  // The first missing mark ends the loop, so shares count only as an unbroken row from layer 1.
  // `setup_profile` puts that mark on the layers that get no share.
  for (int i = 1; i <= 20 && fine_pore_share[i] != hmissing; ++i) {
    v[i] = c * fine_pore_share[i];
    sum += v[i];
    ++count;
    done = true;
  }
  c_inert = count > 0 ? sum / count : 0;
  // `v` starts at 0, so a topsoil layer without a fine-pore share adds no carbon here.
  int n = std::min(topsoil_depth, 6);
  for (int i = 1; i <= n; ++i) ps_carbon[i] = 10000 * bd_layer[i] * v[i] / pwp_layer[i];
}

std::string texture_fault(double clay, double silt, double fat, std::optional<double> stones) {
  auto pc = [](double v) { return general_format(v) + " %"; };
  struct share {
    const char* name;
    std::optional<double> value;
  };
  // An untyped value carries the missing mark; turned into no value, it skips the range test.
  auto given = [](double v) { return v == hmissing ? std::nullopt : std::optional<double>(v); };
  for (const share& x : {share{"clay", given(clay)}, share{"silt", given(silt)}, share{"FAT", given(fat)},
                         share{"stones", stones}}) {
    // Written as a negated range test so that a NaN is refused too. The first fault found is the
    // one returned.
    if (x.value && !(*x.value >= 0 && *x.value <= 100))
      return std::string(x.name) + " " + pc(*x.value) + " is not within 0 to 100 %";
  }
  if (clay != hmissing && silt != hmissing && clay + silt > 100)
    return "clay " + pc(clay) + " and silt " + pc(silt) + " add up to " + pc(clay + silt) + ", more than 100 %";
  // A layer of stones only has no fine earth to hold water or nitrogen.
  if (stones && *stones >= 100) return "stones " + pc(*stones) + " leave no fine earth";
  return {};
}

// FAT includes the clay and part of the silt, so it must lie between clay and clay + silt: with
// clay 20 and silt 50, between 20 and 70. The result is a remark, and `setup_profile` goes on with
// the values as typed.
std::string fat_outside_texture(double clay, double silt, double fat) {
  if (fat == hmissing || clay == hmissing) return {};
  auto pc = [](double v) { return general_format(v) + " %"; };
  const std::string values = "FAT " + pc(fat) + ", clay " + pc(clay) + ", silt " + (silt == hmissing ? "missing" : pc(silt));
  if (fat < clay) return values + ": FAT (below 6.3 µm) is less than the clay (below 2 µm) it holds";
  if (silt != hmissing && fat > clay + silt)
    return values + ": FAT (below 6.3 µm) is more than clay + silt (" + pc(clay + silt) + ")";
  return {};
}

// Without a profile, or for a layer outside 1 to 20, the soil counts as free of stones and water
// amounts pass unchanged. Stones of 25 % give 0.75.
double fine_earth_share(const soilprofil* p, int layer) {
  if (!p || layer < 1 || layer > 20) return 1;
  return 1 - p->stone_content[layer] / 100;
}

// Layer contents refer to the fine earth, so each is reduced by its stones before the sum: 8 mm in
// a layer with 25 % stones is 6 mm held.
double held_water(const soilprofil* p, const profil_t& bofeu, int from, int to) {
  double sum = 0;
  for (int i = from; i <= to; ++i) sum += fine_earth_share(p, i) * bofeu[i];
  return sum;
}

// The reverse of `held_water` for one layer: 6 mm of water in a layer with 25 % stones raises its
// content by 6 / 0.75 = 8. Water added without this step would not balance with `held_water`.
double layer_content(const soilprofil* p, int layer, double mm) {
  // The set-up refuses a horizon of stones only: every layer has fine earth.
  const double share = fine_earth_share(p, layer);
  return share > 0 ? mm / share : 0;
}

void add_layer_water(const soilprofil* p, profil_t& bofeu, int layer, double mm) {
  bofeu[layer] += layer_content(p, layer, mm);
}

double thermal_diffusivity_of(const soilprofil& p) {
  double mean = 0;
  int n = std::min(p.layer_count, 20);
  for (int i = 1; i <= n; ++i) {
    double s = p.stone_content[i] / 100;
    double rho = p.bd_layer[i];
    double w = p.fc_layer[i] / rho;  // gravimetric, per cent
    double k_min = p.sand[i] > (1 + s) / 2
                       ? 0.1442 * (0.7 * std::log10(w) + 0.4) * std::pow(10.0, 0.6243 * rho)
                       : 0.1442 * (0.9 * std::log10(w) - 0.2) * std::pow(10.0, 0.6243 * rho);
    // Stones replace fine earth by their share and bring a conductivity of their own.
    double k = (1 - s) * k_min + 2.93 * s;
    double w1 = (1 - s) * w;
    // Specific heat as the mass-weighted mean of 100 parts dry soil and w1 parts water; w1 = 20
    // gives (72122 + 83800) / 120 = 1299.
    double c = (100 * 721.22 + 4190 * w1) / (100 + w1);
    double cv = c * rho * 1000;
    // A running mean: after layer i it equals the plain mean of layers 1 to i, so no separate sum
    // is kept.
    mean = ((i - 1) * mean + k / cv) / i;
  }
  return mean;
}

// ---- deep storage layers ------------------------------------------------------------

void storage_list_step(storage_list& list, sysstat& state, double& demand) {
  // The layers form a cascade. `grndwssrbldng` and `ninauswasch` bring in what the layer above
  // released and are overwritten with this layer's own release, so the list must run from top to
  // bottom. After the loop they hold what leaves the last layer.
  for (storage_layer& e : list.layers) {
    const double inflow = state.grndwssrbldng;
    // Mixes the marked inflow with the stored water and must come before the inflow is added, as
    // the formula needs the old content. Example: 300 at concentration 2 plus 100 at 6 give 1200 /
    // 400 = 3.
    if (state.w_marked > 0 && e.water + inflow > 0)
      e.conc = (state.w_marked * inflow + e.conc * e.water) / (e.water + inflow);
    if (demand > 0 && e.layer <= state.ks.wutief) {
      double d = std::max(0.0, (e.water - e.pwp) * deep_uptake_share);
      double u = std::max(0.0, std::min(e.water - e.pwp, d));  // never gives water back
      e.water -= u;
      // `demand` belongs to the caller; each layer lowers it by what it gave, so deeper layers are
      // asked for the rest.
      demand -= u;
    }
    e.water += inflow;
    e.nitrate += state.ninauswasch;
    double excess = e.water - e.fc;
    if (excess > 0) {
      // With a positive k the outflow stays below the excess, so draining alone does not take the
      // layer under field capacity. Example: k = 0.1 and excess 10 give 10 / 2 = 5.
      double out = e.k * excess * excess / (e.k * excess + 1);
      e.water -= out;
      state.grndwssrbldng = out;
      // Nitrate leaves in proportion to the water, measured against the content before the
      // outflow, which is why `out` is added back. Example: disp 1, out 5, content before 400 and
      // nitrate 8 release 0.1.
      state.ninauswasch = e.disp * out / (e.water + out) * e.nitrate;
      e.nitrate -= state.ninauswasch;
    } else {
      state.grndwssrbldng = 0;
      state.ninauswasch = 0;
    }
    list.total += e.water;
  }
}

// ---- bulk-density exponent ---------------------------------------------------------

std::optional<double> solve_bd_exponent(double target, double ct) {
  // The bulk-density relation minus its target; its root is the exponent. For ct = 0 the relation
  // is a straight line, and a target of 4.5 gives p = (4.5 - 2.684) / 140.943 = 0.0129.
  auto f = [&](double p) { return (2.684 + 140.943 * p) * std::exp(10 * p * ct) - target; };
  // Below lo the factor 2.684 + 140.943·p is negative; there f rises with p.
  double lo = -2.684 / 140.943, hi = 0.05;
  double flo = f(lo), fhi = f(hi);
  // At `lo` the factor is 0, so f there is -target. A root lies in the range when f is not
  // negative at `hi`, which for ct = 0 means a target up to about 9.73. The negated tests also
  // turn away NaN.
  if (!(target > 0) || !(flo < 0) || !(fhi >= 0)) return std::nullopt;
  const double tol = 1e-4 * target;
  if (std::fabs(fhi) < tol) return hi;
  // Regula falsi with the Illinois step, so that neither end sticks.
  double p = lo;
  int side = 0;
  for (int it = 0; it < 100; ++it) {
    p = (lo * fhi - hi * flo) / (fhi - flo);
    double fp = f(p);
    if (std::fabs(fp) < tol) return p;
    if ((fp < 0) == (flo < 0)) {
      lo = p;
      flo = fp;
      // `side` remembers which end moved last. When the same end moves twice in a row, the stored
      // value of the other end is halved, which pulls the next estimate towards it.
      if (side == -1) fhi /= 2;
      side = -1;
    } else {
      hi = p;
      fhi = fp;
      if (side == 1) flo /= 2;
      side = 1;
    }
  }
  // After 100 rounds the last estimate is returned, even if it is still outside the tolerance.
  return p;
}

// ---- set-up ----------------------------------------------------------------------------

namespace {

// One row of GRVHRZN as the set-up uses it. Missing or NULL hydraulic
// values read as the missing mark, optional columns as not given.
struct grvhrzn_row {
  std::string name;
  double fkap = hmissing, pwp = hmissing, tsd = hmissing, trd = hmissing, fat = hmissing, kf = hmissing;
  double ton = hmissing, schluff = hmissing;
  double ct = 0, nin0 = 0, k_nin = 0, hkap = 0, k_trd = 0;
  std::optional<double> relrootres, stone_cont, ard, cip;
  std::optional<std::string> cim;
  bool hydromorph = false;
  bool krume = false;
};

// A column the table lacks and a NULL read alike, so a database with fewer columns still works.
std::optional<double> optional_real(const pf::cursor& c, std::string_view column) {
  if (!c.has_column(column) || c.is_null(column)) return std::nullopt;
  return c.as_double(column);
}

double real_or(const pf::cursor& c, std::string_view column, double fallback) {
  return optional_real(c, column).value_or(fallback);
}

std::optional<grvhrzn_row> read_horizon(const pf::connection& db, const std::string& name) {
  // Names match without regard to ASCII case, and the first matching row is used. No match returns
  // nothing, which `setup_profile` turns into a fatal error.
  pf::cursor c = db.query("select * from GRVHRZN where NAME = ? COLLATE NOCASE", {name});
  if (!c.next()) return std::nullopt;
  grvhrzn_row r;
  r.name = name;
  r.fkap = real_or(c, "FKAP", hmissing);
  r.pwp = real_or(c, "PWP", hmissing);
  r.tsd = real_or(c, "TSD", hmissing);
  r.trd = real_or(c, "TRD", hmissing);
  r.fat = real_or(c, "FAT", hmissing);
  r.kf = real_or(c, "KF", hmissing);
  r.ton = real_or(c, "TON", hmissing);
  r.schluff = real_or(c, "SCHLUFF", hmissing);
  r.ct = real_or(c, "CT", 0);
  r.nin0 = real_or(c, "NIN0", 0);
  r.k_nin = real_or(c, "K_NIN", 0);
  r.hkap = real_or(c, "HKAP", 0);
  r.k_trd = real_or(c, "K_TRD", 0);
  r.relrootres = optional_real(c, "RELROOTRES");
  r.stone_cont = optional_real(c, "STONE_CONT");
  r.ard = optional_real(c, "ARD");
  r.cip = optional_real(c, "CIP");
  if (c.has_column("CIM") && !c.is_null("CIM")) r.cim = c.as_string("CIM");
  r.hydromorph = c.has_column("HYDROMORPH") && c.as_bool("HYDROMORPH");
  r.krume = c.has_column("KRUME") && c.as_bool("KRUME");
  return r;
}

// At most n characters (not bytes) of a UTF-8 text.
std::string cut_chars(const std::string& s, int n) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so each round takes a lead byte with
  // its continuation bytes and the cut never splits a character. Three characters of "Größe" are
  // the four bytes of "Grö".
  std::size_t i = 0;
  for (int k = 0; k < n && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

struct horizon_output {
  std::string name;
  horizon_rec rec;
};

// Whether tmphrzn holds the rows of one horizon name, `rows` of `out`,
// already: as many rows, in their order, each with the name as written and
// every value to the last bit (a NaN is stored as NULL).
bool horizon_rows_stored(const pf::connection& db, const std::vector<horizon_output>& out,
                         const std::vector<std::size_t>& rows) {
  pf::cursor c = db.query(std::string("select NAME, ") + horizon_row_columns +
                              " from tmphrzn where NAME = ? COLLATE NOCASE order by rowid",
                          {out[rows.front()].name});
  for (std::size_t i : rows) {
    // The query ignores case but this comparison does not, so a name written differently counts as
    // changed and is stored anew.
    if (!c.next() || c.as_string(0) != out[i].name) return false;
    const std::array<double, 10> values = horizon_row_values(out[i].rec);
    for (int k = 0; k < 10; ++k) {
      const double v = values[static_cast<std::size_t>(k)];
      // Column 0 is the name, so value k sits in column k + 1. A NULL equals nothing but a NaN.
      if (c.is_null(k + 1) ? !std::isnan(v) : c.as_double(k + 1) != v) return false;
    }
  }
  // Rows left over in the table also mean a difference.
  return !c.next();
}

// The completed horizons replace this profile's rows of tmphrzn where they
// differ from them; when that table cannot be written they go to the ".spm"
// report. A run of a profile whose horizons are stored as they are writes
// nothing, so that many runs of one database take no write lock for them.
void write_horizons(const pf::connection& db, const std::string& profile_name,
                    const std::vector<horizon_output>& out) {
  if (out.empty()) return;
  bool stored = false;
  if (db.table_exists("tmphrzn")) {
    try {
      // The rows of each name (as the table compares names), in output order.
      std::vector<std::vector<std::size_t>> names;
      // Rows are grouped by name because the delete below removes every row of a name in any case.
      // Handled one by one, the second row of a name would delete the first one just stored.
      for (std::size_t i = 0; i < out.size(); ++i) {
        auto same = std::find_if(names.begin(), names.end(), [&](const std::vector<std::size_t>& n) {
          return upper_ascii(out[n.front()].name) == upper_ascii(out[i].name);
        });
        if (same == names.end())
          names.push_back({i});
        else
          same->push_back(i);
      }
      std::vector<std::vector<std::size_t>> changed;
      for (const std::vector<std::size_t>& rows : names)
        if (!horizon_rows_stored(db, out, rows)) changed.push_back(rows);
      if (!changed.empty()) {
        // Delete and insert share one transaction, so no other connection sees a horizon with its
        // rows gone.
        pf::transaction t(db);
        for (const std::vector<std::size_t>& rows : changed) {
          db.exec("delete from tmphrzn where NAME = ? COLLATE NOCASE", {out[rows.front()].name});
          for (std::size_t i : rows) store_horizon(out[i].rec, out[i].name, db);
        }
        t.commit();
      }
      // Also reached when nothing had changed, so the report file is written only if the table is
      // absent or fails.
      stored = true;
    } catch (const pf::db_error&) {
      stored = false;
    }
  }
  if (stored) return;
  std::string path = pf::join_path(workbench().gvodpath(), profile_name + ".spm");
  bool first = true;
  try {
    for (const horizon_output& h : out) write_horizon_report(h.rec, h.name, path, first);
  } catch (const pf::file_error& e) {
    // A report that cannot be written costs a message and not the run.
    add_message("horizon report " + path + " not written: " + e.what(), 1);
  }
}

void read_sampling_depths(const pf::connection& db, soilprofil& p) {
  try {
    pf::cursor c = db.query("select * from sbasoil where profil = ? COLLATE NOCASE", {p.profile_name});
    int rows = 0;
    // The values wait in local variables until exactly one row is certain. Several rows, or a read
    // error halfway, leave the profile's sampling depths untouched.
    double a = 0, b = 0, d = 0;
    while (c.next()) {
      if (++rows > 1) break;
      a = c.as_double("MDAE00_30");
      b = c.as_double("MDAE30_60");
      d = c.as_double("MDAE60_90");
    }
    if (rows == 1) {
      p.mdae00_30 = a;
      p.mdae30_60 = b;
      p.mdae60_90 = d;
    }
  } catch (const pf::db_error&) {
    // sampling depths are optional
  }
}

// A drain takes a share of the water that passes its layer: an effect
// above 1 takes more water than there is, and the run would stop months
// later on a negative water content that names no drain.
void refuse_drain_effects_outside_0_to_1(const pf::connection& db, const std::string& profile_name) {
  // The fault is only noted inside the block and raised after it, away from the handler that
  // ignores database errors.
  std::optional<std::string> refused;
  try {
    pf::cursor c = db.query(
        "select HORIZ_NAME, DR_EFFCT from profile where (DR_EFFCT < 0 or DR_EFFCT > 1) and PROFIL = ? COLLATE NOCASE "
        "order by rowid",
        {profile_name});
    if (c.next())
      refused = ": table profile, profile " + profile_name + ", horizon " + c.as_string("HORIZ_NAME") +
                ": drain effect DR_EFFCT " + c.as_string("DR_EFFCT") + " lies outside 0 to 1";
  } catch (const pf::db_error&) {
    // a drain that cannot be read is no drain (below)
  }
  if (refused) {
    subtext = *refused;
    fatal_error(18);
  }
}

void read_drains(const pf::connection& db, soilprofil& p) {
  // The depth stays 0 when the table has no drain column, and becomes -99 when no row has a drain
  // or the query fails. With several drains the first row in table order is used.
  p.drain_depth = 0;
  if (!db.column_exists("profile", "DR_EFFCT")) return;
  refuse_drain_effects_outside_0_to_1(db, p.profile_name);
  try {
    pf::cursor c = db.query(
        "select HORIZ_NAME, DR_DEPTH, DR_EFFCT from profile where DR_EFFCT > 0 and PROFIL = ? COLLATE NOCASE "
        "order by rowid",
        {p.profile_name});
    if (c.next()) {
      p.drain_depth = c.as_int("DR_DEPTH");
      p.drain_effect = c.as_double("DR_EFFCT");
    } else {
      p.drain_depth = -99;
    }
  } catch (const pf::db_error&) {
    p.drain_depth = -99;
  }
}

double disp_kf_of_parameter_set() {
  if (!parmsatz) throw ado_table_error("parameter set not open: DISP_KF");
  return ado_table_value(*parmsatz, "DISP_KF");
}

// The typed FC and PWP that the texture's estimate replaced, both values
// each; empty when none was typed or the estimate is the same.
std::string replaced_water_contents(const hparam& typed_fc, const hparam& typed_pwp, const horizon_rec& rec) {
  auto vol = [](double v) { return real_to_str2(1, 1, v); };
  std::string typed, by;
  auto add = [&](const char* name, const hparam& was, double now) {
    // `given` separates a typed value from a derived one. An estimate equal to the typed value
    // replaces nothing and is not reported.
    if (!was.given || was.value == now) return;
    if (!typed.empty()) {
      typed += " and ";
      by += " and ";
    }
    typed += std::string(name) + " " + vol(was.value);
    by += std::string(name) + " " + vol(now);
  };
  add("FC", typed_fc, rec.fc.value);
  add("PWP", typed_pwp, rec.pwp.value);
  if (typed.empty()) return {};
  return "typed " + typed + " (vol %) replaced by " + by + " from the texture";
}

}  // namespace

std::unique_ptr<soilprofil> setup_profile(const std::string& /*param_dir*/, const std::string& profile_name,
                                          double mode, bool /*flag*/, bool write_horizons_on,
                                          const std::string& water_mode) {
  namespace st = pf::settings;
  auto p = std::make_unique<soilprofil>();
  // A start value that matches no ordinary horizon name, so that the first horizon is put out.
  std::string prev_name = "*";
  p->auto_soil = st::read_bool(st::switches_key, "auto_soil");
  int method = st::read_int(st::switches_key, "ptfmode");
  if (!ptf_method_known(method)) {
    add_message("ptfmode " + std::to_string(method) + " unknown; method " + std::to_string(ptf_default_method) +
                    " used",
                1);
    // An unknown method does not stop the run; the default takes its place with a message.
    method = ptf_default_method;
  }

  // The Darcy grid needs both the mode and the water setting. Its set-up must precede the
  // `darcy_add_horizon` calls in the loop below.
  const bool darcy = mode == 2.0 && water_mode == "DARCY";
  if (darcy) darcy_setup();

  p->profile_name = profile_name;
  // Layers of an earlier profile must go, as the loop below appends to a list that exists and
  // treats its first entry specially.
  storage_layers.reset();
  const double disp_kf = disp_kf_of_parameter_set();

  const pf::connection db = workbench().ado_gvoprm();
  db.query("select * from GRVHRZN limit 1");  // the horizon table must be readable
  read_sampling_depths(db, *p);

  struct profile_row {
    std::string name;
    int horizont;
  };
  std::vector<profile_row> rows;
  {
    // Depth order is essential, since each horizon begins where the one before ended. Of two rows
    // with equal depth the later one covers no layers.
    pf::cursor c = db.query(
        "select rowid as ROW_ID, HORIZ_NAME, HORIZONT from profile where PROFIL = ? COLLATE NOCASE "
        "order by HORIZONT, rowid",
        {profile_name});
    while (c.next()) {
      const std::string name = c.as_string("HORIZ_NAME");
      const bool no_name = trimmed(name).empty();
      const bool no_depth = c.is_null("HORIZONT") || trimmed(c.as_string("HORIZONT")).empty();
      // The row a new profile starts with names nothing yet.
      if (no_name && no_depth) continue;
      // The row as the user sees it: its place among the profile's rows in
      // the table, not in depth order (where a row without depth comes first).
      auto row_named = [&](const std::string& what) {
        const std::optional<pf::sql_value> place =
            db.query_value("select count(*) from profile where PROFIL = ? COLLATE NOCASE and rowid <= ?",
                           {profile_name, c.as_int64("ROW_ID")});
        const long long row_number = place && place->is_integer() ? place->integer() : 0;
        return ": table profile, profile " + profile_name + ", row " + std::to_string(row_number) + " (" + what +
               "): ";
      };
      // Half a row: skipping it would run another profile than the table's.
      if (no_name || no_depth) {
        subtext = row_named(no_name ? "depth " + c.as_string("HORIZONT") : "horizon " + name) +
                  (no_name ? "HORIZ_NAME" : "HORIZONT") + " is " +
                  (c.is_null(no_name ? "HORIZ_NAME" : "HORIZONT") ? "NULL" : "blank");
        fatal_error(18);
      }
      int depth = 0;
      try {
        depth = c.as_int("HORIZONT");
      } catch (const pf::db_error&) {
        subtext = row_named("horizon " + name) + "HORIZONT \"" + c.as_string("HORIZONT") +
                  "\" is no depth (a whole number of cm)";
        fatal_error(18);
      }
      rows.push_back({name, depth});
    }
  }

  std::vector<horizon_output> output;
  std::set<std::string> reported;  // horizons whose messages have been written
  int last = 0;
  p->hydromorphic = false;
  for (const profile_row& row : rows) {
    // A depth is used as the number of the horizon's last layer: depths 3, 6 and 25 cover layers 1
    // to 3, 4 to 6 and 7 to 25.
    const int first = last + 1;
    last = row.horizont;
    std::optional<grvhrzn_row> h = read_horizon(db, row.name);
    if (!h) {
      subtext = " (profile " + profile_name + ": horizon " + row.name + " has no row in GRVHRZN)";
      fatal_error(200);
    }
    if (const std::string fault =
            texture_fault(h->ton, h->schluff, h->fat, h->stone_cont);
        !fault.empty()) {
      subtext = ": horizon " + row.name + " (profile " + profile_name + "): " + fault;
      fatal_error(18);
    }

    // True at the first row that uses this horizon name. A horizon that appears at several depths
    // is then reported once.
    const bool first_row_of_horizon = reported.insert(row.name).second;
    if (first_row_of_horizon) {
      if (const std::string odd = fat_outside_texture(h->ton, h->schluff, h->fat); !odd.empty())
        add_message("horizon " + row.name + ": " + odd, 1);
    }

    // The horizon record; every layer of the horizon shares it.
    horizon_rec rec;
    init_hparams(rec);
    set_hparam(rec.fc, h->fkap);
    set_hparam(rec.pwp, h->pwp);
    set_hparam(rec.pd, h->tsd);
    set_hparam(rec.bd, h->trd);
    set_hparam(rec.fat, h->fat);
    set_hparam(rec.ks, h->kf);
    set_hparam(rec.clay, h->ton);
    set_hparam(rec.silt, h->schluff);
    // Silt that is not above 0 is interpolated from clay and FAT. This must precede the next line,
    // where sand takes what is left: clay 20 and silt 50 give sand 30.
    if (!(rec.silt.value > 0) && rec.fat.value > 0)
      rec.silt.value = texture_interpol(rec.clay.value, rec.fat.value, 0.002, 0.0063, 0.063);
    if (!(rec.sand.value > 0)) rec.sand.value = 100 - rec.clay.value - rec.silt.value;

    // Field capacity below the pores and wilting point below field capacity,
    // whichever way they were filled (table, method 0, the chosen method):
    // water above the pore volume makes the percolation coefficient negative
    // or infinite.
    auto keep_below_pores = [&](horizon_rec& r, int used) {
      // Kept before the limits change the record, because the message names the values before and
      // after.
      const double fc = r.fc.value, pwp = r.pwp.value;
      const std::string from =
          r.fc.given && r.pwp.given ? std::string("the horizon table") : "PTF method " + std::to_string(used);
      if (!limit_water_contents(r, 5, 10, 500)) return;
      auto vol = [](double v) { return real_to_str2(1, 1, v); };
      add_message("horizon " + row.name + ": " + from + " gives FC " + vol(fc) +
                      " and PWP " + vol(pwp) + " with PV " + vol(r.pv.value) + " (vol %); limited to FC " +
                      vol(r.fc.value) + " and PWP " + vol(r.pwp.value),
                  1);
    };
    derive_hydraulics(0, rec, h->ct, 5, 10, 500, 4.2, 1.8);
    if (!p->auto_soil) keep_below_pores(rec, 0);
    // `rec0` later supplies the storage layers and the retention parameters, so those follow the
    // table values even when the chosen method replaces FC and PWP in `rec`.
    horizon_rec rec0 = rec;  // table values completed, nothing replaced but the limits
    if (p->auto_soil) {
      limit_water_contents(rec0, 5, 10, 500);
      // Copied before the reset below, as `replaced_water_contents` compares them with the new
      // estimates.
      const hparam typed_fc = rec.fc, typed_pwp = rec.pwp;
      if (method > 0) {
        // An emptied parameter counts as not given, so the method derives it afresh even where the
        // table had a value. Method 0 leaves both as they are.
        rec.fc = hparam{};
        rec.pwp = hparam{};
      }
      derive_hydraulics(method, rec, h->ct, 5, 10, 500, 4.2, 1.8);
      // The switch replaces typed values too, not only missing ones: each
      // horizon that had one says so, once.
      if (method > 0 && first_row_of_horizon) {
        if (const std::string what = replaced_water_contents(typed_fc, typed_pwp, rec); !what.empty())
          add_message("horizon " + row.name + ": " + what + " (PTF method " + std::to_string(method) +
                          ", \"autofill missing soil parameters\" on)",
                      1);
      }
      keep_below_pores(rec, method);
    }
    // A conductivity below 0 gives way to an estimate. It is made from the completed record and so
    // has to come after `derive_hydraulics`.
    double kf = h->kf;
    if (kf < 0) {
      vg_rec est;
      estimate_ks(3, rec, est, h->ct);
      kf = est.ks;
    }

    std::optional<double> exponent;
    // The exponent depends on values common to the whole horizon, so it is solved at the first
    // layer that needs it. The flag is separate because a failed solution is also empty; without
    // it each layer would try again and repeat the message.
    bool exponent_solved = false;

    // A depth below 0 in an earlier row could make `first` smaller than 1, the lowest layer index.
    for (int i = std::max(first, 1); i <= last; ++i) {
      if (i > 20) {
        storage_layer e;
        e.layer = i;
        e.fc = rec0.fc.value;
        e.pwp = rec0.pwp.value;
        double pv = (1 - rec0.bd.value / rec0.pd.value) * 100;
        // The divisor is the pore space above field capacity, which the limits set earlier keep
        // above 0. Example: densities 1.5 and 2.65 give pores of 43.4; with FC 33.4 and kf 20, k
        // is 0.2 / 10 = 0.02.
        e.k = 0.01 * kf / (pv - e.fc);
        // Starting at field capacity means there is no excess, so the layer releases nothing until
        // water arrives.
        e.water = e.fc;
        e.nitrate = 1.0;
        if (!storage_layers) {
          storage_layers = std::make_unique<storage_list>();
          // The first storage layer alone holds back part of its nitrate: disp_kf 0.5, PWP 10 and
          // FC 30 give 0.83. The layers below it get 1.
          e.disp = 1 - disp_kf * e.pwp / e.fc;
          storage_layers->total = e.water;
        } else {
          e.disp = 1.0;
        }
        storage_layers->layers.push_back(e);
        continue;
      }

      p->fine_pore_share[i] = hmissing;
      p->ard[i] = h->ard.value_or(hmissing);
      p->relrootres[static_cast<std::size_t>(i)] = h->relrootres.value_or(0);
      p->stone_content[i] = h->stone_cont.value_or(0);
      p->horizon_name[i] = cut_chars(row.name, 10);
      p->ct[i] = h->ct;
      p->retention[i] = retention_rec{rec0.theta_r, rec0.theta_s, rec0.alpha, rec0.n, rec0.m};

      // The name is compared with that of the previous layer, so a horizon is put out once and not
      // per layer. Horizons A, A, B, A give three entries. Layers below 20 do not reach this line.
      if (p->auto_soil && write_horizons_on && row.name != prev_name) output.push_back({row.name, rec});
      prev_name = row.name;

      p->nin0[i] = h->nin0;
      p->k_nin[i] = h->k_nin;
      p->fc[i] = rec.fc.value;
      p->pwp[i] = rec.pwp.value;
      p->pd_horizon[i] = rec.pd.value;
      p->bd_horizon[i] = rec.bd.value;
      p->fat[i] = rec.fat.value;
      p->clay[i] = rec.clay.value;
      p->sand[i] = rec.sand.value;
      // Set here as well as in the final loop, because the exponent below is solved from it.
      p->bd_layer[i] = p->bd_horizon[i];
      p->hkap[i] = h->hkap;
      const double pv = (1 - p->bd_horizon[i] / p->pd_horizon[i]) * 100;
      p->k_drain[i] = 0.01 * kf / (pv - p->fc[i]);
      p->k_trd[i] = h->k_trd;
      p->bd_exponent[i] = 0;
      if (p->k_trd[i] > 0) {
        if (!exponent_solved) {
          exponent = solve_bd_exponent(p->bd_layer[i] / p->k_trd[i], p->ct[i]);
          exponent_solved = true;
          if (!exponent)
            add_message("horizon " + row.name + ": no bulk-density exponent for K_TRD " + general_format(h->k_trd) +
                            "; it is derived from the clay content",
                        1);
        }
        if (exponent) p->bd_exponent[i] = *exponent;
      }

      const double r = p->ct[i] / 65;
      // Treats r as a mass share with density 0.373·r + 1.127 and takes its mass and volume out,
      // leaving the density of the remainder. Without carbon the result is the horizon's own
      // density; ct = 1.3 at 2.6 gives r = 0.02 and about 2.67.
      p->pd_mineral[i] = (1 - r) / (1 / p->pd_horizon[i] - r / (0.373 * r + 1.127));
      p->fc_aeration[i] = p->fc[i];
      p->pwp_aeration[i] = p->pwp[i];
      // Each layer overwrites the flag, so the deepest layer down to 20 decides it, while the
      // conductivity keeps the value of the last hydromorphic horizon.
      if (h->hydromorph) {
        p->ks_hydromorphic = kf;
        p->hydromorphic = true;
      } else {
        p->hydromorphic = false;
      }

      p->cip = 0.05;
      if (h->krume) {
        // The plough layer reaches down to the end of this horizon; if several horizons carry the
        // mark, the deepest counts.
        p->topsoil_depth = last;
        p->cim = "PS";
        if (h->cip) p->cip = *h->cip;
        if (h->cim) p->cim = *h->cim;
        if (p->cim.empty() || std::string_view("KORU").find(p->cim) == std::string_view::npos) p->cim = "PS";
        if (p->cim == "KO") {
          p->c_inert = p->cip * p->fat[i];
        } else if (p->cim == "RU") {
          // Rises with clay towards an upper limit of 1.097; 20 % clay gives about 0.85.
          p->c_inert = 1.097 * (1 - std::exp(-0.0747 * p->clay[i]));
        } else if (p->cim == "PS") {
          // The inert carbon waits for `layer_texture_update`, which needs the fine-pore share
          // computed here. The weights are those of `pore_weights`: PWP 10, FC 30 and pores 45
          // give 4 / (4 + 4 + 0.06) = 0.496.
          p->c_inert = 0;
          double a = 2 * p->pwp[i] / 5;
          double b = 2 * (p->fc[i] - p->pwp[i]) / 10;
          double c = 2 * (pv - p->fc[i]) / 500;
          p->fine_pore_share[i] = a / (a + b + c);
        }
        p->c_inert_stock = 10000 * p->c_inert * rec.bd.value;
      }
    }

    // The Darcy grid ends at layer 20; deeper horizons are storage layers.
    if (darcy && first <= 20) {
      vg_rec vg;
      double s = 0;
      ptf_retention(s, vg, kf, rec.bd.value, h->ct, rec.clay.value, rec.silt.value, rec.sand.value);
      darcy_add_horizon(std::min(last, 20), vg);
    }
  }

  // Reached when the profile has no usable row or its deepest one ends above layer 1. The loops
  // below index with `last` and need at least 1.
  if (last < 1) {
    subtext = profile_name;
    fatal_error(10);
  }

  if (darcy) darcy_set_bottom(1, 2000);
  p->profile_depth = last;
  p->layer_count = std::min(last, 20);
  for (int i = last + 1; i <= 20; ++i) {
    // The next loop divides by the particle density in all 20 layers, so the layers under a
    // shallow profile take over the values of its last one. FC and PWP are not carried down.
    p->bd_horizon[i] = p->bd_horizon[last];
    p->pd_horizon[i] = p->pd_horizon[last];
    p->hkap[i] = p->hkap[last];
    p->horizon_name[i] = p->horizon_name[last];
    // No pore-space share below the profile: a plough layer that reaches the
    // bottom must not count these layers in its mean.
    p->fine_pore_share[i] = hmissing;
  }
  // The `_layer` values start as copies of the horizon values; the pore volume follows from the
  // two densities.
  for (int i = 1; i <= 20; ++i) {
    p->fc_layer[i] = p->fc[i];
    p->pwp_layer[i] = p->pwp[i];
    p->bd_layer[i] = p->bd_horizon[i];
    p->pd_layer[i] = p->pd_horizon[i];
    p->pv_layer[i] = (1 - p->bd_layer[i] / p->pd_layer[i]) * 100;
    p->ct_layer[i] = p->ct[i];
  }

  read_drains(db, *p);
  p->relrootres[0] = 0;
  // Reads field capacity and density per layer, so it must follow the loop above.
  p->thermal_diffusivity = thermal_diffusivity_of(*p);
  write_horizons(db, profile_name, output);
  // The pore-space submodel starts (or stays off) with the plough layer of
  // the profile just built.
  read_vesk_cn_ratios(vesk_rec, p->topsoil_depth, simparm.gvo_path);
  return p;
}

void profile_done(std::unique_ptr<soilprofil>& profile) { profile.reset(); }

