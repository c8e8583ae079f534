/*
 * These tests drive the map code from shape files on disk up to the painted widget: reading and
 * refusing files, hit tests and label points, value classes, colours, drawing, view changes and
 * the mouse. Most of them share the four polygons of four_shapes, either written to a TestEnv
 * directory and opened, or handed directly to of_polygons. Canvas checks translate map points with
 * toPixel and then read colours from a snapshot, so they hold for whatever scale the widget picks.
 * The last test covers look-ups in a dBASE table.
 */
#include "platform/map.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>

#include <cstdint>
#include <fstream>
#include <functional>

#include "platform/dbase.h"
#include "tests/support/shape_fixture.h"
#include "tests/support/test_env.h"

using namespace gorvo::platform;
using gorvo::test::TestEnv;
namespace fx = gorvo::test;

namespace {

// 0: a square; 1: a square with a square hole; 2 and 3: overlapping squares.
std::vector<fx::shape_rings> four_shapes() {
  // The squares are given as x, y and side: shape 1 spans 20 to 30 with its hole from 23 to 27
  // across and 3 to 7 up, and shapes 2 and 3 share the area from (5, 25) to (10, 30). The
  // coordinates expected in the tests below follow from these numbers.
  return {fx::square(0, 0, 10),
          {fx::square_ring(20, 0, 10), fx::square_ring(23, 3, 4)},
          fx::square(0, 20, 10),
          fx::square(5, 25, 10)};
}

// Returns the path of the .shp; the .shx index is written beside it under the same base name.
std::string write_four(const TestEnv& env, const std::string& name = "region.shp") {
  const std::string path = env.data_path() + name;
  fx::write_shapes(path, four_shapes());
  return path;
}

// Widget coordinates index the image directly, which needs one image pixel for each widget pixel.
// Callers choose points well inside a shape, so that rounding cannot land on an edge.
QColor pixel_at(const QImage& image, QPointF p) { return image.pixelColor(p.toPoint()); }

void send_mouse(QWidget& w, QEvent::Type type, QPointF at) {
  // The fifth argument is the set of buttons still held down: on a release the left one is already
  // up, while a move must show it held to count as a drag.
  QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  // sendEvent runs the handler before it returns, so a test can check the canvas right after the
  // call without an event loop.
  QApplication::sendEvent(&w, &e);
}

}  // namespace

TEST(ShapeLayer, ReadsPolygonsWithTheirRingsAndExtent) {
  TestEnv env;
  const std::string path = write_four(env);
  ShapeLayer layer = ShapeLayer::open(path);
  EXPECT_EQ(layer.count(), 4);
  EXPECT_TRUE(layer.is_polygon());
  EXPECT_EQ(layer.rings(0).size(), 1u);
  EXPECT_EQ(layer.rings(1).size(), 2u);
  EXPECT_EQ(layer.rings(1)[1].front(), QPointF(23, 3));
  // The right edge comes from shape 1 (20 + 10) and the top from shape 3 (25 + 10), so the extent
  // has to join all shapes.
  EXPECT_EQ(layer.extent(), QRectF(QPointF(0, 0), QPointF(30, 35)));
  // An index past the last shape gives no rings instead of an error.
  EXPECT_TRUE(layer.rings(7).empty());
}

TEST(ShapeLayer, FindsTheIndexIgnoringCaseAndMissesWithoutIt) {
  TestEnv env;
  const std::string path = write_four(env, "My.Region.shp");
  // The index renamed in capitals, as files from other systems come.
  ASSERT_TRUE(QFile::rename(QString::fromStdString(env.data_path() + "My.Region.shx"),
                            QString::fromStdString(env.data_path() + "MY.REGION.SHX")));
  // The dot inside the name matters too: only what follows the last dot may be exchanged for the
  // index's extension.
  EXPECT_EQ(ShapeLayer::open(env.data_path() + "my.region.shp").count(), 4);

  ASSERT_TRUE(QFile::remove(QString::fromStdString(env.data_path() + "MY.REGION.SHX")));
  // The .shp is still there, so this failure is due to the missing index alone; the next line has
  // neither file.
  EXPECT_THROW(ShapeLayer::open(path), map_error);
  EXPECT_THROW(ShapeLayer::open(env.data_path() + "none.shp"), map_error);
}

