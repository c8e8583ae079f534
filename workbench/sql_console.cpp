/*
 * Runs SQL scripts typed into a window and shows, saves or exports what they return. A script is
 * cut into statements at its "go" lines; each statement loses its output clause first, is then
 * sorted into data change, table editing, statement without rows or query, and fails by exception
 * up to the button that started it. Rows go into one query model, which feeds the grid, the text
 * file and the export alike. Parameter names collected while loading a script fill a grid whose
 * values are later put into the text. Script history, separators and parameter count live in the
 * form, which a global pointer makes available to the main window.
 */
#include "workbench/sql_console.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <stdexcept>

#include <sqlite3.h>

#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "widgets/grid_export.h"
#include "widgets/window_guard.h"
#include "workbench/main_window.h"
#include "workbench/table_editor.h"
#include "frame/model_utils.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

Tsql_form* sql_form = nullptr;

namespace {

const char* const caption = "SQL - module";
// The history vector has one entry more than this, so positions 1 to 10 can be used directly as
// indexes. The label "of 10" is a separate text and has to follow a change here.
constexpr int history_size = 10;
constexpr int first_parameter_rows = 5;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original too; take_output_clause and exec_statement depend on that. The cast to unsigned char is
// needed because std::tolower is undefined for negative values.
std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The "$" name starting at `at` ("$" alone gives "$").
std::string name_at(const std::string& line, size_t at) {
  // The character at `at` is taken for the "$" without a test; callers pass positions that
  // find('$') gave them.
  size_t end = at + 1;
  while (end < line.size() && is_name_char(line[end])) ++end;
  return line.substr(at, end - at);
}

bool same_name(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

// The console asks SQLite itself what its statements are: Qt's driver tells
// neither whether a statement gives rows before running it nor whether a
// transaction is open.
sqlite3* sqlite_of(const platform::connection& db) {
  // Qt hands out the native handle inside a QVariant, and its type name shows whether it really is
  // a SQLite handle. Without that test the cast would read a foreign driver's handle as a sqlite3
  // pointer.
  const QVariant v = db.qt().driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}

// Whether the (first) statement of `text` gives rows: its prepared form has
// columns. A statement SQLite cannot prepare gives false, so that running it
// reports the database's own message.
bool gives_rows(const platform::connection& db, const std::string& text) {
  sqlite3* handle = sqlite_of(db);
  // Without a SQLite handle the question cannot be answered; true sends the text through
  // QSqlQuery, which reports its own errors.
  if (!handle) return true;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return false;
  }
  // Text holding nothing but blanks or comments prepares without an error and leaves stmt null,
  // which counts as giving no rows. Finalizing a null statement does nothing, so both exits may
  // call it.
  const bool rows = stmt && sqlite3_column_count(stmt) > 0;
  sqlite3_finalize(stmt);
  return rows;
}

}  // namespace

std::string end_script_transaction(const platform::connection& db) {
  sqlite3* handle = sqlite_of(db);
  // SQLite switches autocommit off at BEGIN or at an outer SAVEPOINT, so a nonzero value means
  // that no transaction is open.
  if (!handle || sqlite3_get_autocommit(handle)) return {};
  const std::string note =
      "The script left a transaction open (BEGIN or SAVEPOINT without COMMIT or RELEASE); it has been rolled "
      "back. A transaction must end in the script that begins it.";
  // A failing rollback is added to the note instead of being thrown, so Button1Click can still
  // show it together with the script's own failure.
  try {
    db.exec("ROLLBACK");
  } catch (const platform::db_error& e) {
    return note + "\nThe rollback failed: " + e.what();
  }
  return note;
}

// ---- the parts without a window ---------------------------------------------------

std::vector<std::string> sql_separators(const std::string& regdel) {
  std::vector<std::string> out{" "};
  // The mark that closes one piece opens the next: "!,!;!" gives " ", "," and ";" as numbers 0, 1
  // and 2. Text after the last mark is dropped.
  size_t mark = regdel.find('!');
  while (mark != std::string::npos) {
    const size_t close = regdel.find('!', mark + 1);
    if (close == std::string::npos) break;
    out.push_back(regdel.substr(mark + 1, close - mark - 1));
    mark = close;
  }
  return out;
}

