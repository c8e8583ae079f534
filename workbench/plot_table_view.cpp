/*
 * Shows the rows of one database table that belong to one data set, in a grid that can be
 * filtered, pasted into and have its records replicated. show_table_view finds table and data set
 * from a tree node, makes the page once per window and calls open_table, which ends in
 * apply_filter. apply_filter loads the rows and remembers the last condition that worked, in order
 * to return to it when a new one fails. Replicating and pasting work from the grid's current cell.
 */
#include "workbench/plot_table_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlField>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/widget_naming.h"
#include "widgets/table_model.h"
#include "workbench/paste_column.h"
#include "workbench/plot_workbench.h"

namespace platform = gorvo::platform;

namespace {


// The table of a file node, by the first letters of its text.
QString table_of_node(const QString& text) {
  // A node text starting with "ma_" in any case gives gvo_madat; a text matching no prefix gives
  // an empty string, which show_table_view treats as no table.
  static const std::pair<const char*, const char*> tables[] = {
      {"FX_", "gvo_fxdat"}, {"MA_", "gvo_madat"}, {"SL_", "gvo_sldat"},
      {"MV_", "gvo_mvdat"}, {"MS_", "gvo_msdat"}, {"MG_", "gvo_mgdat"}};
  for (const auto& [prefix, table] : tables)
    if (text.startsWith(prefix, Qt::CaseInsensitive)) return table;
  return {};
}

// The condition is put between parentheses after the data set's own test;
// one that closes them early (outside quotes) would reach other data sets.
bool stays_in_parentheses(const QString& condition) {
  // The running depth matters, not just the totals: "a) or (b" has one of each, but its first
  // parenthesis takes the depth to -1 and is refused.
  int depth = 0;
  QChar quote;
  for (const QChar c : condition) {
    // Inside quotes everything but the closing mark is skipped, so SBEZ = ')' passes. A doubled
    // quote closes and opens again, which ends in the same state.
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      quote = c == '[' ? QChar(']') : c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth < 0) {
      return false;
    }
  }
  // A comment mark could swallow the closing parenthesis that apply_filter adds. The search covers
  // the whole text, so 'a--b' within quotes is refused as well.
  return depth == 0 && quote.isNull() && !condition.contains(QStringLiteral("--")) &&
         !condition.contains(QStringLiteral("/*"));
}

// What is wrong with a filter, in one line.
QString filter_error_text(const QString& condition, const QString& table, const QString& reason) {
  QString text = QStringLiteral("the filter \"") + condition + QStringLiteral("\" on ") + table +
                 QStringLiteral(" is wrong: ") + reason;
  // Turns line breaks and runs of blanks into single blanks, which keeps the message on one line.
  return text.simplified();
}

}  // namespace

