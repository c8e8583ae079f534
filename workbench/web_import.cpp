/*
 * Reads crops and organic materials from a parameter page on the web and imports chosen records
 * into the local tables. The page text is parsed into two tables whose headers and item numbers
 * are checked against the database first; later code relies on that check when it converts numbers
 * without testing. The window fills one of its two lists, depending on crop_mode, and keeps the
 * parsed page for the import buttons. A crop import stores the crop first, then the materials it
 * refers to, and corrects the crop's references where a material has another number locally.
 */
#include "workbench/web_import.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

#include "frame/model_utils.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "workbench/main_window.h"
#include "workbench/web_pages.h"

namespace platform = gorvo::platform;

// A guarded pointer: it turns null when the window is destroyed with its parent, and
// open_web_import then builds a new one.
QPointer<Twebdata> webdata;

namespace {

const char* const caption = "web based parameter interface";
const char* const crop_table = "GVOPFLAN";
const char* const material_table = "GVOOPSPA";
// Ends a block of rows on the page, and in a crop's grd_ix or kop_ix means that no material is
// referred to.
const char* const end_row = "-99";

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// The whole text must be a number: "12" gives 12, while "12a", "1.5", "+5", an empty text and a
// number too large for long long give nullopt.
std::optional<long long> whole_number(std::string_view s) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// from_chars takes no leading plus, so it is removed first. It does accept "inf" and "nan", which
// the isfinite test turns away.
std::optional<double> real_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x, std::chars_format::general);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// A page text as the value to bind: numbers as numbers, the rest as text.
platform::sql_value page_value(const std::string& v) {
  // Whole numbers are tried first so that "7" is bound as an integer and not as 7.0; "7.0" fails
  // there and becomes a real.
  if (auto n = whole_number(v)) return *n;
  if (auto x = real_number(v)) return *x;
  return v;
}

std::string text_of(const platform::sql_value& v) {
  if (v.is_null()) return {};
  if (v.is_integer()) return std::to_string(v.integer());
  if (v.is_real()) return general_format(v.real());
  return v.text();
}

