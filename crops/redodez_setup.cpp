// The REDODEZ crop: construction from GVOSIWAP, harvest with its summary
// lines, crop end, and the two debug outputs (a REDODEZ_DEBUG record per
// harvest and a daily sheet saved when the object goes).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "crops/redodez_crop.h"
#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "frame/weather.h"
#include "frame/workbench_services.h"
#include "platform/files.h"
#include "platform/xlsx.h"

namespace {

// Column names are compared without regard to ASCII case, so a table column "SZENARIO" still
// matches "szenario".
bool same_name(const std::string& a, const std::string& b) { return upper_ascii(a) == upper_ascii(b); }

constexpr const char* debug_table_name = "REDODEZ_DEBUG";

// The stand at sowing.
constexpr double start_cover = 0.01;  // ground cover, fraction
constexpr double start_lai = 0.05;    // leaf area index (the model's floor)
constexpr double start_pool = 0.01;   // kg/ha in every above-ground pool and growth term

constexpr double yield_dm_share = 0.84;  // dry-matter share of the harvest's yield figure

// Reads the columns of GVOSIWAP's current row in order. The required group
// stops the run at a missing column; the optional group stops reading there
// and leaves the rest 0.
class siwap_reader {
 public:
  // The reader keeps a reference to the table, so it must not outlive the open row it reads.
  siwap_reader(const ado_table& t, int id) : t_(t), id_(id) {}

  double required(const char* column) const {
    // The text goes into subtext before the call, because fatal_error itself is given only the
    // code.
    if (!t_.has_field(column)) {
      subtext = "GVOSIWAP: column " + std::string(column) + " missing";
      fatal_error(5);
    }
    return t_.value(column);
  }
  // A photothermal sum divides the stage and the height: it must be above 0.
  double required_positive(const char* column) const {
    const double v = required(column);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(v > 0)) {
      subtext = "GVOSIWAP " + std::to_string(id_) + ": " + std::string(column) + " must be above 0";
      fatal_error(5);
    }
    return v;
  }
  // False once a column of the optional group was missing.
  bool optional(const std::string& column, double& into) {
    // After the first gap every later call returns here without touching its target, so the
    // message appears once per row and the remaining fields keep their initial 0.
    if (missing_) return false;
    if (!t_.has_field(column)) {
      missing_ = true;
      write_msg("GVOSIWAP: column " + column + " missing; it and the following columns are 0");
      return false;
    }
    into = t_.value(column);
    return true;
  }

 private:
  const ado_table& t_;
  int id_;
  bool missing_ = false;
};

// Turns "05.03.2010" into "2010-03-05"; a text shorter than ten characters comes back unchanged.
std::string iso_date(const std::string& dmy) {
  if (dmy.size() < 10) return dmy;
  return dmy.substr(6, 4) + "-" + dmy.substr(3, 2) + "-" + dmy.substr(0, 2);
}

}  // namespace

// ---- plain rules ----------------------------------------------------------------------

std::string redodez_sheet_name(const std::string& crop_name, const std::string& sowing_date) {
  std::string clean;
  for (char ch : crop_name) {
    // std::isalnum is undefined for negative char values, hence the cast. The limit of 128 also
    // drops bytes that a locale might count as letters, so "Mais-A 1" becomes "Mais-A1" and the
    // bytes of an umlaut vanish.
    const auto u = static_cast<unsigned char>(ch);
    if (std::isalnum(u) && u < 128) clean += ch;
    else if (ch == '_' || ch == '-') clean += ch;
  }
  return "REDODEZ_" + clean + "_" + iso_date(sowing_date) + ".xlsx";
}

// ---- construction ------------------------------------------------------------------------

