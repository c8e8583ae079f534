// The shapes of a map: a .shp and its .shx (two parts) read as the map
// window and the map import read them.
#include <QPointF>

#include "fuzz/input.h"
#include "platform/map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gorvo;
  const auto files = fuzz::parts(fuzz::as_text(data, size), 2);
  const std::string shp = fuzz::write_file("map.shp", files[0]);
  fuzz::write_file("map.shx", files[1]);
  try {
    const platform::ShapeLayer layer = platform::ShapeLayer::open(shp);
    for (int s = 0; s < layer.count(); ++s) {
      if (const auto at = layer.label_point(s)) layer.contains(s, *at);
    }
    layer.last_containing(layer.extent().center());
  } catch (const platform::map_error&) {
  }
  return 0;
}