// The value as SQL text for the statement kept in a file; a quote inside a text is doubled, so a'b
// becomes 'a''b'.
std::string literal_of(const platform::sql_value& v) {
  if (v.is_null()) return "NULL";
  if (!v.is_text()) return text_of(v);
  std::string out = "'";
  for (char c : v.text()) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The truth a text stands for, when it is a truth word or 1, -1, 0.
std::optional<bool> truth_of(const std::string& s) {
  const QString u = QString::fromStdString(s).trimmed().toUpper();
  if (u == "WAHR" || u == "TRUE" || u == "1" || u == "-1") return true;
  if (u == "FALSCH" || u == "FALSE" || u == "0") return false;
  return std::nullopt;
}

// Crops compare as typed values: numbers numerically, truth words with
// their numbers, other texts exactly; an empty page value matches NULL.
bool same_typed(const std::string& web, const platform::sql_value& stored) {
  // "1.50" equals a stored 1.5 as a number, and "WAHR" equals a stored 1 or -1 as a truth. If just
  // one side is empty the values differ, so an empty page value does not match a stored 0.
  const std::string local = text_of(stored);
  if (web.empty() || local.empty()) return web.empty() && local.empty();
  const auto a = real_number(web), b = real_number(local);
  if (a && b) return *a == *b;
  const auto ta = truth_of(web), tb = truth_of(local);
  if (ta && tb) return *ta == *tb;
  return web == local;
}

// One table of the page from the text after its marker; nullopt when there
// is no header.
std::optional<web_table> read_block(const QString& line, qsizetype from) {
  // The header starts at the word item_ix, whatever stands between it and the marker, so item_ix
  // is the first column of a block.
  const qsizetype start = line.indexOf("item_ix", from, Qt::CaseInsensitive);
  if (start < 0) return std::nullopt;
  const qsizetype header_end = line.indexOf("<br/>", start);
  if (header_end < 0) return std::nullopt;
  web_table t;
  for (const QString& name : line.mid(start, header_end - start).split(','))
    t.header.push_back(name.trimmed().toStdString());
  // 5 is the length of "<br/>".
  qsizetype pos = header_end + 5;
  for (;;) {
    const qsizetype end = line.indexOf("<br/>", pos);
    // A row counts only when a "<br/>" closes it; text behind the last one is dropped.
    if (end < 0) break;
    std::vector<std::string> row;
    for (const QString& v : line.mid(pos, end - pos).split(',')) row.push_back(v.trimmed().toStdString());
    pos = end + 5;
    // split gives at least one part even for an empty row, so front() is valid. The end row itself
    // is not stored.
    if (row.front() == end_row) break;
    t.rows.push_back(std::move(row));
  }
  return t;
}

// Column names in the catalogue's spelling, or nullopt when one is no column
// of the table, one comes twice, item_ix or the name is missing, or a row
// does not fit the header.
bool check_block(const platform::connection& db, const std::string& table, web_table& t,
                 std::vector<std::string>& catalogue) {
  const std::vector<std::string> columns = db.columns(table);
  catalogue.clear();
  for (const std::string& name : t.header) {
    std::string found;
    // Spelling may differ in case from the table's. Two header names that lead to the same column,
    // such as "Name" and "NAME", make the block invalid in the loop below.
    for (const std::string& c : columns)
      if (same_ignoring_case(c, name)) found = c;
    if (found.empty()) return false;
    for (const std::string& c : catalogue)
      if (c == found) return false;
    catalogue.push_back(found);
  }
  if (t.column("item_ix") < 0 || t.column("name") < 0) return false;
  const auto item = static_cast<std::size_t>(t.column("item_ix"));
  // After this check each row has a value for each header column and a whole number as item_ix.
  // compare_stored and import_crop dereference whole_number on the strength of it.
  for (const auto& row : t.rows)
    if (row.size() != t.header.size() || !whole_number(row[item])) return false;
  return true;
}

// Any answer but yes leaves the local record as it is.
bool import_anyway() {
  return platform::show_message("existing item with deviating parameter values ", "import parameter record anyway ?",
                                platform::answer::yes | platform::answer::no,
                                platform::answer::no) == platform::answer::yes;
}

// Empty when there is no main window; insert_row then writes no statement file.
std::string data_path() { return gvo_UIF ? gvo_UIF->data_path() : std::string(); }

// Falls back to the name as given when the table has no such column, so the statement built with
// it fails in the database and not here.
std::string catalogue_column(const platform::connection& db, const std::string& table, std::string_view name) {
  for (const std::string& c : db.columns(table))
    if (same_ignoring_case(c, name)) return c;
  return std::string(name);
}

}  // namespace

int web_table::column(std::string_view name) const {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (same_ignoring_case(header[i], name)) return static_cast<int>(i);
  return -1;
}

// An unknown column gives an empty text, the same as an empty value; a row out of range throws
// from at().
std::string web_table::value(std::size_t row, std::string_view name) const {
  const int c = column(name);
  return c < 0 ? std::string() : rows.at(row).at(static_cast<std::size_t>(c));
}

// The crops are required, the materials are not: a page without a material block still gives a
// result with an empty material table. A material block that is there but does not fit its table
// rejects the whole page.
std::optional<parameter_page> parse_parameter_page(const platform::connection& db, const QStringList& lines) {
  parameter_page p;
  std::vector<std::string> catalogue;
  const QString* crop_line = nullptr;
  const QString* material_line = nullptr;
  for (const QString& l : lines)
    if (!crop_line && l.contains("###gvopflan")) crop_line = &l;
  for (const QString& l : lines)
    if (!material_line && l.contains("###gvoopspa")) material_line = &l;
  if (!crop_line) return std::nullopt;
  auto crops = read_block(*crop_line, crop_line->indexOf("###gvopflan"));
  if (!crops || !check_block(db, crop_table, *crops, catalogue)) return std::nullopt;
  p.crops = std::move(*crops);
  if (material_line) {
    // The marker and its "<br/>" come first.
    auto materials = read_block(*material_line, material_line->indexOf("###gvoopspa") + 16);
    if (materials && !check_block(db, material_table, *materials, catalogue)) return std::nullopt;
    if (materials) p.materials = std::move(*materials);
  }
  return p;
}

