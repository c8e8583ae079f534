// The REDODEZ crop's harvest and its reports: the six summary lines, the
// harvest record, the REDODEZ_DEBUG record, the daily sheet, and a season
// of synthetic weather compared with a reviewed reference.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "crops/redodez_crop.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "platform/xlsx.h"
#include "tests/crops/redodez_fixture.h"

namespace redodez_test {
namespace {

// Runs the external unzip program with -p, which sends the member to standard output, so nothing
// is unpacked to disk. A program that doesn't start or needs more than 30 s fails the expectation
// but doesn't stop the test. An absent member gives empty text, on which the positive searches
// that follow also fail.
std::string unzip(const std::string& file, const std::string& member) {
  QProcess p;
  p.start("unzip", {"-p", QString::fromStdString(file), QString::fromStdString(member)});
  EXPECT_TRUE(p.waitForFinished(30000));
  return p.readAllStandardOutput().toStdString();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds on the Redodez fixture with a crop whose sums are set by hand. The harvest output can
// then be compared as exact text, without depending on what the growth code calculates.
class RedodezOutputs : public Redodez {
 protected:
  // A crop with known sums, harvested on 15.08.2011.
  std::unique_ptr<redodezobj> grown_crop() {
    // The sums are written after the sowing, so they replace whatever it left there. The fractions
    // .5 and .25 are exact in binary, which keeps the printed values free of rounding.
    auto p = sow();
    p->w_above = 950.5;
    p->days_emerged = 80;
    p->r_sum = 70.25;
    p->n_mf_sum = 40.5;
    p->n_act_sum = 12.25;
    p->trans_sum = 210.5;
    p->dm_mp = 400;
    // This is the N uptake kept in the state. It comes back from the harvest as n_total and as
    // nofftake in the debug record.
    s.ks.kumpflent = 56;
    // Day 227 of 2011 is 15 August: 212 days to the end of July, plus 15.
    s.ks.tag = 227;
    return p;
  }
  // Drops the class number of each message and keeps the order of the queue, which the harvest
  // tests rely on.
  std::vector<std::string> queued_texts() const {
    std::vector<std::string> out;
    for (const auto& [text, cls] : queued()) out.push_back(text);
    return out;
  }
};

// ---- harvest ----------------------------------------------------------------------------

TEST_F(RedodezOutputs, HarvestQueuesSixLinesAfterTheBaseHarvest) {
  auto p = grown_crop();
  p->redodez_harvest(s);
  const auto q = queued_texts();
  // One line of the base harvest plus the six summary lines. It has to be an ASSERT, because
  // q.end() - 6 below would point before the start of a shorter list.
  ASSERT_GE(q.size(), 7u);
  EXPECT_EQ(q.front(), "15.08.2011 harvest ");
  const std::vector<std::string> expected = {
      "15.08.2011 REDODEZ.DM_YIELD= 950.5 Sommergerste", "15.08.2011 REDODEZ_Tage= 80 Sommergerste",
      "15.08.2011 REDODEZ_R_SUMME= 70.25 Sommergerste",  "15.08.2011 REDODEZ_NTRANS= 40.5 Sommergerste",
      "15.08.2011 REDODEZ_NREST= 12.25 Sommergerste",    "15.08.2011 REDODEZ_TRANS= 210.5 Sommergerste"};
  // Compares the tail of the queue, so the base harvest may put any number of lines in front of
  // the six.
  EXPECT_EQ(std::vector<std::string>(q.end() - 6, q.end()), expected);
  for (const auto& [text, cls] : queued()) EXPECT_EQ(cls, 0) << text;
  EXPECT_EQ(s.ks.pnr, 0);
  EXPECT_DOUBLE_EQ(p->n_total, 56);
}

TEST_F(RedodezOutputs, HarvestRecord) {
  {
    // The block destroys this crop before the parameter tables are closed and reopened below.
    auto p = grown_crop();
    p->redodez_harvest(s);
    EXPECT_TRUE(harvest_rec.harvested);
    // The two dry-matter figures are dm_mp and n_mf_sum as grown_crop set them. The carbon and
    // nitrogen yields stay at -1 in this case, the value that the second half tests against.
    EXPECT_DOUBLE_EQ(harvest_rec.dm_yld_mp, 400);
    EXPECT_DOUBLE_EQ(harvest_rec.dm_yld_byp, 40.5);
    EXPECT_DOUBLE_EQ(harvest_rec.yld_x1, 0);
    for (double v : {harvest_rec.c_yld_mp, harvest_rec.c_yld_byp, harvest_rec.n_yld_mp, harvest_rec.n_yld_byp})
      EXPECT_DOUBLE_EQ(v, -1);
  }
  // With a by-product share the base harvest computes the yields itself.
  env.exec("update GVOPFLAN set HI = 0.8 where ITEM_IX = 1");
  // The tables are reopened after the update so that the next sowing works with the changed HI.
  close_parm_tables();
  open_parm_tables();
  auto p = grown_crop();
  p->redodez_harvest(s);
  EXPECT_NE(harvest_rec.dm_yld_mp, 400);
  // Carbon is taken as 44 % of the dry matter, so this ties the two fields together without fixing
  // the yield itself.
  EXPECT_NEAR(harvest_rec.c_yld_mp, 0.44 * harvest_rec.dm_yld_mp, 1e-9);
  EXPECT_NE(harvest_rec.n_yld_byp, -1);
}

// ---- REDODEZ_DEBUG ---------------------------------------------------------------------------

TEST_F(RedodezOutputs, DebugRecordsWithTheColumnsTheTableHas) {
  // A filled dbg_table is enough to switch the debug record on at sowing. Its text doesn't name
  // the target, since the rows are read from REDODEZ_DEBUG. It must be set before grown_crop sows.
  prmdlgf.dbg_table = "x";
  simparm.szenario_ix = 7;
  {
    auto p = grown_crop();
    p->redodez_harvest(s);
    EXPECT_FALSE(p->debug_on);  // released
    p->redodez_harvest(s);      // a second harvest writes none
  }
  auto rows = env.db().query("select szenario, drymat, nofftake, nsoil from REDODEZ_DEBUG");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.as_int("szenario"), 7);
  EXPECT_DOUBLE_EQ(rows.as_double("drymat"), 0);
  EXPECT_DOUBLE_EQ(rows.as_double("nofftake"), 56);
  EXPECT_DOUBLE_EQ(rows.as_double("nsoil"), 50);  // 10 layers of 5 kg nitrate
  // The harvest ran twice but left a single row, because the first run had already released the
  // debug table.
  EXPECT_FALSE(rows.next());

  // The new table lacks drymat and nsoil, has a column the model doesn't know, and puts the rest
  // in another order. The values must therefore be matched by column name, and note must stay
  // null.
  env.exec("drop table REDODEZ_DEBUG; create table REDODEZ_DEBUG (note text, nofftake real, szenario integer)");
  {
    auto p = grown_crop();
    p->redodez_harvest(s);
  }
  auto r2 = env.db().query("select note, nofftake, szenario from REDODEZ_DEBUG");
  ASSERT_TRUE(r2.next());
  EXPECT_TRUE(r2.is_null("note"));
  EXPECT_DOUBLE_EQ(r2.as_double("nofftake"), 56);
  EXPECT_EQ(r2.as_int("szenario"), 7);
}

TEST_F(RedodezOutputs, ADebugTableWithoutSzenarioGetsNoRecordAndTheHarvestCompletes) {
  prmdlgf.dbg_table = "x";
  // The three value columns are present, so the absence of szenario alone causes the record to be
  // skipped.
  env.exec("drop table REDODEZ_DEBUG; create table REDODEZ_DEBUG (drymat real, nofftake real, nsoil real)");
  auto p = grown_crop();
  p->redodez_harvest(s);
  EXPECT_TRUE(was_written("REDODEZ_DEBUG: no column szenario; record skipped"));
  EXPECT_EQ(env.db().query_value("select count(*) from REDODEZ_DEBUG")->integer(), 0);
  EXPECT_TRUE(harvest_rec.harvested);
  // The last summary line still being queued shows that the harvest ran on to its end after the
  // skipped record.
  EXPECT_EQ(queued_texts().back(), "15.08.2011 REDODEZ_TRANS= 210.5 Sommergerste");
}

TEST_F(RedodezOutputs, CropEndReleasesTheDebugTable) {
  prmdlgf.dbg_table = "x";
  auto p = sow();
  ASSERT_TRUE(p->debug_on);
  // This is the other way a crop can finish: without a harvest, crop_end must itself release the
  // table and clear the crop number.
  p->redodez_crop_end(s);
  EXPECT_FALSE(p->debug_on);
  EXPECT_TRUE(p->debug_columns.empty());
  EXPECT_EQ(s.ks.pnr, 0);
}

// ---- the daily sheet --------------------------------------------------------------------------

TEST_F(RedodezOutputs, DailySheetOf120Days) {
  // Must be set before the sowing, which creates the sheet.
  prmdlgf.SIWA_EXCEL = true;
  QDir().mkpath(QString::fromStdString(result_path));
  weather->make = [](int doy, int) { return synthetic_day{12.0 + doy % 7, 1800}; };
  auto p = sow();
  ASSERT_TRUE(p->sheet);
  for (int d = 0; d < 120; ++d) next_day(*p);
  const gorvo::platform::workbook& wb = *p->sheet;
  // Row indices start at 0. Four rows come before the data, the last of them blank (index 3), and
  // 120 days follow: 4 + 120 = 124.
  EXPECT_EQ(wb.rows_used(0), 124);
  EXPECT_FALSE(wb.text_at(0, 3, 0));
  EXPECT_FALSE(wb.number_at(0, 3, 1));
  // The crop is sown on day 105, and next_day moves on before it writes, so the first data row is
  // day 106. The last is day 106 + 119 = 225, which is 13 August.
  EXPECT_EQ(wb.text_at(0, 4, 0), "16.04.2011");
  EXPECT_EQ(wb.number_at(0, 4, 4), 106);
  EXPECT_EQ(wb.number_at(0, 4, 6), 1.0);
  EXPECT_EQ(wb.text_at(0, 123, 0), "13.08.2011");
  EXPECT_EQ(wb.number_at(0, 123, 2), p->devstg);
  EXPECT_EQ(wb.number_at(0, 123, 13), p->rad / 1000);
  // Copied now because the crop is gone by the time the failure message below needs it.
  const double last_dc = p->dc_state;

  p.reset();  // the sheet is saved when the crop goes
  const std::string file = result_path + "REDODEZ_Sommergerste_2011-04-15.xlsx";
  ASSERT_TRUE(QFile::exists(QString::fromStdString(file))) << file;
  const std::string sheet = unzip(file, "xl/worksheets/sheet1.xml");
  // The file counts rows from 1, so index 2 becomes row 3, the blank index 3 is left out as row 4,
  // and the first day is row 5. Column index 4 is E, hence cell E5.
  EXPECT_TRUE(contains(sheet, "<row r=\"3\""));
  EXPECT_FALSE(contains(sheet, "<row r=\"4\""));
  EXPECT_TRUE(contains(sheet, "<row r=\"5\""));
  EXPECT_TRUE(contains(sheet, "<row r=\"124\""));
  EXPECT_FALSE(contains(sheet, "<row r=\"125\""));
  EXPECT_TRUE(contains(sheet, "<c r=\"E5\"><v>106</v></c>"));
  EXPECT_TRUE(contains(sheet, "<c r=\"B124\"><v>")) << last_dc;
  // An xlsx file can keep its texts in a shared table, apart from the cells, so titles and dates
  // are looked up there.
  const std::string strings = unzip(file, "xl/sharedStrings.xml");
  EXPECT_TRUE(contains(strings, "Pflanzenmodell ZOVIROR fürsiwa crop 1"));
  EXPECT_TRUE(contains(strings, "starting year=2011"));
  // The > and < around the title demand a whole string. Without them "glob" could be found inside
  // some longer text.
  for (const char* title : {"Datum", "Ontogenese", "ob.ird.BioM(TM) kg/ha", "s.ks.kumpflent", "glob"})
    EXPECT_TRUE(contains(strings, std::string(">") + title + "<")) << title;
  EXPECT_TRUE(contains(strings, "16.04.2011"));
}

TEST_F(RedodezOutputs, SheetNameKeepsOnlySafeCharacters) {
  // The space and the slash are dropped, while letters, digits, hyphen and underscore stay. The
  // date is turned round to year-month-day.
  EXPECT_EQ(redodez_sheet_name("Winter wheat/B-1_x", "05.10.2010"), "REDODEZ_WinterwheatB-1_x_2010-10-05.xlsx");
  // In UTF-8 the ö is two bytes, and both must go, or half a character would be left in the file
  // name.
  EXPECT_EQ(redodez_sheet_name("Möhre", "01.03.2011"), "REDODEZ_Mhre_2011-03-01.xlsx");
}

TEST_F(RedodezOutputs, AFailedSaveLeavesAMessageAndNoException) {
  prmdlgf.SIWA_EXCEL = true;
  {
    std::ofstream blocker(env.path("results"));  // a file where the folder should be
  }
  auto p = sow();
  next_day(*p);
  // The save happens while the crop is being destroyed. An exception leaving a destructor would
  // end the whole program, so the failure has to become a message.
  EXPECT_NO_THROW(p.reset());
  bool said = false;
  // Compares just the start of the message, up to the path. The wording of the reason is left
  // open.
  for (const std::string& m : written()) said = said || m.rfind("REDODEZ: sheet " + result_path, 0) == 0;
  EXPECT_TRUE(said);
}

// ---- a season of synthetic weather -------------------------------------------------------------
//
// A kind-1 crop (leaf-area mode 1) sown on 15.04.2011 grows 150 days on
// sinusoidal weather with drought indices that pass through their rules; the
// soil keeps its moisture and gets 0.3 kg nitrate a day. It emerges around
// day 20, reaches about 8 t/ha above ground, and is mature from about day 125
// on. The daily stage, above-ground dry matter, LAI and N uptake must stay as
// tests/fixtures/redodez_golden.csv holds them (relative 1e-9). After a
// reviewed change of the model:
//   GORVO_UPDATE_GOLDEN=1 build/test_crops --gtest_filter='RedodezOutputs.Golden*'

std::string golden_path() { return gorvo::test::TestEnv::source_dir() + "/tests/fixtures/redodez_golden.csv"; }

// A pure function of the day, with no random part, so each run sees the same season. The
// temperature wave starts from 0 at day 20 and peaks near 18 half a year later, with a ripple of 3
// degrees on top. edi runs between -2.0 and 1.2, awri between 30 and 190.
synthetic_day season_weather(int doy, int) {
  constexpr double pi = std::numbers::pi;
  synthetic_day d;
  d.lt = 9 - 9 * std::cos(2 * pi * (doy - 20) / 365) + 3 * std::sin(doy * 0.7);
  d.glob = 1200 - 1000 * std::cos(2 * pi * (doy - 172) / 365) + 300 * std::sin(doy * 1.3);
  d.edi = 1.6 * std::sin(doy / 9.0) - 0.4;
  d.awri = 110 + 80 * std::sin(doy / 13.0);
  return d;
}

TEST_F(RedodezOutputs, GoldenSeason) {
  weather->make = season_weather;
  set_soil(27, 11, 8);
  siwap_row row = default_siwap();
  for (const auto& [c, v] : std::vector<std::pair<std::string, std::string>>{
           {"AREAWTD", "1"}, {"AREAWT1", "0.003"}, {"AREAWT2", "0.003"}, {"PHOTSR", "14"}, {"NCT0", "0.5"},
           {"RIPING", "2300"}, {"ROOTING", "9000"}, {"BTEMP1", "3"}, {"WRLAI", "0.02"}})
    set_column(row, c, v);
  // The changed record has to be in place before the sowing.
  use_siwap(row);
  auto p = sow();
  std::ostringstream out;
  out << "day,devstg,w_above,lai,nupt\n";
  char line[200];
  for (int d = 1; d <= 150; ++d) {
    // The demand follows the leaf area reached so far: 0.5 without leaves, 4.0 at an index of 6.
    s.trnsp_soll = 0.5 + 3.5 * p->siwa_lai / 6;
    // next_day moves to the following day first, so the state gets the temperature of tag + 1, the
    // day about to be calculated.
    s.wett.lt = season_weather(s.ks.tag + 1, 2011).lt;
    s.ks.nin[1] += 0.3;
    next_day(*p);
    // Stops at the first bad day, and keeps NaN or infinity from being written into a regenerated
    // reference.
    ASSERT_TRUE(std::isfinite(p->w_above) && std::isfinite(s.nupt)) << d;
    // Twelve significant digits are finer than the relative tolerance of 1e-9, so the rounding in
    // the text can't cause a difference.
    std::snprintf(line, sizeof line, "%d,%.12g,%.12g,%.12g,%.12g\n", d, p->devstg, p->w_above, p->siwa_lai, s.nupt);
    out << line;
  }
  // Rewrites the reference when the variable is exactly 1. The test then reports itself as
  // skipped, since nothing has been compared.
  if (const char* u = std::getenv("GORVO_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::ofstream f(golden_path(), std::ios::binary | std::ios::trunc);
    f << out.str();
    GTEST_SKIP() << "regenerated " << golden_path();
  }
  std::ifstream f(golden_path());
  ASSERT_TRUE(f) << "no fixture " << golden_path();
  std::stringstream want;
  want << f.rdbuf();
  std::istringstream a(want.str()), b(out.str());
  std::string la, lb;
  int n = 0;
  // The fixture leads the loop, so a run with fewer days fails at once. The header line must match
  // exactly; the lines after it are compared number by number.
  while (std::getline(a, la)) {
    ASSERT_TRUE(std::getline(b, lb)) << "fewer days than the fixture";
    if (n++ == 0) {
      ASSERT_EQ(la, lb);
      continue;
    }
    std::istringstream ca(la), cb(lb);
    std::string va, vb;
    while (std::getline(ca, va, ',') && std::getline(cb, vb, ',')) {
      const double x = std::stod(va), y = std::stod(vb);
      // The tolerance is relative above 1 and absolute below it: a value of 8000 may differ by
      // 8e-6, a value of 0.02 by 1e-9.
      EXPECT_NEAR(y, x, 1e-9 * std::max(1.0, std::fabs(x))) << "day line " << n - 1 << ": " << lb;
    }
  }
  // One header and 150 days. This also catches a fixture that was cut short, which the loop alone
  // would accept.
  EXPECT_EQ(n, 151);
}

}  // namespace
}  // namespace redodez_test
