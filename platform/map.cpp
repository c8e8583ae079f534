#include "platform/map.h"

#include "platform/files.h"
#include "platform/text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtDebug>

#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace gorvo::platform {

namespace {

thread_local std::string last_shape_error;

// The library asks for "<base>.shp"/".SHP" and "<base>.shx"/".SHX"; a file
// whose name differs only in case is found here.
SAFile open_hook(const char* name, const char* mode) {
  std::string file = normalise_path(name);
  if (mode[0] == 'r')
    if (std::optional<std::string> found = find_existing(file)) file = *found;
  return reinterpret_cast<SAFile>(std::fopen(file.c_str(), mode));
}

void error_hook(const char* message) { last_shape_error = message ? message : ""; }

std::optional<double> number_of(std::string_view text) {
  std::string t = trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

double signed_area(const map_ring& r) {
  double a = 0;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) a += r[j].x() * r[i].y() - r[i].x() * r[j].y();
  return a / 2;
}

// Crossings of a ray to the right of `p` with the ring's edges (half-open in y).
int crossings(const map_ring& r, QPointF p) {
  int n = 0;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const QPointF a = r[j], b = r[i];
    if ((a.y() > p.y()) != (b.y() > p.y())) {
      const double x = a.x() + (p.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
      if (p.x() < x) ++n;
    }
  }
  return n;
}

std::uint64_t big_endian(const unsigned char* b) {
  return std::uint64_t{b[0]} << 24 | std::uint64_t{b[1]} << 16 | std::uint64_t{b[2]} << 8 | b[3];
}

std::string with_extension(const std::string& shp, const char* ext) {
  const size_t slash = shp.rfind('/'), dot = shp.rfind('.');
  const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has ? shp.substr(0, dot) : shp) + ext;
}

// The library trusts the lengths in the headers and the index; a file cut
// short would be read as shapes without rings. Every length and offset is
// checked against the bytes the files hold before a shape is read.
void check_sizes(const std::string& shp) {
  const std::optional<std::string> shp_file = find_existing(shp);
  const std::optional<std::string> shx_file = find_existing(with_extension(shp, ".shx"));
  if (!shp_file || !shx_file) return;  // the library names the missing file
  std::uint64_t shp_size = 0;
  auto header_length = [](const std::string& file, std::uint64_t& size) {
    std::error_code ec;
    size = std::filesystem::file_size(file, ec);
    unsigned char head[100] = {};
    std::ifstream in(file, std::ios::binary);
    if (ec || size < sizeof head || !in.read(reinterpret_cast<char*>(head), sizeof head))
      throw map_error("shapefile " + file + " is too short for its header (" + std::to_string(size) + " bytes)");
    const std::uint64_t claimed = 2 * big_endian(head + 24);
    if (claimed < sizeof head || claimed > size)
      throw map_error("shapefile " + file + ": its header claims " + std::to_string(claimed) +
                      " bytes, the file holds " + std::to_string(size));
    return claimed;
  };
  header_length(*shp_file, shp_size);
  std::uint64_t shx_size = 0;
  const std::uint64_t index_length = header_length(*shx_file, shx_size);
  if ((index_length - 100) % 8 != 0)
    throw map_error("shapefile index " + *shx_file + ": its length " + std::to_string(index_length) +
                    " is no whole number of entries");
  std::ifstream in(*shx_file, std::ios::binary);
  in.seekg(100);
  const std::uint64_t entries = (index_length - 100) / 8;
  for (std::uint64_t i = 0; i < entries; ++i) {
    unsigned char e[8];
    if (!in.read(reinterpret_cast<char*>(e), sizeof e))
      throw map_error("shapefile index " + *shx_file + " cannot be read");
    const std::uint64_t offset = 2 * big_endian(e), length = 2 * big_endian(e + 4);
    if (offset < 100 || offset + 8 + length > shp_size)
      throw map_error("shapefile " + *shp_file + ": shape " + std::to_string(i + 1) + " of " +
                      std::to_string(entries) + " lies beyond its " + std::to_string(shp_size) + " bytes");
  }
}

}  // namespace