// Qt::Window makes this a window of its own although it has a parent. The widgets are created
// without one and get it from the layout.
Twebdata::Twebdata(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("webdata");
  setWindowTitle(caption);
  auto named = [](auto* w, const char* name, const char* cls) {
    w->setObjectName(name);
    w->setProperty("gvoClass", cls);
    return w;
  };
  Label1 = named(new QLabel, "Label1", "TLabel");
  Label1->setWordWrap(true);
  ListBox1 = named(new QListWidget, "ListBox1", "TListBox");
  ComboBox2 = named(new QComboBox, "ComboBox2", "TComboBox");
  ComboBox3 = named(new QComboBox, "ComboBox3", "TComboBox");
  Button1 = named(new QPushButton("Ende"), "Button1", "TButton");
  Button9 = named(new QPushButton("check web parms"), "Button9", "TButton");
  Button10 = named(new QPushButton("import crop record"), "Button10", "TButton");
  Button12 = named(new QPushButton("import FOM record"), "Button12", "TButton");

  auto* choice = new QHBoxLayout;
  choice->addWidget(Button9);
  choice->addWidget(ComboBox2, 1);
  choice->addWidget(Button10);
  choice->addWidget(ComboBox3, 1);
  choice->addWidget(Button12);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label1, 1);
  bottom->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice);
  layout->addWidget(ListBox1, 1);
  layout->addLayout(bottom);
  resize(900, 560);

  connect(Button1, &QPushButton::clicked, this, &QWidget::close);
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int i) { crop_chosen(i); });
  connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this](int i) { fom_chosen(i); });
}

// The lists and import buttons stay hidden until load_page has something to put into them.
void Twebdata::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBox2, ComboBox3, Button10, Button12}) w->hide();
  Label1->clear();
}

void Twebdata::log(const std::string& line) { ListBox1->addItem(QString::fromStdString(line)); }

void Twebdata::Button9Click() {
  ListBox1->clear();
  const auto lines = gorvo::web::fetch_page(gorvo::web::parameters_page);
  if (!lines) {
    platform::show_message(caption, "Document not loaded!");
    return;
  }
  gorvo::web::keep_copy(*lines, data_path(), "tmp_file.html");
  load_page(*lines);
}

bool Twebdata::load_page(const QStringList& lines) {
  auto parsed = parse_parameter_page(platform::main_db(), lines);
  if (!parsed) {
    platform::show_message("action not possible", "no successful connection to the datasource");
    return false;
  }
  page = std::move(*parsed);
  // The first item added to an empty combo box becomes current and would run crop_chosen or
  // fom_chosen in the middle of filling. The signals stay blocked to the end of the function,
  // which calls the one for the current mode itself.
  const QSignalBlocker quiet_crops(ComboBox2), quiet_materials(ComboBox3);
  ComboBox2->clear();
  ComboBox3->clear();
  // The lists show names as the page's statements quote them.
  for (std::size_t r = 0; r < page.crops.rows.size(); ++r)
    ComboBox2->addItem(QString::fromStdString("\"" + page.crops.value(r, "name") + "\""), static_cast<qulonglong>(r));
  // The material list leaves out rows whose od is not "WAHR", so a list position is not a row
  // number. Each entry carries its row as data: if rows 0 and 2 qualify, position 1 holds 2.
  for (std::size_t r = 0; r < page.materials.rows.size(); ++r)
    if (page.materials.value(r, "od") == "WAHR")
      ComboBox3->addItem(QString::fromStdString("\"" + page.materials.value(r, "name") + "\""),
                         static_cast<qulonglong>(r));
  ComboBox2->setVisible(crop_mode);
  Button10->setVisible(crop_mode);
  ComboBox3->setVisible(!crop_mode);
  Button12->setVisible(!crop_mode);
  ComboBox2->setCurrentIndex(ComboBox2->count() > 0 ? 0 : -1);
  ComboBox3->setCurrentIndex(ComboBox3->count() > 0 ? 0 : -1);
  if (crop_mode)
    crop_chosen(ComboBox2->currentIndex());
  else
    fom_chosen(ComboBox3->currentIndex());
  return true;
}

