#include "platform/db.h"
#include "platform/text.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sqlite3.h>
#include <unistd.h>

namespace gorvo::platform {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ss(const QString& s) { return s.toUtf8().toStdString(); }

std::string error_text(const QSqlError& e) {
  std::string db = ss(e.databaseText());
  std::string drv = ss(e.driverText());
  if (db.empty()) return drv;
  if (drv.empty() || drv == db) return db;
  return db + " (" + drv + ")";
}

std::chrono::milliseconds busy_wait_time{60000};

// SQLITE_BUSY, also in its extended forms.
bool is_busy(const QSqlError& e) {
  bool ok = false;
  int code = e.nativeErrorCode().toInt(&ok);
  return ok && (code & 0xff) == 5;
}

std::string seconds_text(std::chrono::milliseconds ms) {
  return std::to_string((ms.count() + 999) / 1000) + " s";
}

// SQLITE_READONLY, also in its extended forms.
bool is_read_only(const QSqlError& e) {
  bool ok = false;
  int code = e.nativeErrorCode().toInt(&ok);
  return ok && (code & 0xff) == 8;
}

// Why the database of `connection` cannot be written, when SQLite refused a
// write as "readonly": its folder (where SQLite makes its journal and
// write-ahead log beside the file) or the file itself is not writable.
std::optional<std::string> unwritable(const std::string& connection) {
  if (connection.empty() || !QSqlDatabase::contains(qs(connection))) return std::nullopt;
  const QFileInfo file(QSqlDatabase::database(qs(connection), false).databaseName());
  const std::string folder = ss(file.absolutePath());
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + folder + " cannot be written, and the database " + ss(file.fileName()) +
           " needs to write its journal there";
  if (::access(ss(file.absoluteFilePath()).c_str(), W_OK) != 0)
    return "the database file " + ss(file.absoluteFilePath()) + " cannot be written";
  return std::nullopt;
}

// The host that shows waits, nullptr for none.
std::unique_ptr<lock_wait_host> wait_host;

thread_local const database_action* current_action = nullptr;

// The user stopped waiting during the action now going on.
bool action_given_up() { return current_action && current_action->given_up(); }

// Why a statement gave up on a locked database, for the user: the action
// not done, where one is named.
std::string locked_text() {
  const database_action* action = database_action::current();
  return (action ? action->not_done() + ": " : std::string()) + std::string(locked_by_another_program);
}

// `connection` names the connection the statement ran on, where known.
[[noreturn]] void fail(const std::string& what, const QSqlError& e, std::string_view sql,
                       const std::string& connection = {}) {
  std::string text = error_text(e);
  if (is_read_only(e))
    if (std::optional<std::string> why = unwritable(connection)) text = *why;
  const bool busy = is_busy(e);
  // What the user asked for was not done; the statement that found the
  // lock is nothing the user knows of.
  if (busy && (database_action::current() || wait_host)) throw db_error(locked_text(), text, std::string(sql), busy);
  std::string message = what;
  if (!text.empty()) message += ": " + text;
  if (busy)
    message += " (locked by another connection; waited for up to " + seconds_text(busy_wait_time) + ")";
  if (!sql.empty()) message += " [SQL: " + std::string(sql) + "]";
  throw db_error(message, text, std::string(sql), busy);
}

// Open transactions per connection name: the outermost one begins and ends
// the SQLite transaction, the inner ones are savepoints.
std::map<std::string, int> transaction_depth;
// The write-ahead scopes of each connection that took the log: only the
// outermost switches the journal, so that a series of jobs (the runs of a
// plot network) switches it once, not once a job; an inner scope writes
// ahead as the outer one set it.
std::map<std::string, int> write_ahead_depth;

// ---- waiting for a database another program holds locked
//
// Each wait (a statement's inside SQLite, a statement tried again) lasts up
// to the busy wait. During the start of a run the waits share that limit,
// however many there are: opening the file, the switch to the write-ahead
// log, the first writes. A run that waits says so once, after a few
// seconds, instead of waiting in silence.

using clock = std::chrono::steady_clock;

// After a few seconds of waiting, or half the busy wait where that is shorter.
clock::duration told_after() {
  return std::min<clock::duration>(std::chrono::seconds(3), busy_wait_time / 2);
}

std::mutex lock_waits_mutex;
struct {
  bool active = false;
  clock::duration waited{};  // in the waits of this start
  bool told = false;  // since the last start began
} start_waits;

// Refused waits: a statement tried once only gives up at once.
thread_local int waits_refused = 0;

// Set while a statement is tried by retry_while_busy with a host: SQLite
// gives up after a short moment, and the host has the time between tries.
thread_local bool short_waits = false;
// A statement made from the events the host serves during a wait would wait
// inside that wait: it gives up at once.
thread_local bool in_host_wait = false;
constexpr std::chrono::milliseconds short_wait{100};

// Whether a wait that began at `since` may go on.
bool may_wait_on(clock::time_point since) {
  if (clock::now() - since >= busy_wait_time) return false;
  std::lock_guard<std::mutex> lock(lock_waits_mutex);
  return !start_waits.active || start_waits.waited < busy_wait_time;
}

// Sleeps `moment` of a wait that began at `since` for the database `file`.
void wait_a_moment(clock::time_point since, std::chrono::milliseconds moment, const std::string& file) {
  const clock::time_point before = clock::now();
  std::this_thread::sleep_for(moment);
  const clock::time_point now = clock::now();
  bool tell = false;
  {
    std::lock_guard<std::mutex> lock(lock_waits_mutex);
    if (start_waits.active) start_waits.waited += now - before;
    // Once for a run (its start and the rest), and once before any run.
    tell = !start_waits.told && (start_waits.active ? start_waits.waited : now - since) >= told_after();
    if (tell) start_waits.told = true;
  }
  if (tell)
    std::fprintf(stderr, "gorvo: waiting for the database %s, which another program holds locked (up to %s)\n",
                 file.c_str(), seconds_text(busy_wait_time).c_str());
}

// SQLite's call while a statement finds the database locked: `count` is 0
// at the first call of a wait.
int busy_handler(void* handle, int count) {
  thread_local clock::time_point since;
  if (count == 0) since = clock::now();
  if (waits_refused > 0 || in_host_wait || action_given_up() || !may_wait_on(since)) return 0;
  // In the window program no statement outside a transaction waits inside
  // SQLite for long, whoever made it: every window would freeze. It gives up
  // after a short moment, and its caller waits between tries, where the
  // host serves the windows. Inside a transaction SQLite's own wait stays:
  // the transaction took the write lock when it began, and a statement of
  // it cannot be tried again halfway.
  const bool host_waits = short_waits || (wait_host && sqlite3_get_autocommit(static_cast<sqlite3*>(handle)));
  if (host_waits && clock::now() - since >= short_wait) return 0;
  const char* file = sqlite3_db_filename(static_cast<sqlite3*>(handle), "main");
  wait_a_moment(since, std::chrono::milliseconds(count < 4 ? 5 : 25), file ? file : "");
  return 1;
}

// A wait of one statement (tried again and again) as the host shows it:
// from the first busy try to the end of the statement, with or without the
// lock. Without a host, or inside another wait, it does nothing.
class host_wait {
 public:
  lock_wait_host* const host = in_host_wait || waits_refused > 0 || action_given_up() ? nullptr : wait_host.get();

