// The parameter-database schema: a new database made from data/schema.sql holds every table the
// program names (in any spelling), the optional columns with the defaults that keep their
// "column absent" behaviour, ISO date checks, case-insensitive keys and the auto numbers.
#include "gorvo_build_paths.h"
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// GoogleTest makes a new fixture object for each test, so each one has its own directory and its
// own freshly built database. The tests may therefore insert, delete and provoke errors without
// regard to one another, at the price of one sqlite3 run per test.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("schema.db"));

    // The way a database is made from the file on the command line.
    QProcess sqlite;
    // The input file has to be set before the start. The process then reads the schema directly
    // from it and meets the end of the file by itself, so no write channel needs closing.
    sqlite.setStandardInputFile(QStringLiteral(GORVO_SOURCE_DIR "/data/schema.sql"));
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path});
    ASSERT_TRUE(sqlite.waitForStarted()) << "the sqlite3 command is needed (scripts/setup)";
    // Up to one minute. On a timeout the assertion ends SetUp before a connection exists, and the
    // test body is not run.
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    const QString errors = QString::fromUtf8(sqlite.readAllStandardError());
    ASSERT_EQ(sqlite.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(sqlite.exitCode(), 0) << errors.toStdString();
    // Stricter than the exit code: a warning on the error stream fails the test even when the
    // shell reports success.
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();

    // addDatabase replaces a connection that already has the given name, so a fresh UUID keeps one
    // test from taking over another's connection. The name is set only once the file has been
    // built, and TearDown relies on that.
    conn_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn_);
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
  }

  void TearDown() override {
    // TearDown also runs after a failed SetUp. An empty name means that no connection was
    // registered and nothing has to be closed.
    if (conn_.isEmpty()) return;
    // The connection is closed and removed here, before the fixture's members are destroyed, so
    // the database file is no longer in use when dir_ deletes its directory. The false keeps Qt
    // from opening the connection again just to close it.
    QSqlDatabase::database(conn_, false).close();
    QSqlDatabase::removeDatabase(conn_);
  }

  // Runs one statement; false (with the database's text in *error) when it is refused.
  bool exec(const QString& sql, const QVariantList& binds = {}, QString* error = nullptr) {
    QSqlQuery q(QSqlDatabase::database(conn_, false));
    // SQLite reports an unknown table or column and a syntax error when preparing, but a violated
    // constraint only when executing. Both end in false, so a caller that expects a refusal should
    // look at the error text when the result surprises.
    if (!q.prepare(sql)) {
      if (error) *error = q.lastError().text();
      return false;
    }
    for (const QVariant& v : binds) q.addBindValue(v);
    const bool ok = q.exec();
    if (!ok && error) *error = q.lastError().text();
    return ok;
  }

  // First value of the first row; an invalid QVariant when there is no row.
  QVariant scalar(const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(QSqlDatabase::database(conn_, false));
    // Unlike exec(), a refused statement is a test failure here. The function returns a value, so
    // it cannot use ASSERT and goes on with an empty result.
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant& v : binds) q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    // A stored null comes back as a null value as well, so callers that must tell null from 0 test
    // isNull() before converting.
    return q.next() ? q.value(0) : QVariant();
  }

  // SQLite keeps this number per connection, so it has to be asked on the connection that did the
  // insert. A delete does not change it; the next successful insert does.
  QVariant last_insert_id() {
    QSqlQuery q(QSqlDatabase::database(conn_, false));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT last_insert_rowid()")));
    return q.next() ? q.value(0) : QVariant();
  }

  // Takes the first column only, in the order the query delivers the rows; a query whose order
  // matters needs its own order by.
  QStringList strings(const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(QSqlDatabase::database(conn_, false));
    EXPECT_TRUE(q.prepare(sql));
    for (const QVariant& v : binds) q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
  }

  bool has_table(const QString& name) {
    // Views count as well, because a statement that reads a name does not care which of the two
    // stands behind it. The catalogue keeps a name as it was written in the schema, so the
    // comparison has to ignore case explicitly.
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') "
                                 "AND name = ? COLLATE NOCASE"),
                  {name})
               .toInt() == 1;
  }

  bool has_column(const QString& table, const QString& column) {
    return scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"),
                  {table, column})
               .toInt() == 1;
  }

  // The directory and the database in it vanish with the fixture object, after TearDown has
  // released the connection.
  QTemporaryDir dir_;
  // Empty until a connection has been registered under this name.
  QString conn_;
};