// The index is -1 for an empty list. Otherwise the log is restarted with the chosen name, and the
// label shows the record's source.
void Twebdata::crop_chosen(int index) {
  if (index < 0) return;
  const auto row = ComboBox2->itemData(index).toULongLong();
  ListBox1->clear();
  log(ComboBox2->itemText(index).toStdString());
  Label1->setText(QString::fromStdString(page.crops.value(row, "source")));
}

void Twebdata::fom_chosen(int index) {
  if (index < 0) return;
  const auto row = ComboBox3->itemData(index).toULongLong();
  ListBox1->clear();
  log(ComboBox3->itemText(index).toStdString());
  // Kept as the item number and not as the row, since import_fom looks materials up by the number
  // that crops use to refer to them.
  fom_item = page.materials.value(row, "item_ix");
  Label1->setText(QString::fromStdString(page.materials.value(row, "source")));
}

void Twebdata::Button10Click() {
  if (ComboBox2->currentIndex() < 0) return;
  try {
    import_crop(ComboBox2->currentData().toULongLong());
  } catch (const platform::db_error& e) {
    platform::show_message(caption, e.what());
  }
}

void Twebdata::Button12Click() {
  if (fom_item.empty()) return;
  try {
    // Without a crop, import_fom stores the material and updates no reference.
    import_fom(fom_item, std::nullopt, {});
  } catch (const platform::db_error& e) {
    platform::show_message(caption, e.what());
  }
}

// Appends "*" until no row has the name: with "A" and "A*" taken the result is "A**", and the
// message is logged twice. It looks at the names alone, whatever number the existing row has.
std::string Twebdata::free_name(const std::string& table, const std::string& name_column, std::string name,
                                const std::string& changed_text) {
  const auto db = platform::main_db();
  const std::string sql = "select count(*) from " + platform::quote_catalogue_name(table) + " where " +
                          platform::quote_catalogue_name(name_column) + " = ?";
  while (db.query_value(sql, {name})->integer() > 0) {
    name += "*";
    log(changed_text);
  }
  return name;
}

// Gives nullopt when the number is free locally, true when the columns named on the page agree and
// false when one deviates. All deviations are logged, not just the first. With `typed`, "1.0"
// matches a stored integer 1; without it the texts are compared ignoring case, and these two
// differ.
std::optional<bool> Twebdata::compare_stored(const std::string& table, const web_table& t, std::size_t row,
                                             bool typed) {
  const auto db = platform::main_db();
  auto c = db.query("select * from " + platform::quote_catalogue_name(table) + " where " +
                        platform::quote_catalogue_name(catalogue_column(db, table, "item_ix")) + " = ?",
                    {*whole_number(t.value(row, "item_ix"))});
  if (!c.next()) return std::nullopt;
  log(" item is allready defined");
  bool same = true;
  for (std::size_t k = 0; k < t.header.size(); ++k) {
    const std::string& web = t.rows[row][k];
    const platform::sql_value stored = c.value(t.header[k]);
    const bool equal = typed ? same_typed(web, stored)
                             : same_ignoring_case(web, text_of(stored));
    if (equal) continue;
    same = false;
    log("not matching parameter: " + t.header[k] + "  websource=" + web + "   local=" + text_of(stored));
  }
  if (same) log(" item is allready existing with same content");
  return same;
}

// One above the highest number: 57 gives 58. In an empty table max is NULL, NULL+1 is NULL as
// well, and numbering starts at 1.
long long Twebdata::next_number(const std::string& table) {
  const auto db = platform::main_db();
  const auto v = db.query_value("select max(" + platform::quote_catalogue_name(catalogue_column(db, table, "item_ix")) +
                                ")+1 as new_item from " + platform::quote_catalogue_name(table));
  return v && !v->is_null() ? std::stoll(text_of(*v)) : 1;
}