TEST(ShapeLayer, FilesCutShortOrOverstatedAreRefusedNamingTheFile) {
  // Each case damages the files of four good shapes; the message names the
  // file whose lengths do not hold.
  struct damage {
    const char* what;
    const char* named;  // extension of the file the message names
    std::function<void(const std::string& shp, const std::string& shx)> apply;
  };
  // Overwrites four bytes in place. Opening for both reading and writing keeps the rest of the
  // file, where writing alone would empty it. The shape format stores its offsets and lengths with
  // the high byte first, counted in 16-bit words.
  auto put_big_endian = [](const std::string& file, std::streamoff at, std::uint32_t v) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                       static_cast<char>(v & 0xFF)};
    f.seekp(at);
    f.write(b, 4);
  };
  // Both files start with a header of 100 bytes, and each index entry has 8: offset, then length.
  // So 116 bytes keep two of the four entries, byte 24 is the file length in the header, 100 + 2 *
  // 8 is the third entry's offset and 100 + 8 + 4 the second entry's length. The last two cases
  // change the index but expect the .shp to be named, as it is the file too short for what the
  // entry says.
  const damage cases[] = {
      {"shapes cut after 120 bytes", ".shp", [](auto& shp, auto&) { fx::cut_file(shp, 120); }},
      {"shapes cut inside the header", ".shp", [](auto& shp, auto&) { fx::cut_file(shp, 60); }},
      {"index cut after two entries", ".shx", [](auto&, auto& shx) { fx::cut_file(shx, 116); }},
      {"index claims 2^31 words", ".shx", [&](auto&, auto& shx) { put_big_endian(shx, 24, 0x7FFFFFFF); }},
      {"third shape's offset beyond the file", ".shp",
       [&](auto&, auto& shx) { put_big_endian(shx, 100 + 2 * 8, 0x00FFFFFF); }},
      {"second shape's length beyond the file", ".shp",
       [&](auto&, auto& shx) { put_big_endian(shx, 100 + 8 + 4, 0x7FFFFFF0); }},
  };
  for (const damage& d : cases) {
    // A fresh directory for each case, so no damage carries over to the next.
    TestEnv env;
    const std::string shp = write_four(env), shx = env.data_path() + "region.shx";
    d.apply(shp, shx);
    try {
      ShapeLayer::open(shp);
      // Records the failure and goes on, so one file wrongly opened does not hide the remaining
      // cases.
      ADD_FAILURE() << d.what << ": opened";
    } catch (const map_error& e) {
      EXPECT_NE(std::string(e.what()).find("region" + std::string(d.named)), std::string::npos)
          << d.what << ": " << e.what();
    }
  }
}

TEST(ShapeLayer, HitTestsByTheEvenOddRuleAndTheLastShapeWins) {
  ShapeLayer layer = ShapeLayer::of_polygons(four_shapes());
  struct hit {
    QPointF at;
    int shape;
  };
  // A point counts as inside when an odd number of rings surround it: (25, 5) lies within both
  // rings of shape 1 and so is outside, (21, 1) lies within the outer one only.
  const hit table[] = {
      {{5, 5}, 0},     // inside the plain square
      {{15, 5}, -1},   // between the shapes
      {{25, 5}, -1},   // in the hole
      {{21, 1}, 1},    // in the ring around the hole
      {{2, 22}, 2},    // first of the overlapping pair only
      {{7, 27}, 3},    // where both overlap: the last one
      {{12, 32}, 3},   // second only
      {{-1, 5}, -1},   // left of everything
  };
  for (const hit& h : table)
    EXPECT_EQ(layer.last_containing(h.at), h.shape) << h.at.x() << "," << h.at.y();
  EXPECT_FALSE(layer.contains(1, QPointF(25, 5)));
  // contains asks about one shape alone, so shape 2 still holds the point that last_containing
  // gives to shape 3.
  EXPECT_TRUE(layer.contains(2, QPointF(7, 27)));
}

// The U has an area of 100 - 28 = 72 and its centroid at about (5, 4.4), while the notch covers 3
// to 7 across and everything above 3. The label point must therefore be moved, and only its lying
// inside is checked; for the plain square the exact centre is expected.
TEST(ShapeLayer, LabelPointLiesInsideTheLargestRing) {
  // A "U": its centroid falls into the notch, outside the ring.
  const map_ring u = {{0, 0}, {0, 10}, {3, 10}, {3, 3}, {7, 3}, {7, 10}, {10, 10}, {10, 0}, {0, 0}};
  ShapeLayer layer = ShapeLayer::of_polygons({{u}, fx::square(20, 0, 4)});
  std::optional<QPointF> p = layer.label_point(0);
  ASSERT_TRUE(p);
  EXPECT_TRUE(layer.contains(0, *p));
  EXPECT_EQ(layer.label_point(1), QPointF(22, 2));
}