redodezobj::redodezobj(const crop_args& args) : result_path(args.result_path) {
  sysstat& state = args.state;
  statrec& ks = state.ks;
  if (prmdlgf.dbg_table != "?") {
    debug_on = true;
    add_message(" REDODEZ PLUS16.09.2010", 0);
    // This may switch debug_on off again when the table yields no columns.
    open_debug_table();
  }

  init_plant(state, args.entry);
  sowing_date = day_to_datestr(ks.tag, ks.jahr);  // four-digit year also on day 0
  siwa_id = ks.pnr;

  std::unique_ptr<ado_table> siwap = ado_table_open("GVOSIWAP", true);
  int key = siwa_id;
  std::string siwap_name;
  bool found = false;
  // A key of 0 is not looked up; it ends in the same fatal error as a table that did not open or a
  // row that is not there.
  if (siwap && siwap->is_open() && key != 0) ado_table_find(*siwap, key, siwap_name, found);
  if (!found) {
    subtext = "GVOSIWAP: no row " + std::to_string(siwa_id) + " for " + name;
    fatal_error(5);
  }

  if (prmdlgf.SIWA_EXCEL) open_sheet(siwap_name, ks.jahr);

  n_total = 0;
  // grow_day raises this before it writes, so the first day has xl_row 2 and lands in row index 4;
  // the titles are in row index 2.
  xl_row = 1;
  ks.szep = 0;
  const ado_table& t = *siwap;
  legum = t.has_field("LEGUM") && t.bool_value("LEGUM");
  day = 0;
  autofert_ix = 1;
  // Requests need both the column DC1 and the switch enable_autofert. Once they are on, a missing
  // DC2 to DC4 only sets its own threshold to 0.
  autofert_on = t.has_field("DC1") && t.has_field("enable_autofert") && t.bool_value("enable_autofert");
  if (autofert_on)
    for (int i = 1; i <= 4; ++i) {
      const std::string column = "DC" + std::to_string(i);
      // Thresholds are single-precision values.
      dc_thr[i] = t.has_field(column) ? static_cast<float>(t.value(column)) : 0.0;
    }
  wstress = 1.0;
  if (t.has_field("WSTRESS")) wstress = t.value("WSTRESS");
  // Has to run before btemp and the seed N are set from btemp1 and nsaat below, and before the
  // table is closed, since t refers to it.
  read_parameters(t);

  btemp = btemp1;
  devstg = 0;
  dc_state = 0;
  days_sown = 0;
  emerged = false;
  ks.bedgrd = start_cover;
  ks.wutief = 1.0;
  ks.bestho = 1.0;
  ado_table_close(siwap);

  pt_sum = 0;
  ks.kumpflent = nsaat;  // the crop starts with the seed's N
  state.fvirt = 0;
  ks.nvirt = 0;

  // The leaf area must start above 0: early growth multiplies it, and the cover rule takes its
  // logarithm. For kind 1, 0.05 gives 0.3298 * ln(0.05) + 0.5047 = -0.48, which height_roots_cover
  // replaces by 0.01, the same as the starting cover.
  siwa_lai = start_lai;
  w_root = 0;
  // w_above and w_total get the same 0.01 and are not the sum of their parts here; pools()
  // rebuilds both on the first day of growth.
  w_leaf = w_leaf_dead = w_stem = w_storage = w_leaf_made = w_above = w_total = start_pool;
  g_leaf_green = g_leaf_dead = g_storage = g_leaf = g_root = g_stem = start_pool;
  // The first day's growth uses this value, because partitioning computes the factor only
  // afterwards, for the next day.
  conv = 1.0;
  aphotsr = 1.0;
}

