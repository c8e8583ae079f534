// Crop and organic-material records from the web site's parameter page: the
// page read and checked, names and numbers that are taken, the materials a
// crop brings, and the window opened from the parameter editor.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/support/page_server.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/main_window.h"
#include "workbench/parameter_editor.h"
#include "workbench/web_import.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

// Names stand in the order of the values in a crop row. They differ in case from the table columns
// (Name and NAME, hi and HI), and the imports below still expect each value in its column.
const QString crop_header = "item_ix,Name,art,modell,vegdau,ewr_ix,grd_ix,kop_ix,hi,source";
const QString material_header = "item_ix,sba_id,NAME,od,K,ETA,CNR,CNR_ALT,TS_GEHALT,C_GEH_TS,MOR,source";

// The demo page: two crops and the closing row, three materials (one
// residue, FALSCH), the material 503 without a decay rate.
QStringList page_lines(const QString& crops = {}, const QString& header = crop_header) {
  // Rows passed in replace both crops and must end with <br/>, because the closing row is appended
  // directly behind them. Barley leaves vegdau empty, and a -99 in ewr_ix, grd_ix or kop_ix stands
  // for no material.
  const QString crop_rows = crops.isEmpty() ? "101,Wheat,1,GORVO_S,250,501,-99,-99,0.5,web A<br/>"
                                              "102,Barley,2,GORVO_S,,502,503,-99,0.45,web B<br/>"
                                            : crops;
  // A ### marker with the table name opens each block, followed by the header and the rows,
  // separated by <br/>. The row with item_ix -99 ends the block and is not offered as a record.
  return {"<html><body>",
          "<p>###gvopflan<br/>" + header + "<br/>" + crop_rows + "-99,end,0,,0,0,0,0,0,x<br/></p>",
          "<p>###gvoopspa<br/>" + material_header + "<br/>" +
              "501,1,Straw,FALSCH,0.02,0.1,80,80,0.86,0.45,0.1,web S<br/>"
              "502,2,Slurry,WAHR,0.05,0.2,8,8,0.08,0.4,0.2,web L<br/>"
              "503,3,Manure,WAHR,,0.3,15,15,0.25,0.4,0.3,web M<br/>"
              "-99,0,end,FALSCH,0,0,0,0,0,0,0,x<br/></p>",
          "</body></html>"};
}

std::vector<std::string> log_of(const Twebdata& w) {
  std::vector<std::string> out;
  for (int i = 0; i < w.ListBox1->count(); ++i) out.push_back(w.ListBox1->item(i)->text().toStdString());
  return out;
}

// Compares whole lines, so the leading blanks of the messages matter: " try to import record" is
// found, the same text without its blank is not.
bool logged(const Twebdata& w, const std::string& line) {
  const auto log = log_of(w);
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Serves any query whose first value is an integer, so the tests also read a single EWR_IX with
// it. The result is dereferenced at once, so the query must give a value.
long long count(const TestEnv& env, const std::string& sql) { return env.db().query_value(sql)->integer(); }

class WebImport : public ::testing::Test {
 protected:
  // The SQL in rows fills the database before a test body runs. The default leaves it empty, so
  // that names and numbers from the page are free.
  explicit WebImport(const std::string& rows = {}) : env(TestEnv::with_schema, rows) {
    // Has to be set before an import, because the import writes its SQL files into this directory.
    uif.set_data_path(env.data_path());
  }
  // Loads `lines` and imports the crop of page row `row`.
  void import_crop(std::size_t row, const QStringList& lines = page_lines()) {
    // A failed ASSERT leaves this helper but not the calling test, which would then go on to its
    // own checks without an import.
    ASSERT_TRUE(w.load_page(lines));
    // Empties the list after loading, so that the logs compared in the tests hold the lines of the
    // import alone.
    w.ListBox1->clear();
    w.import_crop(row);
  }
  // Declared first and so destroyed last: the environment with its database outlives the two
  // objects below.
  TestEnv env;
  Tgvo_UIF uif;
  Twebdata w;
};

}  // namespace

// Loading selects the first crop, which is why Label1 already shows its source. Choosing another
// crop replaces the log with that crop's name and the label with its source.
TEST_F(WebImport, PageListsTheCropsAndTheAmendments) {
  ASSERT_TRUE(w.load_page(page_lines()));
  ASSERT_EQ(w.ComboBox2->count(), 2);
  EXPECT_EQ(w.ComboBox2->itemText(0), "\"Wheat\"");
  EXPECT_EQ(w.ComboBox2->itemText(1), "\"Barley\"");
  ASSERT_EQ(w.ComboBox3->count(), 2);  // the residue is no amendment
  EXPECT_EQ(w.ComboBox3->itemText(0), "\"Slurry\"");
  // Straw is missing from the amendment list but stays among the page's materials, since a crop
  // may require it through ewr_ix.
  EXPECT_EQ(w.page.materials.rows.size(), 3u);
  EXPECT_EQ(w.Label1->text(), "web A");
  w.ComboBox2->setCurrentIndex(1);
  EXPECT_EQ(log_of(w), std::vector<std::string>{"\"Barley\""});
  EXPECT_EQ(w.Label1->text(), "web B");
}

