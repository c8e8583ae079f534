// Runs of many plots that meet a bad one, driven as a user drives them: a
// group run from the plot workbench whose second plot is the demo meadow
// without its grassland-population library, a regional run from the region
// window whose second object has an unknown soil, and a DBCALL of the built
// program whose second plot has an unknown soil. Each goes on past the
// failure, names it with its reason, and the plots after it run as if the
// failure had never been (their rows equal those of the same plot run first).
// A group run in worker processes does the same, row for row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "frame/job_record.h"
#include "runs/run_pool.h"
#include "frame/status_catalogue.h"
#include "frame/workbench_services.h"
#include "gorvo_build_paths.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "results/region_window.h"
#include "run_windows/run_window.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/demo_region.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/results/region_map_table.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/group_panel.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"
#include "workbench/settings_window.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

std::string file_text(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

using result_rows = std::vector<std::tuple<std::string, long long, double>>;

// The rows of one object of a result table (every row without `object`):
// date, variable, value.
result_rows rows_of(const platform::connection& db, const std::string& table,
                    std::optional<long long> object = std::nullopt) {
  result_rows out;
  auto c = object ? db.query("select datum, merkmal_id, wert from " + table +
                                 " where objekt_id = ? order by datum, merkmal_id",
                             {*object})
                  : db.query("select datum, merkmal_id, wert from " + table + " order by datum, merkmal_id");
  while (c.next()) out.emplace_back(c.as_string("datum"), c.as_int64("merkmal_id"), c.as_double("wert"));
  return out;
}


class GroupRun : public gorvo::e2e::plot_workbench_test {
 protected:
  void SetUp() override {
    plot.env.exec(copy_of_the_demo_plot);
    // A description that is a plain table name.
    plot.env.exec("update gvo_fxdat set SBEZ = 'demo_meadow' where fname = 'DEMO_' and SNR = 7");
    plot.select_results({116, 100});
    open_plot_selection();
  }
  Tscenario_cntrl& open_panel() {
    QTreeWidgetItem* set = w().TreeView1->topLevelItem(0)->child(0);
    w().press_item(set, Qt::RightButton);
    auto* menu = w().findChild<QMenu*>("tree_popup");
    EXPECT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->text() == "group simulation") a->trigger();
    return panel();
  }
  Tscenario_cntrl& panel() {
    auto* panel = w().findChild<Tscenario_cntrl*>("scenario_cntrl");
    EXPECT_NE(panel, nullptr);
    return *panel;
  }
  // Runs the checked plots through 2001 with daily output (the meadow's
  // days before its sowing reach the table).
  void run_group_of_2001(Tscenario_cntrl& p) {
    p.sc_start->setDate(QDate(2001, 1, 1));
    p.sc_stop->setDate(QDate(2001, 12, 31));
    p.gvo_of->setCurrentIndex(1);  // dayly
    plot.env.dialogs().clear_log();
    ASSERT_NO_THROW(p.Button12->click());
  }
  std::vector<std::string> reports() {
    std::vector<std::string> out;
    for (const platform::shown_box& b : plot.env.dialogs().log())
      if (b.caption == group_run_caption) out.push_back(b.text);
    return out;
  }
  void goes_on_past_the_meadow(const std::string& shot);
  // Every file below the data path with its size, but the message files and
  // the database's own journal files (whether the write-ahead log is still
  // there depends on when the last connection let go of the file).
  std::vector<std::string> data_path_listing() {
    std::vector<std::string> out;
    QDirIterator it(QString::fromStdString(plot.env.data_path()), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      if (it.fileName().endsWith(".msg", Qt::CaseInsensitive)) continue;
      if (it.fileName().endsWith("-wal") || it.fileName().endsWith("-shm") || it.fileName().endsWith("-journal"))
        continue;
      // The database's contents are compared table by table; its size may
      // differ by the free page a pool's record of a line's files leaves.
      if (it.filePath().toStdString() == plot.env.db_path()) {
        out.push_back(it.filePath().toStdString());
        continue;
      }
      out.push_back(it.filePath().toStdString() + " " + std::to_string(it.fileInfo().size()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

struct library_for_the_meadow {
  explicit library_for_the_meadow(const std::string& path) { setenv("GORVO_PRADOMIX", path.c_str(), 1); }
  ~library_for_the_meadow() { unsetenv("GORVO_PRADOMIX"); }
};

// Group runs of the panel go to worker processes of the built program.
struct pool_of_the_built_program {
  explicit pool_of_the_built_program(int workers) {
    worker_program = GORVO_TEST_BINARY_DIR "/gorvo";
    platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", workers);
  }
  ~pool_of_the_built_program() { worker_program.clear(); }
};


void drop_result_tables(const platform::connection& db) {
  for (const auto& [t, rows] : result_tables(db)) db.exec("drop table " + platform::quote_identifier(t));
}

// What the runs write into the parameter database besides their rows: the
// simulated values of the measured ones and the plots' states.
std::vector<std::string> written_by_the_runs(const platform::connection& db) {
  std::vector<std::string> out;
  auto m = db.query("select ix, S_WERT from gvo_msdat order by ix");
  while (m.next()) out.push_back(m.as_string(0) + "=" + m.as_string(1));
  auto f = db.query("select SNR, UTLG, STATUSANF, STATUSEND from gvo_fxdat order by SNR, UTLG");
  while (f.next()) out.push_back(f.as_string(0) + f.as_string(1) + ":" + f.as_string(2) + "-" + f.as_string(3));
  return out;
}

// The demo plot, the meadow without its library and the copy, run from the
// group panel; `shot` names the screenshot of the end.
void GroupRun::goes_on_past_the_meadow(const std::string& shot) {
  const std::string missing = plot.env.path("no_library_here/forpradomix.so");
  library_for_the_meadow library(missing);

  Tscenario_cntrl& p = open_panel();
  p.Button14->click();  // none
  for (int i = 0; i < p.CheckListBox1->count(); ++i) {
    const QString entry = p.CheckListBox1->item(i)->text();
    if (entry.startsWith("Plot 10:") || entry.startsWith("Plot 70:") || entry.startsWith("Plot 80:"))
      p.CheckListBox1->item(i)->setCheckState(Qt::Checked);
  }
  p.res_file->setText("*");
  p.CheckBox6->setChecked(true);  // "use all measurements": the copy is compared with them as the demo plot
  run_group_of_2001(p);

  // One report names the meadow, its reason and the file with its messages.
  const std::string dp = plot.env.data_path();
  const std::vector<std::string> shown = reports();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "plot ___70: GVE  1:  error opening file / file not found  " + missing +
                          "; messages in DEMO____70.msg\n2 plots ended, 1 failed, 0 did not run; the lines to run"
                          " again are listed in " + dp + "SZERUN.BAT.rerun");
  EXPECT_NE(file_text(dp + "DEMO____70.msg").find("GVE  1:  error opening file"), std::string::npos);
  EXPECT_NE(file_text(dp + "DEMO____80.msg").find(" GORVO finished  "), std::string::npos);
  EXPECT_TRUE(w().isEnabled());
  EXPECT_FALSE(GVOmain->running);
  gorvo::test::screenshot(w(), shot);

  // The meadow's days before its sowing stay; the copy after it ran the
  // whole year exactly as the demo plot before it.
  auto db = plot.env.db();
  EXPECT_EQ(db.query_value("select count(distinct datum) from RS_demo_meadow")->integer(), 90);
  const result_rows first = rows_of(db, "RS_demo_plot");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::get<0>(first.back()), "2001-12-31");
  EXPECT_EQ(rows_of(db, "RS_demo_copy"), first);
}

TEST_F(GroupRun, GoesOnPastAFailingPlot) { goes_on_past_the_meadow("group_past_a_failing_plot"); }

TEST_F(GroupRun, GoesOnPastAFailingPlotInAPool) {
  pool_of_the_built_program pool(3);
  goes_on_past_the_meadow("group_pool_past_a_failing_plot");
  // The last state: every plot done and the pace, no time left.
  EXPECT_THAT(panel().pool_state->text().toStdString(),
              ::testing::MatchesRegex("3 of 3 plots done, [0-9.]+ an? (second|minute|hour)"));
}

// Every plot of the data set one after the other, then three at a time in
// worker processes of the built program: the result tables (ids included),
// the simulated values of the measured ones and the plots' states are the
// same. "*": a table per description; "RS_GRP": every plot into one table,
// where the order of the plots is the order of the ids.
class GroupRunInAPool : public GroupRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(GroupRunInAPool, RowsEqualThoseOfTheSerialRun) {
  library_for_the_meadow library(GORVO_PRADOMIX_STANDIN);
  Tscenario_cntrl& p = open_panel();
  p.Button13->click();  // all
  ASSERT_EQ(p.CheckListBox1->count(), 8);
  p.res_file->setText(GetParam());
  p.CheckBox6->setChecked(true);  // each run starts from the plot's measured values, simulated -99

  run_group_of_2001(p);
  EXPECT_TRUE(reports().empty());
  const auto serial = result_tables(plot.env.db());
  size_t rows = 0;
  for (const auto& [t, r] : serial) rows += r.size();
  EXPECT_GT(rows, 7u * 365u);
  const std::vector<std::string> serial_writes = written_by_the_runs(plot.env.db());
  EXPECT_GT(plot.env.db().query_value("select count(*) from gvo_msdat where S_WERT <> -99")->integer(), 0);

  drop_result_tables(plot.env.db());
  const std::vector<std::string> listing_before = data_path_listing();
  const std::vector<std::string> keys{"___10", "___20", "___30", "___40", "___50", "___60", "___70", "___80"};
  for (const std::string& key : keys) QFile::remove(QString::fromStdString(plot.env.data_path() + "DEMO_" + key + ".msg"));
  // While the workers go, the panel shows what is done and what runs.
  std::string while_running;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    const std::string text = p.pool_state->text().toStdString();
    if (!while_running.empty() || text.find("running: plot ___") == std::string::npos) return;
    while_running = text;
    gorvo::test::screenshot(w(), "group_pool_running");
  });
  look.start(20);
  {
    pool_of_the_built_program pool(3);
    run_group_of_2001(p);
  }
  look.stop();
  EXPECT_THAT(while_running, ::testing::MatchesRegex("[0-7] of 8 plots done(, .+)?; running: plot ___.*"));
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(result_tables(plot.env.db()), serial);
  EXPECT_EQ(written_by_the_runs(plot.env.db()), serial_writes);
  for (const std::string& key : keys)
    EXPECT_NE(file_text(plot.env.data_path() + "DEMO_" + key + ".msg").find(" GORVO finished  "), std::string::npos)
        << key;
  EXPECT_THAT(p.pool_state->text().toStdString(),
              ::testing::MatchesRegex("8 of 8 plots done, [0-9.]+ an? (second|minute|hour)"));
  // The workers' folders linked the data path's files and folders; their
  // removal left the originals.
  EXPECT_EQ(data_path_listing(), listing_before);
  EXPECT_TRUE(w().isEnabled());
  gorvo::test::screenshot(w(), std::string("group_pool_") + (GetParam()[0] == '*' ? "own_tables" : "one_table"));
}

INSTANTIATE_TEST_SUITE_P(Tables, GroupRunInAPool, ::testing::Values("*", "RS_GRP"));

// ---- a regional run ---------------------------------------------------------------

// Objects 1, 2 and 3 of region DEMO_, all on the demo plot; object 2 names a
// soil profile the database does not have.
const char* const region_rows =
    "insert into gvo_simob (sim_obj, fname, plot, soil, climate, r_faktor) "
    "select 1, 'DEMO_', SBEZ, 'LOESS1', 'DEM', 1 from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0;"
    "insert into gvo_simob (sim_obj, fname, plot, soil, climate, r_faktor) "
    "select 2, 'DEMO_', SBEZ, 'NOSOIL', 'DEM', 1 from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0;"
    "insert into gvo_simob (sim_obj, fname, plot, soil, climate, r_faktor) "
    "select 3, 'DEMO_', SBEZ, 'LOESS1', 'DEM', 1 from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0;"
    "insert into gvo_gsdat (ID, \"range\", area) values (1, 'DEMO_', 2), (2, 'DEMO_', 1), (3, 'DEMO_', 1);"
    "insert into gvo_sob2gis (sim_obj, gis_id, fname) values (1, 1, 'DEMO_'), (2, 2, 'DEMO_'), (3, 3, 'DEMO_');";

// Objects 1, 2 (unknown soil) and 3 from the region window, one after the
// other or in worker processes of the built program.
void region_goes_on_past_object_2(bool in_a_pool) {
  gorvo::e2e::demo_plot plot;
  gorvo_program program;
  ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
  program.main_window().set_data_path(plot.env.data_path());
  plot.env.exec(region_rows);
  plot.select_results({116, 100});
  const std::string dp = platform::normalise_dir(workbench().gvodpath());
  gorvo::test::write_region_map_table(dp + "GISDEMO_.dbf", "DEMO_", {{1, "P", 2}, {2, "P", 1}, {3, "P", 1}});

  open_region_window("GISDEMO_.shp", false);
  Tfrm_gvo_region2& w = region_window();
  w.RadioGroup2Click(0);
  const long long scenario = w.scenario_id;
  w.Button8Click();  // "prepare"
  ASSERT_EQ(w.CheckListBox1->count(), 3);
  w.Button13Click();  // "all"
  w.sc_start->setDate(QDate(2001, 1, 1));
  w.sc_stop->setDate(QDate(2001, 12, 31));
  const std::string table = "RS_GIS_R_" + std::to_string(scenario);
  w.Edit3->setText(QString::fromStdString(table));
  w.Button16Click();  // "OK"
  plot.env.dialogs().clear_log();
  {
    std::optional<pool_of_the_built_program> pool;
    if (in_a_pool) pool.emplace(3);
    ASSERT_NO_THROW(w.Button12Click());  // "model run (region)"
  }

  std::vector<std::string> warnings;
  for (const platform::shown_box& b : plot.env.dialogs().log())
    if (b.caption == "WARNING") warnings.push_back(b.text);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "1 of 3 objects failed:\nO=2: GVE 10:  profile not found  NOSOIL\nmessages of every object in DEMO_.msg\n"
            "2 objects ended, 1 failed, 0 did not run; the lines to run again are listed in " + dp +
                "GISRUN.BAT.rerun");
  EXPECT_EQ(platform::read_lines(dp + "GISRUN.BAT.rerun"), (std::vector<std::string>{"2"}));
  EXPECT_NE(file_text(dp + "DEMO_.msg").find("object 2 failed: GVE 10:  profile not found  NOSOIL"),
            std::string::npos);
  EXPECT_TRUE(platform::find_existing(dp + "GISDEMO_2.ERR"));
  EXPECT_FALSE(GVOmain->running);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet2);  // the results page, as after every regional run
  gorvo::test::screenshot(w, in_a_pool ? "region_pool_past_a_failing_object" : "region_past_a_failing_object");

  // Objects 1 and 3 ran the year, the same plot the same way; 2 left nothing.
  auto db = plot.env.db();
  const result_rows first = rows_of(db, table, 1);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::get<0>(first.back()), "2001-12-31");
  EXPECT_EQ(rows_of(db, table, 3), first);
  EXPECT_TRUE(rows_of(db, table, 2).empty());
  // The rows in the order of the objects, as one run after the other.
  EXPECT_LT(db.query_value("select max(id) from " + table + " where objekt_id = 1")->integer(),
            db.query_value("select min(id) from " + table + " where objekt_id = 3")->integer());
  gorvo::e2e::expect_clean_map_run(dp + "GISDEMO_3");
  delete frm_gvo_region2;
  frm_gvo_region2 = nullptr;
}

