// Measured against simulated values: the three statistics and their texts,
// and the window driven by its controls (plot, property, depth, missing
// code, copy back, workbook, print and PNG).
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QCategoryAxis>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableView>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/file_dialogs.h"
#include "results/chart_format.h"
#include "results/measured_vs_simulated.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/grid_export.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

std::vector<value_pair> pairs(const std::vector<double>& o, const std::vector<double>& s) {
  std::vector<value_pair> out;
  for (size_t i = 0; i < o.size(); ++i) out.push_back({o[i], s[i]});
  return out;
}

TEST(FitStatistics, HandCheckedCases) {
  fit_statistics f = fit_of(pairs({2, 4, 6, 8}, {3, 3, 7, 9}), -99);
  EXPECT_EQ(f.n, 4);
  EXPECT_DOUBLE_EQ(f.rmse, 1);
  EXPECT_DOUBLE_EQ(f.me, -0.5);
  EXPECT_NEAR(f.efcy, 0.8, 1e-12);
  fit_labels l = labels_of(f);
  EXPECT_EQ(l.rmse, "RMSE=1");
  EXPECT_EQ(l.me, "ME  =-0.5");
  EXPECT_EQ(l.efcy, "Efcy=0.8");

  l = labels_of(fit_of(pairs({1, 2, 3}, {2, 2, 4}), -99));
  EXPECT_EQ(l.rmse, "RMSE=0.8165");
  EXPECT_EQ(l.me, "ME  =-0.6667");
  EXPECT_EQ(l.efcy, "Efcy=0");
}

// The efficiency compares the error with the spread of the measured values:
// without a spread there is none, and the label says why instead of
// showing the failure code as a value.
TEST(FitStatistics, NoEfficiencyIsNamedWithItsReason) {
  struct row {
    std::vector<double> o, s;
    std::string efcy;
  };
  for (const row& r : {row{{5, 5, 5}, {4, 5, 6}, "Efcy=\u2013 (measured values all equal)"},
                       row{{120}, {110}, "Efcy=\u2013 (needs two pairs)"},
                       row{{7}, {7}, "Efcy=\u2013 (needs two pairs)"}}) {
    const fit_statistics f = fit_of(pairs(r.o, r.s), -99);
    EXPECT_EQ(f.efcy, ef_failed);
    const fit_labels l = labels_of(f);
    EXPECT_EQ(l.efcy, r.efcy);
    EXPECT_EQ(l.efcy.find("999999"), std::string::npos);
  }
  // One pair still has its error: 110 simulated against 120 measured.
  const fit_labels one = labels_of(fit_of(pairs({120}, {110}), -99));
  EXPECT_EQ(one.rmse, "RMSE=10");
  EXPECT_EQ(one.me, "ME  =10");
}

// Each value keeps at least 3 % of the axis between it and the axis' end.
TEST(ValueAxis, NoValueLiesOnTheEndOfTheAxis) {
  for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{
           {2, 9}, {110, 120}, {40, 50}, {0, 10}, {-5, 5}, {0.001, 0.002}, {120, 120}, {0, 0}, {-3, -1}}) {
    const auto [from, to] = value_range_with_room(lo, hi);
    const value_axis_range r = round_value_range(from, to);
    const double margin = 0.03 * (r.high - r.low);
    EXPECT_GE(lo - r.low, margin) << lo << ".." << hi;
    EXPECT_GE(r.high - hi, margin) << lo << ".." << hi;
  }
  // Values with room already keep their range: 2.5 .. 9.5 on a step of 2.
  const auto [from, to] = value_range_with_room(2.5, 9.5);
  EXPECT_EQ(from, 2.5);
  EXPECT_EQ(to, 9.5);
}

TEST(FitStatistics, MissingAndNullValuesStayOutOfTheSums) {
  std::vector<value_pair> rows = pairs({2, 4, 6, 8}, {3, 3, 7, 9});
  rows.push_back({-99.0, 5.0});
  rows.push_back({5.0, -99.0});
  rows.push_back({std::nullopt, 5.0});
  rows.push_back({5.0, std::nullopt});
  fit_statistics f = fit_of(rows, -99);
  EXPECT_EQ(f.n, 4);
  EXPECT_DOUBLE_EQ(f.rmse, 1);

  fit_labels none = labels_of(fit_of({{-99.0, 1.0}, {std::nullopt, 2.0}}, -99));
  EXPECT_EQ(none.rmse, "RMSE=\u2013");
  EXPECT_EQ(none.me, "ME  =\u2013");
  EXPECT_EQ(none.efcy, "Efcy=\u2013");
}

