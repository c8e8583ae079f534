#include "command_line/startup_checks.h"

#include <QFile>

#include <array>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "frame/model_utils.h"
#include "frame/observations.h"
#include "frame/result_registry.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "simulation/result_variables.h"

namespace plat = gorvo::platform;

namespace {

// Without these nothing of the program works; the check creates none of them.
constexpr std::array<const char*, 5> base_tables = {"gvo_mvdat", "gvopflan", "gvoopspa", "gvo_rslt", "gvo_cldat"};

// Their item_ix are 1 to 5 in this order: the pairs below refer to them.
constexpr std::array<const char*, 5> property_classes = {"nitro", "SOM", "environment", "crop", "my list"};

// (class, property) in the order of the old databases.
constexpr std::array<std::pair<int, int>, 25> class_members = {{
    {1, 1},  {1, 3},  {1, 4},                                              // nitro
    {2, 2},  {2, 5},  {2, 6},  {2, 7},  {2, 28},                           // SOM
    {3, 9},  {3, 10}, {3, 11}, {3, 42}, {3, 46}, {3, 52}, {3, 53},         // environment
    {4, 23}, {4, 25}, {4, 45}, {4, 46}, {4, 56}, {4, 57},                  // crop
    {5, 1},  {5, 7},  {5, 9},  {5, 10},                                    // my list
}};

constexpr const char* measured_columns =
    "\"key\", fname, \"FIRST\", SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, VARIATION, ANZAHL, S_WERT, KORREKTUR";

// The first words of a statement, upper-cased, without quotes and without
// what follows a "(" glued to a name.
std::vector<std::string> leading_words(const std::string& sql, size_t count) {
  std::vector<std::string> words;
  size_t i = 0;
  while (words.size() < count && i < sql.size()) {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    size_t b = i;
    while (i < sql.size() && !std::isspace(static_cast<unsigned char>(sql[i])) && sql[i] != '(') ++i;
    if (i == b) break;
    std::string w = upper_ascii(sql.substr(b, i - b));
    std::erase_if(w, [](char c) { return c == '"' || c == '`' || c == '[' || c == ']'; });
    words.push_back(w);
  }
  return words;
}

// The table a CREATE TABLE or CREATE INDEX statement is about, upper-cased;
// `is_table` tells which of the two it is.
std::string subject_of(const std::string& sql, bool& is_table) {
  std::vector<std::string> w = leading_words(sql, 12);
  size_t k = 0;
  auto next_is = [&](const char* word) {
    if (k < w.size() && w[k] == word) {
      ++k;
      return true;
    }
    return false;
  };
  if (!next_is("CREATE")) return {};
  next_is("TEMP") || next_is("TEMPORARY");
  next_is("UNIQUE");
  if (next_is("TABLE")) {
    is_table = true;
  } else if (next_is("INDEX")) {
    is_table = false;
  } else {
    return {};
  }
  if (next_is("IF")) {
    next_is("NOT");
    next_is("EXISTS");
  }
  if (k >= w.size()) return {};
  if (is_table) return w[k];
  ++k;  // the index name
  if (!next_is("ON") || k >= w.size()) return {};
  return w[k];
}

// What the check asks before anything is written, and what it showed.
struct check_answers {
  bool move_measured = false;   // measured values of unknown properties go to bad_mvdat
  bool mark_radiation = false;  // empty radiation beside sunshine becomes -999
};

// Each step below, with `apply` false, only tells whether it would change
// the database (asking its question, whose answer it keeps); with `apply`
// true it makes that change, finding anew under the write lock what is
// missing, since another program may have started on the same file between
// the two passes.

// Creates `table` from the schema when it is missing; true when it did.
bool ensure_table(const plat::connection& db, const std::string& table, bool apply = true) {
  if (db.table_exists(table)) return false;
  if (!apply) return true;
  std::vector<std::string> statements = schema_statements_for(table);
  if (statements.empty()) throw plat::db_error("database check: the program's schema lacks the table " + table);
  plat::transaction t(db);
  for (const std::string& sql : statements) db.exec(sql);
  t.commit();
  return true;
}

// True when the table is missing (the check makes it) or has no rows.
bool needs_rows(const plat::connection& db, const std::string& table) {
  return !db.table_exists(table) || !db.query_value("SELECT 1 FROM " + table + " LIMIT 1").has_value();
}

bool fill_property_classes(const plat::connection& db, bool apply) {
  if (!needs_rows(db, "GVOPRCLASS")) return false;
  if (!apply) return true;
  plat::transaction t(db);
  plat::statement insert(db, "INSERT INTO GVOPRCLASS (item_ix, classname) VALUES (?, ?)");
  int ix = 0;
  for (const char* name : property_classes) insert.exec({++ix, name});
  t.commit();
  return true;
}

bool fill_class_members(const plat::connection& db, bool apply) {
  if (!needs_rows(db, "GVOCL2PR")) return false;
  if (!apply) return true;
  plat::transaction t(db);
  plat::statement insert(db, "INSERT INTO GVOCL2PR (class_item, prop_item) VALUES (?, ?)");
  for (auto [cls, prop] : class_members) insert.exec({cls, prop});
  t.commit();
  return true;
}

bool observation_catalogue(const plat::connection& db, bool apply) {
  if (apply) {
    observations_check_database();
    return true;
  }
  return !db.table_exists("GVOPROP") || !gvoprop_is_current();
}

// A property is unknown when the catalogue that gvoprop holds (or will hold
// once the check has run) lacks it; a NULL M_IX counts as unknown.
std::string unknown_property() {
  std::string ids;
  for (int id : catalogue_ids()) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return " WHERE M_IX IS NULL OR M_IX NOT IN (" + ids + ")";
}

bool move_inconsistent_measured_values(const plat::connection& db, bool apply, check_answers& answers) {
  const std::string unknown = unknown_property();
  if (!apply) {
    if (db.query_value("SELECT count(*) FROM gvo_mvdat" + unknown)->integer() == 0) return false;
    answers.move_measured = plat::show_message(inconsistent_caption, inconsistent_question,
                                               plat::answer::yes | plat::answer::no,
                                               plat::answer::no) == plat::answer::yes;
    return answers.move_measured;
  }
  if (!answers.move_measured) return false;
  try {
    // An earlier move left the table: the rows are added to it.
    plat::transaction t(db);
    ensure_table(db, "bad_mvdat");
    db.exec(std::string("INSERT INTO bad_mvdat (") + measured_columns + ") SELECT " + measured_columns +
            " FROM gvo_mvdat" + unknown);
    db.exec("DELETE FROM gvo_mvdat" + unknown);
    t.commit();
  } catch (const plat::db_error&) {
    plat::show_message(inconsistent_caption, move_failed_text);
  }
  return true;
}

bool add_missing_columns(const plat::connection& db, bool apply) {
  static constexpr std::array<std::pair<const char*, const char*>, 4> columns = {{
      {"gvopflan", "source TEXT"}, {"gvopflan", "dm_nat REAL"}, {"gvoopspa", "source TEXT"}, {"gvo_rslt", "remark TEXT"}}};
  bool changed = false;
  for (auto [table, column] : columns) {
    const std::string name = std::string(column).substr(0, std::string(column).find(' '));
    if (db.column_exists(table, name)) continue;
    changed = true;
    if (!apply) continue;
    db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column);
    // The definitions come back with their long names from the result
    // registry, which the check runs last.
    if (name == "remark") db.exec("DELETE FROM gvo_rslt");
  }
  return changed;
}

