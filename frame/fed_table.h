#pragma once
// A table of SQLite whose rows an object of ours hands over, so that one
// insert statement takes them all (`insert into t (...) select ... from
// <name>(?1)`, the object bound as a pointer to the table's hidden column):
// the statement's cursors then stay open from row to row, and no row is
// bound, stepped and reset on its own. Eponymous only (no xCreate): it
// exists on every connection that has it registered, and never in a
// database file. Without an object given by equality the table is empty.
//
// `Rows` says what the table is:
//   static constexpr const char* declaration;  // "create table x(a, b, source hidden)"
//   static constexpr int source_column;        // the hidden column's number
//   static constexpr const char* pointer_type; // of sqlite3_bind_pointer
//   struct source;                             // the object bound
//   struct position;                           // where a cursor stands
//   static int first(sqlite3_vtab_cursor&, source&, position&);  // SQLite's codes
//   static int next(sqlite3_vtab_cursor&, source&, position&);
//   static bool at_end(const source&, const position&);
//   static void column(const source&, const position&, sqlite3_context*, int column);
//   static sqlite3_int64 rowid(const source&, const position&);
#include <sqlite3.h>

template <class Rows>
struct fed_table {
  struct cursor {
    sqlite3_vtab_cursor base{};  // first, as SQLite expects
    typename Rows::source* from = nullptr;
    typename Rows::position at{};
  };

  static int connect(sqlite3* handle, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(handle, Rows::declaration);
    if (rc != SQLITE_OK) return rc;
    auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!table) return SQLITE_NOMEM;
    *table = sqlite3_vtab{};
    *out = table;
    return SQLITE_OK;
  }

  static int disconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
  }

  static int best_index(sqlite3_vtab*, sqlite3_index_info* info) {
    info->idxNum = 0;
    info->estimatedCost = 1e9;
    for (int i = 0; i < info->nConstraint; ++i) {
      const auto& c = info->aConstraint[i];
      if (c.iColumn != Rows::source_column || c.op != SQLITE_INDEX_CONSTRAINT_EQ || !c.usable) continue;
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->idxNum = 1;
      info->estimatedCost = 1;
      break;
    }
    return SQLITE_OK;
  }

  static int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* c = static_cast<cursor*>(sqlite3_malloc(sizeof(cursor)));
    if (!c) return SQLITE_NOMEM;
    new (c) cursor{};
    *out = &c->base;
    return SQLITE_OK;
  }

  static int close(sqlite3_vtab_cursor* base) {
    reinterpret_cast<cursor*>(base)->~cursor();
    sqlite3_free(base);
    return SQLITE_OK;
  }

  static int filter(sqlite3_vtab_cursor* base, int index, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<cursor*>(base);
    c->from = index == 1 && argc == 1
                  ? static_cast<typename Rows::source*>(sqlite3_value_pointer(argv[0], Rows::pointer_type))
                  : nullptr;
    c->at = {};
    return c->from ? Rows::first(c->base, *c->from, c->at) : SQLITE_OK;
  }

  static int next(sqlite3_vtab_cursor* base) {
    auto* c = reinterpret_cast<cursor*>(base);
    return Rows::next(c->base, *c->from, c->at);
  }

  static int eof(sqlite3_vtab_cursor* base) {
    const auto* c = reinterpret_cast<const cursor*>(base);
    return !c->from || Rows::at_end(*c->from, c->at);
  }

  static int column(sqlite3_vtab_cursor* base, sqlite3_context* out, int col) {
    const auto* c = reinterpret_cast<const cursor*>(base);
    Rows::column(*c->from, c->at, out, col);
    return SQLITE_OK;
  }

  static int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out) {
    const auto* c = reinterpret_cast<const cursor*>(base);
    *out = Rows::rowid(*c->from, c->at);
    return SQLITE_OK;
  }

  static sqlite3_module make() {
    sqlite3_module m{};
    m.xConnect = connect;
    m.xBestIndex = best_index;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
  }
  static inline const sqlite3_module module = make();

  // Registered anew at every statement: a connection closed and opened
  // again is a new handle, and registering again replaces the module with
  // itself.
  static int register_on(sqlite3* handle, const char* name) {
    return sqlite3_create_module_v2(handle, name, &module, nullptr, nullptr);
  }
};
