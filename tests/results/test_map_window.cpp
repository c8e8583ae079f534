// "MapView": a region's shapefile drawn by attribute and by classes of the
// regional result, driven by the controls' names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "platform/color_dialog.h"
#include "platform/dbase.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "results/map_window.h"
#include "results/region_window.h"
#include "tests/support/screenshot.h"
#include "tests/support/shape_fixture.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
namespace fx = gorvo::test;
using gorvo::test::TestEnv;

namespace {

// Five patches in a row, 10 wide with gaps of 10; the last has no value.
const std::vector<fx::patch_row> patches = {
    {1, 1, "REG", "P1", "SAND2", "DEM", 1, 1, 0},   {2, 2, "REG", "P1", "LOESS1", "DEM", 1, 1, 2.5},
    {3, 3, "REG", "P2", "CLAY3", "DEM", 1, 1, 10},  {4, 4, "REG", "P3", "LOESS1", "DEM", 1, 1, 7},
    {5, 5, "REG", "P3", "LOESS1", "DEM", 1, 1, -99},
};

// Shape i covers x from 20 * i to 20 * i + 10, so the point lies 2 units in from the left: shape 1
// gives (22, 2) inside 20 .. 30.
QPointF inside(int shape) { return {20.0 * shape + 2, 2}; }  // away from the label in the middle

// Gives each test a fresh map window over a newly written GISREG shapefile and table. The window,
// the region window, the chosen class colours and the hooks between the two windows are globals,
// so SetUp saves or takes them over and TearDown puts them back; otherwise one test's state would
// leak into the next.
class MapWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals are copied before the window is created, so whatever creation or the test body
    // changes in them is undone afterwards.
    saved_colors = result_class_colors;
    saved_hooks = region_map;
    write("GISREG");
    ASSERT_NE(create_map_window(nullptr), nullptr);
    // The window is reached through the global Karte; from here on the fixture owns it and
    // destroys it in TearDown.
    window.reset(Karte);
  }
  void TearDown() override {
    window.reset();
    delete frm_gvo_region2;
    // Cleared after the delete so that the next test neither sees a dangling pointer nor takes an
    // old region window for one it opened. Tests that never open the region window delete a null
    // pointer, which does nothing.
    frm_gvo_region2 = nullptr;
    result_class_colors = saved_colors;
    region_map = saved_hooks;
  }

  // Writes shapes and attribute rows from the same list, so shape i belongs to row i. The columns
  // named in "without" are handed to the table writer to be left out. Calling it again with the
  // same base name replaces the region, which takes effect at the next open().
  void write(const std::string& base, const std::vector<std::string>& without = {},
             const std::vector<fx::patch_row>& rows = patches) {
    std::vector<fx::shape_rings> squares;
    for (size_t i = 0; i < rows.size(); ++i) squares.push_back(fx::square(20.0 * static_cast<double>(i), 0, 10));
    fx::write_shapes(env.data_path() + base + ".shp", squares);
    fx::write_patch_table(env.data_path() + base + ".dbf", rows, without);
  }

  TKarte& k() { return *window; }
  // Renders the canvas and reads the colour at a point inside the shape. The point goes through
  // toPixel, so it follows the current extent and window size instead of relying on fixed pixels.
  QColor drawn(int shape) { return k().Map1->snapshot().pixelColor(k().Map1->toPixel(inside(shape)).toPoint()); }
  // Every row of the legend, a result map's "no value" row included.
  std::vector<std::string> legend_names() {
    std::vector<std::string> out;
    for (int r = 0; r < k().StringGrid1->rowCount(); ++r) out.push_back(k().StringGrid1->item(r, 0)->text().toStdString());
    return out;
  }
  // Rows count from 1 here, while the grid counts from 0: legend_color(1) reads grid row 0. This
  // matches the indices of gisleg, whose entry 0 is not shown in the legend.
  QColor legend_color(int row) { return k().StringGrid1->item(row - 1, 1)->background().color(); }
  void open() { ASSERT_TRUE(open_map_window(env.data_path(), "GISREG.shp")); }
  // Sets the result name, the mode and the class count first and draws last, because rendermap
  // works from these settings.
  void open_result_map() {
    open();
    k().res_name = "NMIN";
    k().result_map = true;
    k().Edit1->setValue(5);
    k().rendermap();
  }
  // Sends only the button press, which is enough to pick a patch. sendEvent returns after the
  // canvas has handled it, so the selection can be checked on the next line. A zoom also needs the
  // release, which its test sends itself.
  void click_map(QPointF map_point) {
    const QPointF at = k().Map1->toPixel(map_point);
    QMouseEvent press(QEvent::MouseButtonPress, at, k().Map1->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(k().Map1, &press);
  }
  // Shape indices from 0 in ascending order, so patch number 2 appears as 1.
  std::vector<int> selected() {
    std::vector<int> out;
    for (int s = 0; s < k().Map1->layer().count(); ++s)
      if (k().Map1->isSelected(s)) out.push_back(s);
    return out;
  }

  TestEnv env;
  std::unique_ptr<TKarte> window;
  std::array<std::optional<int>, 8> saved_colors{};
  region_map_hooks saved_hooks;
};

}  // namespace

