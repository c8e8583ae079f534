// The demo plot for three years, as a user runs it: what must hold whatever
// the parameters are. The run ends cleanly, every result row is a number,
// the water balance closes on every day and in every step of the day, the
// daily N-budget check never fires and the state stays within its physical
// ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/crop_interface.h"
#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "run_windows/run_window.h"
#include "simulation/cycle.h"
#include "frame/stand_in.h"
#include "simulation/day_modules.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/workbench_fixture.h"
#include "workbench/plot_workbench.h"

using gorvo::e2e::balance_term;
using gorvo::e2e::day_observer;
using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

namespace {

constexpr int three_years = 365 * 3;  // 2001-2003, no leap year
constexpr double water_tolerance = 1e-6;  // mm, over the three years

// Values outside their physical range, with the day they were seen; the
// first ones of each kind are kept.
class range_check {
 public:
  void operator()(const sysstat& s) {
    const statrec& ks = s.ks;
    day_ = day_to_date(ks.tag, ks.jahr);
    const int n_lay = water_obj ? water_obj->n_lay : 0;
    for (int i = 1; i <= n_lay; ++i) {
      const double pv = water_obj->sat[i];
      within("water content of layer " + std::to_string(i) + " (vol %, pore volume " + std::to_string(pv) + ")",
             ks.bofeu[i], 0, pv);
    }
    for (int i = 1; i <= 20; ++i) {
      within("soil temperature of layer " + std::to_string(i) + " (°C)", ks.botem[i], -30, 40);
      not_negative("nitrate N of layer " + std::to_string(i), ks.nin[i]);
      not_negative("ammonium N of layer " + std::to_string(i), ks.amn[i]);
    }
    for (int z = 1; z <= 6; ++z) {
      not_negative("active organic C of zone " + std::to_string(z), ks.aos[z]);
      not_negative("stable organic C of zone " + std::to_string(z), ks.sos[z]);
      for (int k = 1; k <= 6; ++k)
        not_negative("fresh organic C of pool " + std::to_string(k) + " zone " + std::to_string(z),
                     ks.ops[k].amount[z]);
    }
    not_negative("N on the soil surface", ks.nobfl);
    not_negative("snow pack", ks.snow);
    not_negative("liquid water in the snow pack", ks.speisch);
    not_negative("interception store", ks.szep);
    not_negative("N of the surface mulch", s.n_mulch);
    if (storage_layers)
      for (const storage_layer& e : storage_layers->layers) {
        not_negative("water of deep storage layer " + std::to_string(e.layer), e.water);
        not_negative("nitrate of deep storage layer " + std::to_string(e.layer), e.nitrate);
      }
    for (double v : {s.aet, s.grndwssrbldng, s.obflflux, s.ninauswasch, s.ngfv, s.nupt, s.c_min, s.Infilt})
      finite("day flux", v);
  }

  std::string report() const {
    std::ostringstream out;
    for (const std::string& f : found_) out << "  " << f << "\n";
    return out.str();
  }
  bool clean() const { return found_.empty(); }

 private:
  void note(const std::string& what, double v) {
    if (std::find(kinds_.begin(), kinds_.end(), what) != kinds_.end()) return;
    kinds_.push_back(what);
    std::ostringstream s;
    s << day_ << ": " << what << " = " << v;
    found_.push_back(s.str());
  }
  void within(const std::string& what, double v, double lo, double hi) {
    if (!(v >= lo - 1e-9 && v <= hi + 1e-9)) note(what, v);
  }
  void not_negative(const std::string& what, double v) {
    if (!(v >= -1e-9) || !std::isfinite(v)) note(what + " must not be negative", v);
  }
  void finite(const std::string& what, double v) {
    if (!std::isfinite(v)) note(what + " is not finite", v);
  }
  std::string day_;
  std::vector<std::string> kinds_;
  std::vector<std::string> found_;
};

std::string describe(const balance_term& t) {
  std::ostringstream s;
  s << t.name << ": " << t.days << " days, net " << t.sum << " mm, worst " << t.worst << " mm on " << t.worst_day;
  return s.str();
}

bool listed(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class DemoThreeYears : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plot = new demo_plot;
    plot->select_all_results();
    observer = new day_observer;
    observer->on_day_end = [](const sysstat& s) { ranges(s); };
    ran = plot->run(plot->run_line("01.01.2001", "31.12.2003", "RS_E2E", 1));
    lines = plot->message_lines();
  }
  static void TearDownTestSuite() {
    delete observer;
    observer = nullptr;
    delete plot;
    plot = nullptr;
  }

