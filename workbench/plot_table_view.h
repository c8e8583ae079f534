#pragma once
// The table view of the plot workbench: the rows of one data set in the
// plot, management, lab or measured-value table, chosen by a file node of
// the tree. The user may narrow them with a condition of their own ("filter
// condition", the trust of the SQL console), edit fields, replicate the
// current row and paste a column of values from the clipboard.
#include <QDialog>
#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTreeWidgetItem;
class Trange_select;
class sql_table_model;

// "Question": how many copies of the row.
class Trec_app_quest : public QDialog {
  Q_OBJECT

 public:
  explicit Trec_app_quest(QWidget* parent = nullptr);
  QLabel* Label1;
  QSpinBox* SpinEdit1;
  QPushButton* OKBtn;      // "OK"
  QPushButton* CancelBtn;  // "cancel"
};

class Tplot_table_view : public QWidget {
  Q_OBJECT

 public:
  explicit Tplot_table_view(QWidget* parent = nullptr);

  // Opens `table` on the rows of `gvo_db`, filtered as the boxes say.
  void open_table(const QString& table, const std::string& gvo_db);
  // The filter of the boxes; an invalid condition is shown in one line (the
  // filter, the table and the database's reason) and the previous filter
  // stays. False then.
  bool apply_filter();
  // Appends `copies` copies of `row` without its key columns, in one
  // transaction; the number of rows added (0 after an error, shown).
  int replicate_record(int row, int copies);
  // "replicate record": asks how many and replicates the current row.
  void replicate_current();
  // "paste data": the text into the selected column from the current row.
  void paste_text(const QString& text);

  std::string gvo_db;
  QString table;
  sql_table_model* help_table;
  QTableView* DBGrid3;
  QLineEdit* Edit3;     // "filter condition"
  QCheckBox* CheckBox1;  // "apply filter"
  QAction* replicate_action;  // "replicate record"
  QAction* paste_action;      // "paste data"
  Trec_app_quest* rec_app_quest;

 private:
  QString where_;
  QVariantList values_;
};

// The view in front of the workbench's tabs for a table-file node; null for
// a node that names no table.
Tplot_table_view* show_table_view(Trange_select& w, QTreeWidgetItem* node);

// Connects the table-file nodes of the tree to the view.
void connect_plot_table_view();