TEST_F(MapWindow, SoilMapNamesAndColoursFollowTheSortedValues) {
  open();
  EXPECT_TRUE(k().isVisible());
  EXPECT_EQ(k().Panel2->text(), "plots");
  EXPECT_FALSE(k().Edit1->isVisible());
  // The entries of selcat are 0 for patch, 1 for plot and 2 for soil; a map opens on plot.
  // Changing the index redraws without a call to rendermap.
  k().selcat->setCurrentIndex(2);  // soil
  EXPECT_EQ(k().Panel2->text(), "soil");
  EXPECT_EQ(legend_names(), (std::vector<std::string>{"CLAY3", "LOESS1", "SAND2"}));
  // Entry 0 is "neu" and the three soils follow, so entry n belongs to legend row n.
  ASSERT_EQ(k().gisleg.size(), 4u);
  EXPECT_EQ(k().gisleg[0].name, "neu");
  // The number holds red in its lowest byte, then green, then blue: 48000 = 128 + 187 * 256, which
  // is the clay colour below, and 72000 = 64 + 25 * 256 + 1 * 65536 is the sand colour.
  EXPECT_EQ(k().gisleg[1].color, 48000);
  EXPECT_EQ(k().gisleg[3].color, 72000);
  const QColor clay(128, 187, 0), loess(96, 234, 0), sand(64, 25, 1);
  EXPECT_EQ(legend_color(1), clay);
  EXPECT_EQ(legend_color(2), loess);
  EXPECT_EQ(legend_color(3), sand);
  EXPECT_EQ(drawn(0), sand);
  EXPECT_EQ(drawn(1), loess);
  EXPECT_EQ(drawn(2), clay);
  // The fifth patch has no result value, but a map by attribute still colours it by its soil.
  EXPECT_EQ(drawn(4), loess);
  fx::screenshot(k());
}

