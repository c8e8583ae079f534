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

}  // namespace
