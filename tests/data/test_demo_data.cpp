// The demo data set: loads data/schema.sql and data/demo/*.sql the way scripts/demo does
// (sqlite3 CLI, -bail, file-name order) and checks the facts a demo run and the workbench
// rely on, plus the weather-generator file DEM.per as the run's reader takes it.
#include "gorvo_build_paths.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The compiled-in path applies only when the variable is unset. A variable set to an empty text is
// taken as it is, and the data paths built from it would then start at the root directory.
QString sourceDir() {
  // ctest passes the tree in the environment; a binary started by hand falls back to the build's.
  return qEnvironmentVariable("GORVO_SOURCE_DIR", QStringLiteral(GORVO_SOURCE_DIR));
}

// One database serves the whole suite: it is built once before the first test, and the tests only
// read from it, so their order does not matter. A test that writes would break this and needs its
// own database.
class DemoData : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this function only, which leaves the named connection missing or
  // closed. SetUp looks for exactly that state, so a test never queries a half-built database.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    const QString src = sourceDir();
    const QString dbPath = dir_->filePath("demo.db");

    // The schema is read outside the transaction and the data files inside one, so the many
    // inserts share a single commit. The quotes around the paths keep a source directory with
    // blanks in its name working.
    QString script = ".read \"" + src + "/data/schema.sql\"\nBEGIN;\n";
    const QStringList files =
        QDir(src + "/data/demo").entryList({"*.sql"}, QDir::Files, QDir::Name);
    // A wrong source directory also gives an empty list, so this stops the run before an empty
    // database could be taken for the demo data.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) script += ".read \"" + src + "/data/demo/" + f + "\"\n";
    script += "COMMIT;\n";

    QProcess sqlite;
    // With -bail the shell stops at the first failing statement; without it the shell would go on
    // with the next one and load part of the data.
    sqlite.start("sqlite3", {"-bail", dbPath});
    ASSERT_TRUE(sqlite.waitForStarted()) << "sqlite3 CLI not found";
    sqlite.write(script.toUtf8());
    // The shell reads its input up to the end of the stream. Without closing the channel it would
    // keep waiting for more, and the wait below would run into its limit of five minutes.
    sqlite.closeWriteChannel();
    ASSERT_TRUE(sqlite.waitForFinished(300000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    ASSERT_EQ(sqlite.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    // The connection is opened after the shell has ended, so the file is complete and no second
    // process holds it. The connection has a name of its own and leaves Qt's default connection
    // alone.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kConnection);
    db.setDatabaseName(dbPath);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
  }

  static void TearDownTestSuite() {
    // The handle is a temporary that is gone at the end of this statement. A QSqlDatabase copy
    // still alive at removeDatabase would make Qt warn that the connection is in use. The
    // directory goes last, because deleting it removes the database file.
    QSqlDatabase::database(kConnection).close();
    QSqlDatabase::removeDatabase(kConnection);
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    // The second argument keeps Qt from opening the connection as a side effect of asking for it.
    // A failed build is thus reported once, in the suite setup, and the tests show up as skipped.
    if (!QSqlDatabase::database(kConnection, false).isOpen()) GTEST_SKIP() << "demo database not built";
  }

  // Rows of a query with bound positional values; every row as a list of variants.
  static std::vector<QVariantList> rows(const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q(QSqlDatabase::database(kConnection));
    // ASSERT needs a function returning void, so this helper uses EXPECT and carries on. After a
    // refused statement the result is empty, which is why callers check the size before they index
    // a row.
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    for (const QVariant& a : args) q.addBindValue(a);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    std::vector<QVariantList> out;
    while (q.next()) {
      QVariantList r;
      for (int i = 0; i < q.record().count(); ++i) r << q.value(i);
      out.push_back(r);
    }
    return out;
  }

  // Without a row the result is an invalid QVariant, which toInt() turns into 0 and toString()
  // into an empty text.
  static QVariant scalar(const QString& sql, const QVariantList& args = {}) {
    const auto r = rows(sql, args);
    return r.empty() ? QVariant() : r.front().front();
  }

  static constexpr const char* kConnection = "demo_data_test";
  static QTemporaryDir* dir_;
};

QTemporaryDir* DemoData::dir_ = nullptr;

TEST_F(DemoData, WeatherHasOneRowPerDayFrom2001To2010) {
  // Ten years of 365 days plus the leap days of 2004 and 2008 make 3652. The same number of
  // distinct DEM dates rules out a second station and doubled days, and with the first and last
  // date below it leaves no room for a gap.
  EXPECT_EQ(scalar("select count(*) from gvo_cldat").toInt(), 3652);
  EXPECT_EQ(scalar("select count(distinct DATUM) from gvo_cldat where wstat = 'DEM'").toInt(), 3652);
  EXPECT_EQ(scalar("select min(DATUM) from gvo_cldat").toString(), "2001-01-01");
  EXPECT_EQ(scalar("select max(DATUM) from gvo_cldat").toString(), "2010-12-31");
  // the station-year key and the daily kind
  EXPECT_EQ(scalar("select count(*) from gvo_cldat where WIDX <> 'DEM_' || substr(DATUM, 1, 4)"
                   " or KIND is not null").toInt(), 0);
  EXPECT_EQ(scalar("select count(*) from gvo_cldat where LTMIN > LTEM or LTMAX < LTEM"
                   " or NIED < 0").toInt(), 0);
}

TEST_F(DemoData, EveryYearHasPlausibleRainAndTemperature) {
  const auto years = rows("select substr(DATUM, 1, 4), sum(NIED), avg(LTEM) from gvo_cldat"
                          " group by 1 order by 1");
  // The rows are read by position below, and a year missing from the table would simply not appear
  // as a group, so the count is checked first.
  ASSERT_EQ(years.size(), 10u);
  for (const auto& y : years) {
    SCOPED_TRACE(y[0].toString().toStdString());
    EXPECT_GE(y[1].toDouble(), 450.0);
    EXPECT_LE(y[1].toDouble(), 800.0);
    EXPECT_GE(y[2].toDouble(), 7.5);
    EXPECT_LE(y[2].toDouble(), 10.5);
  }
}

TEST_F(DemoData, EveryMonthHasTwoWetAndTwoDryDays) {
  // the generator-parameter estimation stops on a month with fewer
  const auto months = rows("select substr(DATUM, 1, 7), sum(NIED > 0.01), sum(NIED <= 0.01)"
                           " from gvo_cldat group by 1");
  // Ten years of twelve months. The group key is year and month, so a wet March 2001 cannot make
  // up for a dry March 2002. The comparisons yield 0 or 1, so their sums count days.
  ASSERT_EQ(months.size(), 120u);
  for (const auto& m : months) {
    SCOPED_TRACE(m[0].toString().toStdString());
    EXPECT_GE(m[1].toInt(), 2);
    EXPECT_GE(m[2].toInt(), 2);
  }
}

TEST_F(DemoData, MissingRadiationComesWithSunshineHours) {
  // GLOB = -999 marks a day without measured radiation. Some such days must exist, or the next
  // check would hold simply because it had no rows to look at.
  EXPECT_GE(scalar("select count(*) from gvo_cldat where GLOB = -999").toInt(), 2);
  EXPECT_EQ(scalar("select count(*) from gvo_cldat where GLOB = -999"
                   " and not (SONN > 0 and SONN < 17)").toInt(), 0);
  // every other day lies within the radiation bounds the run's generator uses
  EXPECT_EQ(scalar("select count(*) from gvo_cldat where GLOB <> -999"
                   " and (GLOB < 116 or GLOB > 3318 or SONN is not null)").toInt(), 0);
}

TEST_F(DemoData, ResultDefinitionsAreCompleteWithTheDefaultSelection) {
  EXPECT_EQ(scalar("select count(*) from GVO_RSLT").toInt(), 106);
  // Equal totals with and without distinct mean that no result number is empty or used twice.
  EXPECT_EQ(scalar("select count(distinct RESULTNR) from GVO_RSLT").toInt(), 106);
  EXPECT_EQ(scalar("select count(*) from GVO_RSLT where ITEM_IX between 1 and 102").toInt(), 102);
  EXPECT_EQ(scalar("select count(*) from GVO_RSLT where AUSWAHL not in ('*', ' ')"
                   " or I_TYPE not in (0, 1, 2)").toInt(), 0);

  // A set makes the comparison independent of the order in which the database returns the rows.
  std::set<int> marked;
  for (const auto& r : rows("select RESULTNR from GVO_RSLT where AUSWAHL = '*'")) marked.insert(r[0].toInt());
  const std::set<int> expected{92, 102, 103, 106, 107, 109, 110, 112, 113, 114, 116, 122, 128, 139, 201, 202};
  EXPECT_EQ(marked, expected);

  // registration order, type letters and the exact strings (blanks are part of them)
  struct Row { int item; int nr; const char* name; const char* unit; int type; const char* remark; };
  // Blanks count in these texts: the remarks of items 83 and 97 end in one, and that of item 37
  // has two in a row. Trimming them here would make the comparison fail.
  const Row cases[] = {
      {1, 139, "C_MIN", "kg/ha", 1, "C-Mineralisation"},
      {4, 995, "CO2_mass", "kg/ha CO2", 0, "CO2-mass in soil pores (TGM)"},
      {13, 704, "BD_30", "g/cm³", 2, "BulkDens 0-3dm (SSD)"},
      {37, 940, "C_FOM_mic", "mg C/kg", 0, "FOM C in micro p.  (VESK)"},
      {74, 110, "SlT_0_3", "°C", 2, "soil temp. 0-30cm"},
      {83, 119, "NI_MIN", "kg/ha", 1, "mineral N Input "},
      {97, 140, "WSAS", "mm", 0, "water storage above soil "},
      {102, 0, "_dummy", "?", 1, "_dummy"},
  };
  for (const Row& c : cases) {
    SCOPED_TRACE(c.nr);
    const auto r = rows("select RESULTNR, RESULTAT, UNIT, I_TYPE, REMARK from GVO_RSLT where ITEM_IX = ?",
                        {c.item});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].toInt(), c.nr);
    EXPECT_EQ(r[0][1].toString(), QString::fromUtf8(c.name));
    // The units hold characters outside ASCII, such as the degree sign, so the literals are
    // decoded as UTF-8 before the comparison.
    EXPECT_EQ(r[0][2].toString(), QString::fromUtf8(c.unit));
    EXPECT_EQ(r[0][3].toInt(), c.type);
    EXPECT_EQ(r[0][4].toString(), QString::fromUtf8(c.remark));
  }
}

