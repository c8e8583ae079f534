// A user of the demo database opens "SQL - module" from the main window of
// the started program, writes the plots of the data set into a text file of
// the data path and opens the parameter editor on the demo's soil profile.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQueryModel>

#include <fstream>
#include <sstream>
#include <string>

#include "run_windows/run_window.h"
#include "tests/e2e/demo_plot.h"
#include "workbench/parameter_editor.h"
#include "workbench/program_start.h"
#include "workbench/soil_profile_page.h"
#include "workbench/sql_console.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

TEST(DemoSqlConsole, ThePlotsOfTheDemoGoIntoATextFileOfTheDataPath) {
  demo_plot plot;
  gorvo_program program;
  const start_outcome outcome =
      program.start({"PDB=" + plot.env.db_path(), "DP=" + plot.env.data_path()});
  ASSERT_FALSE(outcome.end_now);
  Tgvo_UIF& uif = program.main_window();
  ASSERT_TRUE(uif.Button6->isEnabled());
  uif.Button6->click();
  ASSERT_NE(sql_form, nullptr);
  EXPECT_TRUE(sql_form->isVisible());
  sql_form->Memo1->setPlainText("select fname, snr from gvo_fxdat totxt;1 plots.csv");
  sql_form->Button1->click();
  std::ifstream in(plot.env.data_path() + "plots.csv");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().substr(0, 8), "DEMO_,1\n");
  EXPECT_GE(sql_form->Query1->rowCount(), 1);

  // The editor opens modally; its soil page shows the demo profile.
  ASSERT_TRUE(uif.Button1->isEnabled());
  bool seen = false;
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* editor = qobject_cast<Tgvo_parms*>(d);
    if (!editor) return platform::answer::cancel;
    seen = true;
    editor->soil_page->show_profile("LOESS1");
    EXPECT_EQ(editor->soil_page->prf_names->currentText().toUpper(), "LOESS1");
    EXPECT_EQ(editor->soil_page->current_horizon(), "Ap_L");
    return platform::answer::ok;
  });
  uif.Button1->click();
  EXPECT_TRUE(seen);
}

// A user's script begins a transaction and never ends it; the console
// rolls it back and says so, and the plot then runs from the same program
// and writes its results.
TEST(DemoSqlConsole, ATransactionLeftOpenByAScriptHoldsNoRunWrites) {
  demo_plot plot;
  gorvo_program program;
  const start_outcome outcome = program.start({"PDB=" + plot.env.db_path(), "DP=" + plot.env.data_path()});
  ASSERT_FALSE(outcome.end_now);
  program.main_window().Button6->click();
  ASSERT_NE(sql_form, nullptr);
  sql_form->Memo1->setPlainText("begin\ngo\nupdate gvo_fxdat set SBEZ = 'held' where snr = 1");
  sql_form->Button1->click();
  bool told = false;
  for (const auto& box : plot.env.dialogs().log()) told = told || box.text.find("rolled back") != std::string::npos;
  EXPECT_TRUE(told);

  ASSERT_NE(GVOmain, nullptr);
  GVOmain->batch_line = plot.run_line("01.01.2001", "31.03.2001", "RS_CONSOLE", 30);
  EXPECT_TRUE(GVOmain->do_it());
  EXPECT_FALSE(GVOmain->job_abandoned);
  platform::connection other("console_check");
  other.open(plot.env.db_path());
  EXPECT_GT(other.query_value("select count(*) from RS_CONSOLE")->integer(), 0);
  EXPECT_EQ(other.query_value("select count(*) from gvo_fxdat where SBEZ = 'held'")->integer(), 0);
  other.close();
}

}  // namespace
