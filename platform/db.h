// The parameter database: named SQLite connections (the program's one "main"
// connection plus any second one a window needs), statements with bound
// parameters, forward cursors read by column name, transactions, and the date
// texts at the database boundary.
//
// Every failure throws db_error carrying the driver's text and the SQL; nothing
// is ignored silently. Values are never pasted into SQL text: bind them.
//
// Several programs and runs share one database file. A busy database (another
// connection writing, or holding a read open while this one commits) is
// waited for: each statement up to busy_wait(), and a write transaction takes
// the write lock when it begins, so two writers queue instead of one failing
// halfway. Only then does the statement fail, with a text that says so. A
// wait of more than a few seconds is told on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QSqlDatabase;
class QSqlError;

namespace gorvo::platform {

class db_error : public std::runtime_error {
 public:
  db_error(const std::string& message, std::string driver_text = {}, std::string sql = {}, bool busy = false);
  const std::string& driver_text() const noexcept { return driver_text_; }
  const std::string& sql() const noexcept { return sql_; }
  // The database was locked by another connection (and stayed so).
  bool busy() const noexcept { return busy_; }

 private:
  std::string driver_text_;
  std::string sql_;
  bool busy_ = false;
};

// How long a busy database is waited for (60 s). Applies to connections
// opened afterwards and to every wait that begins afterwards; tests shorten it.
std::chrono::milliseconds busy_wait();
void set_busy_wait(std::chrono::milliseconds wait);

// The start of a run, up to its first simulated day: opening the database,
// the switch to the write-ahead log, the soil profile's horizons written
// back. Its waits for a database another program holds locked share one
// limit, the busy wait in all, in place of one each; after a few seconds of
// waiting in all, one line on standard error says so (a wait outside a
// start says so after a few seconds of its own). Begun by the first of
// these objects while none is active; ended by over() (the run's first
// day) or the end of any of them, so that a run ends the start its caller
// began.
class start_of_run_waits {
 public:
  start_of_run_waits();
  ~start_of_run_waits() { over(); }
  start_of_run_waits(const start_of_run_waits&) = delete;
  start_of_run_waits& operator=(const start_of_run_waits&) = delete;
  static void over();
};

// What the statements that follow are for, as a user would name it: what
// a wait for a locked database is waiting to do ("saving the plot"), and
// what was not done when it ends without the lock ("the plot was not
// saved"). A statement that gives up on a locked database then fails with
// "<not done>: the database is locked by another program" in place of its
// SQL. The innermost action of the thread counts.
class database_action {
 public:
  database_action(std::string doing, std::string not_done);
  ~database_action();
  database_action(const database_action&) = delete;
  database_action& operator=(const database_action&) = delete;
  const std::string& doing() const { return doing_; }
  const std::string& not_done() const { return not_done_; }
  static const database_action* current();  // nullptr when none
  // The user stopped waiting for the lock: the action's later statements
  // give up at once instead of waiting again.
  void give_up() const { given_up_ = true; }
  bool given_up() const { return given_up_; }