  static inline demo_plot* plot = nullptr;
  static inline day_observer* observer = nullptr;
  static inline range_check ranges;
  static inline bool ran = false;
  static inline std::vector<std::string> lines;
};

}  // namespace

TEST_F(DemoThreeYears, RunsToItsEndAndSaysSo) {
  ASSERT_TRUE(ran) << "the job was abandoned; messages:\n" << ::testing::PrintToString(lines);
  EXPECT_TRUE(listed(lines, " GORVO finished  "));
  EXPECT_TRUE(listed(lines, "Year   3 Climate:2003 Mnmt:2003"));
  // The mean yearly range of the topsoil temperature over the three years.
  EXPECT_TRUE(listed(lines, "BOFL_amp=")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(listed(lines, ",  N=3"));
  EXPECT_FALSE(listed(lines, "run abandoned"));
}

TEST_F(DemoThreeYears, DailyCheckOfTheNBudgetNeverFires) {
  std::vector<std::string> diffs;
  for (const std::string& l : lines)
    if (l.find("Diff. in N-Budget") != std::string::npos) diffs.push_back(l);
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " days, first: " << diffs.front();
}

TEST_F(DemoThreeYears, EveryResultRowIsAFiniteNumber) {
  const auto con = plot->env.db();
  const long long selected = con.query_value("select count(*) from GVO_RSLT where AUSWAHL = '*'")->integer();
  const long long rows = con.query_value("select count(*) from RS_E2E")->integer();
  EXPECT_EQ(rows, selected * three_years) << "one row per day and selected variable";
  // NaN reaches SQLite as NULL.
  auto bad = con.query("select datum, merkmal_id, wert from RS_E2E where wert is null or typeof(wert) <> 'real' "
                       "or wert > 1e300 or wert < -1e300 order by datum limit 5");
  std::vector<std::string> found;
  while (bad.next())
    found.push_back(bad.as_string(0) + " #" + bad.as_string(1) + " = " + bad.as_string(2, "NULL"));
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  // The output writes a value that is no finite number as -99 and says so.
  std::vector<std::string> non_finite;
  for (const std::string& l : lines)
    if (l.find("is not a finite number") != std::string::npos) non_finite.push_back(l);
  EXPECT_TRUE(non_finite.empty()) << ::testing::PrintToString(non_finite);
}

TEST_F(DemoThreeYears, WaterBalanceClosesInEveryStepOfEveryDay) {
  const day_observer& o = *observer;
  ASSERT_EQ(o.days, three_years);
  // The run as a whole: precipitation + irrigation + management water +
  // corrections by measured values = evapotranspiration (the canopy's
  // evaporation included) + percolation + runoff + drains + change of the
  // store.
  EXPECT_NEAR(o.run_residual(), 0, water_tolerance)
      << "P " << o.precipitation << ", added " << o.management_water << ", corrections " << o.corrections
      << ", AET " << o.evapotranspiration << ", percolation " << o.percolation << ", runoff " << o.runoff
      << ", drains " << o.drains << ", store " << o.first_store << " -> " << o.last_store;
  EXPECT_LE(o.whole_day.sum_abs, water_tolerance) << describe(o.whole_day);
  // Where water appears or vanishes, the step of the day that does it.
  for (const balance_term* t : o.steps()) EXPECT_LE(t->sum_abs, water_tolerance) << describe(*t);
  // The balance of the run, for whoever reads the test's output.
  std::printf("water 2001-2003, mm: precipitation %.1f + management water %.1f + corrections %.1f = "
              "AET %.1f + percolation %.1f + runoff %.1f + drains %.1f + change of store %.1f; residual %.2g\n",
              o.precipitation, o.management_water, o.corrections, o.evapotranspiration, o.percolation, o.runoff,
              o.drains, o.last_store - o.first_store, o.run_residual());
  // The demo's water moves: rain falls, water leaves by the main paths
  // (below the profile or over the surface, as the soil's settings decide).
  EXPECT_GT(o.precipitation, 1500);
  EXPECT_GT(o.evapotranspiration, 500);
  EXPECT_GT(o.percolation + o.runoff, 50);
}

// The crops of the rotation are sown, grow and are harvested: each leaves its
// lines in the message list and takes up nitrogen in its season.
TEST_F(DemoThreeYears, EveryCropOfTheRotationIsSownAndHarvested) {
  for (const char* line :
       {"10.04.2001: sowing sugar beet(GORVO)", "10.10.2001 harvest", "uptake by crop (above ground) sugar beet",
        "15.10.2001: sowing winter wheat(GORVO)", "uptake by crop (above ground) winter wheat",
        "10.08.2002: sowing white mustard(GORVO)", "22.03.2003: sowing spring barley(GORVO)",
        "uptake by crop (above ground) spring barley", "Residue-Input of cereal stubble and roots",
        " symb. N-Fix."})
    EXPECT_TRUE(listed(lines, line)) << line;
  EXPECT_FALSE(listed(lines, "no crop made"));
  EXPECT_FALSE(listed(lines, "harvest event will be ignored"));
  // Daily N uptake of the crop (result 122) in the summer of each year.
  const auto con = plot->env.db();
  for (const char* year : {"2001", "2002", "2003"}) {
    const double uptake = con.query_value("select coalesce(sum(wert), 0) from RS_E2E where merkmal_id = 122 "
                                          "and substr(datum, 1, 4) = ? and substr(datum, 6, 2) in ('05','06','07')",
                                          {std::string(year)})
                              ->real();
    EXPECT_GT(uptake, 0) << year;
  }
}

TEST_F(DemoThreeYears, StateStaysWithinItsPhysicalRanges) {
  EXPECT_TRUE(ranges.clean()) << "first value of each kind out of range:\n" << ranges.report();
}

// A topsoil under inert-carbon method "PS" starts the run with the inert
// carbon its start values give. By hand for the demo's Ap_L made "PS" (PWP
// 12, FC 35, PV (1 - 1.45/2.60)·100 = 44.2308 vol %): fine-pore share f =
// 4.8/(4.8 + 4.6 + 0.0369231) = 0.508640; q = CREP 9·683/WMZ 35·100/3 =
// 5854.29; each of the three zones adds q·f/(1 - f)/(30000·1.45) = 0.139314
// per cent, 0.417943 in all; the stock is 10000·0.417943·1.45 kg C/ha.
TEST(DemoStart, PoreSpaceTopsoilStartsWithItsInertCarbon) {
  demo_plot plot;
  plot.env.exec("update GRVHRZN set CIM = 'PS' where NAME = 'Ap_L'");
  settings::write_string(settings::switches_key, "auto_soil", "0");  // the horizon's own PWP and FC
  plot.select_results({103});
  day_observer observer;
  double c_inert = -1, c_inert_stock = -1;
  std::string cim;
  observer.on_day_end = [&](const sysstat&) {
    if (c_inert >= 0 || !soil_profile) return;
    c_inert = soil_profile->c_inert;
    c_inert_stock = soil_profile->c_inert_stock;
    cim = soil_profile->cim;
  };
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "02.01.2001", "RS_PS", 1)));
  EXPECT_EQ(cim, "PS");
  EXPECT_NEAR(c_inert, 0.417943194, 1e-8);
  EXPECT_NEAR(c_inert_stock, 6060.17632, 1e-4);
}