output_clause take_output_clause(std::string& statement, const std::string& data_path) {
  output_clause clause;
  // For "select a from t totxt!1 out.txt" the mode is '!', the number 1 and the file "out.txt";
  // what stays in the statement is "select a from t " followed by blanks. Without the clause the
  // statement is left untouched.
  const size_t p = lowered(statement).find("totxt");
  if (p == std::string::npos) return clause;
  clause.given = true;
  size_t end_at = statement.find(' ', p + 5);
  if (end_at == std::string::npos) end_at = statement.size();
  // The clause may also end at a line end.
  end_at = std::min(end_at, statement.find_first_of("\r\n", p + 5));
  // A bare "totxt" skips this block and keeps mode '?' and number 0, which output_line reads as
  // values separated by a blank.
  if (end_at > p + 5) {
    clause.mode = statement[p + 5];
    const std::string digits = statement.substr(p + 6, end_at - p - 6);
    // from_chars stops at the first character that is no digit, so the end must be compared as
    // well: "12a" would otherwise pass as 12. A number too large for int is refused through ec.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), clause.number);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
      throw std::runtime_error("'" + digits + "' is not a valid integer value (totxt" + std::string(1, clause.mode) +
                               digits + ")");
  }
  // Removes the clause together with the one character that ended it, so that the search for the
  // file name can start at p.
  statement.erase(p, std::min(end_at + 1, statement.size()) - p);
  size_t from = p;
  while (from < statement.size() && statement[from] == ' ') ++from;
  size_t to = statement.find_first_of(" \r\n", from);
  if (to == std::string::npos) to = statement.size();
  clause.file = statement.substr(from, to - from);
  if (clause.file.empty()) throw std::runtime_error("totxt: the name of the output file is missing");
  // Blanks of the same length take the place of the name, so whatever follows it in the statement
  // stays where it was and remains a separate word.
  statement.replace(from, to - from, std::string(to - from, ' '));
  // The data path is put in front as it stands, with no slash added between the two.
  if (!QFileInfo(q(clause.file)).isAbsolute()) clause.file = data_path + clause.file;
  return clause;
}

bool is_data_change(const std::string& statement) {
  // exec_statement asks this after the output clause has been taken out, so an output file called
  // "update.txt" does not make a query count as a change.
  const std::string t = lowered(statement);
  for (const char* word : {"insert", "update", "delete", "into", "drop", "edit_table"})
    if (t.find(word) != std::string::npos) return true;
  return false;
}

std::string output_line(const std::vector<std::pair<std::string, std::string>>& row, const output_clause& clause,
                        const std::vector<std::string>& separators) {
  std::string separator;
  if (clause.mode != '*') {
    // The number is tested before any field is looked at, so a wrong one throws for the first row
    // whatever that row holds.
    if (clause.number < 0 || clause.number >= static_cast<int>(separators.size()))
      throw std::runtime_error("totxt: there is no separator number " + std::to_string(clause.number) +
                               " in the setting sql_deli");
    separator = separators[static_cast<size_t>(clause.number)];
  }
  std::string line;
  bool first = true;
  for (const auto& [name, value] : row) {
    if (lowered(name) == "ix") continue;
    if (clause.mode == '*') {
      // Width 8 and the value "3.5" give five blanks in front, width 20 gives ten instead of
      // seventeen, and a value longer than the width gets none.
      const int pad = std::clamp(clause.number - static_cast<int>(value.size()), 0, 10);
      line += std::string(static_cast<size_t>(pad), ' ') + value;
    } else {
      if (!first) line += separator;
      line += value;
    }
    // Reached for written fields only; a skipped "ix" in first place therefore leaves no separator
    // at the start of the line.
    first = false;
  }
  return line;
}

std::vector<std::string> parameter_names(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    for (size_t at = line.find('$'); at != std::string::npos; at = line.find('$', at + 1)) {
      const std::string name = name_at(line, at);
      // A "$" with no name behind it is passed over; in "$$x" the search goes on at the second "$"
      // and finds "$x".
      if (name.size() < 2) continue;
      // The first spelling is the one kept: "$A + $a_1 + $a" gives "$A" and "$a_1".
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return same_name(n, name); }))
        names.push_back(name);
    }
  }
  return names;
}

