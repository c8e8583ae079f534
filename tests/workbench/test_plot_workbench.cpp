// The plot workbench without the demo: run-line texts, the subjects of
// management actions and their calculated columns, the lookups of measured
// values, and the two reports.
#include <gtest/gtest.h>

#include <QSqlRecord>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "frame/run_line.h"
#include "tests/support/test_env.h"
#include "command_line/run_lines.h"
#include "workbench/plot_workbench_data.h"
#include "workbench/settings_window.h"

using gorvo::test::TestEnv;

namespace {

TEST(PlotKey, FieldAndPartPaddedToFiveCharacters) {
  // Field and part are joined first and then filled on the left: 12 and 1 give "121", then
  // "__121". 1234 and 5 fill the five places exactly. 12345 and 1 give six characters, which are
  // kept and not cut.
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {12, 1, "__121"}, {3, 0, "___30"}, {12345, 1, "123451"}, {1234, 5, "12345"}};
  for (const auto& [snr, utlg, key] : cases) EXPECT_EQ(plot_key(snr, utlg), key) << snr << "," << utlg;
}

// The common starting point of the run-line tests. It leaves switches unset, so each test that
// depends on them assigns its own.
plot_run_input trial() {
  plot_run_input in;
  in.program_dir = "/opt/g";
  in.start = "01.01.2000";
  in.stop = "31.12.2001";
  in.gvo_db = "trial";
  in.plot = plot_key(12, 1);
  in.soil = "P1";
  in.station = "W1";
  in.data_path = "/d";
  in.quick_start = true;
  return in;
}

TEST(PlotRunLine, DefaultSwitchesOfTheSettings) {
  TestEnv env;
  settings_model defaults;
  defaults.load();
  // save() returns a value only when it fails. It has to run before run_switches is read below, so
  // that the line is built from the default settings.
  ASSERT_FALSE(defaults.save().has_value());
  plot_run_input in = trial();
  in.switches = run_switches;
  // The data path "/d" gains its separator in DP=. The quick start shows at the end as "W- GO";
  // without it, the second line below ends in "W+" and has no GO.
  EXPECT_EQ(plot_run_line(in),
            "/opt/g/gorvo  A=01.01.2000 E=31.12.2001 D=trial S=__121 P=P1 W=W1 DP=/d/  R=RS_trial S+  P- L- K- SS W- GO  ");
  in.quick_start = false;
  in.data_path = "/d/";  // a data path with its separator gives the same line
  // With a separator already at its end, the program folder must not get a second one before
  // "gorvo".
  in.program_dir = "/opt/g/";
  EXPECT_EQ(plot_run_line(in),
            "/opt/g/gorvo  A=01.01.2000 E=31.12.2001 D=trial S=__121 P=P1 W=W1 DP=/d/  R=RS_trial S+  P- L- K- SS W+  ");
}

TEST(PlotRunLine, EmptySwitchesGiveSingleBlanksAndTheDataSetKeepsItsBlanksAfterD) {
  plot_run_input in = trial();
  in.switches.clear();
  // The blank at the end survives after D=, which makes two blanks before S=, but it is dropped in
  // R=RS_ab___.
  in.gvo_db = "ab___ ";
  const std::string line = plot_run_line(in);
  // With no switches, each of the switch places between S+ and W- shrinks to one blank, so the gap
  // there is wider than in a normal line.
  EXPECT_EQ(line, "/opt/g/gorvo  A=01.01.2000 E=31.12.2001 D=ab___  S=__121 P=P1 W=W1 DP=/d/  R=RS_ab___ S+      W- GO  ");
  // The batch line is the run line without its program part. It begins with the blank before A=,
  // not with the A.
  EXPECT_EQ(batch_line_of(line), line.substr(line.find(" A=")));
  // A blank at the end of the data set is accepted; the next test but one shows that a blank
  // inside it is not.
  EXPECT_FALSE(value_with_blank(in).has_value());
}