TEST(ShapeLayer, OtherTypesOpenButHaveNothingToDraw) {
  TestEnv env;
  const std::string path = env.data_path() + "points.shp";
  fx::write_points(path, {{1, 1}, {5, 5}});
  ShapeLayer layer = ShapeLayer::open(path);
  EXPECT_EQ(layer.count(), 2);
  EXPECT_FALSE(layer.is_polygon());
  // The point asked for is exactly one of the stored ones, yet only polygons can be hit.
  EXPECT_EQ(layer.last_containing(QPointF(1, 1)), -1);

  MapCanvas canvas;
  canvas.resize(100, 100);
  canvas.setLayer(std::move(layer));
  QImage image = canvas.snapshot();
  EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
}

TEST(MapClasses, UniqueValuesSortNumbersNumericallyAndTextsTrimmed) {
  // Equal numbers fall into one class however they are written: " 9" and "9.0" both become "9".
  // Classes count from 1 in sorted order, and 0 means the value belongs to none.
  unique_classes n = classify_unique({"10", " 9", "2", "9.0", "10"});
  EXPECT_EQ(n.values, (std::vector<std::string>{"2", "9", "10"}));
  EXPECT_EQ(n.class_of("9"), 2);
  EXPECT_EQ(n.class_of(" 10.00"), 3);
  EXPECT_EQ(n.class_of("11"), 0);

  // Texts after the numbers; "nan" is a text, not a number.
  unique_classes m = classify_unique({"b", "nan", "-1", "a"});
  EXPECT_EQ(m.values, (std::vector<std::string>{"-1", "a", "b", "nan"}));
  EXPECT_EQ(m.class_of("nan"), 4);

  unique_classes t = classify_unique({"SAND2 ", "LOESS1", "clay", "LOESS1"});
  // Texts sort by character code, so capitals come before "clay", and the trailing blank of "SAND2
  // " is dropped.
  EXPECT_EQ(t.values, (std::vector<std::string>{"LOESS1", "SAND2", "clay"}));
  EXPECT_EQ(t.class_of("SAND2"), 2);
}

TEST(MapClasses, EqualIntervals) {
  // The width is (10 - 0) / 5 = 2. A bound belongs to the class above it, so 2 is in class 2 and
  // 7.5 in class 4; only the maximum, 10, stays in the last class instead of opening a sixth.
  interval_classes c = classify_equal_intervals({3, 0, 10, 7.5}, 5);
  EXPECT_EQ(c.min, 0);
  EXPECT_EQ(c.max, 10);
  const double lows[] = {0, 2, 4, 6, 8}, highs[] = {2, 4, 6, 8, 10};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_DOUBLE_EQ(c.lower(k), lows[k - 1]);
    EXPECT_DOUBLE_EQ(c.upper(k), highs[k - 1]);
  }
  struct cls {
    double v;
    int k;
  };
  for (cls x : {cls{0, 1}, cls{1.99, 1}, cls{2, 2}, cls{7.5, 4}, cls{8, 5}, cls{10, 5}})
    EXPECT_EQ(c.class_of(x.v), x.k) << x.v;

  // With all values equal the width is 0: the value still gets class 1, and the bounds of the
  // other classes collapse onto it.
  interval_classes same = classify_equal_intervals({4, 4}, 3);
  EXPECT_EQ(same.class_of(4), 1);
  EXPECT_EQ(same.lower(2), 4);
  EXPECT_EQ(same.upper(2), 4);
}

// Red sits in the lowest byte, then green, then blue: 15000 is 0x3A98, which gives red 0x98 = 152,
// green 0x3A = 58 and blue 0.
TEST(MapClasses, ColoursFromBgrAndShortestTexts) {
  struct c {
    int bgr;
    QColor rgb;
  };
  for (c x : {c{15000, {152, 58, 0}}, c{30000, {48, 117, 0}}, c{45000, {200, 175, 0}}, c{60000, {96, 234, 0}},
              c{75000, {248, 36, 1}}, c{48000, {128, 187, 0}}, c{72000, {64, 25, 1}}, c{0x00FF0000, {0, 0, 255}}})
    EXPECT_EQ(color_from_bgr(x.bgr), x.rgb) << x.bgr;
  EXPECT_EQ(shortest_text(2.0), "2");
  EXPECT_EQ(shortest_text(0.25), "0.25");
  EXPECT_TRUE(same_value("3", " 3.0"));
  // "3a" is not a number as a whole, so the two are compared as texts and differ.
  EXPECT_FALSE(same_value("3a", "3"));
  EXPECT_TRUE(same_value(" P1 ", "P1"));
}

