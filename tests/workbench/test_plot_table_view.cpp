// The table view of a file node: a filter the database cannot read is named
// in one line, and the rows shown stay those of the last good filter.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>

#include <string>

#include "platform/dialogs.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/table_model.h"
#include "workbench/plot_table_view.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

TEST(PlotTableView, AWrongFilterIsNamedInOneLineAndTheRowsStay) {
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  Tplot_table_view view;
  view.resize(900, 500);
  view.open_table("gvo_madat", "DEMO_");
  const int all_rows = view.help_table->rowCount();
  ASSERT_GT(all_rows, 1);

  view.Edit3->setText("MACODE = 1");
  view.CheckBox1->setChecked(true);
  const int sowings = view.help_table->rowCount();
  ASSERT_GT(sowings, 0);
  ASSERT_LT(sowings, all_rows);

  struct wrong_filter {
    const char* condition;
    const char* says;
  };
  const wrong_filter cases[] = {
      {"MACODE = = 1", "the filter \"MACODE = = 1\" on gvo_madat is wrong: near \"=\": syntax error"},
      {"NO_SUCH = 1", "the filter \"NO_SUCH = 1\" on gvo_madat is wrong: no such column: NO_SUCH"},
      {"1=1) or (1=1",
       "the filter \"1=1) or (1=1\" on gvo_madat is wrong: it must keep its parentheses and quotes closed"},
  };
  for (const wrong_filter& c : cases) {
    SCOPED_TRACE(c.condition);
    env.dialogs().clear_log();
    view.Edit3->setText(c.condition);
    EXPECT_FALSE(view.apply_filter());
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_EQ(env.dialogs().log()[0].caption, "filter condition");
    EXPECT_EQ(env.dialogs().log()[0].text, c.says);
    EXPECT_EQ(view.help_table->rowCount(), sowings);  // the last good filter holds
  }
  gorvo::test::screenshot(view, "wrong_filter");
}

}  // namespace