TEST(PlotRunLine, SwitchPiecesTakeTheFirstOccurrence) {
  // Each piece is one blank plus the two characters from the place where the switch was found:
  // "P+" for P, "SS" for SS.
  EXPECT_EQ(get_switch(" L+ W- SS S+ P+  K-", "P"), " P+");
  EXPECT_EQ(get_switch(" L+ W- SS S+ P+  K-", "SS"), " SS");
  // K is not in the string, so the two characters come from its start: a blank plus " L" gives "
  // L". An unknown switch therefore yields a piece of text and no error.
  EXPECT_EQ(get_switch(" L+ W-", "K"), "  L");  // the string's first two characters
  // An empty string has no characters to add, so only the leading blank is left. This is what
  // fills the gaps of a line without switches.
  EXPECT_EQ(get_switch("", "K"), " ");
}

TEST(PlotRunLine, ValuesWithBlanksAreNamed) {
  struct c {
    void (*change)(plot_run_input&);
    const char* what;
  };
  // The last case holds both a tab and a blank. The tab stands first, and the message names the
  // first one found.
  const c cases[] = {
      {[](plot_run_input& in) { in.gvo_db = "a b"; }, "data set holds a blank"},
      {[](plot_run_input& in) { in.soil = "P 1"; }, "soil profile holds a blank"},
      {[](plot_run_input& in) { in.soil = "P\t1"; }, "soil profile holds a tab"},
      {[](plot_run_input& in) { in.station = "W 1"; }, "weather station holds a blank"},
      {[](plot_run_input& in) { in.station = "W\t1 2"; }, "weather station holds a tab"},
  };
  for (const c& k : cases) {
    // A fresh input for each case, so that the change of one case does not carry over to the next.
    plot_run_input in = trial();
    k.change(in);
    // "-" matches no expected text, so a value that passes unnoticed fails the comparison.
    EXPECT_EQ(value_with_blank(in).value_or("-"), k.what);
  }
  plot_run_input in = trial();
  in.program_dir = "/opt/my programs";  // stays before the line's first token
  EXPECT_FALSE(value_with_blank(in).has_value());
  // The first 14 characters are the blank, "A=", the ten of the date and the next blank. The blank
  // in the program folder is cut away with the program part.
  EXPECT_EQ(batch_line_of(plot_run_line(in)).substr(0, 14), " A=01.01.2000 ");
  // A data path with blanks goes in quotes, and the run reads it back whole.
  in.data_path = "/my d'ata/";
  EXPECT_FALSE(value_with_blank(in).has_value());
  const std::string line = plot_run_line(in);
  EXPECT_NE(line.find(" DP=\"/my d'ata/\"  R=RS_trial "), std::string::npos) << line;
  // Splits the line with the tokenizer for run lines. The quotes must be gone, while the blank and
  // the apostrophe stay inside one token.
  const std::vector<std::string> tokens = run_line_tokens(batch_line_of(line));
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), "DP=/my d'ata/"), tokens.end()) << line;
}

TEST(PlotTree, LongDatabaseNamesAreShortenedInTheMiddle) {
  // Exactly 50 characters is the longest name that is left alone.
  const std::string fifty(50, 'x');
  EXPECT_EQ(shortened_db_name(fifty), fifty);
  const std::string name = "/home/user/databases/a_long_name_of_database_1.db";  // 49
  const std::string n51 = name + "ab";
  ASSERT_EQ(n51.size(), 51u);
  // Of 51 characters, the first 23 and the last 23 are kept. The five between them give way to
  // three dots, so the result has 49.
  EXPECT_EQ(shortened_db_name(n51), n51.substr(0, 23) + "..." + n51.substr(28));
}

// ---- the data module ---------------------------------------------------------------

const char* const subjects =
    "insert into GVOPFLAN (ITEM_IX, NAME, MODELL) values (1, 'Winter wheat with a long name', 'GORVO_S'),"
    " (2, 'Spruce', 'forest'), (3, '  Maize  ', NULL);"
    "insert into GVOOPSPA (ITEM_IX, NAME, OD) values (1, 'slurry', 1), (2, 'straw', 0);"
    "insert into GVOMINDG (ITEM_IX, NAME) values (1, 'CAN');"
    "insert into GVOTILLDEV (ITEM_IX, NAME) values (1, 'plough'), (2, 'grubber');"
    "insert into GVOAGCHM (ITEM_IX, NAME) values (1, 'DOC');"
    "insert into GVOLIVES (ITEM_IX, NAME) values (1, 'cow');"
    "insert into gvolwprm (ITEM_IX, NAME) values (1, 'beech');"
    "insert into gvokfprm (ITEM_IX, NAME) values (1, 'pine');"
    "insert into gvoforst (ITEM_IX, NAME) values (1, 'mixed');";

