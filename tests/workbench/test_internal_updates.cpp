// Database corrections from the web site's update page: the version order,
// the blocks newer than the recorded version, the checks that keep page text
// from becoming arbitrary SQL, and the window opened by "go for it".
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/support/page_server.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/internal_updates.h"
#include "workbench/settings_window.h"
#include "workbench/web_pages.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

// Starting data for the tests that pass it to TestEnv: items 12 and 13 with hi 0.3 and 0.2, and a
// pradomix_par row for the column name with a blank. The doubled quote stores O'Brien, which a
// later condition has to find, so a changed value here changes expectations further down.
const char* rows =
    "insert into gvopflan (item_ix, name, hi) values (12, 'Wheat', 0.3);"
    "insert into gvopflan (item_ix, name, hi) values (13, 'O''Brien', 0.2);"
    "insert into pradomix_par (art_id, name, \"mindage repro\") values (4, 'Lolium', 10);";

// Feeds the updater a page of three lines, with the whole update text on the middle one, and
// gathers what it reports through the callback. The returned lines keep their order, so tests can
// compare the complete course of an update.
std::vector<std::string> run(const TestEnv& env, const QString& line) {
  std::vector<std::string> log;
  run_internal_updates(env.db(), QStringList{"<html>", line, "</html>"},
                       [&](const std::string& l) { log.push_back(l); });
  return log;
}

// The result is read without a check for a missing row, so this is for items that are in the
// table.
double hi(const TestEnv& env, int item) {
  return env.db().query_value("select hi from gvopflan where item_ix = ?", {item})->real();
}

// Every row of every table, as text.
std::string dump(const TestEnv& env) {
  // Tests take this text before and after an update and compare the two, which shows a change in
  // any table, not only in the one the update names. Each table's name goes in too, so a dropped
  // or added table shows even if it has no rows.
  std::string out;
  for (const std::string& t : env.db().tables()) {
    out += t + "\n";
    // A table name cannot be a bound parameter, so it is quoted into the statement.
    auto c = env.db().query("select * from " + platform::quote_catalogue_name(t));
    while (c.next()) {
      for (int i = 0; i < c.column_count(); ++i) out += c.as_string(i, "NULL") + "|";
      out += "\n";
    }
  }
  return out;
}

// Runs the event loop until the condition holds, since the window does its work while events are
// processed. After 15 seconds it returns without an error, so callers test the condition again
// afterwards.
template <class Done>
void wait_for(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(InternalUpdates, VersionsCompareByTheFirstDifferingPart) {
  struct row {
    const char* newer;
    const char* current;
    bool is_new;
  };
  for (const row& r : std::vector<row>{{"3.20.17.2", "3.20.17.1", true},
                                       {"1.0.0.2", "1.0.0.2", false},
                                       {"1.0.1.0", "1.0.0.5", true},
                                       {"1.0.0.10", "1.0.0.9", true},
                                       {"2.9.0.0", "3.1.0.0", false},
                                       {"3.1.0.0", "2.9.0.0", true},
                                       {"", "0.0.0.0", false},
                                       {" 1.0.0.1 ", "0.0.0.0", true}})
    EXPECT_EQ(is_a_new_version(r.newer, r.current), r.is_new) << r.newer << " vs " << r.current;
  // A part that is no number, or an empty one, throws instead of counting as zero, whether it
  // stands in the page's version or in the recorded one.
  EXPECT_THROW(is_a_new_version("1.x.0.0", "0.0.0.0"), version_unreadable);
  EXPECT_THROW(is_a_new_version("1.0.0.1", "1..0.0"), version_unreadable);
}

TEST(InternalUpdates, AppliesTheNewBlockAndRecordsItsVersion) {
  TestEnv env{TestEnv::with_schema, rows};
  settings::write_string(settings::gorvo_key, "vsnr", "1.0.0.2");
  // An item has four bracketed parts: table, condition, column and new value. This one sets hi to
  // 0.45 where item_ix is 12, and the log repeats it without the paragraph tags.
  const auto log = run(env, "<p>### internal_updates #version: [1.0.0.3] *data <p>[gvopflan][item_ix=12][hi][0.45]</p> *end");
  EXPECT_EQ(log, (std::vector<std::string>{" going for version 1.0.0.3", "[gvopflan][item_ix=12][hi][0.45]",
                                           " version update finished ",
                                           " no further updates found - end of processing"}));
  EXPECT_DOUBLE_EQ(hi(env, 12), 0.45);
  // Item 13 keeps its value, so the condition did limit the update to one row.
  EXPECT_DOUBLE_EQ(hi(env, 13), 0.2);
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "1.0.0.3");
}

