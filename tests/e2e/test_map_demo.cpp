// The demo region as a user makes and views it: gen_region.py's shapefile
// imported for DEMO_ in "create GIS support", the map opened from the plot
// workbench's shapefile node, a patch picked and followed back to its plot,
// and a snapshot of the map.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <string>

#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "results/map_import.h"
#include "results/map_window.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/demo_region.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"

using gorvo::e2e::demo_plot;

namespace {

class DemoMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
    uif().set_data_path(plot.env.data_path());
    gorvo::e2e::generate_region(plot.env.data_path());
  }
  Tgvo_UIF& uif() { return program.main_window(); }
  long long count(const std::string& table) {
    return plot.env.db().query_value("select count(*) from " + table)->integer();
  }

  demo_plot plot;
  gorvo_program program;
};

}  // namespace

TEST_F(DemoMap, ImportedRegionIsDrawnPickedAndPhotographed) {
  ASSERT_NE(Karte, nullptr);  // made with the program's windows

  // "create GIS support" on the data set's node of the plot workbench.
  gorvo::e2e::open_gis_import(uif());
  if (HasFatalFailure()) return;
  EXPECT_EQ(frm_gis_menu->gvo_db, "DEMO_");
  EXPECT_EQ(frm_gis_menu->directory(), plot.env.data_path());
  gorvo::e2e::run_demo_import();
  if (HasFatalFailure()) return;
  gorvo::test::screenshot(*frm_gis_menu);
  EXPECT_EQ(count("gvo_gsdat"), 6);
  EXPECT_EQ(count("gvo_simob"), 3);  // one per plot
  EXPECT_EQ(count("gvo_sob2gis"), 6);

  QTreeWidgetItem* node = gorvo::e2e::shape_file_node();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "GISDEMO_.shp");
  range_select->press_item(node, Qt::LeftButton);
  TKarte& map = *Karte;
  ASSERT_TRUE(map.isVisible());
  EXPECT_TRUE(map.gis_mode);
  EXPECT_EQ(map.Map1->layer().count(), 6);
  ASSERT_EQ(map.StringGrid1->rowCount(), 3);
  EXPECT_EQ(map.StringGrid1->item(0, 0)->text(), "demo catch crop and maize");
  EXPECT_EQ(map.StringGrid1->item(2, 0)->text(), "demo plot");

  // "snapshot" asks where the picture goes.
  const std::string chosen = plot.env.path("region.png");
  plot.env.dialogs().answer_next([&](const gorvo::platform::shown_box& box, QDialog* d) {
    EXPECT_EQ(box.caption, "snapshot");
    gorvo::platform::select_file(*qobject_cast<QFileDialog*>(d), chosen);
    return gorvo::platform::answer::ok;
  });
  map.snapshot_button->click();
  const QString file = QString::fromStdString(chosen);
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plot.env.data_path() + "snapshot.png")));
  EXPECT_EQ(map.legend_title->text(), "plot (PARZELLE)");
  const QImage shot(file, "PNG");
  // Patch 1 (demo plot) and patch 5 (catch crop) in their legend colours,
  // away from the labels in their middles and the scale bar at the foot.
  const QPointF plot_corner = map.Map1->toPixel({4400000.0 + 5, 5700000.0 + 40});
  const QPointF catch_corner = map.Map1->toPixel({4400000.0 + 105, 5700000.0 + 105});
  EXPECT_EQ(shot.pixelColor(plot_corner.toPoint()), map.StringGrid1->item(2, 1)->background().color());
  EXPECT_EQ(shot.pixelColor(catch_corner.toPoint()), map.StringGrid1->item(0, 1)->background().color());
  EXPECT_EQ(shot.pixelColor(plot_corner.toPoint()), QColor(64, 25, 1));  // 12000 * 3 + 36000

  // The patch picked, then followed back to its plot in the workbench.
  QMouseEvent press(QEvent::MouseButtonPress, plot_corner, map.Map1->mapToGlobal(plot_corner), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(map.Map1, &press);
  EXPECT_EQ(map.Label10->text(), "plot    :demo plot");
  EXPECT_EQ(map.Label9->text(), "region  :DEMO_");
  gorvo::test::screenshot(map, "demo");

  // A double click on "soil" shows the patch's profile in the parameter editor.
  std::string editor, profile;
  plot.env.dialogs().answer_next([&](const gorvo::platform::shown_box&, QDialog* d) {
    editor = d ? d->objectName().toStdString() : "";
    if (auto* names = d ? d->findChild<QComboBox*>("prf_names") : nullptr) profile = names->currentText().toStdString();
    return gorvo::platform::answer::ok;
  });
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(2, 2), map.Label4->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(map.Label4, &twice);
  EXPECT_EQ(editor, "gvo_parms");
  EXPECT_EQ(profile, "LOESS1");

  map.database_button->click();
  EXPECT_FALSE(map.isVisible());
  EXPECT_TRUE(map.call_plot_select);
  ASSERT_NE(range_select->active_item, nullptr);
  EXPECT_EQ(range_select->active_item->text(0), "___10: demo plot");
  EXPECT_FALSE(range_select->gvo_run->isVisible());

  // Without a map window the node stays, disabled.
  delete Karte;
  ASSERT_EQ(Karte, nullptr);
  range_select->rebuilt_treeview();
  ASSERT_NE(gorvo::e2e::shape_file_node(), nullptr);
  EXPECT_TRUE(gorvo::e2e::shape_file_node()->isDisabled());
  EXPECT_EQ(gorvo::e2e::shape_file_node()->toolTip(0), not_available_text);
}

TEST_F(DemoMap, AnImportFromAnotherFolderShowsItsShapefileInThePlotTree) {
  const std::string src = plot.env.data_path() + "source/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(src)));
  for (const char* ext : {".shp", ".shx", ".dbf"})
    ASSERT_TRUE(QFile::rename(QString::fromStdString(plot.env.data_path() + "GISDEMO_" + ext),
                              QString::fromStdString(src + "GISDEMO_" + ext)));
  gorvo::e2e::open_gis_import(uif());
  if (HasFatalFailure()) return;
  EXPECT_EQ(gorvo::e2e::shape_file_node(), nullptr);
  frm_gis_menu->set_directory(src);
  gorvo::e2e::run_demo_import();
  if (HasFatalFailure()) return;
  // The copy in the data path is on the tree without reopening Plot Selection.
  QTreeWidgetItem* node = gorvo::e2e::shape_file_node();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "GISDEMO_.shp");
}