bool mark_missing_radiation(const plat::connection& db, bool apply, check_answers& answers) {
  if (!db.column_exists("gvo_cldat", "SONN") || !db.column_exists("gvo_cldat", "glob")) return false;
  const char* where = " WHERE glob IS NULL AND SONN >= 0";
  if (apply) {
    if (answers.mark_radiation) db.exec(std::string("UPDATE gvo_cldat SET glob = -999") + where);
    return answers.mark_radiation;
  }
  if (db.query_value(std::string("SELECT count(*) FROM gvo_cldat") + where)->integer() == 0) return false;
  answers.mark_radiation = plat::show_message(radiation_caption, radiation_question,
                                              plat::answer::yes | plat::answer::no,
                                              plat::answer::no) == plat::answer::yes;
  return answers.mark_radiation;
}

bool result_definitions(bool apply) {
  if (!apply) return result_definitions_missing();
  register_results();
  return true;
}

// Units and long names that did not fit their values, where the database
// still holds the program's earlier texts.
bool outdated_result_definitions(bool apply) {
  if (!apply) return result_definitions_outdated();
  mend_result_definitions();
  return true;
}

// Every step in its order; true when one of them would change (or changed)
// the database. `explained` is set when the hints table was made.
bool check_steps(const plat::connection& db, bool apply, check_answers& answers, bool& explained) {
  bool changes = false;
  auto step = [&](bool changed) { changes = changed || changes; };
  step(ensure_table(db, "GVORSLT_LISTS", apply));
  step(ensure_table(db, "GVORSLT_SELECTION", apply));
  // A database made from the schema has the class tables, but empty.
  step(ensure_table(db, "GVOPRCLASS", apply));
  step(fill_property_classes(db, apply));
  step(ensure_table(db, "GVOCL2PR", apply));
  step(fill_class_members(db, apply));
  step(ensure_table(db, "GVOPROP", apply));
  step(observation_catalogue(db, apply));
  step(ensure_table(db, "GVO_OBSCH", apply));
  step(ensure_table(db, "GVO_OBSLT", apply));
  step(move_inconsistent_measured_values(db, apply, answers));
  const bool explain = ensure_table(db, "gvo_explain", apply);
  if (apply) explained = explain;
  step(explain);
  step(add_missing_columns(db, apply));
  step(mark_missing_radiation(db, apply, answers));
  step(result_definitions(apply));
  step(outdated_result_definitions(apply));
  return changes;
}

}  // namespace