TEST(InternalUpdates, OnlyBlocksNewerThanTheRecordedVersionRun) {
  TestEnv env{TestEnv::with_schema, rows};
  settings::write_string(settings::gorvo_key, "vsnr", "1.0.0.2");
  // No blank before "*end": the character dropped before it is the '>'.
  const auto log = run(env,
                       "### internal_updates"
                       "#version: [1.0.0.1] *data <p>[gvopflan][item_ix=12][hi][0.1]</p>*end"
                       "#version: [1.0.0.2] *data <p>[gvopflan][item_ix=12][hi][0.2]</p>*end"
                       "#version: [1.0.0.3] *data <p>[gvopflan][item_ix = 13][hi][0.7]</p>"
                       "<p>[GVOPFLAN][name='O''Brien' and item_ix>=13][NAME]['Brien, O.']</p>*end");
  EXPECT_EQ(log.front(), " going for version 1.0.0.3");
  EXPECT_EQ(std::count(log.begin(), log.end(), "... not successful"), 0);
  // 0.1 or 0.2 here would mean that one of the two passed-over blocks had run.
  EXPECT_DOUBLE_EQ(hi(env, 12), 0.3);
  EXPECT_DOUBLE_EQ(hi(env, 13), 0.7);
  // The second item shows what the item syntax allows: table and column names in capitals,
  // conditions joined by "and", the >= comparison, a doubled quote that matches O'Brien, and a
  // comma inside the quoted value.
  EXPECT_EQ(env.db().query_value("select name from gvopflan where item_ix = 13")->text(), "Brien, O.");
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "1.0.0.3");
}

TEST(InternalUpdates, ItemsThatAreNoPlainUpdateAreRefused) {
  TestEnv env{TestEnv::with_schema, rows};
  // Taken once for all items: since every one of them must be refused, the database has to look
  // the same after the whole loop as before it.
  const std::string before = dump(env);
  // Each item breaks one rule: an unknown table, SQL after the column, a condition without a
  // column, SQL after the value, "or" in the condition, a bare name as the value, an unknown
  // column in the condition, and a missing fourth part.
  for (const char* item : {"[nope][item_ix=12][hi][0.45]", "[gvopflan][item_ix=12][hi; drop table gvo_fxdat][0.45]",
                           "[gvopflan][1=1][hi][0.45]", "[gvopflan][item_ix=12][hi][0.45; delete from gvo_fxdat]",
                           "[gvopflan][item_ix=12 or 1=1][hi][0.45]", "[gvopflan][item_ix=12][hi][name]",
                           "[gvopflan][nope=12][hi][0.45]", "[gvopflan][item_ix=12][hi]"}) {
    // Set anew in each round, so that the version on the page is newer for every item, whatever
    // the round before did.
    settings::write_string(settings::gorvo_key, "vsnr", "0.0.0.0");
    const auto log =
        run(env, QString("### internal_updates #version: [1.0.0.1] *data <p>") + item + "</p> *end");
    // The lines are the version, the item, the refusal and the closing message. The size is
    // asserted first because the next checks index into the log.
    ASSERT_EQ(log.size(), 4u) << item;
    EXPECT_EQ(log[2], "... not successful") << item;
    EXPECT_EQ(log[3], " version 1.0.0.1 not applied; it is tried again at the next update") << item;
    EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "0.0.0.0");
  }
  EXPECT_EQ(dump(env), before);
}