TEST(RegionRun, GoesOnPastAFailingObject) { region_goes_on_past_object_2(false); }
TEST(RegionRun, GoesOnPastAFailingObjectInAPool) { region_goes_on_past_object_2(true); }

// ---- a network call ---------------------------------------------------------------

// Objects 101, 102 and 103 on fields 1, 8 and 9 of DEMO_ (copies of the demo
// plot with its measures), all stopped at the end of 2001; object 102 has a
// soil the database does not know and a state of an earlier call (record 1
// of DEMO_.stc).
const char* const network =
    "update gvo_fxdat set STOPDAT = '2001-12-31' where fname = 'DEMO_' and SNR = 1;"
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL, NFK0,"
    " GEOBREITE, STARTDAT, STOPDAT, WMZ) select 'DEMO_', n.snr, 0, 'net ' || n.snr, STANDORT, WETTER, IMMISSION,"
    " LTEM, NIED, CREP, NLEVEL, NFK0, GEOBREITE, STARTDAT, '2001-12-31', WMZ from gvo_fxdat,"
    " (select 8 as snr union all select 9) n where fname = 'DEMO_' and gvo_fxdat.SNR = 1;"
    "delete from net; delete from gvo_link; delete from netplot; delete from gvo_madat_f; delete from gvo_mplot;"
    "delete from netsoil; delete from netclim;"
    "insert into net (Id, active) values (1, 1);"
    "insert into netsoil (soil_id, profile) values (1, 'LOESS1'), (2, 'NOSOIL');"
    "insert into netclim (climate_id, wstat) values (1, 'DEM');"
    "insert into gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) values"
    " (1, 101, 1, 1, 1, 1), (1, 102, 2, 1, 1, 1), (1, 103, 1, 1, 1, 1);"
    "insert into netplot (net_id, plot_id, fname, snr, utlg, srecno) values"
    " (1, 101, 'DEMO_', 1, 0, NULL), (1, 102, 'DEMO_', 8, 0, 1), (1, 103, 'DEMO_', 9, 0, NULL);"
    "insert into gvo_madat_f (fname, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN)"
    " select 'DEMO_', p.s, 0, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN from gvo_madat,"
    " (select 1 as s union all select 8 union all select 9) p where FNAME = 'DEMO_' and SNR = 1;"
    "update GVO_RSLT set AUSWAHL = ' '; update GVO_RSLT set AUSWAHL = '*' where RESULTNR in (116, 100)";

