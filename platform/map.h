// Maps of shapefiles: the shapes of a layer read once into memory, a canvas
// that draws them filled with a colour per shape, a selection, labels, zoom,
// pan and picking, and the two classifications a legend is built from.
//
//   ShapeLayer layer = ShapeLayer::open(dir + "region.shp");   // .shx found ignoring case
//   canvas->setLayer(std::move(layer));                          // full extent
//   canvas->setFillColor(2, color_from_bgr(48000));
//   connect(canvas, &MapCanvas::picked, ...);                    // in select mode
//
// Map coordinates have y pointing up; pixel coordinates have y pointing down.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gorvo::platform {

class map_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using map_ring = std::vector<QPointF>;

class ShapeLayer {
 public:
  ShapeLayer() = default;  // no shapes
  // Reads every shape of a .shp with its .shx (both found ignoring case).
  // A missing or unreadable file throws map_error, and so does a header or
  // index whose lengths or offsets reach beyond the bytes of the files, or a
  // shape that cannot be read: the message names the file. Layers of other than
  // polygon types open, but have nothing to draw.
  static ShapeLayer open(std::string_view path);

  const std::string& path() const { return path_; }
  int count() const { return static_cast<int>(shapes_.size()); }
  int type() const { return type_; }  // the shapefile's type code
  bool is_polygon() const;            // plain, Z or M polygons
  QRectF extent() const { return extent_; }  // left = min x, top = min y, in map units
  const std::vector<map_ring>& rings(int shape) const;
  // Even-odd rule over all rings of the shape: a point in a hole is outside.
  bool contains(int shape, QPointF point) const;
  // The last shape that contains the point; -1 when none does.
  int last_containing(QPointF point) const;
  // A point inside the shape's largest ring, where its label goes.
  std::optional<QPointF> label_point(int shape) const;

  // For tests and generators: a layer of the given polygons.
  static ShapeLayer of_polygons(std::vector<std::vector<map_ring>> shapes);

 private:
  std::string path_;
  int type_ = 0;
  QRectF extent_;
  std::vector<std::vector<map_ring>> shapes_;
};

// A colour stored as 0x00BBGGRR.
QColor color_from_bgr(int bgr);

// A number in its shortest exact text with "." ("2", "0.25", "1e+20").
std::string shortest_text(double v);

// Whether two attribute values are the same: numerically when both read as
// numbers, else their trimmed texts exactly.
bool same_value(std::string_view a, std::string_view b);

// Unique values: the distinct values, numbers ascending numerically before
// texts ascending by their trimmed text. Classes are numbered from 1.
struct unique_classes {
  std::vector<std::string> values;
  int class_of(std::string_view value) const;  // 0 when the value is none of them
  std::map<double, int> by_number;       // class of each number
  std::map<std::string, int> by_text;    // class of each trimmed text
};
unique_classes classify_unique(const std::vector<std::string>& values);

// Equal intervals: n classes of width (max - min) / n; a value v falls in
// class min(n, floor((v - min) / w) + 1). All values equal: everything is
// class 1, and every class reads "v .. v".
struct interval_classes {
  double min = 0, max = 0;
  int n = 0;
  double lower(int c) const;
  double upper(int c) const;
  int class_of(double v) const;
};
interval_classes classify_equal_intervals(const std::vector<double>& values, int n);

// The colour at `t` (0 to 1) of an ordered ramp from pale yellow through
// green and blue to dark blue: the later, the darker. Range classes of a
// number take their colours from it, so that a darker patch holds more.
QColor ramp_color(double t);

// A scale bar of a round length (1, 2 or 5 times a power of ten map units,
// taken as metres) at most `max_px` pixels long: its length in map units
// and pixels and its text ("500 m", "2 km"). None when the scale is not a
// positive number.
struct scale_bar {
  double length = 0;  // map units
  double pixels = 0;
  QString text;
};
std::optional<scale_bar> scale_bar_for(double units_per_pixel, double max_px);

class MapCanvas : public QWidget {
  Q_OBJECT

 public:
  enum class Mode { none, zoom_in, pan, select };

  explicit MapCanvas(QWidget* parent = nullptr);

  static QColor default_fill() { return QColor(200, 200, 200); }
  static QColor selection_fill() { return QColor(255, 255, 0); }

  // Shows the layer at its full extent; colours, selection and labels are
  // cleared.
  void setLayer(ShapeLayer layer);
  void clearLayer();
  const ShapeLayer& layer() const { return layer_; }

  void setFillColor(int shape, QColor color);
  QColor fillColor(int shape) const;
  void setSelected(int shape, bool on);
  bool isSelected(int shape) const;
  void clearSelection();
  int selectedCount() const;

  // One text per shape (missing ones are empty).
  void setLabels(std::vector<QString> labels);
  void setLabelsVisible(bool on);
  bool labelsVisible() const { return labels_visible_; }

  void setMode(Mode mode) { mode_ = mode; }
  Mode mode() const { return mode_; }

  void zoomFull();
  void zoomIn(QPointF map_point);  // twice the scale, the point staying where it is
  void zoomTo(const QRectF& map_rect);
  void panBy(QPointF pixels);      // the map moves with the pointer
  QRectF extent() const;           // the map area the widget shows

  QPointF toMap(QPointF pixel) const;
  QPointF toPixel(QPointF map_point) const;

  // The current extent at the widget's size.
  QImage snapshot();
  bool saveSnapshot(const QString& path);  // PNG; false when it cannot be written

 signals:
  void picked(QPointF map_point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double width_px() const;
  double height_px() const;
  void draw_scale_bar(QPainter& p) const;
  ShapeLayer layer_;
  std::vector<QColor> fill_;
  std::vector<bool> selected_;
  std::vector<QString> labels_;
  std::vector<std::optional<QPointF>> label_points_;  // in map units, one per shape
  bool labels_visible_ = true;
  Mode mode_ = Mode::none;
  QPointF centre_;
  double scale_ = 1.0;  // map units per pixel
  bool full_ = true;    // follow the widget's size with the full extent
  std::optional<QPointF> press_;
  QPointF last_;
};

}  // namespace gorvo::platform