TEST_F(MapWindow, ResultMapClassesWertInEqualIntervals) {
  open_result_map();
  EXPECT_EQ(k().rfieldname, "WERT");
  // The values run from 0 to 10 because -99 is left out of the range; five classes are then 10 / 5
  // = 2 wide.
  EXPECT_EQ(legend_names(),
            (std::vector<std::string>{"0 .. 2", "2 .. 4", "4 .. 6", "6 .. 8", "8 .. 10", no_value_text}));
  // The ordered ramp: pale yellow to dark blue, each class darker than the one before.
  const QColor expected[] = {{255, 255, 204}, {161, 218, 180}, {65, 182, 196}, {44, 127, 184}, {37, 52, 148}};
  // Legend rows count from 1 and the array from 0, hence r - 1.
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(legend_color(r), expected[r - 1]) << r;
  for (int r = 2; r <= 5; ++r) EXPECT_LT(legend_color(r).lightness(), legend_color(r - 1).lightness()) << r;
  EXPECT_EQ(legend_color(6), QColor(Qt::white));  // "no value"
  EXPECT_EQ(drawn(0), expected[0]);  // 0
  EXPECT_EQ(drawn(1), expected[1]);  // 2.5
  EXPECT_EQ(drawn(2), expected[4]);  // 10
  EXPECT_EQ(drawn(3), expected[3]);  // 7
  EXPECT_EQ(drawn(4), QColor(Qt::white));  // no value: outside the classes
  // The legend names the attribute, its long name and unit.
  EXPECT_EQ(k().legend_title->text(), "NMIN");  // GVO_RSLT does not know it
  // The row is added while the map is open: the title picks up the long name and unit at the next
  // drawing.
  env.exec("insert into GVO_RSLT (RESULTNR, RESULTAT, UNIT, REMARK) values (116, 'NMIN', 'kg/ha', 'mineral N')");
  k().rendermap();
  EXPECT_EQ(k().legend_title->text(), "NMIN \u2013 mineral N [kg/ha]");

  k().Edit1->setValue(3);  // 10/3 wide, bounds rounded to two decimals
  EXPECT_EQ(legend_names(), (std::vector<std::string>{"0 .. 3.33", "3.33 .. 6.67", "6.67 .. 10", no_value_text}));
  EXPECT_EQ(legend_color(2), QColor(65, 182, 196));  // the middle of the ramp for the middle class
  EXPECT_EQ(drawn(3), expected[4]);  // 7 in class 3 of 3: the dark end
  k().Edit1->setValue(5);
  k().Edit1->show();  // as the regional statistics show it
  k().Label3->show();
  fx::screenshot(k(), "result");
}

TEST_F(MapWindow, LegendBoundsAreRoundedHalfToEven) {
  // Replaces the region before it is opened. The range is 0 to 0.625, so five classes are 0.125
  // wide. These numbers are exact in binary, which makes the halfway cases real ties: 0.125
  // becomes 0.12, 0.375 becomes 0.38 and 0.625 becomes 0.62, where rounding half up would give
  // 0.13 and 0.63. The "no value" row is listed although both patches have a value.
  write("GISREG", {}, {{1, 1, "REG", "P1", "S"}, {2, 2, "REG", "P1", "S", "DEM", 1, 1, 0.625}});
  open_result_map();
  // Class width 0.125: 0.125 and 0.375 and 0.625 lie halfway between two hundredths.
  EXPECT_EQ(legend_names(),
            (std::vector<std::string>{"0 .. 0.12", "0.12 .. 0.25", "0.25 .. 0.38", "0.38 .. 0.5", "0.5 .. 0.62",
                                      no_value_text}));
}

TEST_F(MapWindow, AChosenColourOfAResultRowSurvivesAClassCountChange) {
  open_result_map();
  k().Edit1->setValue(4);
  // The answer is queued before the click, because the click runs the colour dialog and returns
  // only once it is closed.
  env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    platform::select_color(*static_cast<QColorDialog*>(d), QColor(10, 20, 30));
    return platform::answer::ok;
  });
  emit k().StringGrid1->cellClicked(1, 1);  // row 2, colour column
  // No answer left over means the dialog really appeared and used it.
  EXPECT_EQ(env.dialogs().pending(), 0u);
  EXPECT_EQ(legend_color(2), QColor(10, 20, 30));
  // Four classes are 10 / 4 = 2.5 wide, so the patch with 2.5 lies exactly on the bound between
  // classes 1 and 2. It takes the colour of class 2: a value on an inner bound belongs to the
  // class above, while the maximum stays in the last class.
  EXPECT_EQ(drawn(1), QColor(10, 20, 30));
  EXPECT_EQ(k().Edit1->value(), 4);  // closing the dialog keeps the class count
  k().Edit1->setValue(3);
  EXPECT_EQ(legend_color(2), QColor(10, 20, 30));
  EXPECT_EQ(legend_color(1), QColor(255, 255, 204));

  // A cancelled dialog changes nothing; the "no value" row takes no colour.
  env.dialogs().answer_next(platform::answer::cancel);
  emit k().StringGrid1->cellClicked(0, 1);
  EXPECT_EQ(legend_color(1), QColor(255, 255, 204));
  // With three classes the "no value" row has grid index 3, which is legend row 4.
  emit k().StringGrid1->cellClicked(3, 1);
  EXPECT_EQ(env.dialogs().pending(), 0u);
  EXPECT_EQ(legend_color(4), QColor(Qt::white));
}