// The second item of a version fails: the first is undone, the version is
// not recorded and the next version waits. Once the database takes both
// items, the next update applies the version and the one after it.
TEST(InternalUpdates, AVersionWithAFailedItemIsUndoneAndTriedAgain) {
  TestEnv env{TestEnv::with_schema, rows};
  settings::write_string(settings::gorvo_key, "vsnr", "1.0.0.1");
  const QString page =
      "### internal_updates"
      "#version: [1.0.0.2] *data <p>[gvopflan][item_ix=12][hi][0.45]</p><p>[gvopflan][item_ix=13][hi_new][0.5]</p> *end"
      "#version: [1.0.0.3] *data <p>[gvopflan][item_ix=13][hi][0.7]</p> *end";
  const std::string before = dump(env);
  auto log = run(env, page);
  EXPECT_EQ(log, (std::vector<std::string>{" going for version 1.0.0.2", "[gvopflan][item_ix=12][hi][0.45]",
                                           "[gvopflan][item_ix=13][hi_new][0.5]", "... not successful",
                                           " version 1.0.0.2 not applied; it is tried again at the next update"}));
  // Item 12 is back at 0.3, although its own update to 0.45 had raised no complaint.
  EXPECT_EQ(dump(env), before);
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "1.0.0.1");

  // A failing statement (not only a refused item) undoes the version too:
  // ITEM_IX is the key, 12 is taken.
  log = run(env, "### internal_updates #version: [1.0.0.2] *data <p>[gvopflan][item_ix=13][hi][0.9]</p>"
                 "<p>[gvopflan][item_ix=13][item_ix][12]</p> *end");
  // Exactly one failure: the change of hi to 0.9 went through and was then taken back together
  // with the key change that failed.
  EXPECT_EQ(std::count(log.begin(), log.end(), "... not successful"), 1);
  EXPECT_EQ(dump(env), before);
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "1.0.0.1");

  // With the column in place, the same page is valid from its first to its last item.
  env.db().exec("alter table gvopflan add column hi_new real");
  log = run(env, page);
  EXPECT_EQ(std::count(log.begin(), log.end(), "... not successful"), 0);
  EXPECT_EQ(log.back(), " no further updates found - end of processing");
  EXPECT_DOUBLE_EQ(hi(env, 12), 0.45);
  EXPECT_DOUBLE_EQ(env.db().query_value("select hi_new from gvopflan where item_ix = 13")->real(), 0.5);
  EXPECT_DOUBLE_EQ(hi(env, 13), 0.7);
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "1.0.0.3");
}

TEST(InternalUpdates, ColumnNamesWithBlanksAreUpdated) {
  TestEnv env{TestEnv::with_schema, rows};
  run(env, "### internal_updates #version: [1.0.0.1] *data <p>[pradomix_par][art_id=4][mindage repro][12.5]</p> *end");
  EXPECT_DOUBLE_EQ(env.db().query_value("select \"mindage repro\" from pradomix_par")->real(), 12.5);
}

TEST(InternalUpdates, PagesWithoutUpdatesOrWithUnreadableVersionsStop) {
  TestEnv env{TestEnv::with_schema, rows};
  const std::string end = " no further updates found - end of processing";
  // Without the "### internal_updates" mark the block is ignored, however high its version is.
  EXPECT_EQ(run(env, "#version: [9.0.0.0] *data <p>[gvopflan][item_ix=12][hi][0.9]</p> *end"),
            std::vector<std::string>{end});
  EXPECT_EQ(run(env, "### internal_updates nothing yet"), std::vector<std::string>{end});
  // An unreadable version ends the processing with its own message alone. The usual closing line
  // does not follow, and the item behind the version is not run.
  EXPECT_EQ(run(env, "### internal_updates #version: [1.x.0.0] *data <p>[gvopflan][item_ix=12][hi][0.9]</p> *end"),
            std::vector<std::string>{" version not readable: 1.x.0.0"});
  EXPECT_DOUBLE_EQ(hi(env, 12), 0.3);
  // A version that was never recorded reads as empty text, so none of the three pages wrote one.
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "");
}