using item_row = std::tuple<int, int, std::string>;

// Copies kind, index and name of each row in the order of the model, so one comparison checks the
// order along with the content.
std::vector<item_row> item_rows(const Tgvo_edit& data) {
  std::vector<item_row> out;
  for (int r = 0; r < data.items.rowCount(); ++r) {
    const QSqlRecord rec = data.items.record(r);
    out.emplace_back(rec.value("objekt").toInt(), rec.value("item_ix").toInt(), rec.value("item").toString().toStdString());
  }
  return out;
}

TEST(DataModule, ItemsAreTheSubjectsOfEveryKindOrderedByKindAndIndex) {
  TestEnv env{TestEnv::with_schema, subjects};
  Tgvo_edit data;
  data.open_items();
  // Spruce has the model "forest" and is missing under kind 1, but its index 2 appears under kind
  // 6. Straw has OD 0 and is missing under kind 3.
  const std::vector<item_row> expected = {
      {1, 1, "Winter wheat with a long "},  // cut to 25 characters
      {1, 3, "Maize"},                      // a crop without a model, trimmed
      {3, 1, "slurry"},                     // organic amendments only
      {4, 1, "CAN"},
      {5, 1, "plough"},
      {5, 2, "grubber"},
      {6, 1, "-"},
      {6, 2, "-"},  // the forest crop too
      {6, 3, "-"},
      {7, 1, "-"},
      {8, 1, "DOC"},
      {10, 1, "cow"},
      {11, 1, "cow"},
      {21, 1, "beech"},
      {22, 1, "pine"},
      {23, 1, "mixed"},
  };
  EXPECT_EQ(item_rows(data), expected);

  // A parameter table that is missing leaves its part out.
  env.exec("drop table gvoforst; drop table GVOLIVES");
  // Has to be called again, since the rows are gathered when the items are opened.
  data.open_items();
  auto rows = item_rows(data);
  // Three rows fewer for two dropped tables: GVOLIVES fed kinds 10 and 11 with one row each,
  // gvoforst fed kind 23. The last kind left is then 22.
  EXPECT_EQ(rows.size(), expected.size() - 3);
  EXPECT_EQ(std::get<0>(rows.back()), 22);
}

