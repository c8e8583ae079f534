// Window actions that meet a model error end there and nowhere else: the
// program goes on, the window stays open and one box names what was missing
// or damaged. And the N forecast after a run that was ended with "end" or
// an action that ended in an error.
// Driven on the demo plot as a user drives them, through the events of the
// program's application object.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_control.h"
#include "frame/state_records.h"
#include "frame/status_catalogue.h"
#include "platform/dialogs.h"
#include "results/n_forecast_charts.h"
#include "results/n_forecast_window.h"
#include "results/state_viewer.h"
#include "run_windows/run_window.h"
#include "soil/soil_profile.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"

namespace platform = gorvo::platform;

namespace {

// Runs `act` as an event of the event loop and tells whether the program
// went on: an end of the program leaves every event loop with its status,
// and nothing may escape the events of the action.
bool program_goes_on(const std::function<void()>& act) {
  constexpr int going_on = 4711;
  bool escaped = false;
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    try {
      act();
    } catch (...) {
      escaped = true;
    }
    QTimer::singleShot(20, &loop, [&] { loop.exit(going_on); });
  });
  return loop.exec() == going_on && !escaped;
}

void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A left click as the mouse makes it.
void click(QPushButton* b) {
  ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  const QPoint at = b->rect().center();
  send_mouse(b, QEvent::MouseButtonPress, at, Qt::LeftButton);
  send_mouse(b, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// A double click on the list's entry `text`, as the mouse makes it.
void double_click(QListWidget* list, const QString& text) {
  const auto found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  QWidget* port = list->viewport();
  const QPoint at = list->visualItemRect(found.front()).center();
  send_mouse(port, QEvent::MouseButtonPress, at, Qt::LeftButton);
  send_mouse(port, QEvent::MouseButtonRelease, at, Qt::NoButton);
  send_mouse(port, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
  send_mouse(port, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

bool message_list_holds(const std::string& part) {
  return std::any_of(msg_list.begin(), msg_list.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class demo_windows : public gorvo::e2e::plot_workbench_test {
 public:
  using plot_workbench_test::plot;
  using plot_workbench_test::w;
  void TearDown() override { release_n_forecast_windows(); }
  QTreeWidgetItem* demo_node() { return w().TreeView1->topLevelItem(0)->child(0)->child(1)->child(0); }
  void choose_plot() { w().press_item(demo_node(), Qt::LeftButton); }
  std::string catalogue() { return plot.env.data_path() + "S__DEMO_.stc"; }
  void move_catalogue_away() {
    ASSERT_TRUE(QFile::rename(QString::fromStdString(catalogue()), QString::fromStdString(catalogue() + ".away")));
  }
  // The demo plot's state of 01.01.2001 ("create status") and its forecast
  // ("N - prediction"), shown with its numbers.
  Tgrvprogf& forecast() {
    choose_plot();
    w().Button7->click();
    w().Button16->click();
    EXPECT_NE(grvprogf, nullptr);
    EXPECT_TRUE(grvprogf->isVisible());
    EXPECT_TRUE(grvprogf->calculated);
    return *grvprogf;
  }
  // "model run (plot)" of the demo plot through 2001 with the run options
  // ("start simulation"), the window waiting after the run. With `on_hold`
  // the user holds the run with "wait" and then does that; the result says
  // whether the user got to it (nothing without `on_hold`).
  std::optional<bool> run_demo_plot(const std::function<void()>& on_hold) {
    choose_plot();
    w().simstop->setDate(QDate(2001, 12, 31));
    w().obs_dlg->setChecked(false);
    w().quick_start->setChecked(false);
    plot.env.dialogs().answer_next(platform::answer::ok);
    std::optional<gorvo::e2e::run_window_user> user;
    if (on_hold) {
      GVOmain->refresh_interval_ms = 0;  // the run serves its events every day
      user.emplace(on_hold);
    }
    w().gvo_run->click();
    GVOmain->refresh_interval_ms = 100;
    if (!user) return std::nullopt;
    return user->acted();
  }
  // A catalogue of its own for the state viewer: plot ___10 in records 1
  // and 2, whose record 1 says its next one is record 99 of a file of four;
  // plot ___30 in record 3, whose day is no date.
  std::string damaged_catalogue() {
    const std::string cat = plot.env.data_path() + "S__DAMAGED.stc";
    stc_create(cat);
    auto state = [](const char* key, int tag) {
      statrec s;
      s.schlag = key;
      s.tag = tag;
      s.jahr = 2001;
      return s;
    };
    int a = -1, b = -1;
    stc_append(cat, state("___10", 1), a);
    stc_append(cat, state("___10", 2), a);
    stc_append(cat, state("___30", 999), b);
    std::fstream f(cat, std::ios::in | std::ios::out | std::ios::binary);
    const unsigned char next[4] = {99, 0, 0, 0};
    f.seekp(static_cast<std::streamoff>(stc_record_size) + 4);
    f.write(reinterpret_cast<const char*>(next), 4);
    return cat;
  }
  // Opens the state viewer on `file` as the workbench does and runs `act`
  // while it is shown; whether it was still open after `act`.
  bool in_state_viewer(const std::string& file, const std::string& shot, const std::function<void(TST_View&)>& act) {
    bool open_after = false;
    plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
      auto* view = qobject_cast<TST_View*>(d);
      if (!view) return platform::answer::cancel;
      view->show();
      QCoreApplication::processEvents();  // laid out, so that the mouse finds the entries
      act(*view);
      open_after = view->isVisible();
      if (open_after) gorvo::test::screenshot(*view, shot);
      return platform::answer::ok;
    });
    show_state_viewer(file);
    return open_after;
  }
};

class WindowActions : public demo_windows {};
class NForecast : public demo_windows {};

struct window_action {
  const char* window;
  const char* action;
  const char* damage;
  bool model_error;  // a fatal error of the model, not a failure of a file
  // Drives the action on its damaged input; returns the window to be found
  // open afterwards (nullptr: the action asserted that itself) and sets the
  // file the box must name.
  std::function<QWidget*(demo_windows&, std::string& file, bool& open)> drive;
};

}  // namespace

TEST_F(WindowActions, NoneEndsTheProgram) {
  const std::vector<window_action> table = {
      {"N forecast", "recalculate", "missing catalogue", true,
       [](demo_windows& t, std::string& file, bool&) -> QWidget* {
         Tgrvprogf& f = t.forecast();
         t.move_catalogue_away();
         file = "S__DEMO_.stc";
         click(f.Button2);  // "recalculate"
         return &f;
       }},
      {"N forecast", "close chart", "missing catalogue", true,
       [](demo_windows& t, std::string& file, bool&) -> QWidget* {
         Tgrvprogf& f = t.forecast();
         prog_lf->show();  // "Leaching"
         t.move_catalogue_away();
         file = "S__DEMO_.stc";
         prog_lf->close();  // the window system's close: the forecast calculates again
         EXPECT_FALSE(prog_lf->isVisible());
         return &f;
       }},
      {"state viewer", ">>>>>", "record beyond the end", true,
       [](demo_windows& t, std::string& file, bool& open) -> QWidget* {
         const std::string cat = t.damaged_catalogue();
         file = "S__DAMAGED.stc #99";
         open = t.in_state_viewer(cat, "after_next", [](TST_View& v) {
           double_click(v.ListBox1, "___10");
           click(v.Button2);  // ">>>>>"
         });
         return nullptr;
       }},
      {"state viewer", "list double click", "damaged record", true,
       [](demo_windows& t, std::string& file, bool& open) -> QWidget* {
         const std::string cat = t.damaged_catalogue();
         file = "S__DAMAGED.stc #3";
         open = t.in_state_viewer(cat, "after_double_click", [](TST_View& v) { double_click(v.ListBox1, "___30"); });
         return nullptr;
       }},
      {"state viewer", "compress file", "missing catalogue", true,
       [](demo_windows& t, std::string& file, bool& open) -> QWidget* {
         const std::string cat = t.damaged_catalogue();
         file = "S__DAMAGED.stc";
         open = t.in_state_viewer(cat, "after_compress", [&](TST_View& v) {
           QFile::remove(QString::fromStdString(cat));
           click(v.Button4);  // "compress file"
         });
         return nullptr;
       }},
      {"plot workbench", "compress after a run", "catalogue whose backup cannot be written", false,
       [](demo_windows& t, std::string& file, bool&) -> QWidget* {
         t.plot.select_results({116});
         t.choose_plot();
         t.w().simstop->setDate(QDate(2001, 12, 31));
         t.w().obs_dlg->setChecked(false);
         t.w().quick_start->setChecked(true);
         t.w().Button7->click();  // a catalogue to compress after the run
         const std::string backup = t.plot.env.data_path() + "S__DEMO_.bak";
         EXPECT_TRUE(QDir().mkpath(QString::fromStdString(backup)));
         file = "S__DEMO_.bak";
         click(t.w().gvo_run);  // "model run (plot)"
         EXPECT_TRUE(GVOmain->outcome.ok()) << GVOmain->outcome.reason;
         return &t.w();
       }},
  };

  for (const window_action& row : table) {
    SCOPED_TRACE(std::string(row.window) + " / " + row.action + " / " + row.damage);
    release_n_forecast_windows();
    plot.env.dialogs().clear_log();
    QFile::rename(QString::fromStdString(catalogue() + ".away"), QString::fromStdString(catalogue()));
    std::string file;
    bool open = false;
    QWidget* window = nullptr;
    ASSERT_TRUE(program_goes_on([&] { window = row.drive(*this, file, open); }));
    if (window) open = window->isVisible();
    EXPECT_TRUE(open);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(box_shown(file)) << "no box named " << file;
    if (row.model_error) {
      EXPECT_TRUE(message_list_holds(file)) << "not in the message list: " << file;
    }
    if (window) {
      std::string shot = std::string("after_") + row.action;
      std::replace(shot.begin(), shot.end(), ' ', '_');
      gorvo::test::screenshot(*window, shot);
    }
    // What the action made for the model is gone; no run was left going.
    EXPECT_EQ(soil_profile, nullptr);
    EXPECT_FALSE(parm_ok);
    EXPECT_FALSE(GVOmain->running);
  }
}

// "create status" and "N - prediction" work whatever ended before them: a
// run of the demo plot from the window closed with "end" when it has
// finished, a run held with "wait" and ended with "end", a held run whose
// window is closed, and an action of another window that ended in an error
// box. The end of a run, and the error of another action, end with it.
TEST_F(NForecast, WorksAfterARunEndedWithEndOrAnErrorElsewhere) {
  struct before_forecast {
    const char* what;
    std::function<void()> on_hold;  // a run held with "wait", then this (none: the run goes to its end)
    bool error_elsewhere;           // no run: an error box of the state viewer
  };
  const std::vector<before_forecast> table = {
      {"finished run closed with end", {}, false},
      {"held run ended with end", [] { GVOmain->Button2->click(); }, false},
      {"held run whose window is closed", [] { GVOmain->close(); }, false},
      {"error box of another window", {}, true},
  };
  plot.select_results({116});
  for (const before_forecast& row : table) {
    SCOPED_TRACE(row.what);
    release_n_forecast_windows();
    if (row.error_elsewhere) {
      // A damaged record of a catalogue, chosen in the state viewer as the
      // mouse chooses it: the action ends in its box, the program goes on.
      const std::string cat = damaged_catalogue();
      plot.env.dialogs().clear_log();
      ASSERT_TRUE(program_goes_on(
          [&] { in_state_viewer(cat, "error_elsewhere", [](TST_View& v) { double_click(v.ListBox1, "___30"); }); }));
      ASSERT_TRUE(box_shown("S__DAMAGED.stc #3"));
    } else {
      std::optional<bool> held = run_demo_plot(row.on_hold);
      ASSERT_TRUE(GVOmain->outcome.ok()) << GVOmain->outcome.reason;
      ASSERT_FALSE(GVOmain->running);
      if (held) {
        ASSERT_TRUE(*held);
        EXPECT_FALSE(GVOmain->activated);
      } else {
        ASSERT_TRUE(GVOmain->activated);
        ASSERT_TRUE(GVOmain->Button2->isEnabled());
        GVOmain->Button2->click();  // "end"
      }
    }

    plot.env.dialogs().clear_log();
    choose_plot();
    w().Button7->click();   // "create status"
    w().Button16->click();  // "N - prediction"
    ASSERT_NE(grvprogf, nullptr);
    EXPECT_TRUE(grvprogf->isVisible());
    EXPECT_TRUE(grvprogf->calculated);
    EXPECT_FALSE(box_shown("could not be opened"));
    ASSERT_GT(grvprogf->erg->count(), 5);
    EXPECT_TRUE(grvprogf->Button3->isEnabled());
    // "recalculate" as well
    click(grvprogf->Button2);
    EXPECT_TRUE(grvprogf->calculated);
    EXPECT_FALSE(box_shown("could not be opened"));
    std::string shot = std::string("after_") + row.what;
    std::replace(shot.begin(), shot.end(), ' ', '_');
    gorvo::test::screenshot(*grvprogf, shot);
  }
}

class RunEnd : public demo_windows {};

// The data set's status catalogue is compressed after a run that went to
// its end, as part of "model run (plot)"; a run the user ended, held or
// going, leaves it as it is: nobody asked for a compress then. A compress
// leaves its backup (".bak") beside the catalogue.
TEST_F(RunEnd, OnlyARunThatWentToItsEndCompressesTheCatalogue) {
  struct run_end_case {
    const char* what;
    std::function<void()> on_hold;  // empty: the run goes to its end
    bool compressed;
  };
  const std::vector<run_end_case> table = {
      {"run to its end", {}, true},
      {"held run ended with end", [] { GVOmain->Button2->click(); }, false},
      {"held run whose window is closed", [] { GVOmain->close(); }, false},
  };
  const QString backup = QString::fromStdString(plot.env.data_path() + "S__DEMO_.bak");
  for (const run_end_case& row : table) {
    SCOPED_TRACE(row.what);
    // The data set's catalogue, with a state of the plot: what a compress takes.
    if (!QFile::exists(QString::fromStdString(catalogue()))) {
      stc_create(catalogue());
      statrec s;
      s.schlag = "___10";
      s.tag = 1;
      s.jahr = 2000;
      int last = -1;
      stc_append(catalogue(), s, last);
    }
    QFile::remove(backup);
    plot.env.dialogs().clear_log();
    const std::optional<bool> held = run_demo_plot(row.on_hold);
    ASSERT_TRUE(GVOmain->outcome.ok()) << GVOmain->outcome.reason;
    if (held) {
      ASSERT_TRUE(*held);
    }
    if (GVOmain->activated) GVOmain->Button2->click();  // "end" of the window that waits
    EXPECT_EQ(QFile::exists(backup), row.compressed);
    EXPECT_EQ(box_shown("compress"), false);
  }
}

class CreateStatus : public demo_windows {};

// The first state of a data set makes its status catalogue: the plot
// selection's tree shows it among the data set's files at once, and once
// only however many states follow.
TEST_F(CreateStatus, TheNewCatalogueAppearsInTheTree) {
  auto catalogue_nodes = [&] {
    int n = 0;
    QTreeWidgetItem* files = demo_node()->parent()->parent()->child(0);
    for (int i = 0; i < files->childCount(); ++i)
      if (files->child(i)->text(0).compare("S__DEMO_.STC", Qt::CaseInsensitive) == 0) ++n;
    return n;
  };
  ASSERT_FALSE(QFile::exists(QString::fromStdString(catalogue())));  // the demo has no state yet
  ASSERT_EQ(catalogue_nodes(), 0);
  choose_plot();
  w().Button7->click();  // "create status"
  ASSERT_TRUE(QFile::exists(QString::fromStdString(catalogue())));
  EXPECT_EQ(catalogue_nodes(), 1);
  w().Button7->click();
  EXPECT_EQ(catalogue_nodes(), 1);
  gorvo::test::screenshot(w(), "catalogue_made");
}
