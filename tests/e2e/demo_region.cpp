/*
 * Drives the plot workbench and the import window through their widgets to load the demo region,
 * and checks the outcome with GoogleTest assertions. open_gis_import has to succeed before
 * run_demo_import, which works on the window it leaves open; import_demo_region chains the two.
 */
#include "tests/e2e/demo_region.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/files.h"
#include "results/map_import.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"

namespace gorvo::e2e {

// Both objects take the plot name from the demo plot's row with SNR 1 and UTLG 0, so that row must
// exist before these statements run.
const char* const two_patch_region_rows =
    "insert into gvo_simob (sim_obj, fname, plot, soil, climate, r_faktor) "
    "select 1, 'DEMO_', SBEZ, 'LOESS1', 'DEM', 1 from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0;"
    "insert into gvo_simob (sim_obj, fname, plot, soil, climate, r_faktor) "
    "select 2, 'DEMO_', SBEZ, 'LOESS1', 'DEM', 1 from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0;"
    "insert into gvo_gsdat (ID, \"range\", area) values (1, 'DEMO_', 2), (2, 'DEMO_', 1);"
    "insert into gvo_sob2gis (sim_obj, gis_id, fname) values (1, 1, 'DEMO_'), (2, 2, 'DEMO_');";

void open_gis_import(Tgvo_UIF& uif) {
  uif.Button5->click();  // "Plot &Selection"
  ASSERT_NE(range_select, nullptr);
  QTreeWidgetItem* set = range_select->TreeView1->topLevelItem(0)->child(0);
  ASSERT_EQ(set->text(0), "DEMO_");
  range_select->press_item(set, Qt::RightButton);
  auto* menu = range_select->findChild<QMenu*>("tree_popup");
  ASSERT_NE(menu, nullptr);
  QAction* create = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "create GIS support") create = a;
  ASSERT_NE(create, nullptr);
  EXPECT_TRUE(create->isEnabled());
  create->trigger();
  menu->close();
  ASSERT_NE(frm_gis_menu, nullptr);
  EXPECT_TRUE(frm_gis_menu->isVisible());
}

void import_demo_region(Tgvo_UIF& uif) {
  open_gis_import(uif);
  // A failed ASSERT only leaves the function it stands in, so the failure has to be asked for here
  // before going on.
  if (!::testing::Test::HasFatalFailure()) run_demo_import();
}

void run_demo_import() {
  ASSERT_NE(frm_gis_menu, nullptr);
  ASSERT_TRUE(frm_gis_menu->select_file("GISDEMO_.shp"));
  frm_gis_menu->CheckBox1->setChecked(true);
  frm_gis_menu->Button1->click();
  ASSERT_GT(frm_gis_menu->ListBox1->count(), 0);
  // The import's verdict is the last line of the list, hence the check above that the list is not
  // empty.
  EXPECT_EQ(frm_gis_menu->ListBox1->item(frm_gis_menu->ListBox1->count() - 1)->text().toStdString(),
            import_success_text);
}

// Returns the first match in tree order, and nullptr also when the plot workbench does not exist.
QTreeWidgetItem* shape_file_node() {
  if (!range_select) return nullptr;
  for (QTreeWidgetItemIterator it(range_select->TreeView1); *it; ++it)
    if (kind_of(*it) == node_kind::shape_file) return *it;
  return nullptr;
}

void expect_clean_map_run(const std::string& stem) {
  EXPECT_FALSE(platform::find_existing(stem + ".ERR")) << stem;
  auto msg = platform::find_existing(stem + ".MSG");
  // Must be an ASSERT, as the path is dereferenced below.
  ASSERT_TRUE(msg) << stem;
  for (const std::string& line : platform::read_lines(*msg))
    EXPECT_EQ(line.find("Diff. in N-Budget"), std::string::npos) << line;
}

}  // namespace gorvo::e2e