// Every test gets its own canvas, so view, mode, selection and colours never pass from one to
// another.
class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas.resize(400, 400);
    canvas.setLayer(ShapeLayer::of_polygons(four_shapes()));
  }
  MapCanvas canvas;
};

TEST_F(Canvas, RendersFillsHolesAndSelection) {
  canvas.setFillColor(0, color_from_bgr(48000));
  canvas.setSelected(2, true);
  QImage image = canvas.snapshot();
  EXPECT_EQ(pixel_at(image, canvas.toPixel({5, 5})), QColor(128, 187, 0));
  EXPECT_EQ(pixel_at(image, canvas.toPixel({21, 1})), MapCanvas::default_fill());
  EXPECT_EQ(pixel_at(image, canvas.toPixel({25, 5})), QColor(Qt::white));  // the hole
  EXPECT_EQ(pixel_at(image, canvas.toPixel({15, 5})), QColor(Qt::white));
  // This point lies in shape 2 outside its overlap with shape 3, which would otherwise be able to
  // cover the yellow of the selection.
  EXPECT_EQ(pixel_at(image, canvas.toPixel({2, 22})), QColor(255, 255, 0));
  EXPECT_EQ(pixel_at(image, canvas.toPixel({12, 32})), MapCanvas::default_fill());
  canvas.clearSelection();
  EXPECT_EQ(canvas.selectedCount(), 0);
  EXPECT_EQ(pixel_at(canvas.snapshot(), canvas.toPixel({2, 22})), MapCanvas::default_fill());
}

TEST_F(Canvas, MapAndPixelRoundTripAfterZoomPanAndFullExtent) {
  auto round_trip = [&](QPointF m) {
    QPointF back = canvas.toMap(canvas.toPixel(m));
    EXPECT_NEAR(back.x(), m.x(), 1e-9);
    EXPECT_NEAR(back.y(), m.y(), 1e-9);
  };
  const QRectF full = canvas.extent();
  EXPECT_TRUE(full.contains(QRectF(0, 0, 30, 35)));
  // The aspect ratio is kept: one map unit is as many pixels across as up.
  const QPointF a = canvas.toPixel({0, 0}), b = canvas.toPixel({10, 10});
  // Map y grows upwards and pixel y downwards, hence the swapped order in the second difference.
  EXPECT_NEAR(b.x() - a.x(), a.y() - b.y(), 1e-9);

  const QPointF p = canvas.toPixel({5, 5});
  // Zooming in halves the extent while the given point keeps its place on the screen.
  canvas.zoomIn({5, 5});
  EXPECT_NEAR(canvas.toPixel({5, 5}).x(), p.x(), 1e-9);
  EXPECT_NEAR(canvas.extent().width(), full.width() / 2, 1e-9);
  round_trip({7, 3});

  const QPointF before = canvas.toPixel({7, 3});
  // The shift is in pixels and moves the drawing: positive x goes right, negative y goes up.
  canvas.panBy({30, -20});
  EXPECT_NEAR(canvas.toPixel({7, 3}).x(), before.x() + 30, 1e-9);
  EXPECT_NEAR(canvas.toPixel({7, 3}).y(), before.y() - 20, 1e-9);
  round_trip({7, 3});

  canvas.zoomFull();
  EXPECT_NEAR(canvas.extent().width(), full.width(), 1e-9);
  EXPECT_NEAR(canvas.extent().center().x(), full.center().x(), 1e-9);
  round_trip({29, 34});
}