TEST_F(DemoData, ObservablesClassesAndMembership) {
  EXPECT_EQ(scalar("select count(*) from GVOPROP").toInt(), 54);
  EXPECT_EQ(scalar("select count(distinct item_ix) from GVOPROP").toInt(), 54);
  EXPECT_EQ(scalar("select count(*) from GVOPRCLASS").toInt(), 5);
  EXPECT_EQ(scalar("select group_concat(classname, '|') from"
                   " (select classname from GVOPRCLASS order by item_ix)").toString(),
            "nitro|SOM|environment|crop|my list");
  EXPECT_EQ(scalar("select count(*) from GVOCL2PR").toInt(), 25);
  // The left joins keep a membership row whose observable or class is missing and give it a null
  // partner, so the count is the number of dangling references.
  EXPECT_EQ(scalar("select count(*) from GVOCL2PR c"
                   " left join GVOPROP p on p.item_ix = c.prop_item"
                   " left join GVOPRCLASS k on k.item_ix = c.class_item"
                   " where p.item_ix is null or k.item_ix is null").toInt(), 0);

  const auto soilTemp = rows("select propname, shrtname, format, typ, propunit, adptbl from GVOPROP where item_ix = 9");
  ASSERT_EQ(soilTemp.size(), 1u);
  EXPECT_EQ(soilTemp[0][0].toString(), "soil temperature");
  EXPECT_EQ(soilTemp[0][2].toString(), "profil");
  EXPECT_EQ(soilTemp[0][3].toString(), "av");
  EXPECT_EQ(soilTemp[0][4].toString(), QString::fromUtf8("°C"));
  EXPECT_EQ(soilTemp[0][5].toInt(), 1);
  EXPECT_EQ(scalar("select propname from GVOPROP where item_ix = 69").toString(), "YldNofftake ");
}