 private:
  std::string doing_, not_done_;
  const database_action* outer_;
  mutable bool given_up_ = false;
};

inline constexpr std::string_view locked_by_another_program = "the database is locked by another program";

// Waits for a database another program holds locked, shown to the user.
// Without a host (the command-line program, batch runs) a statement waits
// inside SQLite up to busy_wait(), and a long wait is told in one line on
// standard error. With one (the window program installs it at start-up) a
// statement outside a transaction waits a short moment at a time and hands
// the time between its tries to the host, which shows what is waited for,
// lets the other windows repaint and offers to stop waiting.
class lock_wait_host {
 public:
  virtual ~lock_wait_host() = default;
  // A wait begins: `file` is the database, `doing` the action that waits
  // ("" when none was named).
  virtual void begin(const std::string& file, const std::string& doing) = 0;
  // While the wait lasts, about ten times a second, for about a tenth of a
  // second: false when the user stopped waiting.
  virtual bool go_on() = 0;
  // The wait is over, with or without the lock.
  virtual void end() = 0;
};

// Installs `host` (nullptr: none) and returns the one it replaces. While
// one is installed, no statement outside a transaction waits inside SQLite
// for more than a short moment, whoever made it: the waits are the host's,
// between tries (exec(), query(), statement, wait_for_lock), or the
// statement fails as locked.
std::unique_ptr<lock_wait_host> install_lock_wait_host(std::unique_ptr<lock_wait_host> host);

// Whether the events now served are served by a wait for a locked database
// (a statement made from them gives up at once, as locked).
bool inside_lock_wait();

// For its span no statement of this thread waits for a locked database: it
// fails at once as locked. For a look-up that is made again anyway (a
// window's lists read again whenever it comes to the front) once the user
// has stopped waiting for it.
class refused_lock_waits {
 public:
  refused_lock_waits();
  ~refused_lock_waits();
  refused_lock_waits(const refused_lock_waits&) = delete;
  refused_lock_waits& operator=(const refused_lock_waits&) = delete;
};

// One value to bind or one value read: NULL, integer, real or UTF-8 text.
// Booleans bind as 0/1.
class sql_value {
 public:
  sql_value() = default;  // NULL
  sql_value(std::nullptr_t) {}
  sql_value(bool v) : v_(static_cast<long long>(v ? 1 : 0)) {}
  sql_value(int v) : v_(static_cast<long long>(v)) {}
  sql_value(long v) : v_(static_cast<long long>(v)) {}
  sql_value(long long v) : v_(v) {}
  sql_value(unsigned v) : v_(static_cast<long long>(v)) {}
  sql_value(unsigned long v) : v_(static_cast<long long>(v)) {}
  sql_value(double v) : v_(v) {}
  sql_value(const char* v) : v_(std::string(v)) {}
  sql_value(std::string v) : v_(std::move(v)) {}
  sql_value(std::string_view v) : v_(std::string(v)) {}
  template <class T>
  sql_value(const std::optional<T>& v) {
    if (v) *this = sql_value(*v);
  }

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_integer() const { return std::holds_alternative<long long>(v_); }
  bool is_real() const { return std::holds_alternative<double>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  long long integer() const { return std::get<long long>(v_); }
  double real() const { return std::get<double>(v_); }
  const std::string& text() const { return std::get<std::string>(v_); }

 private:
  std::variant<std::monostate, long long, double, std::string> v_;
};

// A named parameter; the name may be written with or without its leading ':'.
struct named_param {
  std::string name;
  sql_value value;
};

// The parameters of one statement: positional (`?`) or named (`:x`), not both.
//   exec("insert into t values (?, ?)", {1, "a;b'c"});
//   query("select * from t where NAME = :n", {{":n", "DEMO_"}});
class params {
 public:
  params() = default;
  params(std::initializer_list<sql_value> positional) : positional_(positional) {}
  params(std::initializer_list<named_param> named) : named_(named) {}
  explicit params(std::vector<sql_value> positional) : positional_(std::move(positional)) {}
  params& add(sql_value v) {
    positional_.push_back(std::move(v));
    return *this;
  }
  params& set(std::string name, sql_value v) {
    named_.push_back({std::move(name), std::move(v)});
    return *this;
  }
  const std::vector<sql_value>& positional() const { return positional_; }
  const std::vector<named_param>& named() const { return named_; }

 private:
  std::vector<sql_value> positional_;
  std::vector<named_param> named_;
};

// Forward-only result of a SELECT. Columns are found by name without regard to
// case, or by index (0-based). Reading an unknown column, or a text that is no
// number where a number is asked, throws db_error.
class cursor {
 public:
  cursor(cursor&&) noexcept;
  cursor& operator=(cursor&&) noexcept;
  ~cursor();

  bool next();  // moves to the next row; false after the last

  int column_count() const;
  std::string column_name(int index) const;
  int column_index(std::string_view name) const;  // -1 when there is no such column
  bool has_column(std::string_view name) const { return column_index(name) >= 0; }

  sql_value value(int index) const;
  sql_value value(std::string_view name) const;
  bool is_null(int index) const { return value(index).is_null(); }
  bool is_null(std::string_view name) const { return value(name).is_null(); }

  // NULL (and blank text) reads as the given value; a number is converted with
  // "." as the decimal separator, never by the locale.
  std::string as_string(std::string_view name, std::string_view if_null = {}) const;
  double as_double(std::string_view name, double if_null = 0.0) const;
  int as_int(std::string_view name, int if_null = 0) const;
  long long as_int64(std::string_view name, long long if_null = 0) const;
  bool as_bool(std::string_view name, bool if_null = false) const;  // non-zero is true
  std::optional<double> as_optional_double(std::string_view name) const;
  // An ISO date column as "dd.mm.yyyy"; NULL gives "", an invalid date throws.
  std::string as_dmy(std::string_view name) const;

  std::string as_string(int index, std::string_view if_null = {}) const;
  double as_double(int index, double if_null = 0.0) const;
  int as_int(int index, int if_null = 0) const;
  long long as_int64(int index, long long if_null = 0) const;
  bool as_bool(int index, bool if_null = false) const;

  const std::string& sql() const;

 private:
  friend class connection;
  friend class statement;
  struct impl;
  explicit cursor(std::unique_ptr<impl> p);
  int checked_index(std::string_view name) const;
  std::unique_ptr<impl> p_;
};

inline constexpr std::string_view main_connection_name = "main";

enum class open_mode {
  existing,  // the file must exist
  create,    // a missing file becomes a new, empty database
};

// A handle to a named connection; cheap to copy. The connection itself lives
// from open() to close() (or program end), whichever handle does them.
class connection {
 public:
  explicit connection(std::string name = std::string(main_connection_name));

  const std::string& name() const { return name_; }
  void open(const std::string& path, open_mode mode = open_mode::existing);  // closes first
  void close();
  bool is_open() const;
  std::string path() const;  // the open file, "" when closed

