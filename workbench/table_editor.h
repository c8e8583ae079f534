#pragma once
// The table editor (`Tftabed`, caption "table ready to edit", global
// `ftabed`): one table of the parameter database in a grid with a record
// navigator, every edited field stored at once; a view is shown read only.
// The SQL console opens it modally with "edit_table <name>"; "finish"
// closes it.
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class sql_table_model;

// A record navigator on a grid: first, prior, next, last, insert, delete,
// refresh. Used by the table editor and the grids of the parameter editor.
class record_navigator : public QWidget {
  Q_OBJECT

 public:
  // Works on whatever sql_table_model the grid shows at the time.
  explicit record_navigator(QTableView& grid, QWidget* parent = nullptr);
  void set_read_only(bool on);

  QToolButton* first;
  QToolButton* prior;
  QToolButton* next;
  QToolButton* last;
  QToolButton* insert;
  QToolButton* remove;
  QToolButton* refresh;

  void go_to(int row);
  void insert_row();
  void delete_row();
  void refresh_rows();

 private:
  sql_table_model* model() const;
  QTableView& grid_;
};

class Tftabed : public QDialog {
  Q_OBJECT

 public:
  explicit Tftabed(QWidget* parent = nullptr);

  // Puts the editor on `table` (a name of the catalogue) and shows it
  // modally until "finish". A table that cannot be opened throws db_error.
  void edit(const QString& table);
  // Opens the table without showing the dialog.
  void open_table(const QString& table);

  void Button1Click();  // "finish"

  QTableView* DBGrid1;
  record_navigator* DBNavigator1;
  QPushButton* Button1;
  QLabel* table_label;
  sql_table_model* ADOTable1;
  bool waitmode = false;
};

extern Tftabed* ftabed;