TEST_F(Canvas, MouseZoomsPansAndPicksByMode) {
  std::vector<QPointF> spy;
  QObject::connect(&canvas, &MapCanvas::picked, [&](QPointF p) { spy.push_back(p); });
  const QPointF at = canvas.toPixel({5, 5});
  send_mouse(canvas, QEvent::MouseButtonPress, at);
  EXPECT_EQ(spy.size(), 0u);  // mode none

  canvas.setMode(MapCanvas::Mode::select);
  send_mouse(canvas, QEvent::MouseButtonPress, at);
  send_mouse(canvas, QEvent::MouseButtonRelease, at);
  // Press and release together make one pick, not two.
  ASSERT_EQ(spy.size(), 1u);
  const QPointF m = spy[0];
  EXPECT_NEAR(m.x(), 5, 1e-6);
  EXPECT_NEAR(m.y(), 5, 1e-6);

  canvas.setMode(MapCanvas::Mode::zoom_in);
  // The corners run from top left to bottom right of shape 0. Its 10 by 10 units match the shape
  // of the square widget, so the new extent is exactly 10 wide.
  const QPointF from = canvas.toPixel({0, 10}), to = canvas.toPixel({10, 0});
  send_mouse(canvas, QEvent::MouseButtonPress, from);
  send_mouse(canvas, QEvent::MouseButtonRelease, to);
  EXPECT_NEAR(canvas.extent().width(), 10, 1e-6);  // the square fills the widget
  EXPECT_NEAR(canvas.extent().center().x(), 5, 1e-6);

  canvas.setMode(MapCanvas::Mode::pan);
  const QPointF before = canvas.toPixel({5, 5});
  send_mouse(canvas, QEvent::MouseButtonPress, {100, 100});
  send_mouse(canvas, QEvent::MouseMove, {150, 120});
  send_mouse(canvas, QEvent::MouseButtonRelease, {160, 130});
  // The pan counts from the press to the release, 160 - 100 = 60 and 130 - 100 = 30; the move on
  // the way must not be added a second time.
  EXPECT_NEAR(canvas.toPixel({5, 5}).x(), before.x() + 60, 1e-6);
  EXPECT_NEAR(canvas.toPixel({5, 5}).y(), before.y() + 30, 1e-6);

  // A double click brings back the full extent, here while the mode is still pan.
  send_mouse(canvas, QEvent::MouseButtonDblClick, {10, 10});
  EXPECT_TRUE(canvas.extent().contains(QRectF(0, 0, 30, 35)));
}

TEST_F(Canvas, LabelsCanBeSwitchedOff) {
  canvas.setLabels({"WWWW", "B", "C", "D"});
  const QImage with = canvas.snapshot();
  canvas.setLabelsVisible(false);
  const QImage without = canvas.snapshot();
  EXPECT_NE(with, without);
  // The label is drawn in black at the square's middle.
  const QPointF mid = canvas.toPixel({5, 5});
  bool black = false;
  // Glyphs differ between fonts, so a single pure black pixel near the middle is enough; the wide
  // text makes sure the strokes reach into the searched area.
  for (int dx = -15; dx <= 15 && !black; ++dx)
    for (int dy = -8; dy <= 8 && !black; ++dy)
      black = with.pixelColor(mid.toPoint() + QPoint(dx, dy)) == QColor(Qt::black);
  EXPECT_TRUE(black);
  canvas.setLabelsVisible(true);
  EXPECT_EQ(canvas.snapshot(), with);
}

TEST_F(Canvas, SnapshotIsAPngOfTheWidgetsSize) {
  TestEnv env;
  canvas.resize(321, 234);
  const QString file = QString::fromStdString(env.data_path() + "snapshot.png");
  ASSERT_TRUE(canvas.saveSnapshot(file));
  QImage back(file, "PNG");
  EXPECT_EQ(back.size(), QSize(321, 234));
  // A directory that does not exist makes the call return false rather than throw.
  EXPECT_FALSE(canvas.saveSnapshot(QString::fromStdString(env.data_path() + "no/such/dir/x.png")));
}

TEST(DbaseReads, DistinctValuesAndTheRowOfANumber) {
  TestEnv env;
  const std::string path = env.data_path() + "attr.dbf";
  fx::write_patch_table(path, {{7, 1, "R", "P2", "LOESS1"}, {8, 2, "R", "P1", "SAND2"}, {9, 3, "R", "P2", "LOESS1"}});
  dbase_file f = dbase_file::open(path);
  // Values come in the order of their first row, not sorted, and the field name matches without
  // regard to case.
  EXPECT_EQ(f.distinct_values("parzelle"), (std::vector<std::string>{"P2", "P1"}));
  // The result is the row counted from 0, so the number 8 in the second row gives 1. No match and
  // a text field both give -1, whereas an unknown field name throws in distinct_values.
  EXPECT_EQ(f.find_record("id", 8), 1);
  EXPECT_EQ(f.find_record("ID", 9.0), 2);
  EXPECT_EQ(f.find_record("ID", 10), -1);
  EXPECT_EQ(f.find_record("BODEN", 1), -1);  // no numbers there
  EXPECT_THROW(f.distinct_values("NOPE"), dbase_error);
}