TEST_F(MapWindow, AChosenColourOfAnAttributeRowHoldsUntilTheHighlightChanges) {
  open();
  env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    platform::select_color(*static_cast<QColorDialog*>(d), QColor(1, 2, 3));
    return platform::answer::ok;
  });
  k().legend_click(1);  // plot P1
  EXPECT_EQ(drawn(0), QColor(1, 2, 3));
  k().rendermap();
  EXPECT_EQ(drawn(0), QColor(1, 2, 3));
  // Leaving the plot map and coming back assigns the colours afresh, so P1 has the first attribute
  // colour again.
  k().selcat->setCurrentIndex(2);
  k().selcat->setCurrentIndex(1);
  EXPECT_EQ(drawn(0), QColor(128, 187, 0));
}

TEST_F(MapWindow, PickingSelectsThePatchsGroupAndFillsTheLabels) {
  open();  // plot map
  EXPECT_EQ(k().Map1->mode(), platform::MapCanvas::Mode::select);
  click_map(inside(1));
  EXPECT_EQ(selected(), (std::vector<int>{0, 1}));  // both patches of P1
  EXPECT_EQ(k().Label1->text(), "patch   :2");
  EXPECT_EQ(k().Label9->text(), "region  :REG");
  EXPECT_EQ(k().Label10->text(), "plot    :P1");
  EXPECT_EQ(k().Label4->text(), "soil    :LOESS1");
  EXPECT_TRUE(k().patrec.valid);
  EXPECT_EQ(k().patrec.patch, 2);
  EXPECT_FALSE(k().Label2->isVisible());
  // The selection colour covers the plot's own colour, on the clicked patch and on the other patch
  // of its group alike.
  EXPECT_EQ(drawn(0), QColor(255, 255, 0));

  // Beside every patch: nothing selected, the picked patch stays.
  EXPECT_FALSE(k().patrec.gebiet.empty());
  // x = 15 lies in the gap between the first patch (0 .. 10) and the second (20 .. 30).
  click_map({15, 5});
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(k().Label1->text(), "patch   :2");
  EXPECT_EQ(k().patrec.parzelle, "P1");

  k().show_values = true;
  k().res_name = "N leaching";
  click_map(inside(2));
  EXPECT_EQ(selected(), (std::vector<int>{2}));
  EXPECT_TRUE(k().Label2->isVisible());
  // rfind with position 0 tests for a prefix, so text after the value is allowed. The number is
  // the patch's WERT, here 10.
  EXPECT_EQ(k().Label2->text().toStdString().rfind("N leaching=10", 0), 0u);
}

TEST_F(MapWindow, BackToTheDatabaseOnlyAfterAPick) {
  open();
  k().database_button->click();
  EXPECT_TRUE(k().isVisible());
  // Before a pick the button neither closes the window nor raises the flag; the same click after a
  // pick does both.
  EXPECT_FALSE(k().call_plot_select);
  click_map(inside(0));
  k().database_button->click();  // without a workbench it just closes
  EXPECT_FALSE(k().isVisible());
  EXPECT_TRUE(k().call_plot_select);
}