TEST(InternalUpdates, GoForItFetchesThePageAndAppliesIt) {
  TestEnv env{TestEnv::with_schema, rows};
  gorvo::test::page_server site;
  site.set_page("updates.html",
                "<html><body>\n<p>### internal_updates #version: [1.0.0.3] *data <p>[gvopflan][item_ix=12][hi][0.45]"
                "</p> *end</p>\n</body></html>\n");
  // Points the window at the local page server, so the test needs no outside web site.
  settings::write_string(settings::gorvo_key, "web_base", site.base().toStdString() + "/");
  settings::write_string(settings::gorvo_key, "vsnr", "1.0.0.2");
  // The listing is compared after the update, to show that fetching the page leaves no new file in
  // the working folder.
  const QString cwd_before = QDir::current().entryList().join(",");

  Tfrm_settings w;
  w.show();
  w.findChild<QPushButton*>("Button1")->click();
  // The window is reached through a global pointer, which has to be set before it is dereferenced
  // below.
  ASSERT_TRUE(hint_update_fm);
  Thint_update_fm& fm = *hint_update_fm;
  EXPECT_EQ(fm.objectName(), "hint_update_fm");
  // Button2, the close button, appears when the update is over, so its visibility serves as the
  // signal that the list and the database are ready to check.
  wait_for([&] { return fm.Button2->isVisible(); });
  ASSERT_TRUE(fm.Button2->isVisible());
  ASSERT_EQ(fm.ListBox1->count(), 4);
  EXPECT_EQ(fm.ListBox1->item(0)->text(), " going for version 1.0.0.3");
  EXPECT_DOUBLE_EQ(hi(env, 12), 0.45);
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "1.0.0.3");
  EXPECT_EQ(QDir::current().entryList().join(","), cwd_before);
  gorvo::test::screenshot(fm);

  // Closing and opening again runs it once more: nothing newer now.
  fm.Button2->click();
  EXPECT_FALSE(fm.isVisible());
  w.findChild<QPushButton*>("Button1")->click();
  wait_for([&] { return fm.Button2->isVisible(); });
  ASSERT_EQ(fm.ListBox1->count(), 1);
  // Each opening fetches the page anew; the second does not reuse the text of the first.
  EXPECT_EQ(site.requests(), 2);
  fm.close();
  // Closing only hides the window, which is why it could be used again above. It is deleted here
  // so that the next test starts without one.
  delete hint_update_fm.data();
}

// No web_base is set here, so there is no page to read. The list stays empty, without even the
// closing line, the recorded version stays as it was, and the user can still leave the window.
TEST(InternalUpdates, WithoutAWebSiteOnlyCloseIsShown) {
  TestEnv env{TestEnv::with_schema, rows};
  settings::write_string(settings::gorvo_key, "vsnr", "1.0.0.2");
  open_update_window(nullptr);
  Thint_update_fm& fm = *hint_update_fm;
  wait_for([&] { return fm.Button2->isVisible(); });
  EXPECT_TRUE(fm.Button2->isVisible());
  EXPECT_EQ(fm.ListBox1->count(), 0);
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "vsnr"), "1.0.0.2");
  fm.close();
  delete hint_update_fm.data();
}

TEST(WebPages, TheCopyGoesIntoAnExistingDataPathOnly) {
  TestEnv env;
  gorvo::web::keep_copy({"a", "ü"}, env.data_path(), "tmp_hints.html");
  QFile f(QString::fromStdString(env.data_path() + "tmp_hints.html"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Each line is written as UTF-8 with a line feed after it, the last one included.
  EXPECT_EQ(QString::fromUtf8(f.readAll()), "a\nü\n");
  // A missing folder is not created, and no message appears. Only a write that fails in an
  // existing folder is reported, as the last case shows.
  gorvo::web::keep_copy({"a"}, env.path("missing/"), "tmp_hints.html");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.path("missing/tmp_hints.html"))));
  EXPECT_TRUE(env.dialogs().log().empty());
  // A folder in the copy's place: the write fails and says so.
  QDir().mkpath(QString::fromStdString(env.data_path() + "tmp_news.html"));
  gorvo::web::keep_copy({"a"}, env.data_path(), "tmp_news.html");
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "SaveAs HTML fail!");
}