std::string substitute_parameters(const std::string& line,
                                  const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  size_t from = 0;
  for (size_t at = line.find('$'); at != std::string::npos; at = line.find('$', from)) {
    out += line.substr(from, at - from);
    const std::string name = name_at(line, at);
    // The whole name is compared, so with "$a" set to 5 the text "$a+$ab" becomes "5+$ab". If a
    // name stands twice in `values`, the first entry is used.
    auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return same_name(v.first, name); });
    out += it == values.end() ? name : it->second;
    // The search goes on behind the name in the original line, so a "$" inside an inserted value
    // is not replaced in turn. Names without a value stay in the text as written.
    from = at + name.size();
  }
  return out + line.substr(std::min(from, line.size()));
}

// ---- the window -------------------------------------------------------------------

Tsql_form::Tsql_form(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("sql_form"));
  setProperty("gvoClass", QStringLiteral("Tsql_form"));
  setWindowTitle(QString::fromLatin1(caption));

  // Returns the widget with its own type, so that making, naming and assigning fit in one
  // statement. The widgets are made without a parent and get one when the layouts and tabs below
  // take them in.
  auto named = [](auto* w, const char* name, const char* cls) {
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("gvoClass", QString::fromLatin1(cls));
    return w;
  };
  Memo1 = named(new QPlainTextEdit(QStringLiteral(" ")), "Memo1", "TMemo");
  QFont mono = Memo1->font();
  mono.setFamily(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  Memo1->setFont(mono);
  Label1 = named(new QLabel(QStringLiteral("0")), "Label1", "TLabel");
  Label3 = named(new QLabel(QStringLiteral("of 10")), "Label3", "TLabel");
  UpDown1 = named(new QWidget, "UpDown1", "TUpDown");
  UpDown1_up = named(new QToolButton, "UpDown1_up", "TUpDown");
  UpDown1_up->setArrowType(Qt::UpArrow);
  UpDown1_up->setToolTip(QStringLiteral("older script"));
  UpDown1_down = named(new QToolButton, "UpDown1_down", "TUpDown");
  UpDown1_down->setArrowType(Qt::DownArrow);
  UpDown1_down->setToolTip(QStringLiteral("newer script"));
  auto* arrows = new QVBoxLayout(UpDown1);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  arrows->addWidget(UpDown1_up);
  arrows->addWidget(UpDown1_down);
  CheckBox1 = named(new QCheckBox(QStringLiteral("data change")), "CheckBox1", "TCheckBox");
  // Serves as a display: exec_statement sets it for each statement, and the user cannot change it.
  CheckBox1->setEnabled(false);

  // The form owns the model, because a view does not take ownership of the model it is given.
  Query1 = new QSqlQueryModel(this);
  Query1->setObjectName(QStringLiteral("Query1"));
  DBGrid1 = named(new QTableView, "DBGrid1", "TDBGrid");
  DBGrid1->setModel(Query1);
  StringGrid1 = named(new QTableWidget(first_parameter_rows, 2), "StringGrid1", "TStringGrid");
  StringGrid1->setHorizontalHeaderLabels({QStringLiteral("parameter"), QStringLiteral("value")});
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setColumnWidth(0, 200);
  PageControl1 = named(new QTabWidget, "PageControl1", "TPageControl");
  PageControl1->addTab(DBGrid1, QStringLiteral("result data set"));
  PageControl1->addTab(StringGrid1, QStringLiteral("parameters"));

  Button1 = named(new QPushButton(QStringLiteral("execute")), "Button1", "TButton");
  Button2 = named(new QPushButton(QStringLiteral("update sql code with parameter values")), "Button2", "TButton");
  Button3 = named(new QPushButton(QStringLiteral("load from file")), "Button3", "TButton");
  Button4 = named(new QPushButton(QStringLiteral("save to file")), "Button4", "TButton");
  Button5 = named(new QPushButton(QStringLiteral("clear grid")), "Button5", "TButton");
  Button6 = named(new QPushButton(QStringLiteral("export to XLS")), "Button6", "TButton");

  auto* script_head = new QHBoxLayout;
  script_head->addWidget(new QLabel(QStringLiteral("SQL script")));
  script_head->addStretch(1);
  script_head->addWidget(CheckBox1);
  script_head->addSpacing(16);
  script_head->addWidget(new QLabel(QStringLiteral("history")));
  script_head->addWidget(Label1);
  script_head->addWidget(Label3);
  script_head->addWidget(UpDown1);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Button1, Button3, Button4, Button2, Button5}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(Button6);

  auto* all = new QVBoxLayout(this);
  all->addLayout(script_head);
  all->addWidget(Memo1, 2);
  all->addLayout(buttons);
  all->addWidget(PageControl1, 3);
  resize(1000, 680);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(UpDown1_up, &QToolButton::clicked, this, [this] { UpDown1Click(true); });
  connect(UpDown1_down, &QToolButton::clicked, this, [this] { UpDown1Click(false); });
  // Gives every history position an entry before the window is first shown, since UpDown1Click
  // indexes the vector without a test.
  memos.assign(history_size + 1, {});
}