TEST_F(WebImport, PagesThatDoNotFitTheTablesAreRefused) {
  // In turn: a column the table does not have, a header without item_ix, one without Name, and one
  // that names hi twice in different case.
  for (const QString& header : {crop_header + ",nope", QString("Name,art,hi"), QString("item_ix,art,hi"),
                                QString("item_ix,Name,hi,HI")}) {
    // Cleared in every round, so that the size check below proves one message for each refused
    // page.
    env.dialogs().clear_log();
    EXPECT_FALSE(w.load_page(page_lines("7,Oats,1,GORVO_S,100,501,-99,-99,0.5,x<br/>", header)))
        << header.toStdString();
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_EQ(env.dialogs().log()[0].text, "no successful connection to the datasource");
    EXPECT_EQ(env.dialogs().log()[0].caption, "action not possible");
  }
  // a row with a value too many, or a number that is none
  for (const QString& row : {QString("7,Oats,1,GORVO_S,100,501,-99,-99,0.5,x,y<br/>"),
                             QString("7a,Oats,1,GORVO_S,100,501,-99,-99,0.5,x<br/>")})
    EXPECT_FALSE(w.load_page(page_lines(row))) << row.toStdString();
  EXPECT_FALSE(w.load_page({"<html>no parameters</html>"}));
}

// The crop is inserted first, then the materials in the order ewr_ix (502), grd_ix (503); kop_ix
// is -99 and asks for none. An empty value is stored according to its column: vegdau becomes NULL,
// the decay rate K becomes -99.
TEST_F(WebImport, NewCropWithItsMaterialsNullsAndMinus99) {
  import_crop(1);  // Barley: vegdau empty, materials 502 and 503
  EXPECT_EQ(log_of(w), (std::vector<std::string>{" try to import record", " ...ready",
                                                 "crop requires item_ix 502 in gvoopspa ",
                                                 "inserted item: Slurry ix=502",
                                                 "********** fom import finished *********** ",
                                                 "crop requires item_ix 503 in gvoopspa ",
                                                 "inserted item: Manure ix=503",
                                                 "********** fom import finished *********** ",
                                                 "********** crop import finished *********** "}));
  auto c = env.db().query("select * from GVOPFLAN where ITEM_IX = 102");
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_string("NAME"), "Barley");
  EXPECT_TRUE(c.is_null("VEGDAU"));
  EXPECT_DOUBLE_EQ(c.as_double("HI"), 0.45);
  // 503 was free in the database, so the material kept its page number and the crop's reference
  // needs no update.
  EXPECT_EQ(c.as_int("GRD_IX"), 503);
  EXPECT_EQ(c.as_string("source"), "web B");
  auto m = env.db().query("select * from GVOOPSPA where ITEM_IX = 503");
  ASSERT_TRUE(m.next());
  EXPECT_DOUBLE_EQ(m.as_double("K"), -99);  // empty on the page
  EXPECT_EQ(m.as_int("OD"), 1);
  // the statements are kept in the data path, not run from there
  QFile sql(QString::fromStdString(env.data_path() + "opspappend.sql"));
  ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
  // The statement shows the converted values: WAHR is written as 1, the empty K as -99, and the
  // texts are quoted.
  EXPECT_TRUE(sql.readAll().contains("values ( 503, 3, 'Manure', 1, -99, 0.3, 15, 15, 0.25, 0.4, 0.3, 'web M')"));
  // A relative path means the working directory, where neither statement file may turn up.
  EXPECT_FALSE(QFile::exists("opspappend.sql"));
  EXPECT_FALSE(QFile::exists("appendcrop.sql"));
}

// Starts with two crops and a material that collide with the page. Wheat and Wheat* are both
// taken, so a new Wheat becomes Wheat**. The highest numbers are 8 for crops and 501 for
// materials, so the next ones given are 9 and 502.
class WebImportTaken : public WebImport {
 protected:
  WebImportTaken()
      : WebImport("insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, VEGDAU, EWR_IX, GRD_IX, KOP_IX, HI, source) "
                  "values (7, 'Wheat', 1, 'GORVO_S', 250, 501, -99, -99, 0.5, 'web A');"
                  "insert into GVOPFLAN (ITEM_IX, NAME) values (8, 'Wheat*');"
                  "insert into GVOOPSPA (ITEM_IX, NAME, OD, K) values (501, 'Old straw', 0, 0.03);") {}
  const QString wheat_101 = "101,Wheat,1,GORVO_S,250,501,-99,-99,0.5,web A<br/>";
  long long crops() { return count(env, "select count(*) from GVOPFLAN"); }
};