TEST_F(MapWindow, FindItemComparesNumbersNumerically) {
  open();
  k().selcat->setCurrentIndex(0);  // patch
  k().Edit3->setText("3");
  k().find_button->click();
  EXPECT_EQ(selected(), (std::vector<int>{2}));
  // The leading blank and the decimals do not matter when numbers are compared: " 3.0" finds patch
  // 3, which is shape 2. Plot names are compared as text, and every patch of the plot is selected.
  k().Edit3->setText(" 3.0");
  k().find_button->click();
  EXPECT_EQ(selected(), (std::vector<int>{2}));
  k().selcat->setCurrentIndex(1);
  k().Edit3->setText("P3");
  k().find_button->click();
  EXPECT_EQ(selected(), (std::vector<int>{3, 4}));
}

TEST_F(MapWindow, RegionDoorOpensOnlyWithTheSixFields) {
  open();
  EXPECT_TRUE(k().region_button->isEnabled());
  k().region_button->click();
  ASSERT_NE(frm_gvo_region2, nullptr);
  EXPECT_TRUE(frm_gvo_region2->isVisible());
  EXPECT_TRUE(frm_gvo_region2->gis_mode);
  EXPECT_EQ(frm_gvo_region2->shape_file, "GISREG.shp");
  EXPECT_FALSE(k().isVisible());

  // Rewrites the table without WETTER, one of the required fields, and opens it in the same
  // window: the button's state is decided anew at each opening.
  write("GISREG", {"WETTER"});
  open();
  EXPECT_FALSE(k().region_button->isEnabled());
}

TEST_F(MapWindow, TheRegionWindowResetsTheMapAndShowsItsResults) {
  open();
  click_map(inside(0));
  // The hooks are called right below, so the test stops here if one of them is not set.
  ASSERT_TRUE(region_map.reset_map && region_map.show_result_map && region_map.set_result_mode);
  // This reset clears the pick and the legend but keeps the shapefile in the list, unlike
  // TKarte::reset, which puts no_shape_text there.
  region_map.reset_map();
  EXPECT_FALSE(k().patrec.valid);
  EXPECT_EQ(k().StringGrid1->rowCount(), 0);
  ASSERT_EQ(k().shapes->count(), 1);
  EXPECT_EQ(k().shapes->itemText(0), "GISREG.shp");  // the map keeps its shapefile

  // The first argument becomes the heading and the name in the value label, the second lands in
  // the find field.
  region_map.show_result_map("NMIN", "3");
  region_map.set_result_mode(true);
  EXPECT_TRUE(region_map.result_mode());
  EXPECT_TRUE(k().isVisible());
  EXPECT_TRUE(k().Edit1->isVisible());
  EXPECT_EQ(k().Panel2->text(), "NMIN");
  EXPECT_EQ(k().Edit3->text(), "3");
  EXPECT_EQ(legend_names().front(), "0 .. 2");
  click_map(inside(3));
  EXPECT_EQ(k().Label2->text().toStdString().rfind("NMIN=7", 0), 0u);
  region_map.hide_map();
  EXPECT_FALSE(k().isVisible());
}

TEST_F(MapWindow, AMissingShapefileDrawsNothingSilently) {
  // Opening still succeeds and no message box is logged; only the layer and the legend stay empty.
  ASSERT_TRUE(open_map_window(env.data_path(), "GISNONE.shp"));
  EXPECT_EQ(k().Map1->layer().count(), 0);
  EXPECT_EQ(k().StringGrid1->rowCount(), 0);
  EXPECT_TRUE(env.dialogs().log().empty());
}

TEST_F(MapWindow, AMissingAttributeTableIsReported) {
  // Removed before opening, so the shapefile is found without its table. Opening succeeds here
  // too, but one error box is logged and no shapes are loaded.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(env.data_path() + "GISREG.dbf")));
  open();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "error");
  EXPECT_EQ(env.dialogs().log()[0].text, no_dbf_text);
  EXPECT_EQ(k().Map1->layer().count(), 0);
}