Tsql_form::~Tsql_form() {
  // Clearing the global pointer lets the button action make a new form and keeps the database hook
  // away from a deleted one. The comparison leaves the pointer alone when another instance is
  // destroyed.
  if (sql_form == this) sql_form = nullptr;
}

void Tsql_form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored; the history must survive those.
  if (event->spontaneous()) return;
  // The history starts empty at every opening of the window.
  memos.assign(history_size + 1, {});
  mem_id = 0;
  Label1->setText(QStringLiteral("0"));
  read_separators();
}

void Tsql_form::closeEvent(QCloseEvent* event) {
  memos.assign(history_size + 1, {});
  QWidget::closeEvent(event);
}

bool Tsql_form::event(QEvent* e) {
  // Reading again at each activation picks up a separator setting that was changed while another
  // window was in front.
  if (e->type() == QEvent::WindowActivate) read_separators();
  return QWidget::event(e);
}

void Tsql_form::read_separators() {
  regdel = settings::value_exists(settings::gorvo_key, "sql_deli")
               ? settings::read_string(settings::gorvo_key, "sql_deli")
               : settings::default_value(settings::gorvo_key, "sql_deli");
}

std::vector<std::string> Tsql_form::script_lines() const {
  std::vector<std::string> lines;
  // Empty lines are kept, and an empty memo gives one empty line, not an empty list.
  const QStringList list = Memo1->toPlainText().split(QLatin1Char('\n'));
  for (const QString& l : list) lines.push_back(l.toStdString());
  return lines;
}

void Tsql_form::set_script(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& l : lines) list << q(l);
  Memo1->setPlainText(list.join(QLatin1Char('\n')));
}

void Tsql_form::history_step() {
  // The script goes into the position after the current one, replacing what is there. At position
  // 10 the rotation moves entries 2 to 10 down by one and the oldest to the end, where it is
  // overwritten; entry 0 lies outside the rotated range.
  if (mem_id < history_size) {
    ++mem_id;
  } else {
    std::rotate(memos.begin() + 1, memos.begin() + 2, memos.end());
  }
  memos[static_cast<size_t>(mem_id)] = script_lines();
}

void Tsql_form::UpDown1Click(bool up) {
  // "Up" leads to older scripts, that is, to smaller positions. The text in the memo is replaced
  // without being stored first.
  if (up && mem_id > 1) --mem_id;
  if (!up && mem_id < history_size) ++mem_id;
  set_script(memos[static_cast<size_t>(mem_id)]);
  Label1->setText(QString::number(mem_id));
}

void Tsql_form::Button1Click() {
  history_step();
  Label1->setText(QString::number(mem_id));
  // Empties the grid first, so that a script without a query does not leave the rows of an earlier
  // one on show.
  Query1->clear();
  std::string text;
  bool drop_seen = false;
  std::string failure;
  // A statement that fails after a "drop" does not stop the script.
  auto run = [&](bool last) {
    // The flag was set while the lines of this very statement were collected, so the tolerated
    // failure is that of the statement holding "drop". In "drop table t", "go", "create table t
    // (a)", a missing t does not keep the table from being created. Resetting it here keeps the
    // tolerance from reaching the next statement.
    const bool tolerant = drop_seen;
    drop_seen = false;
    try {
      exec_statement(text);
    } catch (const platform::program_end&) {
      // The end of the program must pass through, ahead of the general handler that turns
      // exceptions into a message.
      throw;
    } catch (const std::exception& e) {
      // Text left over at the end of the script has nothing after it to continue with, so its
      // failure is reported even when it holds "drop".
      if (!tolerant || last) {
        failure = e.what();
        return false;
      }
    }
    return true;
  };
  bool stopped = false;
  // The loop runs over a copy of the lines, so a change of the memo during processEvents does not
  // alter the running script.
  for (const std::string& raw : script_lines()) {
    const std::string line = trimmed(raw);
    // Lines starting with an apostrophe are the script's comments and do not reach the database.
    if (line.empty() || line[0] == '\'') continue;
    if (line != "go") {
      if (line.find("drop") != std::string::npos) drop_seen = true;
      // The line break is kept between joined lines, because an SQL "--" comment and the output
      // clause can both end at it.
      if (!text.empty()) text += '\n';
      text += line;
      continue;
    }
    QCoreApplication::processEvents();
    const bool ok = run(false);
    text.clear();
    if (!ok) {
      stopped = true;
      break;
    }
  }
  // The last statement needs no "go" after it.
  if (!stopped && !text.empty()) run(true);
  // The program's own writes share this connection: a transaction the
  // script opened and left must not hold them (or take them with it later).
  std::string note;
  // Also done after a script that stopped at an error, since the failure may lie between its BEGIN
  // and its COMMIT.
  if (const platform::connection db = workbench().ado_gvoprm(); db.is_open()) note = end_script_transaction(db);
  if (!failure.empty() || !note.empty())
    platform::show_message(caption, failure + (failure.empty() || note.empty() ? "" : "\n") + note);
}