TEST(DataModule, ManagementRowsGetTheirActionSubjectAndUnit) {
  TestEnv env{TestEnv::with_schema,
              std::string(subjects) +
                  "insert into GVOAKTION (ACTION_ID, \"ACTION\", UNIT_INTENSITY) values (0, 'tillage 1', 'cm'),"
                  " (1, 'sowing', 'dt/ha'), (2, 'harvest', 'dt/ha'), (3, 'org. fert.', 't/ha'), (5, 'tillage', 'cm'),"
                  " (9, 'cut', 'dt/ha'), (10, 'grazing', 'animals'), (12, 'undersown', 'dt/ha');"
                  "insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN) values"
                  " ('T', 1, 0, '2001-01-01', 0, 2, 2, 25, 'N'), ('T', 1, 0, '2001-01-02', 5, 1, 3, 30, 'N'),"
                  " ('T', 1, 0, '2001-01-03', 1, 3, 0, 1, 'N'), ('T', 1, 0, '2001-01-04', 2, 1, 0, 60, 'N'),"
                  " ('T', 1, 0, '2001-01-05', 9, 3, 0, 1, 'N'), ('T', 1, 0, '2001-01-06', 12, 1, 0, 1, 'N'),"
                  " ('T', 1, 0, '2001-01-07', 3, 1, 0, 20, 'N'), ('T', 1, 0, '2001-01-08', 10, 1, 0, 3, 'N'),"
                  " ('T', 1, 0, '2001-01-09', 3, 2, 0, 1, 'N'), ('T', 1, 0, '2001-01-10', 99, 1, 0, 1, 'N'),"
                  " ('T', 2, 0, '2001-01-01', 1, 1, 0, 1, 'N')"};
  Tgvo_edit data;
  // Items and actions come first: the calculated columns of the management rows are looked up in
  // them.
  data.open_items();
  data.open_aktionen();
  data.open_management("T", 1, 0);
  using row = std::tuple<std::string, std::string, std::string, std::string>;  // DATUM, AKTION, SUBJEKT, UNIT
  std::vector<row> got;
  for (int r = 0; r < data.mas_sql.rowCount(); ++r) {
    auto v = [&](const char* n) { return data.mas_sql.value(r, n).toString().toStdString(); };
    got.emplace_back(v("DATUM"), v("AKTION"), v("SUBJEKT"), v("UNIT"));
  }
  // MACODE selects the action and the kind of subject, WERT1 the index within that kind. Code 9
  // with WERT1 3 looks under the crops and finds Maize; code 0 with WERT1 2 looks under the
  // tillage devices and finds grubber. Straw was left out of the items, so code 3 with WERT1 2
  // finds nothing and shows "?". The row of plot 2 must not appear.
  const std::vector<row> expected = {
      {"01.01.2001", "tillage 1", "grubber", "cm"},                // 0: tillage device
      {"02.01.2001", "tillage", "plough", "cm"},                   // 5: tillage device
      {"03.01.2001", "sowing", "Maize", "dt/ha"},                  // 1: crop
      {"04.01.2001", "harvest", "Winter wheat with a long ", "dt/ha"},  // 2: crop
      {"05.01.2001", "cut", "Maize", "dt/ha"},                     // 9: crop
      {"06.01.2001", "undersown", "Winter wheat with a long ", "dt/ha"},  // 12: crop
      {"07.01.2001", "org. fert.", "slurry", "t/ha"},              // 3
      {"08.01.2001", "grazing", "cow", "animals"},                 // 10
      {"09.01.2001", "org. fert.", "?", "t/ha"},                   // a residue is no subject of code 3
      {"10.01.2001", "?", "?", "?"},                               // no such action, no subject
  };
  EXPECT_EQ(got, expected);
  // The columns in the order of the listing.
  QStringList heads;
  for (int c = 0; c < data.mas_sql.columnCount(); ++c) heads << data.mas_sql.headerData(c, Qt::Horizontal).toString();
  // The order is part of the check: a listing that addresses columns by position depends on it.
  EXPECT_EQ(heads.join(","), "AKTION,DATUM,WERT2,ORIGWERT,SUBJEKT,UNIT,MACODE,WERT1,SNR,UTLG,REIN,KEY");

  // Kind boxes: all unchecked lists code 99 only; "tillage" adds 0 and 5.
  management_kinds none{};
  data.open_management("T", 1, 0, none);
  EXPECT_EQ(data.mas_sql.rowCount(), 1);
  management_kinds tillage{};
  // Entry 1 is the tillage box. The rows are those of codes 0 and 5 plus code 99, which stays
  // listed whatever is checked.
  tillage[1] = true;
  data.open_management("T", 1, 0, tillage);
  EXPECT_EQ(data.mas_sql.rowCount(), 3);

  // The maps follow their sources when they are opened again.
  env.exec("update GVOTILLDEV set NAME = 'disc' where ITEM_IX = 1");
  data.open_items();
  data.open_management("T", 1, 0);
  // Row 1 is the tillage of 02.01.2001, whose WERT1 of 1 points to the renamed device.
  EXPECT_EQ(data.mas_sql.value(1, "SUBJEKT").toString(), "disc");
}

TEST(DataModule, MeasuredValuesLookUpTheirProperty) {
  TestEnv env{TestEnv::with_schema,
              "insert into GVOPROP (item_ix, propname, shrtname, propunit) values (5, 'nitrate-N', 'NO3', 'kg/ha');"
              "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR) values"
              " ('T', 1, 0, '2001-03-01', 5, 0, 3, 12.5, 'J'), ('T', 1, 0, '2001-02-01', 9, 0, 9, 1, 'N')"};
  Tgvo_edit data;
  // The properties are opened before the measured values, whose calculated columns look them up by
  // M_IX.
  data.open_qrymerkmal();
  data.open_messwerte("T", 1, 0);
  ASSERT_EQ(data.messwerte.rowCount(), 2);
  auto v = [&](int r, const char* n) { return data.messwerte.value(r, n).toString().toStdString(); };
  // The February row was inserted last but comes first, so the values are sorted by date. Its M_IX
  // 9 has no property, which gives "?" and not an empty cell.
  EXPECT_EQ(v(0, "DATUM"), "01.02.2001");
  EXPECT_EQ(v(0, "property"), "?");
  EXPECT_EQ(v(0, "prop"), "?");
  // The column "property" holds the short name from shrtname, while "prop" holds the long one from
  // propname. The two are easily swapped.
  EXPECT_EQ(v(1, "property"), "NO3");
  EXPECT_EQ(v(1, "unit"), "kg/ha");
  EXPECT_EQ(v(1, "prop"), "nitrate-N");
  EXPECT_EQ(v(1, "klasse"), "0");
}