TEST(SignificantText, FiveDigitsRoundedHalfToEven) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.8164966, "0.8165"},   {1234.5678, "1234.6"}, {123456.7, "123460"}, {0.000123456, "0.00012346"},
      {9999.9, "10000"},       {0, "0"},              {-0.5, "-0.5"},      {12.5, "12.5"},
      {2.000025, "2"},         {-123456.7, "-123460"}, {1, "1"}};
  for (const auto& [x, text] : cases) EXPECT_EQ(significant_text(x), text) << x;
}

TEST(JetStr, BlankBeforeANumberThatIsNotNegative) {
  EXPECT_EQ(jet_str(0) + "-" + jet_str(3), " 0- 3");
  EXPECT_EQ(jet_str(-99) + "-" + jet_str(-99), "-99--99");
}

// Plot TRIAL 12/1 "field 12": nitrate (1) over 0-3 dm on four dates (one
// measured -99, one simulated NULL) and 3-6 dm once; yield N (20) without
// depth. The raw values hold the 0-3 dm nitrate dates, one date twice, and
// a 3-6 dm row that copy back must leave alone.
const char* const fixture =
    "insert into GVOPROP (item_ix, propname, shrtname, format, typ, propunit) values"
    " (1, 'nitrate N', 'NO3_N', 'profil', 'su', ' kg/ha '),"
    " (20, 'yield N', 'YldN', 'single', '--', 'kg/ha');"
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('TRIAL', 12, 1, 'field 12');"
    "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, S_WERT, ix) values"
    " ('TRIAL', 12, 1, '2001-03-01', 1, 0, 3, 2, 3, 'a'),"
    " ('TRIAL', 12, 1, '2001-04-01', 1, 0, 3, 4, 3, 'b'),"
    " ('TRIAL', 12, 1, '2001-05-01', 1, 0, 3, 6, 7, 'c'),"
    " ('TRIAL', 12, 1, '2001-06-01', 1, 0, 3, 8, 9, 'd'),"
    " ('TRIAL', 12, 1, '2001-07-01', 1, 0, 3, -99, 5, 'e'),"
    " ('TRIAL', 12, 1, '2001-08-01', 1, 0, 3, 3, NULL, 'f'),"
    " ('TRIAL', 12, 1, '2001-03-01', 1, 3, 6, 1, 1.5, 'g'),"
    " ('TRIAL', 12, 1, '2001-08-05', 20, -99, -99, 120, 110, 'h');"
    "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, S_WERT) values"
    " ('TRIAL', 12, 1, '2001-03-01', 1, 0, 3, 2, -99),"
    " ('TRIAL', 12, 1, '2001-03-01', 1, 0, 3, 2.2, -99),"
    " ('TRIAL', 12, 1, '2001-04-01', 1, 0, 3, 4, -99),"
    " ('TRIAL', 12, 1, '2001-03-01', 1, 3, 6, 1, -99),"
    " ('TRIAL', 12, 1, '2001-05-02', 1, 0, 3, 6, -99);";

// The dates on the chart's time axis (an empty axis holds one blank).
QStringList dates_of(Tmw_show& w) {
  QStringList out;
  auto* axis = qobject_cast<QCategoryAxis*>(w.xyg_1->chart()->axes(Qt::Horizontal).value(0));
  if (!axis) return {QStringLiteral("<no date axis>")};
  for (const QString& label : axis->categoriesLabels())
    if (!label.trimmed().isEmpty()) out << label;
  return out;
}

class MeasuredView : public ::testing::Test {
 protected:
  void SetUp() override {
    w.a_plot = 121;
    w.db = "TRIAL";
    w.show();
  }
  void choose_property(const QString& name) {
    w.DBLookupComboBox1->setCurrentIndex(w.DBLookupComboBox1->findText(name));
    w.DBLookupComboBox1CloseUp();
  }
  bool box_shown(const std::string& text) {
    const auto& log = env.dialogs().log();
    return std::any_of(log.begin(), log.end(), [&](const platform::shown_box& b) { return b.text == text; });
  }