void Tsql_form::exec_statement(std::string text) {
  const std::vector<std::string> separators = sql_separators(regdel);
  // Has to come before the text is classified or run: the clause is no SQL, and the database would
  // reject it.
  const output_clause clause = take_output_clause(text, workbench().gvodpath());
  const bool change = is_data_change(text);
  CheckBox1->setChecked(change);
  const platform::connection db = workbench().ado_gvoprm();
  const platform::database_action running("running the SQL statement", "the SQL statement was not run");
  if (change) {
    const std::string low = lowered(text);
    const size_t at = low.find("edit_table");
    if (at != std::string::npos) {
      // "edit_table" has ten letters, and the eleventh character skipped is the blank behind it.
      // The length test keeps substr from throwing when nothing follows; the empty name then ends
      // in the message below.
      const std::string name = trimmed(at + 11 <= text.size() ? text.substr(at + 11) : std::string());
      // Holds the name as the database spells it, and this spelling, not the typed one, goes to
      // the editor.
      std::string found;
      for (const std::string& t : db.tables())
        if (same_name(t, name)) found = t;
      if (found.empty()) throw std::runtime_error("edit_table: there is no table or view \"" + name + "\"");
      // The editor is made at its first use as a child of this form and used again afterwards.
      if (!ftabed) ftabed = new Tftabed(this);
      ftabed->edit(q(found));
      return;
    }
    db.exec(text);
    return;
  }
  // CREATE, ALTER, VACUUM, PRAGMA with a value, BEGIN ...: no rows to show.
  if (!gives_rows(db, text)) {
    db.exec(text);
    PageControl1->setCurrentWidget(DBGrid1);
    return;
  }
  QSqlQuery query(db.qt());
  // The callback returns a default QSqlError, which is not valid, when the query succeeds; a valid
  // one therefore means failure.
  const QSqlError failed =
      platform::wait_for_lock(db, [&] { return query.exec(q(text)) ? QSqlError() : query.lastError(); });
  if (failed.isValid()) throw std::runtime_error(failed.text().toStdString());
  // The model loads rows in portions when the driver cannot tell the result's size, as with
  // SQLite. The loop below fetches the rest, so that rowCount() in write_output covers the whole
  // result.
  Query1->setQuery(std::move(query));
  if (Query1->lastError().isValid()) throw std::runtime_error(Query1->lastError().text().toStdString());
  while (Query1->canFetchMore()) Query1->fetchMore();
  PageControl1->setCurrentWidget(DBGrid1);
  if (clause.given) write_output(clause, separators);
}

void Tsql_form::write_output(const output_clause& clause, const std::vector<std::string>& separators) {
  // The whole text is built before the file is opened, so a wrong separator number throws while an
  // existing file is still unchanged. A result without rows writes an empty file.
  std::string body;
  for (int r = 0; r < Query1->rowCount(); ++r) {
    const QSqlRecord rec = Query1->record(r);
    std::vector<std::pair<std::string, std::string>> row;
    for (int c = 0; c < rec.count(); ++c)
      row.emplace_back(rec.fieldName(c).toStdString(), rec.value(c).toString().toStdString());
    body += output_line(row, clause, separators) + '\n';
  }
  std::ofstream out(clause.file, std::ios::binary | std::ios::trunc);
  out << body;
  out.close();
  // Tested after close(), because buffered data may reach the disk only then and a full disk would
  // show no earlier.
  if (!out) throw std::runtime_error("the file \"" + clause.file + "\" cannot be written");
}