TEST_F(DemoData, ManagementOfThePlotIsInDateOrder) {
  // The tail ends inside a where clause, so the queries below can append either an order by or a
  // further "and" condition.
  const QString plot = "from gvo_madat where FNAME = 'DEMO_' and SNR = 1 and UTLG = 0";
  const auto byKey = rows("select DATUM, MACODE " + plot + " order by \"KEY\"");
  // The comparison also fixes the order within a day: rows of the same date must have keys that
  // rise with MACODE.
  const auto byDate = rows("select DATUM, MACODE " + plot + " order by DATUM, MACODE");
  EXPECT_EQ(byKey.size(), 61u);
  EXPECT_EQ(byKey, byDate);
  // every crop stand ends before the next sowing: sowings and ends alternate
  int standing = 0;
  for (const auto& r : byKey) {
    const int code = r[1].toInt();
    // The counter moves between 0 and 1. The codes 1, 2, 12, 9 give 1, 0, 1, 0 and pass; 1, 12
    // gives 2 and fails, as does an end without a sowing, which gives -1. The counter is not put
    // right after a failure, so the first message is the one to look at.
    if (code == 1 || code == 12) {
      EXPECT_EQ(++standing, 1) << r[0].toString().toStdString();
    } else if (code == 2 || code == 9 || code == 0) {
      EXPECT_EQ(--standing, 0) << r[0].toString().toStdString();
    }
  }
  // a pesticide carries its amount in WERT2 as well
  EXPECT_EQ(scalar("select count(*) " + plot + " and MACODE = 8 and WERT2 <> ORIGWERT").toInt(), 0);
  // the typed N offtake of 2002 gives the per-mille ratio 1000 * 85 / 187 = 454.5 -> 455
  const auto typed = rows("select ORIGWERT, WERT2 " + plot + " and REIN = 'J'");
  ASSERT_EQ(typed.size(), 1u);
  // The check holds the rounded ratio of the two stored amounts, not the amounts themselves.
  EXPECT_EQ(std::lround(1000.0 * typed[0][0].toDouble() / typed[0][1].toDouble()), 455);
}