// The observer itself: water taken or added outside the model's terms is
// found, and pinned to the step of the day that does it.
TEST(DayObserver, PinsWaterThatAppearsOrVanishesToTheStepThatDoesIt) {
  demo_plot plot;
  plot.select_results({103});
  // 2 mm into the top layer on 10 April without a z_wasser entry; 1.5 mm
  // out of layer 5 by the mulch on 15 June.
  struct leaking_management : management_module {
    void daily_step(grvcycl& c) override {
      management_module::daily_step(c);
      if (c.state.ks.tag == 100) c.state.ks.bofeu[1] += 2;
    }
  } management;
  struct leaking_mulch : mulch_module {
    void decompose(sysstat& s) override {
      mulch_module::decompose(s);
      if (s.ks.tag == 166) s.ks.bofeu[5] -= 1.5;
    }
  } mulch;
  day_modules leaking{.mulch = mulch, .management = management};
  stand_in<day_modules> guard(leaking);
  {
    day_observer o;
    ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2001", "RS_LEAK", 30)));
    EXPECT_EQ(o.days, 365);
    EXPECT_NEAR(o.management.sum, 2, 1e-9);
    EXPECT_EQ(o.management.days, 1);
    EXPECT_EQ(o.management.worst_day, "10.04.2001");
    EXPECT_NEAR(o.after_water.sum, -1.5, 1e-9);
    EXPECT_EQ(o.after_water.days, 1);
    EXPECT_EQ(o.after_water.worst_day, "15.06.2001");
    for (const balance_term* t : {&o.between_days, &o.before_water, &o.soil_water, &o.deep_storage})
      EXPECT_LE(t->sum_abs, 1e-9) << describe(*t);
    EXPECT_NEAR(o.whole_day.sum, 0.5, 1e-9);
    EXPECT_NEAR(o.run_residual(), -0.5, 1e-9);
  }
}