// ---- layer -----------------------------------------------------------------------

ShapeLayer ShapeLayer::open(std::string_view path) {
  std::string file = normalise_path(path);
  check_sizes(file);
  SAHooks k;
  SASetupDefaultHooks(&k);
  k.FOpen = open_hook;
  k.Error = error_hook;
  last_shape_error.clear();
  SHPHandle h = SHPOpenLL(file.c_str(), "rb", &k);
  if (!h)
    throw map_error("cannot open shapefile " + file + (last_shape_error.empty() ? "" : ": " + last_shape_error));
  ShapeLayer layer;
  layer.path_ = file;
  int entities = 0;
  double lo[4] = {}, hi[4] = {};
  SHPGetInfo(h, &entities, &layer.type_, lo, hi);
  layer.extent_ = QRectF(QPointF(lo[0], lo[1]), QPointF(hi[0], hi[1]));
  if (!layer.is_polygon())
    qWarning("shapefile %s holds no polygons (type %d): nothing is drawn", file.c_str(), layer.type_);
  layer.shapes_.resize(static_cast<size_t>(std::max(0, entities)));
  for (int s = 0; s < entities && layer.is_polygon(); ++s) {
    SHPObject* o = SHPReadObject(h, s);
    if (!o) {
      SHPClose(h);
      throw map_error("shape " + std::to_string(s + 1) + " of shapefile " + file + " cannot be read" +
                      (last_shape_error.empty() ? "" : ": " + last_shape_error));
    }
    std::vector<map_ring>& rings = layer.shapes_[static_cast<size_t>(s)];
    for (int p = 0; p < o->nParts; ++p) {
      const int from = o->panPartStart[p];
      const int to = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
      map_ring ring;
      for (int v = from; v < to; ++v) ring.emplace_back(o->padfX[v], o->padfY[v]);
      if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    SHPDestroyObject(o);
  }
  SHPClose(h);
  return layer;
}

ShapeLayer ShapeLayer::of_polygons(std::vector<std::vector<map_ring>> shapes) {
  ShapeLayer layer;
  layer.type_ = SHPT_POLYGON;
  layer.shapes_ = std::move(shapes);
  bool first = true;
  for (const auto& s : layer.shapes_)
    for (const map_ring& r : s)
      for (QPointF p : r) {
        QRectF pt(p, p);
        layer.extent_ = first ? pt : layer.extent_.united(pt);
        first = false;
      }
  return layer;
}

bool ShapeLayer::is_polygon() const {
  return type_ == SHPT_POLYGON || type_ == SHPT_POLYGONZ || type_ == SHPT_POLYGONM;
}

const std::vector<map_ring>& ShapeLayer::rings(int shape) const {
  static const std::vector<map_ring> none;
  if (shape < 0 || shape >= count()) return none;
  return shapes_[static_cast<size_t>(shape)];
}

bool ShapeLayer::contains(int shape, QPointF point) const {
  int n = 0;
  for (const map_ring& r : rings(shape)) n += crossings(r, point);
  return n % 2 == 1;
}

int ShapeLayer::last_containing(QPointF point) const {
  for (int s = count() - 1; s >= 0; --s)
    if (contains(s, point)) return s;
  return -1;
}

std::optional<QPointF> ShapeLayer::label_point(int shape) const {
  const std::vector<map_ring>& rs = rings(shape);
  const map_ring* largest = nullptr;
  for (const map_ring& r : rs)
    if (!largest || std::abs(signed_area(r)) > std::abs(signed_area(*largest))) largest = &r;
  if (!largest) return std::nullopt;
  const map_ring& r = *largest;
  const double a = signed_area(r);
  QPointF c;
  if (a != 0) {
    double cx = 0, cy = 0;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      const double f = r[j].x() * r[i].y() - r[i].x() * r[j].y();
      cx += (r[j].x() + r[i].x()) * f;
      cy += (r[j].y() + r[i].y()) * f;
    }
    c = QPointF(cx / (6 * a), cy / (6 * a));
  } else {
    for (QPointF p : r) c += p;
    c /= static_cast<double>(r.size());
  }
  if (crossings(r, c) % 2 == 1) return c;
  // A concave ring whose centroid lies outside it: the middle of the widest
  // span inside the ring on the horizontal line through the centroid.
  std::vector<double> xs;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const QPointF p = r[j], q = r[i];
    if ((p.y() > c.y()) != (q.y() > c.y())) xs.push_back(p.x() + (c.y() - p.y()) * (q.x() - p.x()) / (q.y() - p.y()));
  }
  std::sort(xs.begin(), xs.end());
  double best = -1, mid = c.x();
  for (size_t i = 0; i + 1 < xs.size(); i += 2)
    if (xs[i + 1] - xs[i] > best) best = xs[i + 1] - xs[i], mid = (xs[i] + xs[i + 1]) / 2;
  return QPointF(mid, c.y());
}