  host_wait() { short_waits = host != nullptr; }
  ~host_wait() {
    short_waits = was_short_;
    if (shown_) host->end();
  }
  host_wait(const host_wait&) = delete;
  host_wait& operator=(const host_wait&) = delete;

  // After a busy try: whether to try again (false: the user stopped waiting).
  bool go_on(const std::string& file) {
    bool going_on = false;
    {
      // The events the host serves, from the first showing of the wait on,
      // are served inside it: a statement made from them (a window that
      // comes to the front and reads its lists) gives up at once instead
      // of beginning a wait of its own within this one.
      struct serving {
        serving() { in_host_wait = true; }
        ~serving() { in_host_wait = false; }
      } events;
      if (!shown_) {
        shown_ = true;
        const database_action* action = database_action::current();
        host->begin(file, action ? action->doing() : std::string());
      }
      going_on = host->go_on();
    }
    if (const database_action* action = database_action::current(); !going_on && action) action->give_up();
    return going_on;
  }

 private:
  bool shown_ = false;
  const bool was_short_ = short_waits;
};

// The database file of the connection `name`, for the line that tells of a wait.
std::string file_of(const std::string& name) {
  return QSqlDatabase::contains(qs(name)) ? ss(QSqlDatabase::database(qs(name), false).databaseName()) : name;
}

// Runs `attempt` again while the database is busy, up to the busy wait in
// all. SQLite waits inside a statement already; it gives up at once only
// where waiting could deadlock (this connection still reading), and such a
// statement succeeds once the other side is through.
//
// With a host, the time between the tries is the host's: it shows the wait
// at once and serves the windows' events, and the user may stop waiting.
template <class F>
auto retry_while_busy(F attempt, const std::string& connection) {
  const clock::time_point since = clock::now();
  host_wait waiting;
  for (;;) {
    try {
      return attempt();
    } catch (const db_error& e) {
      if (!e.busy() || in_host_wait || waits_refused > 0 || action_given_up() || !may_wait_on(since)) throw;
      if (waiting.host && !waiting.go_on(file_of(connection))) throw;
    }
    if (!waiting.host) wait_a_moment(since, std::chrono::milliseconds(50), file_of(connection));
  }
}

QSqlDatabase handle(const std::string& name) {
  QString n = qs(name);
  if (!QSqlDatabase::contains(n)) throw db_error("database connection \"" + name + "\" is not open");
  QSqlDatabase db = QSqlDatabase::database(n, false);
  if (!db.isOpen()) throw db_error("database connection \"" + name + "\" is not open");
  return db;
}

QVariant to_qt(const sql_value& v) {
  if (v.is_integer()) return QVariant(static_cast<qlonglong>(v.integer()));
  if (v.is_real()) return QVariant(v.real());
  if (v.is_text()) return QVariant(qs(v.text()));
  return QVariant();
}

sql_value from_qt(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return sql_value(static_cast<long long>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return sql_value(v.toDouble());
    case QMetaType::QByteArray:
      return sql_value(v.toByteArray().toStdString());
    default:
      return sql_value(ss(v.toString()));
  }
}

void bind(QSqlQuery& q, const params& p) {
  if (!p.positional().empty() && !p.named().empty())
    throw db_error("a statement takes positional or named parameters, not both", {}, ss(q.lastQuery()));
  int i = 0;
  for (const auto& v : p.positional()) q.bindValue(i++, to_qt(v));
  for (const auto& n : p.named()) {
    QString name = qs(n.name);
    if (!name.startsWith(u':')) name.prepend(u':');
    q.bindValue(name, to_qt(n.value));
  }
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int to_int(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

std::string format_real(double d) { return ss(QString::number(d, 'g', 15)); }

std::atomic<unsigned> savepoint_counter{0};

}  // namespace

database_action::database_action(std::string doing, std::string not_done)
    : doing_(std::move(doing)), not_done_(std::move(not_done)), outer_(current_action) {
  current_action = this;
}

database_action::~database_action() { current_action = outer_; }

const database_action* database_action::current() { return current_action; }

std::unique_ptr<lock_wait_host> install_lock_wait_host(std::unique_ptr<lock_wait_host> host) {
  std::swap(host, wait_host);
  return host;
}

db_error::db_error(const std::string& message, std::string driver_text, std::string sql, bool busy)
    : std::runtime_error(message), driver_text_(std::move(driver_text)), sql_(std::move(sql)), busy_(busy) {}

std::chrono::milliseconds busy_wait() { return busy_wait_time; }
void set_busy_wait(std::chrono::milliseconds wait) { busy_wait_time = wait; }

start_of_run_waits::start_of_run_waits() {
  std::lock_guard<std::mutex> lock(lock_waits_mutex);
  if (start_waits.active) return;
  start_waits.active = true;
  start_waits.waited = {};
  start_waits.told = false;
}

void start_of_run_waits::over() {
  std::lock_guard<std::mutex> lock(lock_waits_mutex);
  start_waits.active = false;
}

// ---------------------------------------------------------------- cursor

struct cursor::impl {
  std::shared_ptr<QSqlQuery> query;  // shared with the statement that made it
  QSqlQuery& q = *query;
  std::string sql;
  std::vector<QString> names;
  // The names again as UTF-8, "" where a name is not plain ASCII: columns
  // are looked up by name for every value read, and ASCII names are
  // compared without making a QString.
  std::vector<std::string> ascii_names;
  bool on_row = false;
};

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

cursor::cursor(std::unique_ptr<impl> p) : p_(std::move(p)) {
  QSqlRecord r = p_->q.record();
  for (int i = 0; i < r.count(); ++i) {
    p_->names.push_back(r.fieldName(i));
    std::string utf8 = ss(p_->names.back());
    p_->ascii_names.push_back(!utf8.empty() && is_ascii(utf8) ? std::move(utf8) : std::string());
  }
}
cursor::cursor(cursor&&) noexcept = default;
cursor& cursor::operator=(cursor&&) noexcept = default;
cursor::~cursor() = default;

bool cursor::next() {
  p_->on_row = p_->q.next();
  if (!p_->on_row && p_->q.lastError().isValid()) fail("reading a result row failed", p_->q.lastError(), p_->sql);
  return p_->on_row;
}

int cursor::column_count() const { return static_cast<int>(p_->names.size()); }

std::string cursor::column_name(int index) const {
  if (index < 0 || index >= column_count()) throw db_error("no column " + std::to_string(index), {}, p_->sql);
  return ss(p_->names[static_cast<size_t>(index)]);
}

int cursor::column_index(std::string_view name) const {
  if (!name.empty() && is_ascii(name)) {
    bool all_ascii = true;
    for (size_t i = 0; i < p_->ascii_names.size(); ++i) {
      if (p_->ascii_names[i].empty()) all_ascii = false;
      else if (same_ascii_ignoring_case(p_->ascii_names[i], name)) return static_cast<int>(i);
    }
    if (all_ascii) return -1;
  }
  QString n = qs(name);
  for (size_t i = 0; i < p_->names.size(); ++i)
    if (p_->names[i].compare(n, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

namespace {

// The tables a statement reads, in the order its text names them after
// "from" and "join": what an error about a missing column names.
std::vector<std::string> tables_read(const std::string& sql) {
  std::vector<std::string> tables;
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string lower = sql;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* keyword : {"from", "join"}) {
    const std::string k = keyword;
    for (size_t at = lower.find(k); at != std::string::npos; at = lower.find(k, at + k.size())) {
      if ((at > 0 && word_char(lower[at - 1])) || (at + k.size() < lower.size() && word_char(lower[at + k.size()])))
        continue;
      size_t b = lower.find_first_not_of(" \t\r\n", at + k.size());
      if (b == std::string::npos) continue;
      size_t e = b;
      if (sql[b] == '"' || sql[b] == '[' || sql[b] == '`') {
        const char close = sql[b] == '[' ? ']' : sql[b];
        e = sql.find(close, b + 1);
        if (e == std::string::npos) continue;
        const std::string t = sql.substr(b + 1, e - b - 1);
        if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
        continue;
      }
      while (e < sql.size() && word_char(sql[e])) ++e;
      if (e == b) continue;  // a sub-query
      const std::string t = sql.substr(b, e - b);
      if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
    }
  }
  return tables;
}

}  // namespace

int cursor::checked_index(std::string_view name) const {
  int i = column_index(name);
  if (i >= 0) return i;
  const std::vector<std::string> tables = tables_read(p_->sql);
  const std::string column = "column \"" + std::string(name) + "\"";
  std::string text = "the result has no " + column;
  if (tables.size() == 1) {
    text = "table " + tables[0] + " has no " + column;
  } else if (tables.size() > 1) {
    text = "none of the tables";
    for (size_t t = 0; t < tables.size(); ++t) text += (t == 0 ? " " : ", ") + tables[t];
    text += " has a " + column;
  }
  throw db_error(text, {}, p_->sql);
}

sql_value cursor::value(int index) const {
  if (!p_->on_row) throw db_error("no current row", {}, p_->sql);
  if (index < 0 || index >= column_count()) throw db_error("no column " + std::to_string(index), {}, p_->sql);
  return from_qt(p_->q.value(index));
}

sql_value cursor::value(std::string_view name) const { return value(checked_index(name)); }

const std::string& cursor::sql() const { return p_->sql; }

namespace {

// Conversions of a read value; `where` names the column for the error text.
[[noreturn]] void not_a(const char* kind, const sql_value& v, const std::string& where, const std::string& sql) {
  std::string shown = v.is_text() ? v.text() : "?";
  throw db_error("column " + where + ": \"" + shown + "\" is no " + kind, {}, sql);
}

bool blank(const sql_value& v) { return v.is_null() || (v.is_text() && trimmed(v.text()).empty()); }

double real_of(const sql_value& v, const std::string& where, const std::string& sql) {
  if (v.is_integer()) return static_cast<double>(v.integer());
  if (v.is_real()) return v.real();
  bool ok = false;
  double d = qs(v.text()).trimmed().toDouble(&ok);
  if (!ok) not_a("number", v, where, sql);
  return d;
}

long long integer_of(const sql_value& v, const std::string& where, const std::string& sql) {
  if (v.is_integer()) return v.integer();
  double d = 0;
  if (v.is_real()) {
    d = v.real();
  } else {
    bool ok = false;
    QString t = qs(v.text()).trimmed();
    long long n = t.toLongLong(&ok);
    if (ok) return n;
    d = t.toDouble(&ok);
    if (!ok) not_a("number", v, where, sql);
  }
  if (!std::isfinite(d) || std::fabs(d) > 9.2e18) not_a("integer", v, where, sql);
  return std::llrint(d);
}

}  // namespace

std::string cursor::as_string(int index, std::string_view if_null) const {
  sql_value v = value(index);
  if (v.is_null()) return std::string(if_null);
  if (v.is_integer()) return std::to_string(v.integer());
  if (v.is_real()) return format_real(v.real());
  return v.text();
}

double cursor::as_double(int index, double if_null) const {
  sql_value v = value(index);
  if (blank(v)) return if_null;
  return real_of(v, column_name(index), p_->sql);
}

long long cursor::as_int64(int index, long long if_null) const {
  sql_value v = value(index);
  if (blank(v)) return if_null;
  return integer_of(v, column_name(index), p_->sql);
}

int cursor::as_int(int index, int if_null) const {
  sql_value v = value(index);
  if (blank(v)) return if_null;
  long long n = integer_of(v, column_name(index), p_->sql);
  if (n < INT_MIN || n > INT_MAX) throw db_error("column " + column_name(index) + ": value out of range", {}, p_->sql);
  return static_cast<int>(n);
}

bool cursor::as_bool(int index, bool if_null) const {
  sql_value v = value(index);
  if (blank(v)) return if_null;
  if (v.is_text()) {
    std::string t = upper(trimmed(v.text()));
    if (t == "TRUE") return true;
    if (t == "FALSE") return false;
  }
  return real_of(v, column_name(index), p_->sql) != 0.0;
}

std::string cursor::as_string(std::string_view name, std::string_view if_null) const {
  return as_string(checked_index(name), if_null);
}
double cursor::as_double(std::string_view name, double if_null) const { return as_double(checked_index(name), if_null); }
int cursor::as_int(std::string_view name, int if_null) const { return as_int(checked_index(name), if_null); }
long long cursor::as_int64(std::string_view name, long long if_null) const {
  return as_int64(checked_index(name), if_null);
}
bool cursor::as_bool(std::string_view name, bool if_null) const { return as_bool(checked_index(name), if_null); }

std::optional<double> cursor::as_optional_double(std::string_view name) const {
  int i = checked_index(name);
  if (blank(value(i))) return std::nullopt;
  return as_double(i);
}

std::string cursor::as_dmy(std::string_view name) const {
  int i = checked_index(name);
  sql_value v = value(i);
  if (v.is_null()) return {};
  std::optional<std::string> d = v.is_text() ? iso_to_dmy(v.text()) : std::nullopt;
  if (!d) not_a("ISO date", v, column_name(i), p_->sql);
  return *d;
}

// ---------------------------------------------------------------- connection

connection::connection(std::string name) : name_(std::move(name)) {}

void connection::open(const std::string& path, open_mode mode) {
  close();
  if (mode == open_mode::existing && !QFileInfo(qs(path)).isFile())
    throw db_error("database file not found: " + path);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qs(name_));
    db.setDatabaseName(qs(path));
    // Another connection to the same file is waited for instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(busy_wait_time.count()));
    if (!db.open()) {
      QSqlError e = db.lastError();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(qs(name_));
      fail("cannot open database " + path, e, {});
    }
    // Waited for in our own steps, which keep count of the waits of a start
    // and tell of a long one.
    const QVariant h = db.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
      if (sqlite3* handle = *static_cast<sqlite3* const*>(h.data())) sqlite3_busy_handler(handle, busy_handler, handle);
  }
  try {
    // Reading the catalogue proves that the file is a database at all.
    query_value("SELECT count(*) FROM sqlite_master");
    // Pages of the parameter tables and of the result index the day loop
    // writes to; a bigger cache only fills with result rows of a long run
    // that are never read again.
    exec("PRAGMA cache_size = -4000");
  } catch (...) {
    close();
    throw;
  }
}

void connection::close() {
  transaction_depth.erase(name_);
  write_ahead_depth.erase(name_);
  QString n = qs(name_);
  if (!QSqlDatabase::contains(n)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(n, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(n);
}

bool connection::is_open() const {
  QString n = qs(name_);
  return QSqlDatabase::contains(n) && QSqlDatabase::database(n, false).isOpen();
}

std::string connection::path() const {
  if (!is_open()) return {};
  return ss(QSqlDatabase::database(qs(name_), false).databaseName());
}

QSqlDatabase connection::qt() const { return handle(name_); }

namespace {
QSqlQuery prepared(const std::string& name, std::string_view sql, const params& p) {
  QSqlQuery q(handle(name));
  q.setForwardOnly(true);
  if (!q.prepare(qs(sql))) fail("SQL statement rejected", q.lastError(), sql, name);
  bind(q, p);
  return q;
}
}  // namespace

// Outside a transaction a statement that found the database busy is tried
// again; inside one SQLite may have undone the transaction, so the error
// goes to its owner.
cursor connection::query(std::string_view sql, const params& p) const {
  auto once = [&] {
    auto d = std::make_unique<cursor::impl>(std::make_shared<QSqlQuery>(prepared(name_, sql, p)));
    d->sql = std::string(sql);
    if (!d->q.exec()) fail("SQL query failed", d->q.lastError(), sql, name_);
    return cursor(std::move(d));
  };
  if (transaction_depth[name_] > 0) return once();
  return retry_while_busy(once, name_);
}

int connection::exec(std::string_view sql, const params& p) const {
  auto once = [&] {
    QSqlQuery q = prepared(name_, sql, p);
    if (!q.exec()) fail("SQL statement failed", q.lastError(), sql, name_);
    return q.numRowsAffected();
  };
  if (transaction_depth[name_] > 0) return once();
  return retry_while_busy(once, name_);
}

std::optional<sql_value> connection::query_value(std::string_view sql, const params& p) const {
  cursor c = query(sql, p);
  if (!c.next()) return std::nullopt;
  if (c.column_count() < 1) throw db_error("the query gives no column", {}, std::string(sql));
  return c.value(0);
}

long long connection::last_insert_id() const {
  auto v = query_value("SELECT last_insert_rowid()");
  return v && v->is_integer() ? v->integer() : 0;
}

bool connection::table_exists(std::string_view table) const {
  return query_value(
             "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE "
             "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type IN ('table','view') "
             "AND name = ? COLLATE NOCASE",
             {table, table})
      .has_value();
}

bool connection::column_exists(std::string_view table, std::string_view column) const {
  return query_value("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", {table, column})
      .has_value();
}

std::vector<std::string> connection::tables() const {
  std::vector<std::string> out;
  cursor c = query(
      "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
      "ORDER BY name COLLATE NOCASE");
  while (c.next()) out.push_back(c.as_string(0));
  return out;
}

std::vector<std::string> connection::columns(std::string_view table) const {
  std::vector<std::string> out;
  cursor c = query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table});
  while (c.next()) out.push_back(c.as_string(0));
  return out;
}

void connection::exec_script(std::string_view script) const {
  std::vector<script_statement> list = split_sql_script(script);
  transaction t(*this);
  for (const auto& s : list) {
    try {
      exec(s.sql);
    } catch (const db_error& e) {
      throw db_error("script statement at line " + std::to_string(s.line) + " failed: " + e.what(),
                     e.driver_text(), e.sql());
    }
  }
  t.commit();
}

// ---------------------------------------------------------------- statement

struct statement::impl {
  std::string sql;
  std::shared_ptr<QSqlQuery> query;
  std::string connection;
  QSqlQuery& q = *query;
};

statement::statement(const connection& db, std::string sql)
    : p_(std::make_unique<impl>(impl{sql, std::make_shared<QSqlQuery>(prepared(db.name(), sql, {})), db.name()})) {}
statement::statement(statement&&) noexcept = default;
statement& statement::operator=(statement&&) noexcept = default;
statement::~statement() = default;

// Outside a transaction tried again while the database is busy, as
// connection::exec is.
int statement::exec(const params& p) {
  bind(p_->q, p);
  auto once = [&] {
    if (!p_->q.exec()) fail("SQL statement failed", p_->q.lastError(), p_->sql, p_->connection);
    int n = p_->q.numRowsAffected();
    p_->q.finish();
    return n;
  };
  if (transaction_depth[p_->connection] > 0) return once();
  return retry_while_busy(once, p_->connection);
}

cursor statement::query(const params& p) {
  bind(p_->q, p);
  auto once = [&] {
    if (!p_->q.exec()) fail("SQL query failed", p_->q.lastError(), p_->sql, p_->connection);
    return 0;
  };
  if (transaction_depth[p_->connection] > 0)
    once();
  else
    retry_while_busy(once, p_->connection);
  auto d = std::make_unique<cursor::impl>(p_->query);
  d->sql = p_->sql;
  return cursor(std::move(d));
}

QSqlError wait_for_lock(const connection& db, const std::function<QSqlError()>& attempt) {
  QSqlError last;
  auto once = [&] {
    last = attempt();
    if (last.isValid() && is_busy(last)) fail("SQL statement failed", last, {}, db.name());
    return 0;
  };
  if (transaction_depth[db.name()] > 0)
    once();
  else
    retry_while_busy(once, db.name());
  return last;
}

bool inside_lock_wait() { return in_host_wait; }

refused_lock_waits::refused_lock_waits() { ++waits_refused; }
refused_lock_waits::~refused_lock_waits() { --waits_refused; }

// ---------------------------------------------------------------- transaction

transaction::transaction(const connection& db) : db_(db) {
  int& depth = transaction_depth[db_.name()];
  if (depth == 0) {
    // Deferred, the transaction would take the write lock at its first
    // write, and fail there at once when another connection had it first.
    db_.exec("BEGIN IMMEDIATE");
  } else {
    savepoint_ = "gorvo_tx_" + std::to_string(++savepoint_counter);
    db_.exec("SAVEPOINT " + savepoint_);
  }
  ++depth;
  open_ = true;
}

transaction::~transaction() {
  if (!open_) return;
  try {
    rollback();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gorvo: rollback failed: %s\n", e.what());
  }
}

void transaction::commit() {
  if (!open_) throw db_error("the transaction is already finished");
  if (!savepoint_.empty()) {
    open_ = false;
    --transaction_depth[db_.name()];
    db_.exec("RELEASE " + savepoint_);
    return;
  }
  // Outside the count, the commit is tried again while readers keep the file
  // (a busy commit leaves the transaction open).
  --transaction_depth[db_.name()];
  try {
    db_.exec("COMMIT");
  } catch (...) {
    ++transaction_depth[db_.name()];
    // The commit's error is the one to report (a full disk, an I/O error),
    // not what the rollback that follows may say.
    try {
      rollback();
    } catch (const db_error&) {
    }
    throw;
  }
  open_ = false;
}

void transaction::rollback() {
  if (!open_) return;
  open_ = false;
  int& depth = transaction_depth[db_.name()];
  if (depth > 0) --depth;
  if (!db_.is_open()) return;
  if (savepoint_.empty()) {
    // After a full disk, an I/O error or a lack of memory SQLite may have
    // undone the transaction itself: then there is nothing left to undo.
    try {
      db_.exec("ROLLBACK");
    } catch (const db_error& e) {
      if (e.driver_text().find("no transaction is active") == std::string::npos) throw;
    }
    return;
  }
  db_.exec("ROLLBACK TO " + savepoint_);
  db_.exec("RELEASE " + savepoint_);
}

// ---------------------------------------------------------------- write-ahead log

namespace {

// The journal mode the file has after `sql`, "" when the pragma failed.
// With `wait` a busy file is waited for, up to the busy wait: the switch
// into the log needs the file alone for a moment, and SQLite gives up at
// once while another connection writes (waiting inside the statement could
// deadlock), so that a run of a batch on one file that starts while another
// run writes would stay fully synchronised for its whole job. Without
// `wait` it is tried once.
std::string journal_pragma(const connection& db, std::string_view sql, bool wait) {
  QSqlDatabase h = handle(db.name());
  QSqlQuery q(h);
  q.setForwardOnly(true);
  struct refused {
    bool on;
    explicit refused(bool on) : on(on) { waits_refused += on; }
    ~refused() { waits_refused -= on; }
  } tried_once(!wait);
  const clock::time_point since = clock::now();
  std::optional<host_wait> waiting;
  if (wait) waiting.emplace();
  std::string mode;
  for (;;) {
    if (q.exec(qs(sql)) && q.next()) {
      mode = ss(q.value(0).toString());
      break;
    }
    if (!wait || !is_busy(q.lastError()) || in_host_wait || action_given_up() || !may_wait_on(since)) break;
    q.finish();
    if (waiting->host) {
      // Stopped by the user: the job goes on without the log, and its next
      // statement that finds the lock ends it.
      if (!waiting->go_on(file_of(db.name()))) break;
    } else {
      wait_a_moment(since, std::chrono::milliseconds(20), file_of(db.name()));
    }
  }
  q.finish();
  for (char& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return mode;
}

}  // namespace

write_ahead_scope::write_ahead_scope(const connection& db) : db_(db) {
  if (!db_.is_open()) return;
  if (write_ahead_depth[db_.name()] > 0) {
    ++write_ahead_depth[db_.name()];
    active_ = true;
    return;
  }
  if (transaction_depth[db_.name()] > 0) return;
  if (journal_pragma(db_, "PRAGMA journal_mode = WAL", true) != "wal") return;
  ++write_ahead_depth[db_.name()];
  active_ = true;
  try {
    db_.exec("PRAGMA synchronous = NORMAL");
  } catch (const db_error&) {
    // Full synchronisation is slower, never wrong.
  }
}

write_ahead_scope::~write_ahead_scope() {
  if (!active_) return;
  // Scopes end in the reverse order of their start: the last to end is the
  // outermost, which restores the journal.
  int& depth = write_ahead_depth[db_.name()];
  if (depth > 0 && --depth > 0) return;
  if (!db_.is_open()) return;
  try {
    db_.exec("PRAGMA synchronous = FULL");
  } catch (const db_error&) {
  }
  // Fails while another connection holds the file or this one has a
  // statement open; the log then stays until the last connection closes.
  if (transaction_depth[db_.name()] == 0) journal_pragma(db_, "PRAGMA journal_mode = DELETE", false);
}

// ---------------------------------------------------------------- scripts

std::vector<script_statement> split_sql_script(std::string_view s) {
  std::vector<script_statement> out;
  std::string cur;
  int line = 1, start_line = 0;
  std::vector<std::string> words;  // the first three words of the statement, upper-cased
  std::string tok1, tok2;          // the last two significant tokens
  auto token = [&](std::string t) {
    tok2 = std::move(tok1);
    tok1 = std::move(t);
  };
  auto begin_if_needed = [&] {
    if (start_line == 0) start_line = line;
  };
  auto in_trigger = [&] {
    if (words.size() < 2 || words[0] != "CREATE") return false;
    if (words[1] == "TRIGGER") return true;
    return words.size() >= 3 && (words[1] == "TEMP" || words[1] == "TEMPORARY") && words[2] == "TRIGGER";
  };
  auto finish = [&] {
    std::string t = trimmed(cur);
    if (!t.empty()) out.push_back({start_line, t});
    cur.clear();
    words.clear();
    tok1.clear();
    tok2.clear();
    start_line = 0;
  };

  size_t i = 0, n = s.size();
  while (i < n) {
    char c = s[i];
    if (c == '\n') ++line;
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      cur += ' ';
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i += 2;
      while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/')) {
        if (s[i] == '\n') ++line;
        ++i;
      }
      i = std::min(n, i + 2);
      cur += ' ';
      continue;
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      begin_if_needed();
      char close = c == '[' ? ']' : c;
      cur += c;
      ++i;
      while (i < n) {
        if (s[i] == '\n') ++line;
        cur += s[i];
        if (s[i] == close) {
          if (close != ']' && i + 1 < n && s[i + 1] == close) {  // doubled quote stays inside
            cur += s[++i];
          } else {
            ++i;
            break;
          }
        }
        ++i;
      }
      token("<quoted>");
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
      begin_if_needed();
      size_t b = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$')) ++i;
      std::string w = upper(std::string(s.substr(b, i - b)));
      cur.append(s.substr(b, i - b));
      if (words.size() < 3) words.push_back(w);
      token(std::move(w));
      continue;
    }
    if (c == ';') {
      if (in_trigger() && !(tok1 == "END" && tok2 == ";")) {
        cur += c;
        token(";");
        ++i;
        continue;
      }
      ++i;
      finish();
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) {
      begin_if_needed();
      token(std::string(1, c));
    }
    cur += c;
    ++i;
  }
  finish();
  return out;
}

// ---------------------------------------------------------------- names and dates

bool is_valid_identifier(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string quote_identifier(std::string_view name) {
  if (!is_valid_identifier(name))
    throw db_error("invalid table name \"" + std::string(name) + "\" (letters, digits and _ only)");
  return "\"" + std::string(name) + "\"";
}

std::string quote_catalogue_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool is_valid_date(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = days[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

namespace {
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
std::string four(int v) {
  std::string t = std::to_string(v);
  return std::string(4 - std::min<size_t>(4, t.size()), '0') + t;
}
}  // namespace

std::optional<std::string> iso_to_dmy(std::string_view iso) {
  if (iso.size() < 10) return std::nullopt;
  if (iso.size() > 10 && iso[10] != ' ' && iso[10] != 'T') return std::nullopt;
  if (iso[4] != '-' || iso[7] != '-') return std::nullopt;
  std::string_view y = iso.substr(0, 4), m = iso.substr(5, 2), d = iso.substr(8, 2);
  if (!all_digits(y) || !all_digits(m) || !all_digits(d)) return std::nullopt;
  if (!is_valid_date(to_int(y), to_int(m), to_int(d))) return std::nullopt;
  return std::string(d) + "." + std::string(m) + "." + std::string(y);
}

std::optional<std::string> dmy_to_iso(std::string_view dmy) {
  std::string t = trimmed(dmy);
  size_t p1 = t.find('.');
  size_t p2 = p1 == std::string::npos ? p1 : t.find('.', p1 + 1);
  if (p2 == std::string::npos) return std::nullopt;
  std::string d = t.substr(0, p1), m = t.substr(p1 + 1, p2 - p1 - 1), y = t.substr(p2 + 1);
  if (d.size() > 2 || m.size() > 2 || y.size() != 4) return std::nullopt;
  if (!all_digits(d) || !all_digits(m) || !all_digits(y)) return std::nullopt;
  int yy = to_int(y), mm = to_int(m), dd = to_int(d);
  if (!is_valid_date(yy, mm, dd)) return std::nullopt;
  return four(yy) + "-" + two(mm) + "-" + two(dd);
}

sql_value date_param(std::string_view dmy) {
  std::optional<std::string> iso = dmy_to_iso(dmy);
  if (!iso) throw db_error("invalid date \"" + std::string(dmy) + "\" (dd.mm.yyyy expected)");
  return sql_value(*iso);
}

}  // namespace gorvo::platform
