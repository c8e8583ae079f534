/*
 * Sets up the surroundings a redodezobj needs to grow in a test and reads back what it reported.
 * SetUp fills the test database, opens the parameter tables and makes the run-wide soil, weather,
 * message and schedule objects; sow then builds a crop from them, and next_day moves it forward
 * one day at a time. The run state s, the soil profile and the simulation date are shared between
 * these steps, so a test can change them between two days. TearDown takes the globals back,
 * because they outlive the fixture.
 */
#include "tests/crops/redodez_fixture.h"

#include <algorithm>

#include "frame/crop_interface.h"
#include "frame/fatal_error.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "soil/soil_profile.h"

namespace redodez_test {

namespace {

// Crop 1 is a kind-1 crop, crop 2 a kind-2 crop; both ZOVIROR with VEGDAU
// 130. Residues go to kind 21, the by-product is kind 22.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.2, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (21, 'cereal residues', 0.05, 0.3, 50, 50, 0.9, 0.45),
  (22, 'straw', 0.05, 0.3, 80, 80, 0.86, 0.45);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX, KOP_IX, HI, DM_nat) values
  (1, 'Sommergerste', 1, 'ZOVIROR', 3, 130, 1, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21, 22, 0, 0.86),
  (2, 'Winterweizen', 2, 'ZOVIROR', 3, 130, 1, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21, 22, 0, 0.86);
)sql";

}  // namespace

// Each requested date is logged before the day is made, so a test can check which days were asked
// for and in what order. Without a make function the day has the defaults of synthetic_day.
void synthetic_weather::get_day(wettrec& d, bool, bool) {
  asked.push_back(d.datum);
  const int doy = day_of_year(d.datum);
  const int year = year_of_date(d.datum);
  const synthetic_day w = make ? make(doy, year) : synthetic_day{};
  d.lt = w.lt;
  d.glob = w.glob;
  d.edi = w.edi;
  d.awri = w.awri;
  d.valid = true;
  day = d;
}

// The values are SQL text that use_siwap pastes in unquoted: "NULL" becomes a real null and "0.6"
// a number. The names become the columns of the table.
siwap_row default_siwap() {
  return {{"LEGUM", "0"},    {"enable_autofert", "0"}, {"DC1", "NULL"},   {"DC2", "NULL"},    {"DC3", "NULL"},
          {"DC4", "NULL"},   {"WSTRESS", "1"},         {"wfak", "1"},     {"AREAWTD", "0"},   {"AREAWT", "0.002"},
          {"AREAWT1", "0.002"}, {"AREAWT2", "0.002"},  {"RIPING", "18000"}, {"ROOTING", "9000"}, {"PHOTSR", "7"},
          {"EXCOEF", "0.6"}, {"WTMAX", "12"},          {"BHMAX", "90"},   {"NSAAT", "3"},     {"NCT0", "1.2"},
          {"NCNF", "3"},     {"T_0", "0"},             {"T_1", "10"},     {"T_2", "20"},      {"T_3", "35"},
          {"BTEMP1", "4"},   {"OF_30", "1"},           {"OF_60", "1"},    {"OF_90", "1"},     {"PHASE1", "2"},
          {"PHASE2", "6"},   {"MAX_AUFG", "25"},       {"MAXLAI", "6"},   {"WRLAI", "0.01"},  {"FW", "0.2"},
          {"FBL1", "0.5"},   {"FBL2", "0.5"},          {"FBL3", "0.3"},   {"FBL4", "0.1"},    {"FBL5", "0"},
          {"FSO1", "0"},     {"FSO2", "0"},            {"FSO3", "0.1"},   {"FSO4", "0.5"},    {"FSO5", "0.7"},
          {"step1", "0.85"}, {"step2", "2"},           {"step3", "4"},    {"step4", "6"},     {"step5", "8"}};
}

// A name not yet in the row is appended and so becomes a new column. The comparison respects case
// but SQLite's column names do not: "btemp1" beside "BTEMP1" would make the create statement fail.
void set_column(siwap_row& row, const std::string& column, const std::string& value) {
  for (auto& [c, v] : row)
    if (c == column) {
      v = value;
      return;
    }
  row.emplace_back(column, value);
}

// The table is built from the row, so a dropped column is missing from it altogether, which is a
// different case from a column holding NULL.
void drop_column(siwap_row& row, const std::string& column) {
  std::erase_if(row, [&](const auto& cv) { return cv.first == column; });
}