void redodezobj::read_parameters(const ado_table& t) {
  siwap_reader in(t, siwa_id);
  wfak = in.required("wfak");
  areawtd = in.required("AREAWTD");
  areawt1 = in.required("AREAWT1");
  areawt2 = in.required("AREAWT2");
  riping = in.required_positive("RIPING");
  rooting = in.required_positive("ROOTING");
  photsr = in.required("PHOTSR");
  excoef = in.required("EXCOEF");
  areawt = in.required("AREAWT");
  wtmax = nint(in.required("WTMAX"));
  limit_rooting_depth();
  bhmax = nint(in.required("BHMAX"));
  nsaat = in.required("NSAAT");
  nct0 = in.required("NCT0");
  ncnf = in.required("NCNF");
  t_0 = in.required("T_0");
  t_1 = in.required("T_1");
  t_2 = in.required("T_2");
  t_3 = in.required("T_3");
  btemp1 = in.required("BTEMP1");

  // The list order is the reading order and decides what a gap cuts off: without MAXLAI, the
  // fields MAXLAI, WRLAI, FW and all three arrays below stay 0. Moving an entry changes that.
  for (auto [column, field] : {std::pair{"OF_30", &of_30}, {"OF_60", &of_60}, {"OF_90", &of_90},
                               {"PHASE1", &phase1}, {"PHASE2", &phase2}, {"MAX_AUFG", &max_aufg},
                               {"MAXLAI", &maxlai}, {"WRLAI", &wrlai}, {"FW", &fw}})
    if (!in.optional(column, *field)) return;
  // Reads FBL1 to FBL5, then FSO1 to FSO5, then step1 to step5. If FSO3 is missing, FSO1 and FSO2
  // are kept, while FSO3 to FSO5 and every step stay 0.
  for (auto [prefix, values] : {std::pair{"FBL", &fbl}, {"FSO", &fso}, {"step", &step}})
    for (int i = 1; i <= 5; ++i)
      if (!in.optional(prefix + std::to_string(i), (*values)[i])) return;
}

redodezobj::~redodezobj() {
  release_debug_table();
  save_sheet();
}

// Only the column names are kept; the record itself is written through a connection fetched anew
// at harvest.
void redodezobj::open_debug_table() {
  try {
    const gorvo::platform::connection db = workbench().ado_gvoprm();
    if (db.table_exists(debug_table_name)) debug_columns = db.columns(debug_table_name);
  } catch (const gorvo::platform::db_error&) {
    debug_columns.clear();
  }
  // A table that cannot be opened only means no record.
  debug_on = !debug_columns.empty();
}

// Harvest, crop end and destructor all call this, so it must bear repetition. Once it has run, a
// further harvest writes no record.
void redodezobj::release_debug_table() {
  debug_on = false;
  debug_columns.clear();
}

// ---- harvest and end ----------------------------------------------------------------------

void redodezobj::redodez_harvest(sysstat& state) {
  statrec& ks = state.ks;
  // publish leaves n_total at -99 every day, so the crop's N is put in here; the debug record
  // below reads it as nofftake.
  n_total = ks.kumpflent;
  // No step of the model computes a harvest dry matter: its share stays 0.
  const double harvest_dm = 0;
  hrec.dm_yld_mp = dm_mp;
  hrec.dm_yld_byp = n_mf_sum;
  hrec.yld_x1 = yield_dm_share * harvest_dm / 100;
  hrec.c_yld_mp = hrec.c_yld_byp = hrec.n_yld_mp = hrec.n_yld_byp = -1;

  // The harvest record is filled before the shared harvest runs; dm_mp is the storage dry matter
  // from the last publish.
  plant_harvest(state);

  const std::string d = day_to_date(ks.tag, ks.jahr);
  // DM_YIELD reports the whole above-ground dry matter, dead leaves included, and NREST the sum of
  // active uptake, not the field n_rest.
  for (auto [label, value] : {std::pair{" REDODEZ.DM_YIELD= ", w_above}, {" REDODEZ_Tage= ", days_emerged},
                              {" REDODEZ_R_SUMME= ", r_sum}, {" REDODEZ_NTRANS= ", n_mf_sum},
                              {" REDODEZ_NREST= ", n_act_sum}, {" REDODEZ_TRANS= ", trans_sum}})
    add_message(d + label + general_format(value) + " " + name, 0);

  // The record must come before the release, which clears the column list it is built from.
  if (debug_on) write_debug_record(state);
  release_debug_table();
}

// A crop that ends without a harvest writes no debug record. The daily sheet stays open until the
// object is destroyed.
void redodezobj::redodez_crop_end(sysstat& state) {
  plant_crop_end(state);
  release_debug_table();
}

// ---- REDODEZ_DEBUG -------------------------------------------------------------------------