  TestEnv env{TestEnv::with_schema, fixture};
  Tmw_show w;
};

TEST_F(MeasuredView, ShowingStartsAtThePlotTheOpenerSet) {
  EXPECT_EQ(w.DBLookupComboBox2->currentText(), "field 12");
  EXPECT_EQ(w.DBLookupComboBox1->count(), 2);
  EXPECT_EQ(w.Series1->count(), 0);
  // Nothing drawn yet: the date axis is named and shows no date.
  EXPECT_EQ(w.xyg_1->chart()->axes(Qt::Horizontal).first()->titleText(), "date");
  EXPECT_TRUE(dates_of(w).isEmpty());
  gorvo::test::screenshot(w, "empty");
  EXPECT_FALSE(w.Panel1->isVisible());
}

TEST_F(MeasuredView, DepthStepDrawsAndSumsTheValidPairs) {
  choose_property("nitrate N");
  ASSERT_EQ(w.DBLookupComboBox3->count(), 2);
  EXPECT_EQ(w.DBLookupComboBox3->itemText(0), " 0- 3");
  EXPECT_EQ(w.DBLookupComboBox3->itemText(1), " 3- 6");
  EXPECT_TRUE(w.DBLookupComboBox3->isVisible());
  EXPECT_TRUE(w.xyg_1->chart()->title().endsWith("; sampling depth:  0- 3dm"));
  EXPECT_EQ(w.xyg_1->chart()->title(), "field 12: nitrate N; sampling depth:  0- 3dm");
  EXPECT_EQ(w.xyg_1->chart()->axes(Qt::Vertical).first()->titleText(), "nitrate N [kg/ha]");
  // 1 March to 1 August: ticks on the first of every month.
  EXPECT_EQ(dates_of(w), (QStringList{"01.03.2001", "01.04.2001", "01.05.2001", "01.06.2001", "01.07.2001",
                                      "01.08.2001"}));
  auto* values = qobject_cast<QValueAxis*>(w.xyg_1->chart()->axes(Qt::Vertical).first());
  ASSERT_NE(values, nullptr);
  // Values 2 .. 9: the axis leaves room beyond both, for their markers.
  EXPECT_LT(values->min(), 2);
  EXPECT_GE(values->min(), 0);
  EXPECT_GT(values->max(), 9);
  EXPECT_EQ(w.rmse_label->text(), "RMSE=1");
  EXPECT_EQ(w.me_label->text(), "ME  =-0.5");
  EXPECT_EQ(w.efcy_label->text(), "Efcy=0.8");
  EXPECT_TRUE(w.Panel1->isVisible());
  // Measured: four valid and 3 (its simulated value is NULL); -99 not drawn.
  EXPECT_EQ(w.Series2->count(), 5);
  // Simulated: five values; NULL never drawn.
  EXPECT_EQ(w.Series1->count(), 5);
  EXPECT_EQ(w.DBGrid1->model()->rowCount(), 6);
  gorvo::test::screenshot(w);

  w.CheckBox1->click();  // "show missing values"
  EXPECT_EQ(w.Series2->count(), 6);
  EXPECT_EQ(w.Series1->count(), 5);
  EXPECT_EQ(w.rmse_label->text(), "RMSE=1");
}

TEST_F(MeasuredView, APropertyWithoutDepthHidesTheDepthList) {
  choose_property("yield N");
  EXPECT_EQ(w.DBLookupComboBox3->itemText(0), "-99--99");
  EXPECT_FALSE(w.DBLookupComboBox3->isVisible());
  EXPECT_FALSE(w.Label_depth->isVisible());
  EXPECT_EQ(w.xyg_1->chart()->title(), "field 12: yield N");
  EXPECT_EQ(w.Series2->count(), 1);
  EXPECT_EQ(w.efcy_label->text(), "Efcy=\u2013 (needs two pairs)");
}