Trec_app_quest::Trec_app_quest(QWidget* parent) : QDialog(parent) {
  named(this, "rec_app_quest", "Trec_app_quest");
  setWindowTitle("Question");
  Label1 = named(new QLabel("How many records should be created ?", this), "Label1", "TLabel");
  SpinEdit1 = named(new QSpinBox(this), "SpinEdit1", "TSpinEdit");
  // The spin box holds its value within this range, so replicate_current asks for at least one
  // copy.
  SpinEdit1->setRange(1, 10000);
  SpinEdit1->setValue(5);
  OKBtn = named(new QPushButton("OK", this), "OKBtn", "TButton");
  OKBtn->setDefault(true);
  CancelBtn = named(new QPushButton("cancel", this), "CancelBtn", "TButton");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(SpinEdit1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

Tplot_table_view::Tplot_table_view(QWidget* parent) : QWidget(parent) {
  named(this, "table_view", "TPanel");
  help_table = new sql_table_model(this);
  help_table->setObjectName("help_table");
  DBGrid3 = named(new QTableView(this), "DBGrid3", "TDBGrid");
  DBGrid3->setModel(help_table);
  // With this policy Qt builds the context menu from the actions added to the grid below.
  DBGrid3->setContextMenuPolicy(Qt::ActionsContextMenu);
  replicate_action = named(new QAction("replicate record", DBGrid3), "replicaterecord1", "TMenuItem");
  replicate_action->setToolTip("you will be asked how many  copies of this record should be inserted ");
  paste_action = named(new QAction("paste data", DBGrid3), "pastedata1", "TMenuItem");
  paste_action->setToolTip("... from memory");
  DBGrid3->addAction(replicate_action);
  DBGrid3->addAction(paste_action);
  Edit3 = named(new QLineEdit("1=1", this), "Edit3", "TEdit");
  CheckBox1 = named(new QCheckBox("apply filter", this), "CheckBox1", "TCheckBox");
  // One box for the life of the view, so it opens with the number last entered.
  rec_app_quest = new Trec_app_quest(this);

  auto* layout = new QVBoxLayout(this);
  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel("filter condition", this));
  filter->addWidget(Edit3, 1);
  filter->addWidget(CheckBox1);
  layout->addLayout(filter);
  layout->addWidget(DBGrid3, 1);

  // Typing unticks the box, and the toggled signal then reloads the data set without the
  // half-typed condition. With the box already unticked no signal comes and nothing is reloaded.
  // textEdited reports the user's typing, not setText.
  connect(Edit3, &QLineEdit::textEdited, this, [this] { CheckBox1->setChecked(false); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { apply_filter(); });
  connect(replicate_action, &QAction::triggered, this, [this] { replicate_current(); });
  connect(paste_action, &QAction::triggered, this, [this] { paste_text(QApplication::clipboard()->text()); });
}

void Tplot_table_view::open_table(const QString& name, const std::string& data_set) {
  gvo_db = data_set;
  table = name;
  // A fresh model each time: the database may have been changed since.
  replace_grid_model(*DBGrid3, help_table, new sql_table_model(this));
  help_table->setObjectName("help_table");
  help_table->open_table(name);
  // The remembered condition belonged to the table shown before and may name columns this one
  // lacks. The check box keeps its state, so a ticked filter is tried on the new table too.
  where_.clear();
  values_.clear();
  apply_filter();
}

bool Tplot_table_view::apply_filter() {
  if (table.isEmpty()) return false;
  QString where = QStringLiteral("fname = ?");
  // The parentheses hold an "or" together: without them, fname = ? and SNR = 1 or SNR = 2 would
  // also match SNR 2 of other data sets.
  if (CheckBox1->isChecked()) where += QStringLiteral(" and (") + Edit3->text() + QStringLiteral(")");
  const QVariantList values{QString::fromStdString(gvo_db)};
  // An unticked box leaves the typed text out of the query, so it is not checked either.
  const bool balanced = !CheckBox1->isChecked() || stays_in_parentheses(Edit3->text());
  if (balanced) help_table->set_bound_filter(where, values);
  if (balanced && help_table->select()) {
    // Remembered after a select that worked, so where_ holds a condition the open table has
    // accepted.
    where_ = where;
    values_ = values;
    show_table_model(*DBGrid3, *help_table);
    return true;
  }
  // Taken before the restoring select below, so that it describes the one that failed.
  const QString reason =
      balanced ? help_table->error_text() : QStringLiteral("it must keep its parentheses and quotes closed");
  const std::string error = filter_error_text(Edit3->text(), table, reason).toStdString();
  // Goes back to the last condition that worked, or to the data set's own test when this table has
  // had none yet.
  help_table->set_bound_filter(where_.isEmpty() ? QStringLiteral("fname = ?") : where_, values);
  help_table->select();
  show_table_model(*DBGrid3, *help_table);
  platform::show_message("filter condition", error);
  return false;
}

// Inserts copies of a grid row and returns how many, or 0 when the row or number is out of range
// or the database reports an error.
int Tplot_table_view::replicate_record(int row, int copies) {
  if (row < 0 || row >= help_table->rowCount() || copies < 1) return 0;
  const platform::connection db = platform::main_db();
  // Key columns get their new values from the database.
  std::vector<std::string> columns;
  // pk is 0 for a column outside the primary key; only those are copied, since repeating the key
  // would collide with the source row.
  auto info = db.query("select name, pk from pragma_table_info(?)", {table.toStdString()});
  while (info.next())
    if (info.as_int("pk") == 0) columns.push_back(info.as_string("name"));
  const QSqlRecord source = help_table->record(row);
  std::string sql = "insert into " + platform::quote_catalogue_name(table.toStdString()) + " (";
  std::string marks;
  std::vector<platform::sql_value> values;
  // Column names, marks and values grow in step and must keep the same order: columns A and B give
  // "(A, B) values (?, ?)" with two values.
  for (size_t i = 0; i < columns.size(); ++i) {
    sql += (i ? ", " : "") + platform::quote_catalogue_name(columns[i]);
    marks += i ? ", ?" : "?";
    const QVariant v = source.value(QString::fromStdString(columns[i]));
    // Whole numbers, reals and NULL keep their kind; other types go in as text. A column the
    // grid's record lacks gives an invalid QVariant, which counts as null.
    if (v.isNull())
      values.emplace_back();
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
      values.emplace_back(v.toLongLong());
    else if (v.typeId() == QMetaType::Double)
      values.emplace_back(v.toDouble());
    else
      values.emplace_back(v.toString().toStdString());
  }
  sql += ") values (" + marks + ")";
  try {
    // All copies share one transaction and one prepared statement; an error on any copy skips the
    // commit.
    platform::transaction t(db);
    platform::statement insert(db, sql);
    for (int i = 0; i < copies; ++i) insert.exec(platform::params(values));
    t.commit();
  } catch (const platform::db_error& e) {
    platform::show_message("replicate record", e.what());
    return 0;
  }
  // The rows went in past the model, so it must select again to show them.
  help_table->select();
  show_table_model(*DBGrid3, *help_table);
  return copies;
}

void Tplot_table_view::replicate_current() {
  const int row = DBGrid3->currentIndex().row();
  // Without a current cell the index is invalid and its row is -1.
  if (row < 0) return;
  if (platform::exec_dialog(*rec_app_quest, platform::answer::cancel) != platform::answer::ok) return;
  replicate_record(row, rec_app_quest->SpinEdit1->value());
}

void Tplot_table_view::paste_text(const QString& text) {
  const QModelIndex current = DBGrid3->currentIndex();
  if (!current.isValid()) return;
  // The column's declared type decides how the text is read, not the value in the current cell.
  const bool numeric = numeric_type(help_table->record().field(current.column()).metaType());
  const paste_outcome out = paste_column(*help_table, current.row(), current.column(), text, numeric);
  // A refusal is reported alone: paste_column returns before it counts dropped values, so both
  // never occur together.
  if (!out.refused.empty())
    platform::show_message("paste data", out.refused);
  else if (out.dropped > 0)
    platform::show_message("paste data", "values dropped: " + std::to_string(out.dropped));
}

Tplot_table_view* show_table_view(Trange_select& w, QTreeWidgetItem* node) {
  // The data set is named by the node two levels up, so a node nearer the root cannot be shown.
  if (!node || !node->parent() || !node->parent()->parent()) return nullptr;
  auto* view = w.findChild<Tplot_table_view*>("table_view");
  const QString table = table_of_node(node->text(0));
  // A node that names no table shows the table last opened.
  if (table.isEmpty() && !view) return nullptr;
  if (!view) {
    view = new Tplot_table_view(w.pages);
    w.pages->addWidget(view);
  }
  const std::string data_set = node->parent()->parent()->text(0).toStdString();
  try {
    if (!table.isEmpty()) {
      if (!platform::main_db().table_exists(table.toStdString())) return nullptr;
      view->open_table(table, data_set);
    }
  } catch (const platform::db_error& e) {
    platform::show_message(workbench_caption, e.what());
    return nullptr;
  }
  // Set once the table is open; the earlier returns leave the window's data set and visible page
  // as they were.
  w.gvo_db = data_set;
  w.pages->setCurrentWidget(view);
  return view;
}

void connect_plot_table_view() {
  // The hook has no use for the returned view; show_table_view has reported a database error
  // itself by then.
  tree_hooks.open_table_file = [](Trange_select& w, QTreeWidgetItem* node) { show_table_view(w, node); };
}