// Crop number 101 is free, so the crop itself raises no question. Material 501 is stored with K
// 0.03 against 0.02 on the page; after Yes it is inserted as 502, and the crop's EWR_IX is moved
// from 501 to 502.
TEST_F(WebImportTaken, TakenNameGetsStarsAndOnlyTheEwrMaterialComes) {
  // Answers are queued before the import, because the question comes up and is answered inside
  // that call.
  env.dialogs().answer_next(platform::answer::yes);  // material 501 taken with other values
  import_crop(0, page_lines(wheat_101));
  EXPECT_EQ(count(env, "select count(*) from GVOPFLAN where ITEM_IX = 101 and NAME = 'Wheat**'"), 1);
  const auto log = log_of(w);
  // One line for each star: Wheat is taken, then Wheat* is taken, and Wheat** is free.
  EXPECT_EQ(std::count(log.begin(), log.end(), "crop name is changed because it was already used "), 2);
  EXPECT_TRUE(logged(w, "not matching parameter: K  websource=0.02   local=0.03"));
  EXPECT_TRUE(logged(w, "inserted item: Straw ix=502"));
  // the crop points at the material's new number; grd_ix and kop_ix bring nothing
  EXPECT_TRUE(logged(w, " **** updated: crop_item 101: ewr to 502"));
  EXPECT_EQ(count(env, "select EWR_IX from GVOPFLAN where ITEM_IX = 101"), 502);
  EXPECT_EQ(count(env, "select count(*) from GVOOPSPA"), 2);
  EXPECT_EQ(log.back(), "********** crop import finished *********** ");
}

// Values are compared as numbers, so 250.0 equals the stored 250 and 0.50 equals 0.5. The name has
// already received its stars by then, which does not count as a deviation.
TEST_F(WebImportTaken, SameNumberAndContentImportsNothing) {
  const long long before = crops();
  import_crop(0, page_lines("7,Wheat,1,GORVO_S,250.0,501,-99,-99,0.50,web A<br/>"));
  EXPECT_EQ(log_of(w), (std::vector<std::string>{"crop name is changed because it was already used ",
                                                 "crop name is changed because it was already used ",
                                                 " item is allready defined",
                                                 " item is allready existing with same content"}));
  EXPECT_TRUE(env.dialogs().log().empty());
  EXPECT_EQ(crops(), before);
  // The import ends at the known crop and never reaches its materials: 501 differs between page
  // and database, yet no question was asked and nothing was added.
  EXPECT_EQ(count(env, "select count(*) from GVOOPSPA"), 1);
}

TEST_F(WebImportTaken, DeviatingCropAsksAndYesGivesTheNextNumber) {
  // Differs from the stored crop 7 in three values: ewr_ix 502 for 501, kop_ix 505 for -99 and hi
  // 0.45 for 0.5. The page holds no material 505.
  const QString wheat_7 = "7,Wheat,1,GORVO_S,250,502,-99,505,0.45,web A<br/>";
  env.dialogs().answer_next(platform::answer::no);
  import_crop(0, page_lines(wheat_7));
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "existing item with deviating parameter values ");
  EXPECT_EQ(env.dialogs().log()[0].text, "import parameter record anyway ?");
  EXPECT_TRUE(logged(w, "not matching parameter: ewr_ix  websource=502   local=501"));
  EXPECT_TRUE(logged(w, "not matching parameter: kop_ix  websource=505   local=-99"));
  EXPECT_TRUE(logged(w, "not matching parameter: hi  websource=0.45   local=0.5"));
  EXPECT_FALSE(logged(w, " try to import record"));  // No stops without a word
  EXPECT_EQ(crops(), 2);

  // The No left the tables unchanged, so the same row raises the same question again and needs a
  // fresh answer.
  env.dialogs().answer_next(platform::answer::yes);
  import_crop(0, page_lines(wheat_7));
  // Number 9 is the highest stored crop number, 8, plus one; the deviating crop 7 is not
  // overwritten.
  EXPECT_EQ(count(env, "select count(*) from GVOPFLAN where ITEM_IX = 9 and NAME = 'Wheat**' and EWR_IX = 502"), 1);
  EXPECT_TRUE(logged(w, "inserted item: Slurry ix=502"));
  // a material the page does not hold is named and skipped
  EXPECT_TRUE(logged(w, "crop requires item_ix 505 in gvoopspa "));
  EXPECT_TRUE(logged(w, "crop requires item_ix 505: not on the parameter page"));
  EXPECT_EQ(log_of(w).back(), "********** crop import finished *********** ");
}