TEST_F(MapWindow, TheAttributeTableIsReadAnewAtEveryDrawing) {
  open_result_map();
  {
    // The inner block closes the table before the map reads it again.
    platform::dbase_file t = platform::dbase_file::open(env.data_path() + "GISREG.dbf", platform::dbase_file::access::read_write);
    t.write_double(2, "WERT", 20);  // written between drawings, as the regional statistics do
  }
  k().rendermap();
  // The maximum is now 20, so the classes are 20 / 5 = 4 wide and the fifth runs from 16 to 20.
  EXPECT_EQ(legend_names()[4], "16 .. 20");
}

TEST_F(MapWindow, SnapshotAsksWhereToSave) {
  open();
  k().selcat->setCurrentIndex(2);
  // Cancelled: nothing is written, not even the proposed name.
  k().snapshot_button->click();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "snapshot");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.data_path() + "snapshot.png")));

  const std::string chosen = env.path("soils.png");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    // The slash is added because data_path ends in one and absolutePath does not.
    EXPECT_EQ(dialog->directory().absolutePath().toStdString() + "/", env.data_path());
    platform::select_file(*dialog, chosen);
    return platform::answer::ok;
  });
  k().snapshot_button->click();
  const QString file = QString::fromStdString(chosen);
  ASSERT_TRUE(QFile::exists(file));
  QImage shot(file, "PNG");
  // The picture has the canvas's own size, so toPixel positions are valid in the saved file as
  // well.
  EXPECT_EQ(shot.size(), k().Map1->size());
  EXPECT_EQ(shot.pixelColor(k().Map1->toPixel(inside(2)).toPoint()), QColor(128, 187, 0));
  EXPECT_FALSE(k().Image1->pixmap().isNull());

  // The folder "missing" does not exist, so saving fails and the last logged box must name the
  // file.
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), env.data_path() + "missing/shot.png");
    return platform::answer::ok;
  });
  k().snapshot_button->click();
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_NE(env.dialogs().log().back().text.find("missing/shot.png"), std::string::npos);
}

TEST_F(MapWindow, LabelsShowTheClassifiedValueAndCanBeSwitchedOff) {
  open();
  const QImage with = k().Map1->snapshot();
  k().labels_button->click();
  EXPECT_FALSE(k().Map1->labelsVisible());
  EXPECT_NE(k().Map1->snapshot(), with);
  k().labels_button->click();
  // Switching the labels back on must give the same picture pixel for pixel, so the button changes
  // nothing else in the drawing.
  EXPECT_EQ(k().Map1->snapshot(), with);
}

TEST_F(MapWindow, ShowingResetsTheClassCountAndResetRestoresTheStart) {
  open_result_map();
  k().Edit1->setValue(3);
  k().hide();
  // Showing sets the class count back to 5 and redraws: five classes and the "no value" row make
  // six.
  k().show();
  EXPECT_EQ(k().Edit1->value(), 5);
  EXPECT_EQ(k().StringGrid1->rowCount(), 6);  // and "no value"
  EXPECT_EQ(k().Edit1->minimum(), 2);
  EXPECT_EQ(k().Edit1->maximum(), 5);

  click_map(inside(0));
  k().reset();
  // reset works on the existing window and does not replace it, so the fixture's pointer stays
  // valid.
  EXPECT_EQ(Karte, window.get());
  ASSERT_EQ(k().gisleg.size(), 1u);
  EXPECT_EQ(k().gisleg[0].name, "neu");
  EXPECT_EQ(k().shapes->count(), 1);
  EXPECT_EQ(k().shapes->itemText(0), no_shape_text);
  EXPECT_EQ(k().StringGrid1->rowCount(), 0);
  EXPECT_EQ(k().Map1->layer().count(), 0);
  EXPECT_FALSE(k().result_map);
  EXPECT_FALSE(k().patrec.valid);
  EXPECT_EQ(k().Label1->text(), "patch ");
}