// ---- values and classes -------------------------------------------------------------

QColor color_from_bgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

std::string shortest_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool same_value(std::string_view a, std::string_view b) {
  std::optional<double> x = number_of(a), y = number_of(b);
  if (x && y) return *x == *y;
  return trimmed(a) == trimmed(b);
}

unique_classes classify_unique(const std::vector<std::string>& values) {
  unique_classes c;
  for (const std::string& v : values) {
    if (std::optional<double> x = number_of(v))
      c.by_number.emplace(*x, 0);
    else
      c.by_text.emplace(trimmed(v), 0);
  }
  // Numbers first, ascending, then texts, ascending: the maps' own order.
  for (auto& [x, k] : c.by_number) {
    c.values.push_back(shortest_text(x));
    k = static_cast<int>(c.values.size());
  }
  for (auto& [t, k] : c.by_text) {
    c.values.push_back(t);
    k = static_cast<int>(c.values.size());
  }
  return c;
}

int unique_classes::class_of(std::string_view value) const {
  if (std::optional<double> x = number_of(value)) {
    auto it = by_number.find(*x);
    return it == by_number.end() ? 0 : it->second;
  }
  auto it = by_text.find(trimmed(value));
  return it == by_text.end() ? 0 : it->second;
}

interval_classes classify_equal_intervals(const std::vector<double>& values, int n) {
  interval_classes c;
  c.n = std::max(1, n);
  if (values.empty()) return c;
  c.min = *std::min_element(values.begin(), values.end());
  c.max = *std::max_element(values.begin(), values.end());
  return c;
}

double interval_classes::lower(int c) const {
  if (max == min) return min;
  return min + (c - 1) * (max - min) / n;
}

double interval_classes::upper(int c) const {
  if (max == min || c >= n) return max;
  return min + c * (max - min) / n;
}

int interval_classes::class_of(double v) const {
  if (max == min) return 1;
  const double w = (max - min) / n;
  const double k = std::floor((v - min) / w) + 1;
  return static_cast<int>(std::clamp(k, 1.0, static_cast<double>(n)));
}

QColor ramp_color(double t) {
  // Pale yellow, light green, teal, blue, dark blue: lightness falls along it.
  static const QColor stops[] = {{255, 255, 204}, {161, 218, 180}, {65, 182, 196}, {44, 127, 184}, {37, 52, 148}};
  constexpr int last = static_cast<int>(std::size(stops)) - 1;
  const double x = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * last;
  const int i = std::min(last - 1, static_cast<int>(std::floor(x)));
  const double f = x - i;
  auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  const QColor& a = stops[i];
  const QColor& b = stops[i + 1];
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

std::optional<scale_bar> scale_bar_for(double units_per_pixel, double max_px) {
  if (!(units_per_pixel > 0) || !std::isfinite(units_per_pixel) || !(max_px >= 1)) return std::nullopt;
  const double most = units_per_pixel * max_px;
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  double length = power;
  for (double f : {5.0, 2.0, 1.0})
    if (f * power <= most) {
      length = f * power;
      break;
    }
  scale_bar bar;
  bar.length = length;
  bar.pixels = length / units_per_pixel;
  bar.text = length >= 1000 ? QString::fromStdString(shortest_text(length / 1000)) + QStringLiteral(" km")
                            : QString::fromStdString(shortest_text(length)) + QStringLiteral(" m");
  return bar;
}

// ---- canvas ---------------------------------------------------------------------------

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  setMouseTracking(false);
  setMinimumSize(200, 150);
}

