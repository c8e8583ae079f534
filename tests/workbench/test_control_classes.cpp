// Every control of the workbench windows carries the class its window's
// design gives it (property gvoClass) beside its name: the hints table and
// tools that walk the windows find a control by both.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "run_windows/run_window.h"
#include "tests/support/test_env.h"
#include "widgets/small_dialogs.h"
#include "workbench/group_panel.h"
#include "workbench/main_window.h"
#include "workbench/om_result.h"
#include "workbench/plot_table_view.h"
#include "workbench/plot_workbench.h"
#include "workbench/table_editor.h"

using gorvo::test::TestEnv;

namespace {

// Qt's own parts of a control ("qt_spinbox_lineedit", the scroll buttons of
// a tab bar) are not ours to name.
bool ours(const QWidget& w) {
  const QString name = w.objectName();
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !qobject_cast<QTabBar*>(w.parentWidget());
}

// The named widgets of `window` (itself included) without a class.
std::vector<std::string> without_class(QWidget& window) {
  std::vector<std::string> missing;
  QList<QWidget*> all = window.findChildren<QWidget*>();
  all.prepend(&window);
  for (QWidget* w : all) {
    if (!ours(*w)) continue;
    if (w->property("gvoClass").toString().isEmpty())
      missing.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() + ")");
  }
  return missing;
}

int named_controls(QWidget& window) {
  int n = 0;
  for (QWidget* w : window.findChildren<QWidget*>())
    if (ours(*w)) ++n;
  return n;
}

TEST(ControlClasses, EveryNamedControlOfTheWorkbenchWindowsHasItsClass) {
  TestEnv env(TestEnv::with_schema);
  TGVOmain run_window;
  GVOmain = &run_window;
  struct window_case {
    const char* what;
    std::unique_ptr<QWidget> window;
    int at_least;  // named controls, so that an empty walk cannot pass
  };
  std::vector<window_case> windows;
  windows.push_back({"main window", std::make_unique<Tgvo_UIF>(), 20});
  windows.push_back({"plot workbench", std::make_unique<Trange_select>(), 40});
  windows.push_back({"group panel", std::make_unique<Tscenario_cntrl>(), 10});
  windows.push_back({"table view", std::make_unique<Tplot_table_view>(), 5});
  windows.push_back({"record question", std::make_unique<Trec_app_quest>(), 2});
  windows.push_back({"lab data", std::make_unique<Tfrm_om_result>(), 5});
  windows.push_back({"path chooser", std::make_unique<Tpath_sel>(), 3});
  windows.push_back({"name dialog", std::make_unique<Tfget_db_name>(), 2});
  windows.push_back({"confirmation", std::make_unique<TAnfrageDlg>(), 3});
  windows.push_back({"table editor", std::make_unique<Tftabed>(), 2});
  for (window_case& c : windows) {
    SCOPED_TRACE(c.what);
    EXPECT_GE(named_controls(*c.window), c.at_least);
    std::string list;
    for (const std::string& m : without_class(*c.window)) list += m + "\n";
    EXPECT_EQ(list, "") << "named controls without gvoClass";
  }
  windows.clear();
  GVOmain = nullptr;
}

}  // namespace