void redodezobj::write_debug_record(const sysstat& state) {
  const auto has = [this](const char* column) {
    return std::any_of(debug_columns.begin(), debug_columns.end(),
                       [column](const std::string& c) { return same_name(c, column); });
  };
  // With this column present, the loop below finds at least one match, so the insert never has an
  // empty column list.
  if (!has("szenario")) {
    write_msg("REDODEZ_DEBUG: no column szenario; record skipped");
    return;
  }
  std::string columns;
  std::string marks;
  std::vector<gorvo::platform::sql_value> values;
  // Names, marks and values must grow in step. Columns szenario, foo and nsoil give two quoted
  // names, "?, ?" and two values; the continue keeps foo out of all three.
  for (const std::string& c : debug_columns) {
    if (same_name(c, "szenario")) values.emplace_back(simparm.szenario_ix);
    else if (same_name(c, "drymat")) values.emplace_back(0.0);  // the harvest dry matter no step computes
    else if (same_name(c, "nofftake")) values.emplace_back(n_total);
    else if (same_name(c, "nsoil")) values.emplace_back(total_min_n(state, 20));
    else continue;
    columns += (columns.empty() ? "\"" : ", \"") + c + "\"";
    marks += marks.empty() ? "?" : ", ?";
  }
  try {
    workbench().ado_gvoprm().exec(
        std::string("insert into ") + debug_table_name + " (" + columns + ") values (" + marks + ")",
        gorvo::platform::params(std::move(values)));
  } catch (const gorvo::platform::db_error& e) {
    write_msg(std::string("REDODEZ_DEBUG: record not written: ") + e.what());
  }
}

// ---- the daily sheet -----------------------------------------------------------------------

void redodezobj::open_sheet(const std::string& siwap_name, int year) {
  sheet = std::make_unique<gorvo::platform::workbook>();
  sheet->add_sheet();
  sheet->set_text(0, 0, 0, "Pflanzenmodell ZOVIROR für" + siwap_name);
  sheet->set_text(0, 1, 0, "starting year=" + std::to_string(year));
  // Titles and the values in sheet_row are matched by position only: the date plus 13 numbers for
  // 14 titles. Change both together.
  int col = 0;
  for (const char* title : {"Datum", "Ontogenese", "devstg", "ob.ird.BioM(TM) kg/ha", "s.ks.tag", "r", "Fphotsr",
                            "Aphotsr", "LAI", "Bedgrd", "s.ks.kumpflent", "tfass", "Nlim", "glob"})
    sheet->set_text(0, 2, col++, title);
}

void redodezobj::sheet_row(const sysstat& state) {
  if (!sheet) return;
  const int row = xl_row + 2;  // sheet row xl_row + 3, counted from 1
  sheet->set_text(0, row, 0, sim_datum.datum.substr(0, 10));
  int col = 1;
  // The Fphotsr column is a constant 1.0. The last value is scaled: a glob of 200 gives rad 1728
  // and 1.728 here. On a mature day the growth steps do not run, so r, lai and tfass repeat their
  // last values.
  for (double v : {dc_state, devstg, w_above, static_cast<double>(state.ks.tag), r, 1.0, aphotsr, lai,
                   state.ks.bedgrd, state.ks.kumpflent, tfass, nlim, rad / 1000})
    sheet->set_number(0, row, col++, v);
}

void redodezobj::save_sheet() {
  if (!sheet) return;
  // The name depends only on crop name and sowing date, so two crops that share both and the
  // result path get the same file name.
  const std::string path = gorvo::platform::join_path(result_path, redodez_sheet_name(name, sowing_date));
  // Called from the destructor: a failure is reported, never thrown.
  try {
    // The inner handler reports a failed save; the outer one swallows whatever the reporting
    // itself throws, and exceptions not derived from std::exception.
    try {
      sheet->save(path);
    } catch (const std::exception& e) {
      write_msg("REDODEZ: sheet " + path + " not saved: " + e.what());
    }
  } catch (...) {
  }
  sheet.reset();
}

// ---- registration --------------------------------------------------------------------------

void register_redodez_crop() {
  // The factory function builds a new object per call and hands its ownership to the caller.
  register_crop_model(10, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    return std::make_unique<redodezobj>(a);
  });
}
