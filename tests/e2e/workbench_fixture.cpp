/*
 * Drives the plot workbench by clicking its widgets and triggering its menu entries, as a user
 * would. open_plot_selection() starts the program and presses the button that has to set the
 * global range_select; w() dereferences that global, so it may be called after this only.
 * run_window_user works from a timer, because the run occupies the thread and leaves the test no
 * other moment to act.
 */
#include "tests/e2e/workbench_fixture.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "frame/run_control.h"
#include "platform/dialogs.h"
#include "run_windows/run_window.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"

namespace gorvo::e2e {

void tree_menu(Trange_select& w, QTreeWidgetItem* node, const QString& entry) {
  w.press_item(node, Qt::RightButton);
  auto* popup = w.findChild<QMenu*>("tree_popup");
  ASSERT_NE(popup, nullptr);
  for (QAction* a : popup->actions())
    if (a->text() == entry) {
      ASSERT_TRUE(a->isEnabled()) << entry.toStdString();
      a->trigger();
      return;
    }
  FAIL() << "no entry " << entry.toStdString();
}

run_window_user::run_window_user(std::function<void()> on_hold) : on_hold_(std::move(on_hold)), timer_(new QTimer) {
  // Interval 0 fires whenever the event loop has no other events waiting, so the lambda polls the
  // run's state.
  timer_->setInterval(0);
  QObject::connect(timer_, &QTimer::timeout, [this] {
    if (step_ == 0 && GVOmain && GVOmain->running) {
      GVOmain->Button1->click();  // "wait": the run holds at the end of its day
      step_ = 1;
    } else if (step_ == 1 && run_control.run_paused && GVOmain->Button2->isEnabled()) {
      // Step and timer are settled before the callback: if on_hold_ serves events itself, it
      // cannot be entered again.
      step_ = 2;
      timer_->stop();
      on_hold_();
    }
  });
  timer_->start();
}

run_window_user::~run_window_user() { delete timer_; }

void plot_workbench_test::open_plot_selection() {
  ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
  uif().set_data_path(plot.env.data_path());
  uif().Button5->click();
  ASSERT_NE(range_select, nullptr);
}

Trange_select& plot_workbench_test::w() { return *range_select; }

bool plot_workbench_test::box_shown(const std::string& part) {
  const auto& log = plot.env.dialogs().log();
  return std::any_of(log.begin(), log.end(),
                     [&](const platform::shown_box& b) { return b.text.find(part) != std::string::npos; });
}

}  // namespace gorvo::e2e
