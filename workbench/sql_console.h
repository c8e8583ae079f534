#pragma once
// "SQL - module" (`Tsql_form`, one instance in `sql_form`): scripts of SQL
// statements run on the program's one connection (SQLite SQL; scripts
// written for the old Jet database may need rewriting), a history of the
// last ten scripts, named "$" parameters filled into a script, query
// results written to text files ("totxt"), a table opened for editing
// ("edit_table <name>") and the shown result exported to a workbook.
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "platform/db.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QTableWidget;
class QTabWidget;
class QToolButton;
class Tgvo_UIF;

// ---- the parts without a window

// The separator list of the setting `sql_deli`: the pieces between "!"
// marks are separators 1, 2, ...; separator 0 is a blank.
std::vector<std::string> sql_separators(const std::string& regdel);

// The output clause "totxt<mode><number> <file>" of a statement.
struct output_clause {
  bool given = false;
  char mode = '?';  // '*': fixed width; anything else: separated values
  int number = 0;   // the width, or the separator's number
  std::string file;  // relative names are in the data path
};

// Takes the clause out of `statement` (the file name blanked) and returns
// it. A number that is no integer or a missing file name throws
// std::runtime_error.
output_clause take_output_clause(std::string& statement, const std::string& data_path);

// The statement changes data (or opens the table editor): its lower-case
// text holds insert, update, delete, into, drop or edit_table.
bool is_data_change(const std::string& statement);

// One line of the output file for a row of (field name, value text) pairs;
// fields named "ix" (any case) are left out, separators stand only between
// written values, fixed width pads with at most ten blanks and never cuts.
// An unknown separator number throws std::runtime_error.
std::string output_line(const std::vector<std::pair<std::string, std::string>>& row, const output_clause& clause,
                        const std::vector<std::string>& separators);

// The "$" names of a script: "$" followed by letters, digits and "_", in
// order of appearance, each once (ignoring case).
std::vector<std::string> parameter_names(const std::vector<std::string>& lines);

// Replaces whole parameter names (ignoring case) by their values.
std::string substitute_parameters(const std::string& line,
                                  const std::vector<std::pair<std::string, std::string>>& values);

// Rolls back the transaction a script left open on `db` (a BEGIN or
// SAVEPOINT without its COMMIT or RELEASE) and returns the note telling so;
// "" when none is open.
std::string end_script_transaction(const gorvo::platform::connection& db);

class Tsql_form : public QWidget {
  Q_OBJECT

 public:
  explicit Tsql_form(QWidget* parent = nullptr);
  ~Tsql_form() override;

  void Button1Click();  // "execute"
  void UpDown1Click(bool up);
  void Button4Click();  // "save to file"
  void Button3Click();  // "load from file"
  void Button2Click();  // "update sql code with parameter values"
  void Button5Click();  // "clear grid"
  void Button6Click();  // "export to XLS"
  void read_separators();

  // The script as lines, and replacing it.
  std::vector<std::string> script_lines() const;
  void set_script(const std::vector<std::string>& lines);

  // ---- controls
  QPlainTextEdit* Memo1;
  QLabel* Label1;
  QLabel* Label3;
  QWidget* UpDown1;
  QToolButton* UpDown1_up;
  QToolButton* UpDown1_down;
  QCheckBox* CheckBox1;
  QTabWidget* PageControl1;
  QTableView* DBGrid1;
  QTableWidget* StringGrid1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QSqlQueryModel* Query1;

  // ---- state
  std::vector<std::vector<std::string>> memos;  // 0..10; entry 0 stays empty
  int mem_id = 0;
  std::string regdel = "!,!";
  int var_count = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void history_step();
  // Runs one collected statement; failures throw.
  void exec_statement(std::string text);
  void write_output(const output_clause& clause, const std::vector<std::string>& separators);
  void ensure_parameter_rows(int rows);
};

extern Tsql_form* sql_form;

// Connects the main window's "SQL - module" (the window is made on its
// first use) and the rebuild of its grid after a change of the database.
void connect_sql_console(Tgvo_UIF& uif);