// `values` must follow the order of the page's header, one for each column. The statement is built
// twice from the same column list: with literals for the file, and with marks and bound values for
// the database. The result is the number of rows inserted, which import_fom compares with 1.
int Twebdata::insert_row(const std::string& table, const web_table& t,
                         const std::vector<platform::sql_value>& values, const std::string& file) {
  const auto db = platform::main_db();
  std::string names, marks, literals;
  for (std::size_t k = 0; k < t.header.size(); ++k) {
    const std::string sep = k ? ", " : "";
    names += sep + platform::quote_catalogue_name(catalogue_column(db, table, t.header[k]));
    marks += sep + "?";
    literals += sep + literal_of(values[k]);
  }
  const std::string head = " insert into " + table + " ( " + names + " )";
  // The statement is kept for the user to look at; it is never run from there.
  const std::string path = data_path();
  if (!path.empty() && QDir(QString::fromStdString(path)).exists()) {
    try {
      platform::write_lines(path + file, {head, " values ( " + literals + ")"}, platform::line_end::crlf);
    } catch (const std::exception&) {
      // The file is only a record; the import goes on without it.
    }
  }
  return db.exec(head + " values ( " + marks + ")", platform::params(values));
}

bool Twebdata::import_crop(std::size_t row) {
  const web_table& t = page.crops;
  const auto db = platform::main_db();
  const std::string name_column = catalogue_column(db, crop_table, "name");
  const std::string name = free_name(crop_table, name_column, t.value(row, "name"),
                                     "crop name is changed because it was already used ");
  // The page's number is kept when it is free locally. When it is taken by a deviating record and
  // the user agrees, the crop goes in under a new number beside the old one.
  long long number = *whole_number(t.value(row, "item_ix"));
  if (const auto same = compare_stored(crop_table, t, row, true)) {
    // An identical crop ends the import here, so its materials are not looked at either.
    if (*same) return false;
    if (!import_anyway()) return false;
    number = next_number(crop_table);
  }
  log(" try to import record");
  std::vector<platform::sql_value> values;
  for (std::size_t k = 0; k < t.header.size(); ++k) {
    const std::string& v = t.rows[row][k];
    if (static_cast<int>(k) == t.column("item_ix"))
      values.emplace_back(number);
    else if (static_cast<int>(k) == t.column("name"))
      values.emplace_back(name);
    else if (v.empty())
      values.emplace_back();
    else if (v == "WAHR" || v == "FALSCH")
      values.emplace_back(v == "WAHR");
    else
      values.push_back(page_value(v));
  }
  try {
    // The crop must be in the table before its materials, because import_fom updates this row by
    // its number.
    insert_row(crop_table, t, values, "appendcrop.sql");
  } catch (const platform::db_error&) {
    // Without the crop there is nothing for its materials to belong to.
    log("no success");
    return false;
  }
  log(" ...ready");
  for (const char* kind : {"ewr", "grd", "kop"}) {
    const std::string item = t.value(row, std::string(kind) + "_ix");
    // The kind completes the column name, "grd" giving grd_ix. An ewr_ix of -99 is not skipped:
    // import_fom finds no such row, since -99 ends the block, logs that and returns true.
    if (item.empty() || (std::string_view(kind) != "ewr" && item == end_row)) continue;
    log("crop requires item_ix " + item + " in gvoopspa ");
    // Passes the number the crop was stored under, which may differ from the one on the page.
    if (!import_fom(item, number, kind)) return false;
  }
  log("********** crop import finished *********** ");
  return true;
}