TEST_F(DemoData, MeasuredValuesReferToKnownPropertiesAndCarryTheirKey) {
  EXPECT_EQ(scalar("select count(*) from gvo_mvdat").toInt(), 53);
  EXPECT_EQ(scalar("select count(*) from gvo_mvdat m left join GVOPROP p on p.item_ix = m.M_IX"
                   " where p.item_ix is null").toInt(), 0);
  EXPECT_EQ(scalar("select count(*) from gvo_msdat").toInt(), 53);
  EXPECT_EQ(scalar("select count(*) from gvo_msdat where S_WERT <> -99").toInt(), 0);

  // DEMO_, plot 10 * 1 + 0, 1 March 2001, nitrate, layers 0 to 3
  const auto nitrate = rows("select DATUM, M_IX, S0, S1, M_WERT, KORREKTUR from gvo_msdat where ix = ?",
                            {"DEMO_ 10 20010301 1 0 3"});
  ASSERT_EQ(nitrate.size(), 1u);
  EXPECT_EQ(nitrate[0][0].toString(), "2001-03-01");
  // The key repeats the columns of its row: its fourth part is M_IX and its last two are S0 and
  // S1, here 1, 0 and 3.
  EXPECT_EQ(nitrate[0][1].toInt(), 1);
  EXPECT_EQ(nitrate[0][3].toInt(), 3);
  EXPECT_EQ(nitrate[0][5].toString(), "N");
  // N yield at the 2001 beet harvest, "layers" 0 to 1
  EXPECT_EQ(scalar("select M_IX from gvo_msdat where ix = ?", {"DEMO_ 10 20011010 20 0 1"}).toInt(), 20);
  // the two corrections
  EXPECT_EQ(scalar("select group_concat(ix, '|') from (select ix from gvo_msdat"
                   " where KORREKTUR <> 'N' order by ix)").toString(),
            "DEMO_ 10 20010301 7 0 3|DEMO_ 10 20050601 9 0 1");
}

TEST_F(DemoData, MaterialsAndTheManureSample) {
  EXPECT_EQ(scalar("select count(*) from GVOOPSPA where NAME = ?", {QString::fromUtf8("Rübenblatt")}).toInt(), 1);
  EXPECT_EQ(scalar("select count(*) from GVOOPSPA where ITEM_IX in (35, -1)").toInt(), 0);
  // the lab sample belongs to a "#"-tagged material whose tag is the sample's STX
  const auto sample = rows("select o.NAME, s.STX, s.TS_GEHALT from gvo_sldat s"
                           " join GVOOPSPA o on o.ITEM_IX = s.ops_id where s.fname = 'DEMO_'");
  ASSERT_EQ(sample.size(), 1u);
  // A sample with STX A7, for example, needs a material whose name ends in #A7.
  EXPECT_TRUE(sample[0][0].toString().endsWith("#" + sample[0][1].toString()));
  EXPECT_GT(sample[0][2].toDouble(), 1.0);  // per cent, not a fraction
}