// A crop's transpiration ends with the crop: on every day without a crop on
// the plot the day's transpiration (result 130) is 0, after the harvest of
// every crop model of the demo, for ten days and more. (The beet plot loses
// its measures after the second beet, whose wheat came four days later.)
TEST(DemoBareDays, NoTranspirationOnADayWithoutACrop) {
  struct {
    const char* plot;
    const char* to;
    const char* sql;
    std::vector<int> models;
  } cases[] = {
      {"___10", "31.12.2004", "", {1}},  // the standard crop model
      {"___30", "31.12.2003", "", {2, 4}},  // transpiration-coefficient crop, catch crop killed by frost
      {"___40", "31.12.2003", "", {10}},  // REDODEZ
      {"___50", "31.12.2004", "delete from gvo_madat where SNR = 5 and DATUM > '2003-10-08'", {3, 5}},
  };
  for (const auto& c : cases) {
    demo_plot plot;
    plot.select_results({130});
    if (*c.sql) plot.env.exec(c.sql);
    day_observer observer;
    std::map<std::string, int> bare_after;  // yyyy-mm-dd of a day without crop: the model of the crop before
    int last_model = -1;
    observer.on_day_end = [&](const sysstat& s) {
      if (s.ks.pnr != 0 && cur_crop) {
        last_model = cur_crop->model;
      } else if (s.ks.pnr == 0 && last_model >= 0) {
        const std::string d = day_to_date(s.ks.tag, s.ks.jahr);
        bare_after[d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2)] = last_model;
      }
    };
    ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", c.to, "RS_BARE", 1, {}, c.plot))) << c.plot;
    std::map<int, int> days;
    int transpiring = 0;
    std::string first;
    auto rows = plot.env.db().query("select datum, wert from RS_BARE where merkmal_id = 130 order by datum");
    while (rows.next()) {
      auto it = bare_after.find(rows.as_string(0));
      if (it == bare_after.end()) continue;
      ++days[it->second];
      if (rows.as_double(1) != 0 && transpiring++ == 0) first = rows.as_string(0);
    }
    EXPECT_EQ(transpiring, 0) << c.plot << ": transpiration on bare days, first " << first;
    for (int m : c.models) EXPECT_GE(days[m], 10) << c.plot << " model " << m;
  }
}