// One pair: the measured point (120) and the simulated one (110) are drawn
// whole inside the plot area, not on its edge.
TEST_F(MeasuredView, OnePairIsDrawnInsideTheAxes) {
  choose_property("yield N");
  ASSERT_EQ(w.Series2->count(), 1);
  ASSERT_EQ(w.Series1->count(), 1);
  QApplication::processEvents();
  const QRectF area = w.xyg_1->chart()->plotArea();
  for (QXYSeries* s : {static_cast<QXYSeries*>(w.Series1), static_cast<QXYSeries*>(w.Series2)}) {
    const QPointF at = w.xyg_1->chart()->mapToPosition(s->at(0), s);
    const qreal r = s->markerSize() / 2;
    EXPECT_TRUE(area.adjusted(r, r, -r, -r).contains(at))
        << s->name().toStdString() << " at " << at.x() << "," << at.y() << " in " << area.top() << ".."
        << area.bottom();
  }
  EXPECT_EQ(w.rmse_label->text(), "RMSE=10");
  gorvo::test::screenshot(w, "one_pair");
}

// One date, one simulated value: no line can be drawn, the marker shows it.
TEST_F(MeasuredView, ASingleSimulatedValueShowsOnTheChart) {
  choose_property("yield N");
  ASSERT_EQ(w.Series1->count(), 1);
  QApplication::processEvents();
  const QImage image = w.xyg_1->grab().toImage();
  const QPointF scene = w.xyg_1->chart()->mapToPosition(w.Series1->at(0), w.Series1);
  // The image has the screen's pixels: at scale 1.5 one and a half per point.
  const QPoint at = (QPointF(w.xyg_1->mapFromScene(scene)) * image.devicePixelRatio()).toPoint();
  const QColor colour = w.Series1->color();
  int painted = 0;
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy) {
      const QColor c = image.pixelColor(at + QPoint(dx, dy));
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) < 60)
        ++painted;
    }
  EXPECT_GT(painted, 8) << "at " << at.x() << "," << at.y();
  gorvo::test::screenshot(w, "single_value");
}

TEST_F(MeasuredView, AMissingCodeThatIsNoNumberKeepsTheDrawing) {
  choose_property("nitrate N");
  w.Edit1->setText("abc");
  w.DBLookupComboBox3CloseUp();
  EXPECT_TRUE(box_shown("'abc' is not a valid floating point value"));
  EXPECT_EQ(w.Series2->count(), 5);
  EXPECT_EQ(w.rmse_label->text(), "RMSE=1");
  // Another code: the -99 pair now counts, 3 with NULL still does not.
  w.Edit1->setText("-1");
  w.DBLookupComboBox3CloseUp();
  EXPECT_EQ(w.statistics.n, 5);
}

TEST_F(MeasuredView, CopyBackChangesExactlyTheMatchingRawRows) {
  choose_property("nitrate N");
  w.Button2->click();
  auto rows = env.db().query("select DATUM, S0, S_WERT from gvo_mvdat order by key");
  std::vector<std::pair<std::string, std::optional<double>>> got;
  while (rows.next()) got.emplace_back(rows.as_string("DATUM") + "/" + rows.as_string("S0"), rows.as_optional_double("S_WERT"));
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].second, 3.0);   // both rows of 1 March, 0-3 dm
  EXPECT_EQ(got[1].second, 3.0);
  EXPECT_EQ(got[2].second, 3.0);   // 1 April
  EXPECT_EQ(got[3].second, -99.0);  // 3-6 dm
  EXPECT_EQ(got[4].second, -99.0);  // 2 May is no simulated date
}

TEST_F(MeasuredView, WorkbookPdfAndPngThroughTheDialogs) {
  choose_property("nitrate N");
  const std::string book = env.path("grid.xlsx"), pdf = env.path("chart.pdf"), png = env.path("chart.png");
  auto saved_opener = grid_export_opener();
  grid_export_opener() = [](const std::string&) {};
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), book);
    return platform::answer::ok;
  });
  w.Button5->click();
  grid_export_opener() = saved_opener;
  EXPECT_TRUE(QFile::exists(QString::fromStdString(book)));

  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    QPrinter* printer = qobject_cast<QPrintDialog*>(d)->printer();
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    return platform::answer::ok;
  });
  w.Button3->click();
  QFile f(QString::fromStdString(pdf));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(5).startsWith("%PDF"));

  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), png);
    return platform::answer::ok;
  });
  w.Button4->click();
  QImage image(QString::fromStdString(png));
  EXPECT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 300);
}

}  // namespace
