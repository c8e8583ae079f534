// The web site's parameter page: its crop and organic-material tables read
// and checked against the parameter database before anything is imported.
#include <QString>
#include <QStringList>

#include "fuzz/input.h"
#include "platform/db.h"
#include "command_line/startup_checks.h"
#include "workbench/web_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gorvo;
  static const platform::connection db = [] {
    platform::connection c("fuzz");
    c.open(fuzz::scratch() + "parameters.db", platform::open_mode::create);
    if (!c.table_exists("gvopflan")) c.exec_script(schema_script());
    return c;
  }();
  const QStringList lines =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split(QLatin1Char('\n'));
  if (auto page = parse_parameter_page(db, lines)) {
    for (std::size_t r = 0; r < page->crops.rows.size(); ++r) page->crops.value(r, "item_ix");
    for (std::size_t r = 0; r < page->materials.rows.size(); ++r) page->materials.value(r, "name");
  }
  return 0;
}