TEST_F(WebImportTaken, QuotesInNamesAndAFailedCropInsert) {
  // Makes SQLite refuse this one name, so that an insert fails although the page row itself is
  // valid.
  env.exec("create trigger no_oats before insert on GVOPFLAN when new.NAME = 'Oats' "
           "begin select raise(abort, 'oats refused'); end");
  import_crop(0, page_lines("120,O'Brien,1,GORVO_S,100,502,-99,-99,0.5,web 'Q'<br/>"));
  EXPECT_EQ(count(env, "select count(*) from GVOPFLAN where ITEM_IX = 120 and NAME = 'O''Brien' and "
                       "source = 'web ''Q'''"),
            1);
  QFile sql(QString::fromStdString(env.data_path() + "appendcrop.sql"));
  // The file holds the SQL text and so the doubled quote, while the stored name has a single one.
  ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
  EXPECT_TRUE(sql.readAll().contains("'O''Brien'"));

  // Counted after the first import, which brought material 502. Oats asks for 503, which is not
  // stored yet, so the count would rise if materials were still fetched after the failed crop
  // insert.
  const long long materials = count(env, "select count(*) from GVOOPSPA");
  import_crop(0, page_lines("121,Oats,1,GORVO_S,100,503,-99,-99,0.5,web<br/>"));
  EXPECT_EQ(log_of(w), (std::vector<std::string>{" try to import record", "no success"}));
  EXPECT_EQ(count(env, "select count(*) from GVOOPSPA"), materials);
}

// The stored Slurry holds just number, name and OD. After Yes the page's Slurry gets a star and
// number 503, one above the highest stored; that 503 is Manure on the page plays no part. Crop 7
// keeps its EWR_IX, unlike in an import that starts from a crop.
TEST_F(WebImportTaken, MaterialModeImportsUnderANewNumberWithoutTouchingCrops) {
  w.crop_mode = false;
  env.exec("insert into GVOOPSPA (ITEM_IX, NAME, OD) values (502, 'Slurry', 1)");
  ASSERT_TRUE(w.load_page(page_lines()));
  // Loading preselects the first amendment offered, which is Slurry because Straw is left out of
  // that list.
  EXPECT_EQ(w.fom_item, "502");
  env.dialogs().answer_next(platform::answer::yes);
  w.Button12->click();
  EXPECT_TRUE(logged(w, "FOM name is changed because it was already used "));
  EXPECT_TRUE(logged(w, "inserted item: Slurry* ix=503"));
  EXPECT_EQ(count(env, "select EWR_IX from GVOPFLAN where ITEM_IX = 7"), 501);
}

TEST(WebImportWindow, ParameterEditorOffersTheWindowWhenThePageAnswers) {
  TestEnv env;
  Tgvo_UIF uif;
  uif.set_data_path(env.data_path());
  gorvo::test::page_server site;
  site.set_page("parameters.html", page_lines().join("\n"));
  // Written before the editor is activated, since activation starts the request to this address.
  settings::write_string(settings::gorvo_key, "web_base", site.base().toStdString());
  Tgvo_parms parms(&uif);
  EXPECT_TRUE(parms.Button5->isHidden());
  parms.FormActivate();
  // The answer arrives through the event loop, so the test keeps processing events until the
  // button appears, for 15 seconds at most.
  QElapsedTimer t;
  t.start();
  while (parms.Button5->isHidden() && t.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(parms.Button5->isHidden());
  EXPECT_FALSE(parms.Button14->isHidden());

  parms.Button5->click();
  ASSERT_TRUE(webdata);
  Twebdata& w = *webdata;
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.crop_mode);
  EXPECT_TRUE(w.ComboBox2->isHidden());
  // Loads the page from the site and shows the crop list; the amendment list stays hidden in crop
  // mode. The downloaded text is kept as tmp_file.html in the data path.
  w.Button9->click();
  EXPECT_FALSE(w.ComboBox2->isHidden());
  EXPECT_TRUE(w.ComboBox3->isHidden());
  EXPECT_EQ(w.ComboBox2->count(), 2);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(env.data_path() + "tmp_file.html")));
  w.Button10->click();
  // The database held no crops, so the name comes in without a star.
  EXPECT_EQ(env.db().query_value("select NAME from GVOPFLAN where ITEM_IX = 101")->text(), "Wheat");
  gorvo::test::screenshot(w);
  w.close();

  // without a site: the page is not there
  settings::write_string(settings::gorvo_key, "web_base", "");
  env.dialogs().clear_log();
  // Switches the window already opened to material mode, so the reference w stays valid after
  // close().
  parms.Button14->click();
  EXPECT_FALSE(w.crop_mode);
  w.Button9->click();
  // With the address emptied, the page loaded earlier must not stand in for the missing one; a
  // single message reports it.
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "Document not loaded!");
  w.close();
  // Closing only hides the window, as its use after the first close() shows, so the test deletes
  // it itself.
  delete webdata;
}