bool Twebdata::import_fom(const std::string& item, std::optional<long long> crop, const std::string& kind) {
  const web_table& t = page.materials;
  std::optional<std::size_t> row;
  // Compared as text, so a reference must be written just as the material's item_ix is. The first
  // match counts.
  for (std::size_t r = 0; r < t.rows.size() && !row; ++r)
    if (t.value(r, "item_ix") == item) row = r;
  if (!row) {
    log("crop requires item_ix " + item + ": not on the parameter page");
    // A material absent from the page does not stop the crop import; false is kept for a failed
    // insert.
    return true;
  }
  const auto db = platform::main_db();
  const std::string name = free_name(material_table, catalogue_column(db, material_table, "name"),
                                     t.value(*row, "name"), "FOM name is changed because it was already used ");
  long long number = *whole_number(item);
  const auto same = compare_stored(material_table, t, *row, false);
  bool insert = true;
  // No local record means inserting under the page's number. An identical one is used as it is,
  // and so is a deviating one when the user declines; when the user agrees, the material gets the
  // next free number.
  if (same) {
    if (*same)
      insert = false;
    else if (import_anyway())
      number = next_number(material_table);
    else
      insert = false;
  }
  if (insert) {
    std::vector<platform::sql_value> values;
    for (std::size_t k = 0; k < t.header.size(); ++k) {
      const std::string& v = t.rows[*row][k];
      const QString upper = QString::fromStdString(v).toUpper();
      if (static_cast<int>(k) == t.column("item_ix"))
        values.emplace_back(number);
      else if (static_cast<int>(k) == t.column("name"))
        values.emplace_back(name);
      else if (v.empty())
        values.emplace_back(-99);
      else if (upper == "WAHR" || upper == "FALSCH")
        values.emplace_back(upper == "WAHR");
      else
        values.push_back(page_value(v));
    }
    int n = 0;
    try {
      n = insert_row(material_table, t, values, "opspappend.sql");
    } catch (const platform::db_error& e) {
      log(" error while inserting item " + name);
      platform::show_message(caption, e.what());
      return false;
    }
    log(n == 1 ? "inserted item: " + name + " ix=" + std::to_string(number) : " error while inserting item " + name);
    log("********** fom import finished *********** ");
  }
  // When the number was free locally, the crop row already refers to the right material and needs
  // no update. Otherwise the reference is written: if material 5 deviates and is stored as 81, the
  // crop's column for this kind changes from 5 to 81.
  if (crop && same) {
    const std::string column = catalogue_column(db, crop_table, kind + "_ix");
    const int n = db.exec("update " + platform::quote_catalogue_name(crop_table) + " set " +
                              platform::quote_catalogue_name(column) + " = ? where " +
                              platform::quote_catalogue_name(catalogue_column(db, crop_table, "item_ix")) + " = ?",
                          {number, *crop});
    log(n == 1 ? " **** updated: crop_item " + std::to_string(*crop) + ": " + kind + " to " + std::to_string(number)
               : " update of " + kind + " not successful");
  }
  return true;
}

void open_web_import(QWidget* parent, bool crop_mode) {
  // The parent counts just when the window is created. Closing only hides it, so a later call
  // shows the same window with the page it had loaded.
  if (!webdata) webdata = new Twebdata(parent);
  webdata->crop_mode = crop_mode;
  webdata->ListBox1->clear();
  webdata->show();
  webdata->raise();
  webdata->activateWindow();
}

void offer_web_import(QPushButton& crops, QPushButton& materials, QWidget& parent) {
  QWidget* owner = &parent;
  QObject::connect(&crops, &QPushButton::clicked, owner, [owner] { open_web_import(owner, true); });
  QObject::connect(&materials, &QPushButton::clicked, owner, [owner] { open_web_import(owner, false); });
  // The page arrives later, when the buttons may already be gone; the guarded pointers are then
  // null and the callback leaves them alone. Both buttons are visible afterwards only if the page
  // could be fetched.
  QPointer<QPushButton> a(&crops), b(&materials);
  gorvo::web::fetch_page_async(gorvo::web::parameters_page, owner, [a, b](std::optional<QStringList> page) {
    if (a) a->setVisible(page.has_value());
    if (b) b->setVisible(page.has_value());
  });
}