void Tsql_form::ensure_parameter_rows(int rows) {
  // Grows the grid and does not shrink it, since setRowCount with a smaller number would delete
  // rows with their contents.
  if (StringGrid1->rowCount() < rows) StringGrid1->setRowCount(rows);
}

void Tsql_form::Button4Click() {
  auto path = platform::choose_save_file({"save to file", workbench().gvodpath(), "", "sql - files (*.sql)"});
  if (!path) return;
  std::string file = *path;
  // The ending is added only when the name has none: "run" becomes "run.sql", while "run.v1"
  // stays.
  if (QFileInfo(q(file)).suffix().isEmpty()) file += ".sql";
  std::string body;
  for (const std::string& l : script_lines()) body += l + '\n';
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << body;
  out.close();
  if (!out) platform::show_message(caption, "the file \"" + file + "\" cannot be written");
}

void Tsql_form::Button3Click() {
  // Counts the names already in the grid. The count also gives the row for the next new name,
  // which presumes that names fill the grid from the top without gaps.
  int c = 0;
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    const QTableWidgetItem* item = StringGrid1->item(r, 0);
    if (item && !item->text().isEmpty()) ++c;
  }
  auto path = platform::choose_open_file({"load from file", workbench().gvodpath(), "", "sql - files (*.sql)"});
  if (!path) return;
  QFile f(q(*path));
  if (!f.open(QIODevice::ReadOnly)) {
    platform::show_message(caption, "the file \"" + *path + "\" cannot be read");
    return;
  }
  QString text = QString::fromUtf8(f.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Saving ends every line with a line break, so one is taken off here; otherwise each round of
  // saving and loading would add an empty line.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  Memo1->setPlainText(text);
  for (const std::string& name : parameter_names(script_lines())) {
    bool known = false;
    for (int r = 0; r < StringGrid1->rowCount() && !known; ++r) {
      const QTableWidgetItem* item = StringGrid1->item(r, 0);
      // A cell that was never filled has no item, hence the test for null. Known names keep their
      // row and the value entered beside them.
      known = item && same_name(item->text().toStdString(), name);
    }
    if (known) continue;
    ++c;
    ensure_parameter_rows(c);
    StringGrid1->setItem(c - 1, 0, new QTableWidgetItem(q(name)));
  }
  // Button2Click reads no further than this many rows.
  var_count = c;
}

void Tsql_form::Button2Click() {
  // Stores the script with its "$" names before they are replaced, so it can be filled again with
  // other values.
  history_step();
  std::vector<std::pair<std::string, std::string>> values;
  for (int r = 0; r < std::min(var_count, StringGrid1->rowCount()); ++r) {
    const QTableWidgetItem* name = StringGrid1->item(r, 0);
    const QTableWidgetItem* value = StringGrid1->item(r, 1);
    if (!name || name->text().isEmpty()) continue;
    // A name without a value is passed on with an empty text and so disappears from the script,
    // unlike a name missing from the grid, which stays.
    values.emplace_back(name->text().toStdString(), value ? value->text().toStdString() : std::string());
  }
  std::vector<std::string> lines = script_lines();
  for (std::string& line : lines)
    if (line.find('$') != std::string::npos) line = substitute_parameters(line, values);
  set_script(lines);
}

void Tsql_form::Button5Click() {
  // setItem deletes the item it replaces, so names and values go while the number of rows stays.
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    for (int c = 0; c < 2; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem);
  var_count = 0;
}

void Tsql_form::Button6Click() {
  run_guarded(caption, [this] { grid2excel(*DBGrid1); });
}

void connect_sql_console(Tgvo_UIF& uif) {
  Tgvo_UIF* main_window = &uif;
  uif.set_button_action(QStringLiteral("Button6"), [main_window] {
    // Being a child of the main window, the form is destroyed with it, and its destructor then
    // resets sql_form.
    if (!sql_form) sql_form = new Tsql_form(main_window);
    sql_form->show();
    sql_form->raise();
    sql_form->activateWindow();
  });
  // The button action is set for each main window passed in, but the hook list belongs to the
  // whole program; without this flag a second call would add the same hook again.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  // Captures nothing and looks at sql_form when it is called, so it works whether or not the
  // console has been opened. The rows on show came from the database before the change and are
  // dropped.
  uif_hooks.database_changed.push_back([](Tgvo_UIF&) {
    if (sql_form) sql_form->Query1->clear();
  });
}
