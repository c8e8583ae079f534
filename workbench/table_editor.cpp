/*
 * Steps through, inserts, deletes and reloads the rows of a grid and wraps such a grid in a modal
 * editor for one table. The navigator keeps no model of its own but asks the grid for the current
 * one on each action, so the editor can exchange the model underneath it. Moves and reloads first
 * submit what is pending in the model and then set the current cell through go_to. The editor
 * opens a table, lets the model say whether it is a view, and blocks inserting and deleting for
 * views.
 */
#include "workbench/table_editor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/widget_naming.h"
#include "widgets/table_model.h"

namespace platform = gorvo::platform;

Tftabed* ftabed = nullptr;

record_navigator::record_navigator(QTableView& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto make = [&](QToolButton*& b, const char* name, const char* text, const char* tip) {
    b = named(new QToolButton(this), name, "TSpeedButton");
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromLatin1(tip));
    row->addWidget(b);
  };
  make(first, "nav_first", "|◀", "first record");
  make(prior, "nav_prior", "◀", "prior record");
  make(next, "nav_next", "▶", "next record");
  make(last, "nav_last", "▶|", "last record");
  make(insert, "nav_insert", "+", "insert record");
  make(remove, "nav_delete", "−", "delete record");
  make(refresh, "nav_refresh", "↻", "refresh data");
  row->addStretch(1);
  // Targets may lie outside the table because go_to clamps them: prior on row 0 asks for -1 and
  // stays on 0. Without a current cell row() is -1, so next leads to row 0.
  connect(first, &QToolButton::clicked, this, [this] { go_to(0); });
  connect(prior, &QToolButton::clicked, this, [this] { go_to(grid_.currentIndex().row() - 1); });
  connect(next, &QToolButton::clicked, this, [this] { go_to(grid_.currentIndex().row() + 1); });
  connect(last, &QToolButton::clicked, this, [this] {
    if (model()) go_to(model()->rowCount() - 1);
  });
  connect(insert, &QToolButton::clicked, this, [this] { insert_row(); });
  connect(remove, &QToolButton::clicked, this, [this] { delete_row(); });
  connect(refresh, &QToolButton::clicked, this, [this] { refresh_rows(); });
}

void record_navigator::set_read_only(bool on) {
  insert->setEnabled(!on);
  remove->setEnabled(!on);
}

// Null when the grid has no model or one of another class; the callers test for it.
sql_table_model* record_navigator::model() const { return qobject_cast<sql_table_model*>(grid_.model()); }

void record_navigator::go_to(int row) {
  sql_table_model* m = model();
  if (!m) return;
  // A new row is stored when the user leaves it.
  m->submit();
  // The clamp below needs an upper bound of at least 0, so an empty table must leave here. With 5
  // rows a request for row 7 ends on row 4.
  if (m->rowCount() == 0) return;
  row = std::clamp(row, 0, m->rowCount() - 1);
  int col = std::max(grid_.currentIndex().column(), 0);
  while (col < m->columnCount() - 1 && grid_.isColumnHidden(col)) ++col;
  grid_.setCurrentIndex(m->index(row, col));
}

void record_navigator::insert_row() {
  sql_table_model* m = model();
  if (!m || m->is_view()) return;
  m->submit();
  // Counted after the submit, so the new row goes behind whatever that has stored.
  const int row = m->rowCount();
  m->insertRows(row, 1);
  // The row is stored when the user leaves it. The view stores its model
  // whenever the current row changes: moving onto the new row would store
  // it at once, empty.
  int col = 0;
  while (col < m->columnCount() - 1 && grid_.isColumnHidden(col)) ++col;
  QItemSelectionModel* selection = grid_.selectionModel();
  QObject::disconnect(selection, SIGNAL(currentRowChanged(QModelIndex, QModelIndex)), m, SLOT(submit()));
  grid_.setCurrentIndex(m->index(row, col));
  // Puts back the connection taken off above; without it, leaving the new row would no longer
  // store it.
  QObject::connect(selection, SIGNAL(currentRowChanged(QModelIndex, QModelIndex)), m, SLOT(submit()));
}

void record_navigator::delete_row() {
  sql_table_model* m = model();
  const int row = grid_.currentIndex().row();
  if (!m || m->is_view() || row < 0) return;
  if (!m->removeRows(row, 1)) platform::show_message("table", m->error_text().toStdString());
  // Reloads after a refused delete too, so the grid shows what the table really holds. go_to with
  // the old number then lands on the following row, or on the new last one.
  m->select();
  show_table_model(grid_, *m);
  go_to(row);
}

void record_navigator::refresh_rows() {
  sql_table_model* m = model();
  if (!m) return;
  // Remembered as a number before the reload; if the order of rows changes, another record may be
  // current afterwards.
  const int row = grid_.currentIndex().row();
  m->submit();
  m->select();
  show_table_model(grid_, *m);
  go_to(row);
}

Tftabed::Tftabed(QWidget* parent) : QDialog(parent) {
  named(this, "ftabed", "Tftabed");
  setWindowTitle(QStringLiteral("table ready to edit"));
  ADOTable1 = new sql_table_model(this);
  ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
  DBGrid1 = named(new QTableView(this), "DBGrid1", "TDBGrid");
  DBGrid1->setModel(ADOTable1);
  DBNavigator1 = named(new record_navigator(*DBGrid1, this), "DBNavigator1", "TDBNavigator");
  table_label = named(new QLabel(this), "table_label", "TLabel");
  Button1 = named(new QPushButton(QStringLiteral("finish"), this), "Button1", "TButton");

  auto* top = new QHBoxLayout;
  top->addWidget(DBNavigator1);
  top->addWidget(table_label, 1);
  top->addWidget(Button1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(DBGrid1, 1);
  resize(900, 560);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void Tftabed::open_table(const QString& table) {
  // A new model each time: the connection may have changed since.
  auto* model = new sql_table_model(this);
  model->setObjectName(QStringLiteral("ADOTable1"));
  model->open_table(table);
  replace_grid_model(*DBGrid1, ADOTable1, model);
  // A failed select throws before the navigator and the label are changed.
  if (!ADOTable1->select()) throw platform::db_error(ADOTable1->error_text().toStdString());
  show_table_model(*DBGrid1, *ADOTable1);
  DBNavigator1->set_read_only(ADOTable1->is_view());
  table_label->setText(ADOTable1->is_view() ? table + QStringLiteral("  (view: read only)") : table);
}

void Tftabed::edit(const QString& table) {
  open_table(table);
  // Set after the table is open, so a throwing open_table leaves it false.
  waitmode = true;
  platform::exec_dialog(*this, platform::answer::ok);
  waitmode = false;
}

void Tftabed::Button1Click() {
  ADOTable1->submit();  // stores what is left, waiting for a lock as every grid does
  waitmode = false;
  accept();
}
