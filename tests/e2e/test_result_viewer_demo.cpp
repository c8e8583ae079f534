// After a run of the demo plot, a user looks at its results: the main
// window's "Check &Result Tables" opens the viewer, which lists the run's
// table, shows the monthly series of an attribute and exports the table.
#include <gtest/gtest.h>

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include <string>

#include "platform/file_dialogs.h"
#include "results/chart_format.h"
#include "results/result_viewer.h"
#include "tests/e2e/demo_plot.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/result_windows.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(DemoResults, TheViewerShowsAndExportsTheMonthsOfTheRun) {
  demo_plot plot;
  plot.select_results({116, 100});
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2010", "RS_DEMO_", 30)));

  Tgvo_UIF uif;
  uif.set_data_path(plot.env.data_path());
  connect_result_views(uif);
  ASSERT_TRUE(uif.Button10->isEnabled());
  uif.Button10->click();
  ASSERT_NE(gvo_res_view, nullptr);
  Tgvo_res_view& view = *gvo_res_view;
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.rdir, plot.env.data_path());

  auto found = view.FileListBox1->findItems("RS_DEMO_", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  emit view.FileListBox1->itemDoubleClicked(found.front());
  const int nmin = view.ComboBox1->findData(116);
  ASSERT_GE(nmin, 0);
  EXPECT_EQ(view.ComboBox1->itemText(nmin), "NMIN_PRFL \u2013 mineral N in soil profile (0-smax) [kg/ha]");
  view.ComboBox1->setCurrentIndex(nmin);
  emit view.ComboBox1->activated(nmin);
  EXPECT_EQ(view.ListBox2->count(), 120);
  EXPECT_EQ(view.ListBox2->item(0)->text().left(13), "31.01.2001 : ");
  EXPECT_EQ(view.Edit2->text(), "31.01.2001");
  EXPECT_FALSE(view.Edit1->text().isEmpty());
  // The mean as it is read: four significant digits at the most.
  const double mean = plot.env.db().query_value("select avg(wert) from RS_DEMO_ where merkmal_id = 116")->real();
  EXPECT_EQ(view.Edit1->text(), readable(mean));
  EXPECT_LE(QString(view.Edit1->text()).remove('.').remove('-').size(), 5);
  // Ten years of month ends: ticks on every other new year.
  auto* dates = qobject_cast<QCategoryAxis*>(view.xyg_1->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(dates, nullptr);
  EXPECT_EQ(dates->categoriesLabels(), (QStringList{"2002", "2004", "2006", "2008", "2010"}));
  EXPECT_EQ(view.xyg_1->chart()->axes(Qt::Vertical).value(0)->titleText(), "NMIN_PRFL [kg/ha]");
  gorvo::test::screenshot(view);

  const std::string file = plot.env.path("RS_DEMO_.xlsx");
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), file);
    return platform::answer::ok;
  });
  view.Button3->click();
  QProcess unzip;
  unzip.start("unzip", {"-p", QString::fromStdString(file), "xl/worksheets/sheet1.xml"});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  const std::string sheet = unzip.readAllStandardOutput().toStdString();
  // Names and units in rows 1 and 2, then one date cell per month.
  EXPECT_EQ(count_of(sheet, "<row "), 122);
  EXPECT_EQ(count_of(sheet, "s=\"1\"><v>"), 120);
  EXPECT_NE(sheet.find("<c r=\"A122\" s=\"1\"><v>40543</v></c>"), std::string::npos);  // 31.12.2010

  // The same table as comma-separated text: a head line, one line a month.
  const std::string csv = plot.env.path("RS_DEMO_.csv");
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), csv);
    return platform::answer::ok;
  });
  view.Button7->click();
  QFile text(QString::fromStdString(csv));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 121);
  EXPECT_EQ(lines.front(), "date,RAIN_K [mm],NMIN_PRFL [kg/ha]");
  EXPECT_TRUE(lines.back().startsWith("2010-12-31,"));

  // Another database (here: another table in it): the viewer lists anew.
  plot.env.exec("create table RS_LATER (id INTEGER PRIMARY KEY, datum, merkmal_id, objekt_id, wert)");
  for (const auto& changed : uif_hooks.database_changed) changed(uif);
  EXPECT_EQ(view.FileListBox1->count(), 2);
  EXPECT_EQ(view.ListBox2->count(), 0);
}

}  // namespace
