// The demo plot run from the plot workbench with "show dialog with
// experimental values": the nitrate values chosen for the run, the real
// run writing the simulated values, and the comparison after it with its
// workbook, PDF and PNG, every dialog answered as a user would.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_dialogs.h"
#include "platform/settings.h"
#include "results/measured_vs_simulated.h"
#include "results/observation_window.h"
#include "run_windows/run_window.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/screenshot.h"
#include "widgets/grid_export.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"
#include "workbench/settings_window.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::e2e::demo_plot;

namespace {

// Drives the demo plot through the workbench's own buttons and checks what a run leaves behind.
// SetUp starts the program on the demo database, opens the plot selection, activates one plot and
// sets the run options, so each test needs only a click to begin. The dialogs come up inside that
// click, so their answers are queued with answer_next beforehand. Answerers note what they saw in
// captured locals, and the tests compare these afterwards with the database, the message file and
// the stored settings.
class MeasuredValuesRun : public gorvo::e2e::plot_workbench_test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use range_select
    // without checking it again.
    ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
    settings_model defaults;
    defaults.load();
    ASSERT_FALSE(defaults.save().has_value());
    program.main_window().set_data_path(plot.env.data_path());
    program.main_window().Button5->click();
    ASSERT_NE(range_select, nullptr);
    plot.select_results({116, 100});
    QTreeWidgetItem* demo_set = range_select->TreeView1->topLevelItem(0)->child(0);
    range_select->press_item(demo_set, Qt::LeftButton);
    // Picks the first node under the data set's second child, so this depends on the order of the
    // tree.
    range_select->press_item(demo_set->child(1)->child(0), Qt::LeftButton);
    // The first test's SQL relies on this date: it counts simulated values dated before 2004-01-01
    // and expects 9.
    range_select->simstop->setDate(QDate(2003, 12, 31));
    range_select->quick_start->setChecked(true);
    // With this box checked the measured values window comes before the run, and the answerers for
    // Tmw_modul depend on it.
    range_select->obs_dlg->setChecked(true);
  }
};

TEST_F(MeasuredValuesRun, ChosenValuesRunAndAreComparedAfterwards) {
  const std::string book = plot.env.path("grid.xlsx"), pdf = plot.env.path("chart.pdf"),
                    png = plot.env.path("chart.png");
  auto saved_opener = grid_export_opener();
  // The opener is shared by the whole program and is reached by reference. The line above took a
  // copy, and the empty function keeps exported files from being opened during the test.
  grid_export_opener() = [](const std::string&) {};
  // Clears the ground for the counts below: with the M_IX 1 rows deleted, the 30 found later must
  // have been added after this point, and -99 marks a row without a simulated value.
  plot.env.exec("update gvo_msdat set S_WERT = -99; delete from gvo_msdat where M_IX = 1");

  bool modul_seen = false, asked = false, view_seen = false;
  std::string rmse, me, efcy;
  int measured_points = 0, simulated_points = 0;
  // One answerer for every box and dialog, in whatever order they come.
  std::function<platform::answer(const platform::shown_box&, QDialog*)> answer =
      [&](const platform::shown_box& box, QDialog* d) -> platform::answer {
    if (auto* fd = qobject_cast<QFileDialog*>(d)) {
      // Only the name filters tell the two file dialogs apart: one that mentions png gets
      // chart.png, any other gets grid.xlsx.
      platform::select_file(*fd, fd->nameFilters().join(" ").contains("png") ? png : book);
      return platform::answer::ok;
    }
    if (auto* pd = qobject_cast<QPrintDialog*>(d)) {
      // Set on the dialog's own printer, so that accepting it writes a PDF file and needs no real
      // printer.
      pd->printer()->setOutputFormat(QPrinter::PdfFormat);
      pd->printer()->setOutputFileName(QString::fromStdString(pdf));
      return platform::answer::ok;
    }
    if (auto* m = qobject_cast<Tmw_modul*>(d)) {
      modul_seen = true;
      m->show();
      QListWidgetItem* nitrate = nullptr;
      for (int i = 0; i < m->CheckListBox1->count(); ++i)
        if (m->CheckListBox1->item(i)->text() == "NO3_N") nitrate = m->CheckListBox1->item(i);
      EXPECT_NE(nitrate, nullptr);
      // ASSERT_NE cannot be used in a lambda that returns a value, so a missing entry is reported
      // by the EXPECT and the null pointer is avoided by cancelling here.
      if (!nitrate) return platform::answer::cancel;
      nitrate->setCheckState(Qt::Checked);
      // The order matters: the checked entry is first taken over for the run, and only then does
      // Button1 start it.
      m->Button2->click();
      gorvo::test::screenshot(*m, "demo");
      m->Button1->click();
      return platform::answer::ok;
    }
    if (auto* v = qobject_cast<Tmw_show*>(d)) {
      view_seen = true;
      v->show();
      v->DBLookupComboBox1->setCurrentIndex(v->DBLookupComboBox1->findText("nitrate N"));
      // Setting the index in code closes no popup, so the handler is called directly before the
      // labels and series are read.
      v->DBLookupComboBox1CloseUp();
      rmse = v->rmse_label->text().toStdString();
      me = v->me_label->text().toStdString();
      efcy = v->efcy_label->text().toStdString();
      measured_points = v->Series2->count();
      simulated_points = v->Series1->count();
      gorvo::test::screenshot(*v, "demo");
      // The exports ask for their targets in dialogs of their own while this answer is still
      // running, so the answerer is entered again and uses up further queued answers.
      v->Button5->click();
      v->Button3->click();
      v->Button4->click();
      v->Button1->click();
      return platform::answer::ok;
    }
    if (box.text == "launch evaluation module ?") {
      asked = true;
      return platform::answer::yes;
    }
    return box.default_answer;
  };
  // Twelve leaves room to spare: the branches above account for six, namely the two windows, the
  // question, two file dialogs and the print dialog.
  for (int i = 0; i < 12; ++i) plot.env.dialogs().answer_next(answer);

  range_select->gvo_run->click();

  EXPECT_TRUE(modul_seen);
  // The nitrate rows from the start date on went to the run and got their
  // simulated values for the three years.
  EXPECT_EQ(plot.env.db().query_value("select count(*) from gvo_msdat where M_IX = 1")->integer(), 30);
  EXPECT_EQ(plot.env.db()
                .query_value("select count(*) from gvo_msdat where M_IX = 1 and DATUM < '2004-01-01'"
                             " and S_WERT is not null and S_WERT <> -99")
                ->integer(),
            9);
  const std::vector<std::string> messages = plot.message_lines();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find(" GORVO finished  ") != std::string::npos; }));
  for (const std::string& m : messages) {
    EXPECT_EQ(m.find("Diff. in N-Budget"), std::string::npos) << m;
    EXPECT_EQ(m.find("nan"), std::string::npos) << m;
  }
  // The default is true, so a missing entry fails too; false must really have been stored.
  EXPECT_FALSE(settings::read_bool(settings::gorvo_key, "gvo_can", true));

  EXPECT_TRUE(asked);
  EXPECT_TRUE(view_seen);
  // Searching from the end with position 0 can match only at the start, so this tests for a
  // prefix.
  EXPECT_EQ(rmse.rfind("RMSE=", 0), 0u);
  EXPECT_NE(rmse, "RMSE=\u2013");
  EXPECT_NE(me, "ME  =\u2013");
  EXPECT_NE(efcy, "Efcy=\u2013");
  EXPECT_GT(measured_points, 0);
  EXPECT_GT(simulated_points, 0);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(book)));
  QFile f(QString::fromStdString(pdf));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Checks the signature at the start of the file, since an empty or foreign file would also
  // exist.
  EXPECT_TRUE(f.read(5).startsWith("%PDF"));
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
  grid_export_opener() = saved_opener;
}