  cursor query(std::string_view sql, const params& p = {}) const;
  int exec(std::string_view sql, const params& p = {}) const;  // rows affected
  // First column of the first row; nullopt when the query gives no row.
  std::optional<sql_value> query_value(std::string_view sql, const params& p = {}) const;
  long long last_insert_id() const;

  // From the catalogue, case-insensitively; views count as tables.
  bool table_exists(std::string_view table) const;
  bool column_exists(std::string_view table, std::string_view column) const;
  std::vector<std::string> tables() const;  // tables and views, sorted ignoring case
  std::vector<std::string> columns(std::string_view table) const;  // in table order

  // Runs a file of statements separated by ';' (outside strings, comments and
  // trigger bodies) in one transaction: all of it, or nothing.
  void exec_script(std::string_view script) const;

  QSqlDatabase qt() const;  // for QSqlQueryModel and friends in windows

 private:
  std::string name_;
};

inline connection main_db() { return connection{}; }

// A statement prepared once and run many times (writes of many rows).
class statement {
 public:
  statement(const connection& db, std::string sql);
  statement(statement&&) noexcept;
  statement& operator=(statement&&) noexcept;
  ~statement();
  int exec(const params& p);  // rows affected
  cursor query(const params& p);

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// Everything up to commit() is undone when the object goes out of scope first.
// The outermost transaction of a connection takes the write lock when it
// begins (waiting while another connection holds it); inner ones are
// savepoints. A commit that cannot be made undoes the transaction and throws.
class transaction {
 public:
  explicit transaction(const connection& db = main_db());
  ~transaction();
  transaction(const transaction&) = delete;
  transaction& operator=(const transaction&) = delete;
  void commit();
  void rollback();

 private:
  connection db_;
  std::string savepoint_;  // "" for the outermost
  bool open_ = false;
};

// For the span of a job of many commits (a run writes its rows a year at a
// time, and its modules write as they go): the file writes ahead into a log
// with normal synchronisation, so that a commit appends to the log without
// waiting for the disk, which is synced only when the log is copied back.
// A killed program loses nothing committed (the log is in the system's
// cache, and the next opening takes it in); a power cut may lose the last
// commits but never leaves a damaged file; a reader no longer blocks a
// committing writer. At the end the file returns to its rollback journal,
// the log copied into it and removed, so that outside a job the database is
// one file again that can be copied as it is; while another connection holds
// the file it stays with the log, which the last connection to close takes
// in. A file that another connection is writing is waited for (the busy
// wait), so that every run of a batch on one file reaches the log; when the
// log cannot be begun (the file is read-only or held in a transaction, or
// stays busy past the wait) the job commits as before.
class write_ahead_scope {
 public:
  explicit write_ahead_scope(const connection& db = main_db());
  ~write_ahead_scope();
  write_ahead_scope(const write_ahead_scope&) = delete;
  write_ahead_scope& operator=(const write_ahead_scope&) = delete;
  bool active() const { return active_; }

 private:
  connection db_;
  bool active_ = false;
};

// A statement of Qt's own SQL classes on `db` (a grid's model storing a
// value, a query a window reads whole) waits for a locked database as
// exec() and query() do: tried again outside a transaction, the time
// between the tries the host's. `attempt` runs it once and returns its
// error (an invalid one: done). The error of the last try is returned
// unless it is the lock: a lock that outlasts the wait, or one the user
// stopped waiting for, throws db_error as exec() does (busy(), the text
// naming the action not done).
QSqlError wait_for_lock(const connection& db, const std::function<QSqlError()>& attempt);

// Splits a SQL file into its statements (comments dropped); `line` is the
// 1-based line where a statement begins. A statement that begins with
// CREATE [TEMP] TRIGGER ends only at "END;" after its last body statement.
struct script_statement {
  int line;
  std::string sql;
};
std::vector<script_statement> split_sql_script(std::string_view script);

// Table names that come from users: [A-Za-z0-9_]+ only, returned in double
// quotes; anything else throws db_error.
bool is_valid_identifier(std::string_view name);
std::string quote_identifier(std::string_view name);
// A table name read from the database's own catalogue (it exists, whatever
// characters it holds, e.g. "RS_x y"), in double quotes with inner quotes
// doubled. Never for names typed by a user.
std::string quote_catalogue_name(std::string_view name);

// Date texts. The database holds "YYYY-MM-DD", the model "dd.mm.yyyy". Both
// are checked against the Gregorian calendar (years 1 to 9999); an invalid
// text gives nullopt. iso_to_dmy also takes an ISO date followed by a time
// (" hh:mm:ss" or "Thh:mm:ss"), which it drops; dmy_to_iso also takes one-digit
// day and month ("1.3.2001").
bool is_valid_date(int year, int month, int day);
std::optional<std::string> iso_to_dmy(std::string_view iso);
std::optional<std::string> dmy_to_iso(std::string_view dmy);
// For binding: "dd.mm.yyyy" → ISO text; an invalid date throws db_error.
sql_value date_param(std::string_view dmy);

}  // namespace gorvo::platform
