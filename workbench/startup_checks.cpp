#include "workbench/startup_checks.h"

#include <QFile>

#include <array>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "frame/model_utils.h"
#include "frame/observations.h"
#include "platform/db.h"
#include "platform/dialogs.h"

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
// A NULL M_IX counts as unknown: NOT IN would let it through.
constexpr const char* unknown_property =
    " WHERE NOT EXISTS (SELECT 1 FROM GVOPROP p WHERE p.item_ix = gvo_mvdat.M_IX)";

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

// Creates `table` from the schema when it is missing; true when it did.
bool ensure_table(const plat::connection& db, const std::string& table) {
  if (db.table_exists(table)) return false;
  std::vector<std::string> statements = schema_statements_for(table);
  if (statements.empty()) throw plat::db_error("database check: the program's schema lacks the table " + table);
  plat::transaction t(db);
  for (const std::string& sql : statements) db.exec(sql);
  t.commit();
  return true;
}

bool is_empty(const plat::connection& db, const std::string& table) {
  return !db.query_value("SELECT 1 FROM " + table + " LIMIT 1").has_value();
}

void fill_property_classes(const plat::connection& db) {
  if (!is_empty(db, "GVOPRCLASS")) return;
  plat::transaction t(db);
  plat::statement insert(db, "INSERT INTO GVOPRCLASS (item_ix, classname) VALUES (?, ?)");
  int ix = 0;
  for (const char* name : property_classes) insert.exec({++ix, name});
  t.commit();
}

void fill_class_members(const plat::connection& db) {
  if (!is_empty(db, "GVOCL2PR")) return;
  plat::transaction t(db);
  plat::statement insert(db, "INSERT INTO GVOCL2PR (class_item, prop_item) VALUES (?, ?)");
  for (auto [cls, prop] : class_members) insert.exec({cls, prop});
  t.commit();
}

void move_inconsistent_measured_values(const plat::connection& db) {
  const long long n = db.query_value(std::string("SELECT count(*) FROM gvo_mvdat") + unknown_property)->integer();
  if (n == 0) return;
  if (plat::show_message(inconsistent_caption, inconsistent_question, plat::answer::yes | plat::answer::no,
                         plat::answer::no) != plat::answer::yes)
    return;
  try {
    // An earlier move left the table: the rows are added to it.
    plat::transaction t(db);
    ensure_table(db, "bad_mvdat");
    db.exec(std::string("INSERT INTO bad_mvdat (") + measured_columns + ") SELECT " + measured_columns +
            " FROM gvo_mvdat" + unknown_property);
    db.exec(std::string("DELETE FROM gvo_mvdat") + unknown_property);
    t.commit();
  } catch (const plat::db_error&) {
    plat::show_message(inconsistent_caption, move_failed_text);
  }
}

void add_missing_columns(const plat::connection& db) {
  if (!db.column_exists("gvopflan", "source")) db.exec("ALTER TABLE gvopflan ADD COLUMN source TEXT");
  if (!db.column_exists("gvopflan", "dm_nat")) db.exec("ALTER TABLE gvopflan ADD COLUMN dm_nat REAL");
  if (!db.column_exists("gvoopspa", "source")) db.exec("ALTER TABLE gvoopspa ADD COLUMN source TEXT");
  if (!db.column_exists("gvo_rslt", "remark")) {
    // The definitions come back with their long names from the result
    // registry, which the main window runs after every check.
    plat::transaction t(db);
    db.exec("ALTER TABLE gvo_rslt ADD COLUMN remark TEXT");
    db.exec("DELETE FROM gvo_rslt");
    t.commit();
  }
}

void mark_missing_radiation(const plat::connection& db) {
  if (!db.column_exists("gvo_cldat", "SONN") || !db.column_exists("gvo_cldat", "glob")) return;
  const char* where = " WHERE glob IS NULL AND SONN >= 0";
  if (db.query_value(std::string("SELECT count(*) FROM gvo_cldat") + where)->integer() == 0) return;
  if (plat::show_message(radiation_caption, radiation_question, plat::answer::yes | plat::answer::no,
                         plat::answer::no) != plat::answer::yes)
    return;
  db.exec(std::string("UPDATE gvo_cldat SET glob = -999") + where);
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

  ensure_table(db, "GVORSLT_LISTS");
  ensure_table(db, "GVORSLT_SELECTION");
  // A database made from the schema has the class tables, but empty.
  ensure_table(db, "GVOPRCLASS");
  fill_property_classes(db);
  ensure_table(db, "GVOCL2PR");
  fill_class_members(db);
  ensure_table(db, "GVOPROP");
  observations_check_database();
  ensure_table(db, "GVO_OBSCH");
  ensure_table(db, "GVO_OBSLT");
  move_inconsistent_measured_values(db);
  if (ensure_table(db, "gvo_explain")) plat::show_message(explain_caption, explain_text);
  add_missing_columns(db);
  mark_missing_radiation(db);
}