void Redodez::SetUp() {
  env.exec(rows);
  use_siwap(default_siwap());
  open_parm_tables();
  ASSERT_TRUE(pflan_tab && pflan_tab->is_open());
  ess_connex = std::make_unique<TEssGvoConnex>();
  init_messages();
  reset_crop_interface();
  clear_crop_models();
  prmdlgf.dbg_table = "?";
  prmdlgf.SIWA_EXCEL = false;
  simparm.szenario_ix = 0;
  result_path = env.path("results/");

  soil_profile = std::make_unique<soilprofil>();
  soil_profile->layer_count = 10;
  soil_profile->profile_depth = 20;
  // Layers 1 to 10 carry soil and 11 to 20 are zero: layer 10 gets 32 and 12, layer 11 gets 0 and
  // 0.
  for (int i = 1; i <= 20; ++i) {
    soil_profile->fc_layer[i] = i <= 10 ? 32 : 0;
    soil_profile->pwp_layer[i] = i <= 10 ? 12 : 0;
  }
  // Comes after the profile is made, since set_soil skips the profile's wilting points while there
  // is none.
  set_soil(28, 12, 5);

  // wetter owns the source; the plain pointer is kept so that tests can still reach its make
  // function and its log.
  auto w = std::make_unique<synthetic_weather>(51.5);
  weather = w.get();
  wetter = std::move(w);

  schedule = std::make_unique<mndobj>();
  // The schedule is one sowing followed by an end mark. sow overwrites the date and the crop
  // number of this node.
  sowing = schedule->make_node();
  sowing->mmt = TmmtRec{"15.04.2011", 1, 0, 1, "*", false};
  Tmmtent* end = schedule->make_node();
  end->mmt.datum = schedule_end_mark;
  sowing->next = end;
}

void Redodez::TearDown() {
  reset_crop_interface();
  clear_crop_models();
  wetter.reset();
  // Pointed into the object that wetter has just released.
  weather = nullptr;
  soil_profile.reset();
  close_parm_tables();
  ess_connex.reset();
  msg_list.clear();
  subtext.clear();
  abbruch = false;
  prmdlgf.dbg_table = "?";
  prmdlgf.SIWA_EXCEL = false;
  sim_datum = wettrec{};
}

// The table is dropped and made anew, so no column of an earlier row survives. A row of NCNF "3"
// with item 1 inserts (1, 'siwa crop 1', 3). An item given twice fails on the primary key, and an
// empty list leaves an empty table.
void Redodez::use_siwap(const siwap_row& row, std::vector<int> items) {
  std::string columns = "ITEM_IX integer primary key, NAME text";
  std::string names = "ITEM_IX, NAME";
  std::string values;
  for (const auto& [c, v] : row) {
    columns += ", " + c + " real";
    names += ", " + c;
    values += ", " + v;
  }
  std::string script = "drop table if exists GVOSIWAP; create table GVOSIWAP (" + columns + ");";
  for (int item : items)
    script += "insert into GVOSIWAP (" + names + ") values (" + std::to_string(item) + ", 'siwa crop " +
              std::to_string(item) + "'" + values + ");";
  env.exec(script);
}

// The run state, the schedule node and the simulation date are all set to the same day before the
// crop is built.
std::unique_ptr<redodezobj> Redodez::sow(int item, int tag, int year) {
  s.ks.pnr = 0;
  s.ks.tag = tag;
  s.ks.jahr = year;
  sowing->mmt.datum = day_to_date(tag, year);
  sowing->mmt.qual = static_cast<std::uint16_t>(item);
  sim_datum.datum = day_to_date(tag, year);
  const std::string data_path = env.data_path();
  const std::string stand;
  crop_args a{data_path, result_path, 10, stand, sowing, 1.0, s};
  return std::make_unique<redodezobj>(a);
}

// Clears abbruch after a caught program end, so that the rest of the test does not run with it
// set. Other exceptions pass through.
std::string Redodez::fatal_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const gorvo::platform::program_end& e) {
    abbruch = false;
    return e.what();
  }
  return "no fatal error";
}

// Skips the header entry and cuts five characters from each other one: "012: dry" gives "dry".
std::vector<std::string> Redodez::written() const {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < msg_list.size(); ++i) out.push_back(msg_list[i].substr(5));
  return out;
}

std::vector<std::pair<std::string, int>> Redodez::queued() const {
  std::vector<std::pair<std::string, int>> out;
  for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.emplace_back(q->message, q->code);
  return out;
}

// Matches a whole message, not a part of one.
bool Redodez::was_written(const std::string& text) const {
  const auto w = written();
  return std::find(w.begin(), w.end(), text) != w.end();
}

// The crop is sown first and its stage, nitrogen content and mass are then overwritten, so these
// values hold whatever the constructor chose.
std::unique_ptr<redodezobj> Redodez::sow_taking_n(double bofeu, double pwp, double nin) {
  auto p = sow();
  p->devstg = 1;
  p->nct0 = 2.0;
  p->g_above = 10;
  s.ks.wutief = 2;
  set_soil(bofeu, pwp, nin);
  return p;
}

// Arrays count from 1. The profile's field capacity stays as SetUp left it.
void Redodez::set_soil(double bofeu, double pwp, double nin) {
  for (int i = 1; i <= 20; ++i) {
    s.ks.bofeu[i] = i <= 10 ? bofeu : 0;
    s.ks.nin[i] = i <= 10 ? nin : 0;
    if (soil_profile) soil_profile->pwp_layer[i] = i <= 10 ? pwp : 0;
  }
}

// The date moves before the crop grows, so the first call after sow grows the day after sowing.
// The year is not advanced.
void Redodez::next_day(redodezobj& p) {
  s.ks.tag += 1;
  sim_datum.datum = day_to_date(s.ks.tag, s.ks.jahr);
  // Cleared so that uptake left from the day before is not taken for this day's.
  for (double& v : s.n2crop) v = 0;
  p.grow_day(s, nullptr);
}

}  // namespace redodez_test