TEST_F(MapWindow, ZoomPanAndFullExtentThroughTheButtons) {
  open();
  const QRectF full = k().Map1->extent();
  k().zoom_button->click();
  EXPECT_EQ(k().Map1->mode(), platform::MapCanvas::Mode::zoom_in);
  EXPECT_FALSE(k().select_button->isChecked());
  click_map(inside(1));
  // Press and release at the same point zoom in by a factor of two, so half the former width
  // remains visible.
  QMouseEvent release(QEvent::MouseButtonRelease, k().Map1->toPixel(inside(1)), QPointF(), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(k().Map1, &release);
  EXPECT_NEAR(k().Map1->extent().width(), full.width() / 2, 1e-6);
  k().zoom_button->click();  // up again: no mode
  EXPECT_EQ(k().Map1->mode(), platform::MapCanvas::Mode::none);
  k().full_button->click();
  EXPECT_NEAR(k().Map1->extent().width(), full.width(), 1e-6);
}

// The bar takes the longest length of the form 1, 2 or 5 times a power of ten that fits into
// max_px, and its pixel length is length / units_per_pixel. For 12 units per pixel and 150 pixels
// at most 1800 fit, which gives 1000, written as "1 km". For 0.004 and 100 pixels 0.4 would fit,
// and 0.2 is taken.
TEST(MapScaleBar, ARoundLengthThatFits) {
  struct bar_case {
    double units_per_pixel, max_px;
    double length, pixels;
    const char* text;
  };
  const bar_case cases[] = {
      {1, 200, 200, 200, "200 m"},       // 200 m fit exactly
      {3, 200, 500, 500.0 / 3, "500 m"},  // 600 m at most
      {12, 150, 1000, 1000.0 / 12, "1 km"},
      {260, 200, 50000, 50000.0 / 260, "50 km"},
      {0.004, 100, 0.2, 50, "0.2 m"},
  };
  for (const bar_case& c : cases) {
    const auto bar = platform::scale_bar_for(c.units_per_pixel, c.max_px);
    ASSERT_TRUE(bar) << c.text;
    EXPECT_DOUBLE_EQ(bar->length, c.length) << c.text;
    EXPECT_NEAR(bar->pixels, c.pixels, 1e-9) << c.text;
    EXPECT_EQ(bar->text.toStdString(), c.text);
  }
  // A scale of zero or NaN yields no bar, so callers must check the optional before using it.
  EXPECT_FALSE(platform::scale_bar_for(0, 200));
  EXPECT_FALSE(platform::scale_bar_for(std::nan(""), 200));
}

TEST_F(MapWindow, TheMapShowsAScaleBarAndTheLegendNamesItsAttribute) {
  open();
  EXPECT_EQ(k().legend_title->text(), "plot (PARZELLE)");
  k().selcat->setCurrentIndex(2);
  EXPECT_EQ(k().legend_title->text(), "soil (BODEN)");
  // The bar lies at the foot on the left: black pixels where the white
  // below the patches would be.
  const QImage shot = k().Map1->snapshot();
  // Computes the expected bar from the current extent, with a limit of 200 pixels or a quarter of
  // the canvas width, whichever is smaller: a canvas 600 wide allows 150.
  const auto bar = platform::scale_bar_for(k().Map1->extent().width() / k().Map1->width(),
                                           std::min(200.0, k().Map1->width() / 4.0));
  ASSERT_TRUE(bar);
  // The bar is looked for 16 pixels above the lower edge, starting 16 pixels from the left. Two
  // pixels may be missing from the count, which leaves room for rounding at its ends.
  const int y = k().Map1->height() - 16;
  int black = 0;
  for (int x = 16; x <= 16 + static_cast<int>(bar->pixels); ++x)
    if (shot.pixelColor(x, y).lightness() < 60) ++black;
  EXPECT_GE(black, static_cast<int>(bar->pixels) - 2);
  // A point near the upper edge must stay white, so the dark pixels counted above are not simply a
  // dark background.
  EXPECT_EQ(shot.pixelColor(16 + static_cast<int>(bar->pixels) + 30, 8), QColor(Qt::white));
  fx::screenshot(k(), "scale_bar");
}