TEST(DataModule, ReportsPrintTitlePlotAndOneLinePerRow) {
  // The time is passed in, so the second line of the report is the same on each run.
  const QDateTime at(QDate(2024, 3, 5), QTime(14, 7));
  const report_plot plot{"Bauer's field", "1", "0", "DEMO_"};
  auto m = management_report(plot,
                             {{"15.03.2001", "mineral fertiliser", "CAN", "27", "kg N/ha", "60", "N"},
                              {"02.04.2001", "sowing", "spring barley", "0", "dt/ha", "50", "J"}},
                             at);
  // The plain text gives each table cell a line of its own. There are four headings but seven
  // cells to a row, so headings and cells cannot be paired by counting.
  EXPECT_EQ(m->toPlainText().toStdString(),
            "Management\n14:07  05.03.2024\nBauer's field  field 1  part 0  data set DEMO_\n"
            "date\naction\nobject\norigin\n"
            "15.03.2001\nmineral fertiliser\nCAN\n27\nkg N/ha\n60\nN\n"
            "02.04.2001\nsowing\nspring barley\n0\ndt/ha\n50\nJ\n");
  auto o = observation_report(plot, {{"01.03.2001", "nitrate-N", "0-3", "12.5", "kg/ha", "J"}}, at);
  EXPECT_EQ(o->toPlainText().toStdString(),
            "Observation\n14:07  05.03.2024\nBauer's field  field 1  part 0  data set DEMO_\n"
            "date\nproperty\nlayer\nvalue\nadapt\n01.03.2001\nnitrate-N\n0-3\n12.5\nkg/ha\nJ\n");
  // A4 portrait less 10 mm on each side.
  EXPECT_NEAR(m->pageSize().width(), 190 / 25.4 * 72, 0.01);
  // Page sizes are in points, 72 to the inch: 297 mm less 20 mm is 277 mm or about 785.2 points,
  // and the width of 190 mm is about 538.6.
  EXPECT_NEAR(m->pageSize().height(), 277 / 25.4 * 72, 0.01);
}

TEST(DataModule, ReportNumbersAreNeverBrokenAcrossLines) {
  // Long texts in the wide columns leave the narrow ones their least width.
  const QString words = QString("organic fertilisation with a long description ").repeated(4);
  const QDateTime at(QDate(2024, 3, 5), QTime(14, 7));
  const report_plot plot{"field", "1", "0", "DEMO_"};
  auto m = management_report(plot, {{"01.03.2001", words, words, "3000", "dt/ha", "12345.25", "J"}}, at);
  // Qt lays out a document only when its layout is needed. Asking for the size forces this;
  // without it the blocks would have no lines to count.
  m->documentLayout()->documentSize();
  int seen = 0;
  for (QTextBlock b = m->begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    // Picks out the cells that must stay whole. The long texts are skipped, as they are expected
    // to wrap.
    if (text != "3000" && text != "12345.25" && text != "01.03.2001" && text != "dt/ha") continue;
    ++seen;
    ASSERT_NE(b.layout(), nullptr);
    EXPECT_EQ(b.layout()->lineCount(), 1) << text.toStdString();
  }
  // All four texts must have been met. Otherwise the loop could pass without checking a single
  // line, for instance if a number were printed in another form.
  EXPECT_EQ(seen, 4);
  auto o = observation_report(plot, {{"01.03.2001", words, "0-3", "1234.5678", "kg/ha", "J"}}, at);
  // The second report is a document of its own and needs its layout forced as well.
  o->documentLayout()->documentSize();
  for (QTextBlock b = o->begin(); b.isValid(); b = b.next())
    if (b.text() == "1234.5678") {
      EXPECT_EQ(b.layout()->lineCount(), 1);
    }
}

}  // namespace