TEST_F(SchemaTest, HoldsDefinitionsOnly) {
  // Names beginning with sqlite_ belong to the database engine itself, such as the sqlite_sequence
  // table it keeps for auto numbers.
  const QStringList tables = strings(QStringLiteral(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
  // A lower bound rather than an exact count lets the schema grow without a change here, yet keeps
  // the loop from passing on an almost empty database.
  ASSERT_GT(tables.size(), 60);
  for (const QString& t : tables) {
    // A table name cannot be a bound value, so it is put into the text, in double quotes in case
    // it is a reserved word.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(t)).toInt(), 0) << t.toStdString();
  }
}

// Every table the program opens or expects, in the spellings its statements use.
TEST_F(SchemaTest, EveryTableExistsWhateverItsSpelling) {
  // The mixed case is deliberate and must not be tidied up: has_table() ignores case, just as
  // SQLite does when it resolves a table name. A new table that the program names belongs in this
  // list.
  const char* const names[] = {
      // parameter tables
      "GVOaparm", "gvopflan", "gvoopspa", "GVOMINDG", "GVOAGCHM", "GVOTILLDEV", "GVODEVPA", "GVOSSDPA",
      "GVO_vesk", "GVOLIVES", "gvogras", "GVObtprm", "gvotgprm", "GVOAKTION", "gvo_rslt", "gvosiwap",
      "GVOWWPRM", "gvoZFPRM", "Sbacrop", "Sbamanure", "Sbasoil", "sbaomdef", "PROFILE", "grvhrzn",
      "van_genuchten", "grv_mwcl", "grv_mwml", "pradomix_poplist", "pdx_crop", "pradomix_par",
      "gvoforst", "gvolwprm", "gvokfprm",
      // user data
      "gvo_FxDat", "gvo_MADAT", "GVO_CLDAT", "GVO_MVDat", "gvo_msdaT", "GVO_MHDAT", "gvo_mgdat",
      "bad_mvdat", "gvo_SLdat",
      // networks and regions
      "net", "gvo_link", "netplot", "netsoil", "netclim", "gvo_madat_f", "gvo_mplot", "gvo_gsdat",
      "gvo_simob", "gvo_sob2gis", "SIM_SCEN", "SCE_X_MKML", "RSLTOBJ",
      // model results and debug
      "pdx_simres", "REDODEZ_DEBUG",
      // auxiliary tables of the start-up check, work tables
      "gvorslt_lists", "gvorslt_selection", "gvoprclass", "gvocl2pr", "gvoprop", "gvo_obsch", "gvo_obslt",
      "GVO_explain", "tmphrzn"};
  // EXPECT lets the loop go on, so one run lists all missing tables and not just the first.
  for (const char* name : names) EXPECT_TRUE(has_table(QString::fromLatin1(name))) << name;

  // Result tables are made per run, work tables of the regional runs per use.
  EXPECT_FALSE(has_table(QStringLiteral("tmp_mgdat")));
  EXPECT_FALSE(has_table(QStringLiteral("tmp_get_res")));
  // In LIKE a bare underscore stands for any character, so RS_% would also match RSLTOBJ, which
  // has to exist. The escape makes the underscore literal: RS_1 would be found, RSLTOBJ is not.
  EXPECT_TRUE(strings(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'RS\\_%' ESCAPE '\\'"))
                  .isEmpty());
}

TEST_F(SchemaTest, NamedColumnsExist) {
  // Pairs of table and column. The column reaches the query as a bound value, so reserved words
  // and the name with a blank in it need no quoting here.
  const std::pair<const char*, const char*> cases[] = {
      // columns the start-up check would otherwise add
      {"GVOPFLAN", "source"}, {"GVOPFLAN", "dm_nat"}, {"GVOOPSPA", "source"}, {"GVO_RSLT", "remark"},
      // optional columns whose presence switches behaviour
      {"gvo_fxdat", "WMZ"}, {"gvo_fxdat", "STOPDAT"}, {"gvo_fxdat", "SIMSTAND"}, {"GVOPFLAN", "HI"},
      {"GVOPFLAN", "LMNR"}, {"GVOPFLAN", "CZEP"}, {"GVOPFLAN", "ZETB"}, {"GVOOPSPA", "p_l"},
      {"GVOOPSPA", "p_s"}, {"GVOMINDG", "NINHITI"}, {"GVOTILLDEV", "EFFECT"}, {"GVOAPARM", "DNG_EFF"},
      {"GVOAPARM", "N_IM_SOM"}, {"GVOAPARM", "N_IM_BEW"}, {"GVOAPARM", "eta_r_om"}, {"GVOAPARM", "K_MULCH"},
      {"GVOSIWAP", "enable_autofert"}, {"GVOSIWAP", "WSTRESS"}, {"GVOSIWAP", "step5"}, {"GVOSIWAP", "TKMIN"},
      {"GVOBTPRM", "profile"}, {"GRVHRZN", "RELROOTRES"}, {"GRVHRZN", "STONE_CONT"}, {"GRVHRZN", "ARD"},
      {"GRVHRZN", "CIP"}, {"GRVHRZN", "CIM"}, {"profile", "DR_EFFCT"}, {"profile", "DR_DEPTH"},
      {"gvo_madat", "SPEC"}, {"gvo_cldat", "SONN"}, {"gvo_cldat", "NCGW"}, {"gvo_cldat", "AWRI"},
      // the monthly-row marker of the climate table
      {"gvo_cldat", "KIND"},
      // reserved words and odd names
      {"grv_mwcl", "INDEX"}, {"grv_mwml", "INDEX"}, {"grv_mwml", "kurzbez"}, {"pradomix_par", "mindage repro"},
      {"pradomix_par", "of"}, {"pradomix_par", "m"}, {"van_genuchten", "m"}, {"gvo_madat", "KEY"},
      {"gvo_mvdat", "key"}, {"gvo_mvdat", "FIRST"}, {"gvo_gsdat", "range"}, {"GVOAKTION", "action"},
      {"GVOPROP", "format"}, {"SIM_SCEN", "start"}, {"SIM_SCEN", "stop"}, {"GVO_OBSLT", "start"},
      // a sample of the rest
      {"gvo_fxdat", "GEOBREITE"}, {"gvo_mgdat", "patch"}, {"gvo_mgdat", "ix"}, {"gvo_sldat", "STX"},
      {"SIM_SCEN", "stc_file"}, {"SIM_SCEN", "stc"}, {"RSLTOBJ", "OBJEKTNR"}, {"RSLTOBJ", "AUSWAHL"},
      {"gvolwprm", "XW"}, {"gvokfprm", "MAIWUCHS"}, {"gvoforst", "conf_item"}, {"gvo_link", "gvo_call"},
      {"netplot", "srecno"}, {"GVODEVPA", "permanent_traffic_lanes"}, {"GVOTGPRM", "leak_N2O"}};
  // As with the tables, a missing column does not end the loop, and the message names it as
  // table.column.
  for (const auto& [table, column] : cases) {
    EXPECT_TRUE(has_column(QString::fromLatin1(table), QString::fromUtf8(column))) << table << "." << column;
  }
}

// A row that does not give an optional column behaves as if the column were absent.
TEST_F(SchemaTest, OptionalColumnsDefaultToTheirAbsentBehaviour) {
  // One column with the value it must hold after an insert that does not mention it. An empty pair
  // of braces builds an invalid QVariant and stands for null.
  struct expectation {
    const char* column;
    QVariant value;  // invalid = NULL
  };
  // The insert should give only the columns the table demands, since a column named in it no
  // longer shows its default.
  struct row_case {
    const char* insert;
    const char* table;
    std::vector<expectation> expect;
  };
  // Each table appears in one case only. The check reads the first row of the table without a
  // where clause, so a second insert into the same table could be judged by the first one's row.
  // Further columns of a table belong in its existing entry.
  const row_case cases[] = {
      {"INSERT INTO GVOAPARM (ITEM_IX, PARMSATZ) VALUES (1, 'NORM')", "GVOAPARM",
       {{"DNG_EFF", 1.0}, {"NIT1", 40.0}, {"NIT2", 90.0}, {"K_MULCH", 0.0}, {"N_IM_SOM", {}}, {"N_IM_BEW", {}},
        {"eta_l_cr", 0.5}, {"eta_l_om", 0.4}, {"eta_r_cr", 0.7}, {"eta_r_om", 0.55}}},
      {"INSERT INTO GVOPFLAN (ITEM_IX, NAME) VALUES (1, 'potatoes')", "GVOPFLAN",
       {{"MODELL", QStringLiteral("GORVO_S")}, {"LMNR", 0.25}, {"HI", 0.0}, {"CZEP", {}}, {"ZETB", {}},
        {"KOP_IX", -99}, {"EWR_IX", -99}, {"GRD_IX", -99}}},
      {"INSERT INTO GVOOPSPA (ITEM_IX, NAME) VALUES (1, 'straw')", "GVOOPSPA",
       {{"p_l", 0.5}, {"p_s", 0.5}, {"OD", 0}}},
      {"INSERT INTO GVOMINDG (ITEM_IX, NAME) VALUES (1, 'urea')", "GVOMINDG", {{"NINHITI", 99.0}}},
      {"INSERT INTO GVOTILLDEV (ITEM_IX, NAME) VALUES (1, 'plough')", "GVOTILLDEV", {{"EFFECT", {}}}},
      {"INSERT INTO GVOSSDPA (ITEM_IX) VALUES (1)", "GVOSSDPA", {{"f_bioturb", 0.001}}},
      {"INSERT INTO GVOSIWAP (ITEM_IX, NAME) VALUES (1, 'beet')", "GVOSIWAP",
       {{"LEGUM", 0}, {"enable_autofert", 0}, {"WSTRESS", 1.0}}},
      {"INSERT INTO GVOBTPRM (VERSION, MODEL, P_NAME, VALUE) VALUES (2, 'high_1', 'F_BT', 0.3)", "GVOBTPRM",
       {{"profile", QStringLiteral("*")}}},
      {"INSERT INTO GRVHRZN (NAME) VALUES ('Ap_L')", "GRVHRZN",
       {{"RELROOTRES", 0.0}, {"STONE_CONT", 0.0}, {"ARD", -99.0}, {"CIP", 0.05}, {"CIM", QStringLiteral("PS")},
        {"HYDROMORPH", 0}, {"KRUME", 0}}},
      {"INSERT INTO profile (PROFIL) VALUES ('LOESS1')", "profile", {{"DR_EFFCT", 0.0}, {"HORIZONT", {}}}},
      {"INSERT INTO gvo_fxdat (fname, SNR) VALUES ('DEMO_', 1)", "gvo_fxdat",
       {{"UTLG", 0}, {"WMZ", 0.0}, {"STOPDAT", {}}}},
      {"INSERT INTO gvo_madat (FNAME, SNR, DATUM, MACODE) VALUES ('DEMO_', 1, '2001-03-01', 4)", "gvo_madat",
       {{"SPEC", {}}, {"REIN", QStringLiteral("N")}}},
      {"INSERT INTO GVO_RSLT (RESULTNR, RESULTAT) VALUES (139, 'C_MIN')", "GVO_RSLT",
       {{"REMARK", {}}, {"AUSWAHL", QStringLiteral(" ")}}},
      {"INSERT INTO gvo_msdat (fname, SNR, DATUM, M_IX, ix) VALUES ('DEMO_', 1, '2001-03-01', 1, 'k')",
       "gvo_msdat", {{"S_WERT", -99.0}, {"KORREKTUR", QStringLiteral("N")}}},
      {"INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED) VALUES ('DEM', '2001-03-01', 4.0, 0.0)", "gvo_cldat",
       {{"KIND", {}}, {"GLOB", {}}, {"GWD", {}}, {"NCGW", {}}}},
  };
  for (const row_case& c : cases) {
    QString error;
    // The insert is a check of its own: it shows that the columns left out are really optional. A
    // refusal ends the test, because there would be no row to read.
    ASSERT_TRUE(exec(QString::fromLatin1(c.insert), {}, &error)) << c.insert << ": " << error.toStdString();
    for (const expectation& e : c.expect) {
      const QVariant got =
          scalar(QStringLiteral("SELECT \"%1\" FROM \"%2\"").arg(QLatin1String(e.column), QLatin1String(c.table)));
      const std::string where = std::string(c.table) + "." + e.column;
      // The type of the expected value picks the comparison: null, text, or number for the rest.
      if (!e.value.isValid()) {
        EXPECT_TRUE(got.isNull()) << where << " = " << got.toString().toStdString();
      } else if (e.value.typeId() == QMetaType::QString) {
        EXPECT_EQ(got.toString(), e.value.toString()) << where;
      } else {
        ASSERT_FALSE(got.isNull()) << where;
        // Whole numbers are compared as doubles too, which is exact for values as small as -99, so
        // integer and real columns share one branch.
        EXPECT_DOUBLE_EQ(got.toDouble(), e.value.toDouble()) << where;
      }
    }
  }
}

// Statements in order on one database: what the constraints let in and what they refuse.
TEST_F(SchemaTest, ConstraintsGuardDatesBooleansAndKeys) {
  // One statement and whether the database must accept it.
  struct step {
    const char* sql;
    bool accepted;
  };
  // The order matters: an accepted row stays and is what a later one collides with. The plot of
  // 'demo_' with UTLG 0 is refused because the step before it stored 'DEMO_' with the default UTLG
  // of 0. The accepted monthly row of 1 March shows that a daily and a monthly row may share
  // station and date, and the same row again is refused. UTLG 10 is refused as well; in a plot
  // number formed as 10 * SNR + UTLG, part 10 of plot 1 would give 20, just like part 0 of plot 2.
  const step steps[] = {
      // dates are ISO texts
      {"INSERT INTO gvo_madat (FNAME, SNR, DATUM, MACODE) VALUES ('DEMO_', 1, '2001-03-01', 4)", true},
      {"INSERT INTO gvo_madat (FNAME, SNR, DATUM, MACODE) VALUES ('DEMO_', 1, '01.03.2001', 4)", false},
      {"INSERT INTO gvo_madat (FNAME, SNR, DATUM, MACODE) VALUES ('DEMO_', 1, '2001-03-01T00:00:00', 4)", false},
      {"INSERT INTO gvo_madat (FNAME, SNR, DATUM, MACODE) VALUES ('DEMO_', 1, '3/1/2001', 4)", false},
      {"INSERT INTO gvo_fxdat (fname, SNR, STARTDAT) VALUES ('DEMO_', 1, '01.01.2001')", false},
      {"INSERT INTO gvo_fxdat (fname, SNR, STARTDAT) VALUES ('DEMO_', 1, '2001-01-01')", true},
      // one plot per data set, field and part, whatever the case of the data set
      {"INSERT INTO gvo_fxdat (fname, SNR, UTLG) VALUES ('demo_', 1, 0)", false},
      {"INSERT INTO gvo_fxdat (fname, SNR, UTLG) VALUES ('DEMO_', 1, 1)", true},
      {"INSERT INTO gvo_fxdat (fname, SNR, UTLG) VALUES ('DEMO_', 1, 10)", false},
      // one daily row per station and day, monthly rows on the first of the month
      {"INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED) VALUES ('DEM', '2001-03-01', 4, 0)", true},
      {"INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED) VALUES ('dem', '2001-03-01', 5, 1)", false},
      {"INSERT INTO gvo_cldat (wstat, DATUM, KIND, LTEM, NIED, N) VALUES ('DEM', '2001-03-01', 'M', 4, 50, 12)",
       true},
      {"INSERT INTO gvo_cldat (wstat, DATUM, KIND, LTEM, NIED, N) VALUES ('DEM', '2001-03-01', 'M', 4, 50, 12)",
       false},
      {"INSERT INTO gvo_cldat (wstat, DATUM, KIND, LTEM, NIED, N) VALUES ('DEM', '2001-04-15', 'M', 4, 50, 12)",
       false},
      {"INSERT INTO gvo_cldat (wstat, DATUM, KIND, LTEM, NIED) VALUES ('DEM', '2001-04-01', 'X', 4, 50)", false},
      // booleans are 0/1, not the -1 of older databases
      {"INSERT INTO GVOOPSPA (ITEM_IX, NAME, OD) VALUES (10, 'cattle manure', -1)", false},
      {"INSERT INTO GVOOPSPA (ITEM_IX, NAME, OD) VALUES (10, 'cattle manure', 1)", true},
      {"INSERT INTO GRVHRZN (NAME, KRUME) VALUES ('Ap_L', 2)", false},
      // text keys of the measured values are unique and required
      {"INSERT INTO gvo_msdat (fname, SNR, DATUM, M_IX, ix) VALUES ('DEMO_', 1, '2001-03-01', 1, 'DEMO_ 10 20010301 1 0 3')",
       true},
      {"INSERT INTO gvo_msdat (fname, SNR, DATUM, M_IX, ix) VALUES ('DEMO_', 1, '2001-03-01', 1, 'DEMO_ 10 20010301 1 0 3')",
       false},
      {"INSERT INTO gvo_msdat (fname, SNR, DATUM, M_IX) VALUES ('DEMO_', 1, '2001-03-01', 1)", false},
      {"INSERT INTO gvo_mhdat (fname, SNR, DATUM, M_IX, ix) VALUES ('DEMO_', 1, '2001-03-01', 1, 'K')", true},
      {"INSERT INTO gvo_mhdat (fname, SNR, DATUM, M_IX, ix) VALUES ('DEMO_', 1, '2001-03-01', 1, 'K')", false},
      // patch values entered by hand come without a key
      {"INSERT INTO gvo_mgdat (fname, patch, DATUM, M_IX) VALUES ('DEMO_', 3, '2001-03-01', 1)", true},
      {"INSERT INTO gvo_mgdat (fname, patch, DATUM, M_IX) VALUES ('DEMO_', 3, '2001-03-01', 1)", true},
      // one row per result number, per parameter-set name, per lab sample number of a data set
      {"INSERT INTO GVO_RSLT (RESULTNR, RESULTAT) VALUES (139, 'C_MIN')", true},
      {"INSERT INTO GVO_RSLT (RESULTNR, RESULTAT) VALUES (139, 'C_MIN2')", false},
      {"INSERT INTO GVOAPARM (PARMSATZ) VALUES ('NORM')", true},
      {"INSERT INTO GVOAPARM (PARMSATZ) VALUES ('norm')", false},
      {"INSERT INTO gvo_sldat (rec_nr, fname, DATUM) VALUES (1, 'DEMO_', '2008-10-01')", true},
      {"INSERT INTO gvo_sldat (rec_nr, fname, DATUM) VALUES (1, 'Demo_', '2008-10-02')", false},
      {"INSERT INTO gvo_sldat (rec_nr, fname, DATUM) VALUES (1, 'TRIAL', '2008-10-02')", true},
  };
  for (const step& s : steps) {
    QString error;
    // EXPECT continues with the next step, but a step that went the wrong way changes the stored
    // rows, so failures after the first may only follow from it. The error text is empty when a
    // statement was accepted against expectation.
    EXPECT_EQ(exec(QString::fromLatin1(s.sql), {}, &error), s.accepted) << s.sql << " -> " << error.toStdString();
  }
}

// Names and keys compare without regard to case, as the program's statements assume.
TEST_F(SchemaTest, NameAndKeyColumnsIgnoreCase) {
  // The stored spellings differ in case from the values looked up below. The last two rows differ
  // in KORREKTUR, a small n and a J, and serve the correction query at the end of the lookups.
  for (const char* sql : {
           "INSERT INTO gvo_fxdat (fname, SNR, UTLG, STANDORT, WETTER) VALUES ('DEMO_', 1, 0, 'LOESS1', 'DEM')",
           "INSERT INTO GVOAPARM (ITEM_IX, PARMSATZ) VALUES (1, 'NORM')",
           "INSERT INTO profile (PROFIL, HORIZ_NAME, HORIZONT) VALUES ('LOESS1', 'Ap_L', 3)",
           "INSERT INTO GRVHRZN (NAME) VALUES ('Ap_L')",
           "INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED) VALUES ('DEM', '2001-03-01', 4, 0)",
           "INSERT INTO GVOPFLAN (ITEM_IX, NAME) VALUES (12, 'winter wheat')",
           "INSERT INTO gvo_msdat (fname, SNR, DATUM, M_IX, KORREKTUR, ix) VALUES ('DEMO_', 1, '2001-03-01', 1, 'n', 'a')",
           "INSERT INTO gvo_msdat (fname, SNR, DATUM, M_IX, KORREKTUR, ix) VALUES ('DEMO_', 1, '2001-03-01', 7, 'J', 'b')",
       }) {
    QString error;
    // A missing row would make a lookup below return 0 and look like a comparison that minds case,
    // so a failed insert ends the test here.
    ASSERT_TRUE(exec(QString::fromLatin1(sql), {}, &error)) << sql << ": " << error.toStdString();
  }
  // A query with one placeholder, the value bound to it and the count it must return.
  struct lookup {
    const char* sql;
    const char* value;
    int rows;
  };
  // A comparison that minds case would give 0 for the plain lookups. In the correction query the
  // row marked with a small n must count as N, which leaves the J row and a count of 1; if
  // KORREKTUR minded case, both rows would be taken and the count would be 2.
  const lookup cases[] = {
      {"SELECT count(*) FROM gvo_fxdat WHERE fname = ?", "demo_", 1},
      {"SELECT count(*) FROM GVOAPARM WHERE PARMSATZ = ?", "norm", 1},
      {"SELECT count(*) FROM profile WHERE PROFIL = ?", "loess1", 1},
      {"SELECT count(*) FROM GRVHRZN WHERE NAME = ?", "AP_L", 1},
      {"SELECT count(*) FROM gvo_cldat WHERE wstat = ?", "dem", 1},
      {"SELECT count(*) FROM GVOPFLAN WHERE NAME = ?", "Winter Wheat", 1},
      {"SELECT count(*) FROM gvo_fxdat f JOIN profile p ON p.PROFIL = f.STANDORT WHERE f.fname = ?", "Demo_", 1},
      // the correction query of a run takes the rows not marked N, in either case
      {"SELECT count(*) FROM gvo_msdat WHERE NOT KORREKTUR = 'N' AND fname = ?", "demo_", 1},
  };
  for (const lookup& c : cases) {
    EXPECT_EQ(scalar(QString::fromLatin1(c.sql), {QString::fromLatin1(c.value)}).toInt(), c.rows)
        << c.sql << " with " << c.value;
  }
}

// RSLTOBJ shows the marks of GVO_RSLT under the names of the regional runs, and marking it
// marks GVO_RSLT.
TEST_F(SchemaTest, MarkingThroughRsltobjReachesGvoRslt) {
  // The start has one marked row, 139, and two unmarked ones, so the test can see both a mark
  // being removed and a mark being set.
  ASSERT_TRUE(exec(QStringLiteral("INSERT INTO GVO_RSLT (RESULTNR, RESULTAT, AUSWAHL) VALUES "
                                  "(139, 'C_MIN', '*'), (145, 'N_depos', ' '), (997, 'N2O', ' ')")));

  // Clearing comes first, as the selection is replaced and not added to. SQLite accepts an update
  // of a view only through an INSTEAD OF trigger, so this line and the next one depend on that
  // trigger.
  ASSERT_TRUE(exec(QStringLiteral("UPDATE RSLTOBJ SET AUSWAHL = ' '")));
  ASSERT_TRUE(exec(QStringLiteral("UPDATE RSLTOBJ SET AUSWAHL = '*' WHERE OBJEKTNR = ?"), {145}));
  // Read from the table itself: 145 alone means that the clearing reached 139 as well as the
  // marking reached 145.
  EXPECT_EQ(strings(QStringLiteral("SELECT RESULTNR FROM GVO_RSLT WHERE AUSWAHL = '*'")), QStringList{"145"});
  EXPECT_EQ(scalar(QStringLiteral("SELECT AUSWAHL FROM RSLTOBJ WHERE OBJEKTNR = ?"), {145}).toString(), "*");
  // The two are 139, unmarked by the update, and 997, which never had a mark.
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM RSLTOBJ WHERE AUSWAHL = ' '")).toInt(), 2);

  // The number is GVO_RSLT's: changing it through the view is refused, not silently dropped.
  QString error;
  EXPECT_FALSE(exec(QStringLiteral("UPDATE RSLTOBJ SET OBJEKTNR = 1 WHERE OBJEKTNR = ?"), {145}, &error));
  // The refused update must leave the row in the table under its old number.
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM GVO_RSLT WHERE RESULTNR = ?"), {145}).toInt(), 1);
}

// Rows appended without their number get the next one; auto numbers are never handed out twice
// (a deleted list, scheme or management row does not give its number to the next one).
TEST_F(SchemaTest, AutoNumbersAreAssignedAndNeverReused) {
  // The row with the fixed number 102 goes in first, so the next row without a number must get 103
  // and not 1.
  ASSERT_TRUE(exec(QStringLiteral("INSERT INTO GVO_RSLT (ITEM_IX, RESULTNR) VALUES (102, 0)")));
  ASSERT_TRUE(exec(QStringLiteral("INSERT INTO GVO_RSLT (RESULTNR, RESULTAT) VALUES (?, ?)"), {139, "C_MIN"}));
  // The last rowid and the stored ITEM_IX must both be 103, which holds when ITEM_IX is the
  // table's integer primary key and so another name for the rowid.
  EXPECT_EQ(last_insert_id().toInt(), 103);
  EXPECT_EQ(scalar(QStringLiteral("SELECT ITEM_IX FROM GVO_RSLT WHERE RESULTNR = ?"), {139}).toInt(), 103);

  // The two inserts of a case go into the same table; the second must leave out the key column, or
  // no number would be assigned.
  struct auto_case {
    const char* table;
    const char* key;
    const char* insert_with_key;  // one bound value: the key
    const char* insert_without_key;
  };
  // The quotes around the key column are needed where it is a reserved word, as KEY is in
  // gvo_madat and gvo_mvdat. A new table whose numbers must not return after a delete gets its
  // entry here.
  const auto_case cases[] = {
      {"GVORSLT_LISTS", "item_ix", "INSERT INTO GVORSLT_LISTS (item_ix, listname) VALUES (?, 'a')",
       "INSERT INTO GVORSLT_LISTS (listname) VALUES ('b')"},
      {"GVORSLT_SELECTION", "item_ix", "INSERT INTO GVORSLT_SELECTION (item_ix, list_ix, resultnr) VALUES (?, 1, 139)",
       "INSERT INTO GVORSLT_SELECTION (list_ix, resultnr) VALUES (1, 145)"},
      {"GVOPRCLASS", "item_ix", "INSERT INTO GVOPRCLASS (item_ix, classname) VALUES (?, 'nitro')",
       "INSERT INTO GVOPRCLASS (classname) VALUES ('SOM')"},
      {"GVO_OBSCH", "item_ix", "INSERT INTO GVO_OBSCH (item_ix, sname) VALUES (?, 'a')",
       "INSERT INTO GVO_OBSCH (sname) VALUES ('b')"},
      {"GVO_OBSLT", "item_ix", "INSERT INTO GVO_OBSLT (item_ix, sch_ix) VALUES (?, 1)",
       "INSERT INTO GVO_OBSLT (sch_ix) VALUES (1)"},
      {"gvo_madat", "KEY",
       "INSERT INTO gvo_madat (\"KEY\", FNAME, SNR, DATUM, MACODE) VALUES (?, 'DEMO_', 1, '2001-03-01', 4)",
       "INSERT INTO gvo_madat (FNAME, SNR, DATUM, MACODE) VALUES ('DEMO_', 1, '2001-03-05', 5)"},
      {"gvo_mvdat", "key",
       "INSERT INTO gvo_mvdat (\"key\", fname, SNR, DATUM, M_IX) VALUES (?, 'DEMO_', 1, '2001-03-01', 1)",
       "INSERT INTO gvo_mvdat (fname, SNR, DATUM, M_IX) VALUES ('DEMO_', 1, '2001-03-01', 3)"},
      {"gvo_simob", "sim_obj", "INSERT INTO gvo_simob (sim_obj, fname) VALUES (?, 'REG__')",
       "INSERT INTO gvo_simob (fname) VALUES ('REG__')"},
      {"SIM_SCEN", "id", "INSERT INTO SIM_SCEN (id, precursor) VALUES (?, -99)",
       "INSERT INTO SIM_SCEN (precursor) VALUES (-99)"},
  };
  for (const auto_case& c : cases) {
    QString error;
    // Key 5 is stored by hand and then deleted, so the table is empty when the row without a key
    // arrives. A plain integer primary key would start again at 1; with AUTOINCREMENT SQLite
    // remembers the highest number ever used, 5, and assigns 6.
    ASSERT_TRUE(exec(QString::fromLatin1(c.insert_with_key), {5}, &error)) << c.table << ": " << error.toStdString();
    ASSERT_TRUE(exec(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(c.table)), {}, &error))
        << error.toStdString();
    ASSERT_TRUE(exec(QString::fromLatin1(c.insert_without_key), {}, &error)) << c.table << ": " << error.toStdString();
    EXPECT_EQ(last_insert_id().toInt(), 6) << c.table;
    // Reading the key column shows that the number landed there and not just in a hidden rowid.
    // The table holds this one row only, so no where clause is needed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"%1\" FROM \"%2\"").arg(QLatin1String(c.key), QLatin1String(c.table)))
                  .toInt(),
              6)
        << c.table;
  }
}

TEST_F(SchemaTest, MeasuredValueIndexes) {
  // The order of the columns is part of the check: an index serves a search by its leading
  // columns, so fname, SNR and UTLG must come before DATUM.
  EXPECT_EQ(strings(QStringLiteral("SELECT name FROM pragma_index_info('gvosim') ORDER BY seqno")),
            (QStringList{"fname", "SNR", "UTLG", "DATUM", "ix"}));
  EXPECT_EQ(scalar(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = 'gvosim'"))
                .toString(),
            "gvo_msdat");

  // The run's report table is walked by data set and plot, then date: the index serves it.
  QSqlQuery q(QSqlDatabase::database(conn_, false));
  // The query fixes the first three index columns to single values and sorts by the fourth, so the
  // index can deliver the rows already in date order.
  ASSERT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM gvo_msdat "
                                    "WHERE fname = 'DEMO_' AND SNR = 1 AND UTLG = 0 ORDER BY DATUM")))
      << q.lastError().text().toStdString();
  // The fourth column of the plan output, index 3, holds the readable description of a step; the
  // steps are joined so that the checks can search one text.
  QString plan;
  while (q.next()) plan += q.value(3).toString() + '\n';
  EXPECT_TRUE(plan.contains("USING INDEX gvosim")) << plan.toStdString();
  // SQLite names a temporary B-tree in the plan when it has to sort the rows itself. Its absence
  // shows that the date order comes from the index, which would be lost if another column were put
  // before DATUM.
  EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}

}  // namespace