TEST(NetworkRun, GoesOnPastAFailingPlot) {
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  gorvo::test::make_demo_data_path(env.data_path());
  env.exec(network);
  env.db().close();  // the program opens it itself
  const std::string catalogue = env.data_path() + "DEMO_.stc";
  stc_create(catalogue);
  statrec earlier;
  earlier.schlag = "___80";
  earlier.tag = 365;
  earlier.jahr = 2001;
  int link = -1;
  stc_append(catalogue, earlier, link);
  const std::string catalogue_before = file_text(catalogue);

  const std::string dp = env.data_path().substr(0, env.data_path().size() - 1);
  const gorvo::test::process_result r = gorvo::test::run_gorvo(
      {"PDB=" + env.db_path(), "DBCALL", "E=31.12.2002", "DP=" + dp, "RS=net"}, {env.config_dir(), env.dir(), {}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("gorvo: DBCALL: 1 of 3 plots failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("gorvo: plot DEMO_:___80 (object 102): GVE 10:  profile not found  NOSOIL"),
            std::string::npos)
      << r.err;

  platform::connection db;
  db.open(env.db_path());
  // The plots that ran are merged and advanced; the failed one keeps its
  // stop date and its state (now record 2 of the new catalogue).
  EXPECT_EQ(db.query_value("select STOPDAT from gvo_fxdat where fname = 'DEMO_' and SNR = 1")->text(), "2002-12-31");
  EXPECT_EQ(db.query_value("select STOPDAT from gvo_fxdat where fname = 'DEMO_' and SNR = 8")->text(), "2001-12-31");
  EXPECT_EQ(db.query_value("select STOPDAT from gvo_fxdat where fname = 'DEMO_' and SNR = 9")->text(), "2002-12-31");
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 101")->integer(), 1);
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 102")->integer(), 2);
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 103")->integer(), 3);
  EXPECT_EQ(stc_size(catalogue), 4);
  const statrec kept = stc_read(catalogue, 2);
  EXPECT_EQ(kept.tag, 365);
  EXPECT_EQ(kept.jahr, 2001);
  EXPECT_EQ(file_text(env.data_path() + "DEMO_.bst"), catalogue_before);

  // Objects 101 and 103 ran 2002 alike; 102 left no row.
  const result_rows first = rows_of(db, "RS_net", 101);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::get<0>(first.front()), "2002-01-01");
  EXPECT_EQ(std::get<0>(first.back()), "2002-12-31");
  EXPECT_EQ(rows_of(db, "RS_net", 103), first);
  EXPECT_TRUE(rows_of(db, "RS_net", 102).empty());
  EXPECT_NE(file_text(env.data_path() + "GISDEMO_103.MSG").find(" GORVO finished  "), std::string::npos);
  db.close();
}

// What a network call into 2011 says on standard error, on `workers`
// workers (1: one plot after the other in the program itself): the plots
// of the call above stopped at the end of September 2010, three months
// before the station's weather ends.
std::vector<std::string> network_call_into_2011_says(int workers) {
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  gorvo::test::make_demo_data_path(env.data_path());
  env.exec(network);
  env.exec("update gvo_fxdat set STOPDAT = '2010-09-30' where fname = 'DEMO_' and SNR in (1, 8, 9);"
           "update netplot set srecno = NULL");
  env.db().close();
  platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", workers);
  const std::string dp = env.data_path().substr(0, env.data_path().size() - 1);
  const gorvo::test::process_result r = gorvo::test::run_gorvo(
      {"PDB=" + env.db_path(), "DBCALL", "E=31.03.2011", "DP=" + dp, "RS=net"}, {env.config_dir(), env.dir(), {}});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> said;
  for (size_t from = 0; from < r.err.size();) {
    const size_t to = std::min(r.err.find('\n', from), r.err.size());
    said.push_back(r.err.substr(from, to - from));
    from = to + 1;
  }
  return said;
}

// The generator's take-over of each plot is said by a call on the pool as
// by the call that runs its plots itself, in the same place among the notes.
TEST(NetworkRun, APooledCallSaysWhatTheSerialCallSays) {
  const std::vector<std::string> serial = network_call_into_2011_says(1);
  const std::vector<std::string> pooled = network_call_into_2011_says(3);
  const auto generator = std::count_if(serial.begin(), serial.end(), [](const std::string& l) {
    return l.rfind("gorvo: weather generator from 01.01.2011", 0) == 0;
  });
  EXPECT_EQ(generator, 2) << ::testing::PrintToString(serial);
  EXPECT_EQ(pooled, serial);
}

}  // namespace