std::string compiled_in_text(const char* name) {
  QFile f(QStringLiteral(":/gorvo/") + QString::fromLatin1(name));
  if (!f.open(QIODevice::ReadOnly)) throw std::logic_error(std::string(name) + " is not compiled into the program");
  return f.readAll().toStdString();
}

const std::string& schema_script() {
  static const std::string script = compiled_in_text("schema.sql");
  return script;
}

std::vector<std::string> schema_statements_for(std::string_view table) {
  static const std::vector<plat::script_statement> statements = plat::split_sql_script(schema_script());
  const std::string wanted = upper_ascii(std::string(table));
  std::string create;
  std::vector<std::string> indexes;
  for (const plat::script_statement& s : statements) {
    bool is_table = false;
    if (subject_of(s.sql, is_table) != wanted) continue;
    if (is_table)
      create = s.sql;
    else
      indexes.push_back(s.sql);
  }
  if (create.empty()) return {};
  indexes.insert(indexes.begin(), create);
  return indexes;
}

void check_database() {
  const plat::connection db = plat::main_db();
  for (const char* table : base_tables)
    if (!db.table_exists(table)) throw plat::db_error(std::string("database check: table ") + table + " is missing");

  // The questions come first, so that no answer is waited for under the
  // write lock; then whatever needs changing changes in one transaction (one
  // sync of the file), and a database that is complete is not written to.
  check_answers answers;
  bool explained = false;
  if (check_steps(db, false, answers, explained)) {
    plat::transaction t(db);
    check_steps(db, true, answers, explained);
    t.commit();
  } else {
    observations_check_database();
  }
  if (explained) plat::show_message(explain_caption, explain_text);
}
