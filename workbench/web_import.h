#pragma once
// "web based parameter interface": crop records (GVOPFLAN) and organic
// materials (GVOOPSPA) from the web site's parameter page, copied into the
// parameter database. The page holds each table as one line after its marker
// ("###gvopflan", "###gvoopspa"): the column names from "item_ix" up to
// "<br/>", then rows, each ending with "<br/>", values separated by ",", up
// to the row whose first value is "-99".
//
// Nothing from the page reaches the database unchecked: every column name of
// the page must be a column of its table, and values are bound. A name that
// is taken gets "*" appended; a number that is taken with other values needs
// the user's Yes and then gets the next free number. A crop brings the
// organic materials it refers to (ewr_ix, grd_ix, kop_ix).
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "platform/db.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// One table of the page. Column names are the catalogue's spelling; the
// closing "-99" row is not among the rows.
struct web_table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // Index of a column (ignoring case), or -1.
  int column(std::string_view name) const;
  // The row's value of a column; "" when the page has no such column.
  std::string value(std::size_t row, std::string_view name) const;
};

struct parameter_page {
  web_table crops;
  web_table materials;
};

// The page's tables checked against the database; nullopt when the crop
// table is missing, a column name is no column of its table, `item_ix` or
// the name column is missing, or a row has another number of values than
// the header. A page without the material table has no materials.
std::optional<parameter_page> parse_parameter_page(const gorvo::platform::connection& db, const QStringList& lines);

class Twebdata : public QWidget {
  Q_OBJECT

 public:
  explicit Twebdata(QWidget* parent = nullptr);

  // "check web parms": fetch and read the page, show the list of the mode.
  void Button9Click();
  // Reads a fetched page (lines) as Button9Click does after the fetch.
  bool load_page(const QStringList& lines);
  // "import crop record": the crop chosen in ComboBox2.
  void Button10Click();
  // "import FOM record": the material chosen in ComboBox3.
  void Button12Click();

  // Imports the crop of page row `row`. False when it stopped before its materials.
  bool import_crop(std::size_t row);
  // Imports the material numbered `item`; with a crop, `kind` ("ewr", "grd",
  // "kop") names the crop's reference to point at the material's number.
  // False when its insert failed.
  bool import_fom(const std::string& item, std::optional<long long> crop, const std::string& kind);

  bool crop_mode = true;  // true: crops, false: organic materials
  std::string fom_item;   // item_ix of the material chosen in the list
  parameter_page page;

  QLabel* Label1 = nullptr;  // source of the chosen record
  QListWidget* ListBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;  // crops
  QComboBox* ComboBox3 = nullptr;  // materials
  QPushButton* Button1 = nullptr;  // "Ende"
  QPushButton* Button9 = nullptr;
  QPushButton* Button10 = nullptr;
  QPushButton* Button12 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void log(const std::string& line);
  void crop_chosen(int index);
  void fom_chosen(int index);
  // Appends "*" to `name` until no row of `table` has it.
  std::string free_name(const std::string& table, const std::string& name_column, std::string name,
                        const std::string& changed_text);
  // Compares the page row with the stored row of the same number. nullopt: no
  // such row; true: same content; false: differences logged.
  std::optional<bool> compare_stored(const std::string& table, const web_table& t, std::size_t row, bool typed);
  long long next_number(const std::string& table);
  // Binds the row's values for an insert into `table`, writes the statement
  // with its values as literals into `file` in the data path, and runs it.
  int insert_row(const std::string& table, const web_table& t, const std::vector<gorvo::platform::sql_value>& values,
                 const std::string& file);
};

extern QPointer<Twebdata> webdata;
// Opens the import window in crop or material mode.
void open_web_import(QWidget* parent, bool crop_mode);
// Connects the "web data interface" buttons (crops, materials) of `parent`
// to the window and shows them when the parameter page can be fetched; the
// check runs without waiting.
void offer_web_import(QPushButton& crops, QPushButton& materials, QWidget& parent);