// A run writes the message file, so its absence after the click shows that leaving the window
// stopped everything.
TEST_F(MeasuredValuesRun, GoingBackMakesNoRun) {
  plot.env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    auto* m = qobject_cast<Tmw_modul*>(d);
    if (!m) return platform::answer::cancel;
    m->show();
    m->Button5->click();
    return platform::answer::cancel;
  });
  range_select->gvo_run->click();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plot.message_file())));
  EXPECT_FALSE(range_select->call_gorvo);
}

TEST_F(MeasuredValuesRun, StartEvaluationOpensTheActivePlotWithoutCopyBack) {
  bool seen = false;
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* v = qobject_cast<Tmw_show*>(d);
    if (!v) return platform::answer::cancel;
    seen = true;
    v->show();
    EXPECT_EQ(v->windowTitle(), "DEMO_");
    EXPECT_EQ(v->DBLookupComboBox2->currentText(), "demo plot");
    EXPECT_GT(v->DBLookupComboBox1->count(), 0);
    // Opened from this button and not after a run, the view must keep Button2 hidden.
    EXPECT_TRUE(v->Button2->isHidden());
    v->Button1->click();
    return platform::answer::ok;
  });
  // The button of the "Experimental Values" tab.
  auto* button = range_select->findChild<QPushButton*>("start_evaluation");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(seen);
}

TEST_F(MeasuredValuesRun, WithNothingToCompareTheRunIsMadeAndNoEvaluationOffered) {
  // Removes the data set's measured values before the click, so the run finds none to compare.
  plot.env.exec("delete from gvo_mvdat where fname = 'DEMO_'");
  bool asked = false;
  std::function<platform::answer(const platform::shown_box&, QDialog*)> answer =
      [&](const platform::shown_box& box, QDialog* d) -> platform::answer {
    if (auto* m = qobject_cast<Tmw_modul*>(d)) {
      m->show();
      m->Button1->click();
      return platform::answer::ok;
    }
    // Only noted, then answered with the default like any other box; the flag must still be false
    // after the run.
    if (box.text == "launch evaluation module ?") asked = true;
    return box.default_answer;
  };
  for (int i = 0; i < 6; ++i) plot.env.dialogs().answer_next(answer);
  range_select->gvo_run->click();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(plot.message_file())));
  EXPECT_FALSE(settings::read_bool(settings::gorvo_key, "gvo_can", true));
  EXPECT_FALSE(asked);
}

}  // namespace