TEST_F(DemoData, PlotSoilAndStationFitTogether) {
  const auto plot = rows("select STANDORT, WETTER from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0");
  ASSERT_EQ(plot.size(), 1u);
  EXPECT_EQ(plot[0][0].toString(), "LOESS1");
  EXPECT_EQ(plot[0][1].toString(), "DEM");
  EXPECT_EQ(scalar("select max(HORIZONT) from profile where PROFIL = 'LOESS1'").toInt(), 20);
  EXPECT_EQ(scalar("select count(*) from profile p left join GRVHRZN h on h.NAME = p.HORIZ_NAME"
                   " where p.PROFIL = 'LOESS1' and h.NAME is null").toInt(), 0);
  EXPECT_EQ(scalar("select count(*) from GVOAPARM where PARMSATZ = 'NORM'").toInt(), 1);
  EXPECT_EQ(scalar("select count(*) from GVOAKTION").toInt(), 17);
  // crops and materials referenced by the schedule exist
  EXPECT_EQ(scalar("select count(*) from gvo_madat m left join GVOPFLAN c on c.ITEM_IX = m.WERT1"
                   " where m.MACODE in (1, 2, 9) and c.ITEM_IX is null").toInt(), 0);
  // What WERT1 points to depends on MACODE: a material for code 3, a crop for the codes 1, 2 and 9
  // above.
  EXPECT_EQ(scalar("select count(*) from gvo_madat m left join GVOOPSPA o on o.ITEM_IX = m.WERT1"
                   " where m.MACODE = 3 and o.ITEM_IX is null").toInt(), 0);
}

// DEM.per as the run's reader takes it: 18 lines, twelve numbers on lines 1-17, one on line 18.
struct PerFile {
  std::vector<std::string> lines;
  std::vector<std::vector<double>> rows;  // lines 1-17
  double pWet0 = 0.0;
};

// A file that cannot be opened reads as empty and yields no lines, so callers must assert the
// number of lines or rows before indexing.
PerFile readPer(const QString& path) {
  PerFile p;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray all = f.readAll();
  EXPECT_TRUE(all.endsWith("\r\n"));
  for (const QByteArray& l : all.split('\n')) {
    // The piece after the last line feed is empty and is dropped here. A blank line inside the
    // file still holds its carriage return, so it is kept and counts as a line.
    if (l.isEmpty()) continue;
    EXPECT_TRUE(l.endsWith('\r'));
    p.lines.push_back(l.chopped(1).toStdString());
  }
  for (size_t i = 0; i < p.lines.size() && i < 17; ++i) {
    std::vector<double> v;
    for (const QByteArray& t : QByteArray::fromStdString(p.lines[i]).split(' ')) {
      // Padding and the blank that ends a line give empty pieces between the numbers.
      if (t.isEmpty()) continue;
      bool ok = false;
      // The value is stored even when the text is no number, so the columns after it keep their
      // month.
      v.push_back(t.toDouble(&ok));
      EXPECT_TRUE(ok) << "line " << i + 1 << ": " << t.toStdString();
    }
    p.rows.push_back(v);
  }
  if (p.lines.size() >= 18) p.pWet0 = QByteArray::fromStdString(p.lines[17]).trimmed().toDouble();
  return p;
}