// The demo plot's rotation over ten years against a loess field: the N
// surplus (mineral and organic fertiliser, deposition and fixation less the
// N taken off the field) stays below 60 kg N/ha a year, and the mineral N of
// the profile (0-2 m) below 200 kg N/ha.
TEST(DemoRotation, NSurplusAndMineralNOfTenYearsStayLikeAFarmsField) {
  demo_plot plot;
  plot.select_results({119, 120, 121, 125, 201});
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2010", "RS_ROT", 1)));
  auto db = plot.env.db();
  auto sum = [&](int number, const std::string& where) {
    return db.query_value("select coalesce(sum(wert), 0) from RS_ROT where merkmal_id = ?" + where, {number})->real();
  };
  // The organic amendments' N on their days (residues enter result 120 on other days).
  const double amendments = sum(120, " and datum in ('2001-03-01', '2004-10-15', '2008-10-15')");
  const double inputs = sum(119, "") + sum(121, "") + amendments;
  const double offtake = sum(201, "");
  const double surplus = (inputs - offtake) / 10;
  EXPECT_GT(amendments, 100);
  EXPECT_LT(surplus, 60);
  EXPECT_GT(surplus, 0);
  const double highest = db.query_value("select max(wert) from RS_ROT where merkmal_id = 125")->real();
  EXPECT_LT(highest, 200);
  std::printf("N inputs %.0f, offtake %.0f kg N/ha in ten years: surplus %.1f kg N/ha/yr; highest mineral N %.0f\n",
              inputs, offtake, surplus, highest);
}

// The demo's settings file holds the model's switches at the program's
// defaults, each one.
TEST(DemoSettings, TheDemosSettingsFileHoldsTheProgramsDefaults) {
  std::istringstream ini(gorvo::e2e::demo_switches);
  std::string line;
  int values = 0;
  while (std::getline(ini, line)) {
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '[' || eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    EXPECT_EQ(line.substr(eq + 1), settings::default_value(settings::switches_key, name)) << name;
    ++values;
  }
  EXPECT_GE(values, 9);
}

// The demo plot run from the windows with the demo's settings file ("model
// run (plot)", the run-options dialog confirmed as it stands) writes the same
// rows as the README's command line.
class DemoFromTheWindows : public gorvo::e2e::plot_workbench_test {};

TEST_F(DemoFromTheWindows, GivesTheRowsOfTheReadmesCommandLine) {
  plot.select_results({100, 103, 107, 122, 125, 130, 142});
  QTreeWidgetItem* demo = w().TreeView1->topLevelItem(0)->child(0)->child(1)->child(0);
  w().press_item(demo, Qt::LeftButton);
  w().simstop->setDate(QDate(2002, 12, 31));
  w().obs_dlg->setChecked(false);
  w().quick_start->setChecked(false);
  plot.env.dialogs().answer_next(gorvo::platform::answer::ok);  // "start simulation" as the dialog stands
  w().gvo_run->click();
  if (GVOmain) GVOmain->close();
  auto db = plot.env.db();
  const long long rows = db.query_value("select count(*) from RS_DEMO_")->integer();
  ASSERT_EQ(rows, 7 * 72);  // dekades: the output frequency of the default settings

  std::ofstream(plot.env.config_dir() + "/gorvo.ini", std::ios::binary | std::ios::trunc) << gorvo::e2e::demo_switches;
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2002", "RS_CLI", 10)));
  EXPECT_EQ(db.query_value("select count(*) from RS_CLI")->integer(), rows);
  const long long differing =
      db.query_value("select count(*) from RS_DEMO_ w join RS_CLI c on c.datum = w.datum and "
                     "c.merkmal_id = w.merkmal_id where c.wert <> w.wert")
          ->integer();
  EXPECT_EQ(differing, 0);
}
