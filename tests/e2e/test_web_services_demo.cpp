// The started program with its web site on the loopback interface: the
// activated main window shows the news once, and the settings window's
// "go for it" applies the database corrections of the update page. Copies of
// the pages go into the data path, never into the current folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include "platform/settings.h"
#include "tests/e2e/demo_plot.h"
#include "tests/support/page_server.h"
#include "workbench/internal_updates.h"
#include "workbench/online_news.h"
#include "workbench/program_start.h"
#include "workbench/settings_window.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::e2e::demo_plot;

namespace {

// Runs the event loop of the calling thread until `done` holds, so that events the awaited work
// depends on are delivered meanwhile. After 15000 ms it returns without reporting anything, so a
// caller has to check afterwards what it waited for.
template <class Done>
void wait_for(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(DemoWebServices, NewsOnActivationAndUpdatesFromGoForIt) {
  demo_plot plot;
  gorvo::test::page_server site;
  site.set_page("news.html", "<p>#3: <p>new crop parameters</p> *end</p>\n");
  // The four brackets give table, row condition, column and new value: here hi becomes 0.45 in the
  // gvopflan row with item_ix 1, which the query further down reads back.
  site.set_page("updates.html",
                "<p>### internal_updates #version: [2.0.0.1] *data <p>[gvopflan][item_ix=1][hi][0.45]</p> *end</p>\n");
  // Has to be set before the program starts and asks for a page, so that the requests go to the
  // local site.
  settings::write_string(settings::gorvo_key, "web_base", site.base().toStdString());
  const QString cwd_before = QDir::current().entryList().join(",");

  gorvo_program program;
  ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path(), "DP=" + plot.env.data_path()}).end_now);
  Tgvo_UIF& uif = program.main_window();

  bool shown = false;
  // Registered before the activation because the handler works on the news window while it is
  // shown. `shown` stays false if another dialog comes up or the list holds anything but the one
  // entry.
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* news = qobject_cast<Tgvonews*>(d);
    if (!news) return platform::answer::cancel;
    shown = news->newslist->count() == 1 && news->newslist->item(0)->text() == "new crop parameters";
    news->Button2->click();
    return platform::answer::ok;
  });
  // Sent directly, so the test does not depend on the desktop giving the window focus.
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&uif, &activate);
  wait_for([&] { return uif.message_shown; });
  EXPECT_TRUE(shown);
  // The 3 is the number after "#" on the news page.
  EXPECT_EQ(settings::read_int(settings::gorvo_key, "imsg"), 3);

  open_settings_window();
  settings_window().findChild<QPushButton*>("Button1")->click();
  // Stops the test here if the window was not made, since the wait below dereferences it.
  ASSERT_TRUE(hint_update_fm);
  // Button2 becoming visible is taken as the end of the update; version and table value are read
  // only after it.
  wait_for([&] { return hint_update_fm->Button2->isVisible(); });
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "2.0.0.1");
  EXPECT_DOUBLE_EQ(platform::main_db().query_value("select hi from gvopflan where item_ix = 1")->real(), 0.45);

  EXPECT_TRUE(QFile::exists(QString::fromStdString(plot.env.data_path() + "tmp_news.html")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(plot.env.data_path() + "tmp_hints.html")));
  EXPECT_EQ(QDir::current().entryList().join(","), cwd_before);
  hint_update_fm->close();
  settings_window().close();
}

}  // namespace
