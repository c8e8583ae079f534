// A region of two patches on the demo plot, run as a user runs it: a new
// scenario in the region window, "prepare", one result attribute, "model
// run (region)" through the program's run window and the real driver in map
// mode, then "select data" on the results page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include <cmath>
#include <string>
#include <vector>

#include "frame/workbench_services.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "results/region_window.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/demo_region.h"
#include "tests/results/region_map_table.h"
#include "workbench/main_window.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

// A nitrate value of patch 1 of the two-patch region to compare with.
const char* patch_measurement =
    "insert into gvo_mgdat (fname, patch, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix) values "
    "('DEMO_', 1, '2001-06-01', 1, 0, 3, 30, 'N', 'p1');";

}  // namespace

TEST(RegionDemo, TwoPatchesRunInMapModeAndGiveRegionalFigures) {
  demo_plot plot;
  gorvo_program program;
  ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
  program.main_window().set_data_path(plot.env.data_path());
  plot.env.exec(gorvo::e2e::two_patch_region_rows);
  plot.env.exec(patch_measurement);
  const std::string dp = platform::normalise_dir(workbench().gvodpath());
  gorvo::test::write_region_map_table(dp + "GISDEMO_.dbf", "DEMO_", {{1, "P", 2}, {2, "P", 1}});

  open_region_window("GISDEMO_.shp", false);
  Tfrm_gvo_region2& w = region_window();
  w.RadioGroup2Click(0);
  const long long scenario = w.scenario_id;
  w.Button8Click();
  ASSERT_EQ(w.CheckListBox1->count(), 2);
  w.Button13Click();
  w.sc_start->setDate(QDate(2001, 1, 1));
  w.sc_stop->setDate(QDate(2002, 12, 31));
  w.Edit3->setText(QString::fromStdString("RS_GIS_R_" + std::to_string(scenario)));
  w.Button16Click();
  // The user ticks mineral N (NMIN) in the result selection.
  const long long nmin =
      plot.env.db().query_value("select RESULTNR from GVO_RSLT where RESULTAT = 'NMIN_0_3'")->integer();
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog*) {
    plot.env.db().exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR = ?", {nmin});
    return platform::answer::ok;
  });
  w.Button11Click();
  w.Button12Click();

  const std::string table = "RS_GIS_R_" + std::to_string(scenario);
  for (int object : {1, 2}) {
    auto rows = plot.env.db().query("select wert from " + table + " where objekt_id = ? and merkmal_id = ?",
                                    {object, nmin});
    int n = 0;
    while (rows.next()) {
      ++n;
      EXPECT_TRUE(std::isfinite(rows.as_double("wert")));
    }
    EXPECT_EQ(n, 2) << "object " << object;  // annual output, two years
    gorvo::e2e::expect_clean_map_run(dp + "GISDEMO_" + std::to_string(object));
  }
  // The map run of patch 1 compared its measured nitrate.
  EXPECT_NE(plot.env.db().query_value("select S_WERT from gvo_mgdat where ix = 'p1'")->real(), -99);

  // The results page: one value per patch in WERT and the figures.
  w.fill_scenarios();
  w.DBLookupComboBox3->setCurrentIndex(w.DBLookupComboBox3->findData(QVariant::fromValue(scenario)));
  w.DBLookupComboBox3CloseUp();
  w.CheckBox1->setChecked(true);
  w.Button23Click();
  ASSERT_EQ(w.DBGrid1->rowCount(), 2);
  platform::dbase_file dbf = platform::dbase_file::open(dp + "GISDEMO_.dbf");
  for (int r = 0; r < 2; ++r) EXPECT_NE(dbf.read_double(r, "WERT"), -99);
  EXPECT_EQ(w.Label21->text().left(17), "regional average=");
  EXPECT_NE(w.Label21->text(), "regional average=no values");
  delete frm_gvo_region2;
  frm_gvo_region2 = nullptr;
}