void MapCanvas::setLayer(ShapeLayer layer) {
  layer_ = std::move(layer);
  const size_t n = static_cast<size_t>(layer_.count());
  fill_.assign(n, default_fill());
  selected_.assign(n, false);
  labels_.assign(n, QString());
  label_points_.clear();
  for (int s = 0; s < layer_.count(); ++s) label_points_.push_back(layer_.label_point(s));
  zoomFull();
}

void MapCanvas::clearLayer() { setLayer(ShapeLayer()); }

void MapCanvas::setFillColor(int shape, QColor color) {
  if (shape < 0 || shape >= layer_.count()) return;
  fill_[static_cast<size_t>(shape)] = color;
  update();
}

QColor MapCanvas::fillColor(int shape) const {
  if (shape < 0 || shape >= layer_.count()) return default_fill();
  return fill_[static_cast<size_t>(shape)];
}

void MapCanvas::setSelected(int shape, bool on) {
  if (shape < 0 || shape >= layer_.count()) return;
  selected_[static_cast<size_t>(shape)] = on;
  update();
}

bool MapCanvas::isSelected(int shape) const {
  return shape >= 0 && shape < layer_.count() && selected_[static_cast<size_t>(shape)];
}

void MapCanvas::clearSelection() {
  std::fill(selected_.begin(), selected_.end(), false);
  update();
}

int MapCanvas::selectedCount() const { return static_cast<int>(std::count(selected_.begin(), selected_.end(), true)); }

void MapCanvas::setLabels(std::vector<QString> labels) {
  labels.resize(static_cast<size_t>(layer_.count()));
  labels_ = std::move(labels);
  update();
}

void MapCanvas::setLabelsVisible(bool on) {
  labels_visible_ = on;
  update();
}

double MapCanvas::width_px() const { return std::max(1, width()); }
double MapCanvas::height_px() const { return std::max(1, height()); }

void MapCanvas::zoomFull() {
  full_ = true;
  const QRectF e = layer_.extent();
  centre_ = e.center();
  // A little room around the shapes, so that their outlines show.
  const double sx = e.width() / width_px(), sy = e.height() / height_px();
  const double s = std::max(sx, sy) * 1.05;
  scale_ = s > 0 && std::isfinite(s) ? s : 1.0;
  update();
}

void MapCanvas::zoomIn(QPointF p) {
  full_ = false;
  centre_ = p + (centre_ - p) / 2;
  scale_ /= 2;
  update();
}

void MapCanvas::zoomTo(const QRectF& r) {
  const QRectF n = r.normalized();
  if (n.width() <= 0 || n.height() <= 0) return;
  full_ = false;
  centre_ = n.center();
  scale_ = std::max(n.width() / width_px(), n.height() / height_px());
  update();
}

void MapCanvas::panBy(QPointF pixels) {
  full_ = false;
  centre_ -= QPointF(pixels.x() * scale_, -pixels.y() * scale_);
  update();
}

QRectF MapCanvas::extent() const {
  return QRectF(toMap(QPointF(0, height_px())), toMap(QPointF(width_px(), 0)));
}

QPointF MapCanvas::toMap(QPointF px) const {
  return QPointF(centre_.x() + (px.x() - width_px() / 2) * scale_, centre_.y() - (px.y() - height_px() / 2) * scale_);
}

QPointF MapCanvas::toPixel(QPointF m) const {
  return QPointF(width_px() / 2 + (m.x() - centre_.x()) / scale_, height_px() / 2 - (m.y() - centre_.y()) / scale_);
}

void MapCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!layer_.is_polygon()) return;
  QPen outline(QColor(64, 64, 64));
  outline.setWidth(1);
  outline.setCosmetic(true);
  p.setPen(outline);
  for (int s = 0; s < layer_.count(); ++s) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const map_ring& r : layer_.rings(s)) {
      QPolygonF poly;
      for (QPointF m : r) poly << toPixel(m);
      path.addPolygon(poly);
      path.closeSubpath();
    }
    p.setBrush(selected_[static_cast<size_t>(s)] ? selection_fill() : fill_[static_cast<size_t>(s)]);
    p.drawPath(path);
  }
  draw_scale_bar(p);
  if (!labels_visible_) return;
  p.setPen(Qt::black);
  const QFontMetrics fm(p.font());
  for (int s = 0; s < layer_.count(); ++s) {
    const QString& text = labels_[static_cast<size_t>(s)];
    if (text.isEmpty()) continue;
    const std::optional<QPointF>& at = label_points_[static_cast<size_t>(s)];
    if (!at) continue;
    // Dark fills (the dark end of a colour ramp) take a white label.
    const QColor fill = selected_[static_cast<size_t>(s)] ? selection_fill() : fill_[static_cast<size_t>(s)];
    p.setPen(fill.lightness() < 110 ? Qt::white : Qt::black);
    const QPointF c = toPixel(*at);
    const QRectF box(c.x() - fm.horizontalAdvance(text) / 2.0 - 2, c.y() - fm.height() / 2.0,
                     fm.horizontalAdvance(text) + 4, fm.height());
    p.drawText(box, Qt::AlignCenter, text);
  }
}

void MapCanvas::draw_scale_bar(QPainter& p) const {
  const std::optional<scale_bar> bar = scale_bar_for(scale_, std::min(200.0, width_px() / 4));
  if (!bar || layer_.count() == 0) return;
  const QFontMetrics fm(p.font());
  constexpr double margin = 10, tick = 5;
  const double x = margin + 6, y = height_px() - margin - 6;
  const QRectF box(margin, y - fm.height() - tick - 4, bar->pixels + 12 + fm.horizontalAdvance(bar->text) + 6,
                   fm.height() + tick + 10);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 220));
  p.drawRect(box);
  QPen pen(Qt::black);
  pen.setWidth(2);
  p.setPen(pen);
  p.drawLine(QPointF(x, y), QPointF(x + bar->pixels, y));
  p.drawLine(QPointF(x, y), QPointF(x, y - tick));
  p.drawLine(QPointF(x + bar->pixels, y), QPointF(x + bar->pixels, y - tick));
  p.setPen(Qt::black);
  p.drawText(QPointF(x + bar->pixels + 6, y), bar->text);
  p.restore();
}

void MapCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (mode_ == Mode::select) {
    emit picked(toMap(e->position()));
    return;
  }
  if (mode_ == Mode::zoom_in || mode_ == Mode::pan) press_ = last_ = e->position();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (!press_ || mode_ != Mode::pan) return;
  panBy(e->position() - last_);
  last_ = e->position();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (!press_ || e->button() != Qt::LeftButton) return;
  const QPointF start = *press_;
  press_.reset();
  if (mode_ == Mode::pan) {
    panBy(e->position() - last_);
    return;
  }
  if (mode_ != Mode::zoom_in) return;
  const QPointF d = e->position() - start;
  if (std::abs(d.x()) > 3 && std::abs(d.y()) > 3)
    zoomTo(QRectF(toMap(start), toMap(e->position())));
  else
    zoomIn(toMap(start));
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) zoomFull();
}

void MapCanvas::resizeEvent(QResizeEvent*) {
  if (full_) zoomFull();
}

QImage MapCanvas::snapshot() {
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(Qt::white);
  render(&image);
  return image;
}

bool MapCanvas::saveSnapshot(const QString& path) { return snapshot().save(path, "PNG"); }

}  // namespace gorvo::platform