TEST_F(DemoData, WeatherGeneratorFilePassesTheReadersChecks) {
  const PerFile per = readPer(sourceDir() + "/data/demo/DEM.per");
  ASSERT_EQ(per.lines.size(), 18u);
  for (size_t i = 0; i < 17; ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(per.rows[i].size(), 12u);
    EXPECT_EQ(per.lines[i].size(), 96u);  // twelve fields of 7 characters, each followed by a blank
  }
  EXPECT_EQ(per.lines[17].size(), 7u);
  // These are line numbers of the file, hence the minus one on access.
  for (int row : {3, 4, 7, 8, 11, 12})
    for (double v : per.rows[row - 1]) EXPECT_GT(v, 1e-10) << "row " << row;
  for (double r0 : per.rows[12]) EXPECT_GT(std::fabs(1.0 - r0 * r0), 1e-10);
  EXPECT_GT(per.pWet0, 0.0);
  for (int row : {9, 10})
    for (double v : per.rows[row - 1]) {
      EXPECT_GT(v, 0.0);
      EXPECT_LT(v, 1.0);
    }
  // the generator factors each month's innovation covariance when it makes a year; a singular
  // one stops the run, so every month's lag-0/lag-1 correlations must give a valid factor
  for (int m = 0; m < 12; ++m) {
    const double r0 = per.rows[12][m], m11 = per.rows[13][m], m12 = per.rows[14][m],
                 m21 = per.rows[15][m], m22 = per.rows[16][m];
    // d is the determinant of the lag-0 matrix M0 with ones on the diagonal and r0 beside it. The
    // a values are the lag-1 matrix times the inverse of M0, and the s values are M0 minus that
    // product times the transposed lag-1 matrix.
    const double d = 1.0 - r0 * r0;
    const double a11 = (m11 - r0 * m12) / d, a12 = (m12 - r0 * m11) / d;
    const double a21 = (m21 - r0 * m22) / d, a22 = (m22 - r0 * m21) / d;
    const double s11 = 1.0 - (a11 * m11 + a12 * m12);
    const double s12 = r0 - (a11 * m21 + a12 * m22);
    const double s22 = 1.0 - (a21 * m21 + a22 * m22);
    // s11 is the first pivot of the factor and the divisor in the next line; both pivots must be
    // positive. With r0 = 0.5 and lag-1 values of zero the pivots are 1 and 1 - 0.25 = 0.75.
    ASSERT_GT(s11, 0.0) << "month " << m + 1;
    EXPECT_GT(s22 - s12 * s12 / s11, 1e-20) << "month " << m + 1;
  }
}

TEST_F(DemoData, WeatherGeneratorFileIsEstimatedFromTheDemoWeather) {
  const PerFile per = readPer(sourceDir() + "/data/demo/DEM.per");
  ASSERT_EQ(per.rows.size(), 17u);
  // line 18: share of wet days among all December days
  EXPECT_NEAR(per.pWet0, scalar("select avg(NIED > 0.01) from gvo_cldat where substr(DATUM, 6, 2) = '12'").toDouble(),
              0.0001);
  // lines 1 and 2: mean temperature of wet and dry days per month
  const auto means = rows("select cast(substr(DATUM, 6, 2) as integer), NIED > 0.01, avg(LTEM)"
                          " from gvo_cldat group by 1, 2");
  // Twelve months, each with a wet and a dry group; a month lacking one of them would shorten the
  // result.
  ASSERT_EQ(means.size(), 24u);
  for (const auto& m : means) {
    const int month = m[0].toInt();
    const bool wet = m[1].toInt() != 0;
    EXPECT_NEAR(per.rows[wet ? 0 : 1][month - 1], m[2].toDouble(), 0.0001) << "month " << month;
  }
  // Weibull law in the reader's sense, P(amount > y) = exp(-alpha * y^beta): its mean wet-day
  // amount alpha^(-1/beta) * Gamma(1 + 1/beta) is that of the data (the writer's alpha, a
  // different power of the fit, would be off by a factor of about three)
  const auto amounts = rows("select cast(substr(DATUM, 6, 2) as integer), avg(NIED) from gvo_cldat"
                            " where NIED > 0.01 group by 1");
  ASSERT_EQ(amounts.size(), 12u);
  for (const auto& a : amounts) {
    const int m = a[0].toInt() - 1;
    const double alpha = per.rows[10][m], beta = per.rows[11][m];
    // With alpha = 0.5 and beta = 1 the mean is 2 * Gamma(2) = 2.
    const double mean = std::pow(alpha, -1.0 / beta) * std::tgamma(1.0 + 1.0 / beta);
    // The fitted law need not reproduce the mean exactly, so a ratio between 0.8 and 1.2 is
    // accepted.
    EXPECT_NEAR(mean / a[1].toDouble(), 1.0, 0.2) << "month " << m + 1;
  }
}

}  // namespace
