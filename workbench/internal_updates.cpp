/*
 * Applies numbered corrections from a web page to the parameter database and shows their progress
 * in a small dialog. Showing the dialog queues one run, which fetches the page, keeps a copy and,
 * if the main database is open, walks the version blocks of one page line. Each block newer than
 * the stored `vsnr` is cut into bracketed items, and each item is checked against the catalogue
 * and turned into a bound update statement. The items of a block share one transaction, and `vsnr`
 * is written only after its commit, so the stored number never runs ahead of the data.
 */
#include "workbench/internal_updates.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <optional>
#include <vector>

#include "frame/model_utils.h"
#include "platform/settings.h"
#include "workbench/main_window.h"
#include "workbench/web_pages.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

// A QPointer turns null by itself when the dialog is destroyed, for instance together with its
// parent, so `open_update_window` can test it and build a new one.
QPointer<Thint_update_fm> hint_update_fm;

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return QString::fromUtf8(a.data(), a.size()).compare(QString::fromUtf8(b.data(), b.size()), Qt::CaseInsensitive) == 0;
}

std::vector<long long> version_parts(const std::string& v) {
  std::vector<long long> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = v.find('.', start);
    const std::string part = trimmed(std::string_view(v).substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    long long n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || n < 0) throw version_unreadable(v);
    parts.push_back(n);
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// A number, NULL or a text in single quotes (inner quotes doubled).
std::optional<platform::sql_value> parse_literal(std::string_view raw) {
  const std::string s = trimmed(raw);
  if (s.empty()) return std::nullopt;
  if (same_ignoring_case(s, "null")) return platform::sql_value{};
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
    std::string text;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      if (s[i] == '\'') {
        // `i + 2 < s.size()` makes sure the second quote of a pair is not the closing one: 'it''s'
        // gives it's, while 'a'' is refused.
        if (i + 2 < s.size() && s[i + 1] == '\'') {
          text += '\'';
          ++i;
          continue;
        }
        return std::nullopt;
      }
      text += s[i];
    }
    return platform::sql_value(text);
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // `std::from_chars` does not accept a leading plus sign, so it is stepped over first.
  if (*first == '+') ++first;
  long long n = 0;
  // The whole number is tried first and must use up the text, so 12 is bound as an integer. For
  // 0.45 this parse stops at the dot, and the text goes on to the floating-point parse; so does a
  // whole number too large for `long long`.
  if (auto [end, ec] = std::from_chars(first, last, n); ec == std::errc() && end == last) return platform::sql_value(n);
  double d = 0;
  if (auto [end, ec] = std::from_chars(first, last, d, std::chars_format::general); ec == std::errc() && end == last)
    return platform::sql_value(d);
  return std::nullopt;
}

// The catalogue's spelling of `name` among `names`, ignoring case.
std::optional<std::string> find_name(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (same_ignoring_case(n, name)) return n;
  return std::nullopt;
}

// Splits at " and " outside quoted texts.
std::vector<std::string> split_conjunction(const std::string& cond) {
  std::vector<std::string> parts;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < cond.size(); ++i) {
    // A doubled inner quote flips the state twice and so leaves it unchanged. In "a='x and y' and
    // b=2" only the second " and " splits.
    if (cond[i] == '\'') quoted = !quoted;
    if (!quoted && i + 5 <= cond.size() && same_ignoring_case(std::string_view(cond).substr(i, 5), " and ")) {
      parts.push_back(cond.substr(start, i - start));
      start = i + 5;
      // Four here and one from the loop's own step pass the five characters of " and ".
      i += 4;
    }
  }
  // The last piece is added even when empty, so an empty condition yields one empty part, which
  // `check_item` refuses. No update without a usable where clause is built.
  parts.push_back(cond.substr(start));
  return parts;
}

// "update T set C=? where c1 op ? and ...", or nullopt when the item is refused.
struct checked_update {
  std::string sql;
  std::vector<platform::sql_value> values;
};

std::optional<checked_update> check_item(const platform::connection& db, const std::string& table,
                                         const std::string& condition, const std::string& column,
                                         const std::string& value) {
  const auto t = find_name(db.tables(), trimmed(table));
  if (!t) return std::nullopt;
  const std::vector<std::string> columns = db.columns(*t);
  const auto c = find_name(columns, trimmed(column));
  const auto v = parse_literal(value);
  if (!c || !v) return std::nullopt;
  checked_update u;
  u.sql = "update " + platform::quote_catalogue_name(*t) + " set " + platform::quote_catalogue_name(*c) + "=? where ";
  // The new value goes in first because its placeholder stands before those of the where clause;
  // the literals must follow in the order of their columns.
  u.values.push_back(*v);
  bool first = true;
  for (const std::string& part : split_conjunction(condition)) {
    const size_t op_at = part.find_first_of("<>=");
    // The operator must come before any quote, so an operator character inside a quoted text is
    // not mistaken for it. Without a quote `find` gives npos, which is never below `op_at`.
    if (op_at == std::string::npos || part.find('\'') < op_at) return std::nullopt;
    size_t op_len = 1;
    // Two characters are taken for <=, >= and <>, otherwise one. For "item_ix<=12" the left side
    // is item_ix, the operator <= and the literal 12.
    if (part[op_at] != '=' && op_at + 1 < part.size() &&
        (part[op_at + 1] == '=' || (part[op_at] == '<' && part[op_at + 1] == '>')))
      op_len = 2;
    const auto left = find_name(columns, trimmed(std::string_view(part).substr(0, op_at)));
    const auto literal = parse_literal(std::string_view(part).substr(op_at + op_len));
    if (!left || !literal) return std::nullopt;
    u.sql += (first ? "" : " and ") + platform::quote_catalogue_name(*left) + " " + part.substr(op_at, op_len) + " ?";
    u.values.push_back(*literal);
    first = false;
  }
  return u;
}

using log_fn = std::function<void(const std::string&)>;

// All items of a version in one transaction: true when every item ran and
// the whole was committed; otherwise nothing of the version stays.
bool update_internal_data(const platform::connection& db, const QString& data, const log_fn& log) {
  try {
    platform::transaction t(db);
    bool all_ran = true;
    qsizetype i = data.indexOf('[');
    while (i >= 0) {
      // An item runs from its bracket to the next "</p", or to the end of the data when there is
      // none.
      const qsizetype e = data.indexOf("</p", i);
      const std::string item = (e < 0 ? data.mid(i) : data.mid(i, e - i)).toStdString();
      log(item);
      // A failed item does not end the loop, so the log shows every item of the version that
      // fails, not just the first.
      if (!process_dataset(db, item)) {
        log("... not successful");
        all_ran = false;
      }
      if (e < 0) break;
      i = data.indexOf('[', e + 3);
    }
    if (!all_ran) return false;  // the transaction undoes the items that ran
    t.commit();
  } catch (const platform::db_error& e) {
    log(e.what());
    return false;
  }
  log(" version update finished ");
  return true;
}

}  // namespace

bool is_a_new_version(const std::string& new_version, const std::string& current) {
  if (trimmed(new_version).empty()) return false;
  const std::vector<long long> n = version_parts(new_version);
  const std::vector<long long> c = version_parts(current);
  for (size_t i = 0; i < std::max(n.size(), c.size()); ++i) {
    const long long a = i < n.size() ? n[i] : 0;
    const long long b = i < c.size() ? c[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

bool process_dataset(const platform::connection& db, const std::string& item) {
  std::vector<std::string> fields;
  size_t pos = 0;
  // Text between the brackets is skipped, and a field ends at the first "]", so no field can
  // contain that character. Fewer than four fields refuse the item; anything after the fourth is
  // ignored.
  while (fields.size() < 4) {
    const size_t open = item.find('[', pos);
    if (open == std::string::npos) return false;
    const size_t close = item.find(']', open + 1);
    if (close == std::string::npos) return false;
    fields.push_back(item.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  try {
    const auto u = check_item(db, fields[0], fields[1], fields[2], fields[3]);
    if (!u) return false;
    db.exec(u->sql, platform::params(u->values));
    return true;
  } catch (const platform::db_error&) {
    // The error becomes a plain false, so that the caller can log the item and go on to the next.
    return false;
  }
}

void run_internal_updates(const platform::connection& db, const QStringList& page, const log_fn& log) {
  const std::string end_text = " no further updates found - end of processing";
  std::string current = trimmed(settings::read_string(settings::gorvo_key, "vsnr", ""));
  // An empty text would make `version_parts` throw, so a missing number starts as the lowest
  // version.
  if (current.empty()) current = "0.0.0.0";
  const QString* line = nullptr;
  for (const QString& l : page)
    if (l.contains("### internal_updates")) {
      line = &l;
      break;
    }
  qsizetype pos = line ? line->indexOf("#version") : -1;
  while (pos >= 0) {
    const qsizetype end = line->indexOf("*end", pos);
    // The character just before "*end" is not part of the block.
    const QString block = end < 0 ? line->mid(pos) : line->mid(pos, std::max<qsizetype>(0, end - 1 - pos));
    // The next position is set before the block is examined, so the `continue` for an old version
    // moves on instead of meeting the same block again.
    pos = end < 0 ? -1 : line->indexOf("#version", end + 4);

    const qsizetype data_at = block.indexOf("*data");
    // The version is looked for only ahead of "*data"; otherwise the first bracket of an item
    // could be taken for it.
    const QString head = data_at < 0 ? block : block.left(data_at);
    const QString data = data_at < 0 ? QString() : block.mid(data_at + 5);
    const qsizetype open = head.indexOf('[');
    const qsizetype close = head.indexOf(']');
    const std::string version =
        open >= 0 && close > open ? head.mid(open + 1, close - open - 1).trimmed().toStdString() : std::string();
    try {
      if (!is_a_new_version(version, current)) continue;
    } catch (const version_unreadable& e) {
      log(std::string(" version not readable: ") + e.what());
      return;
    }
    log(" going for version " + version);
    if (!update_internal_data(db, data, log)) {
      // Recording a later version would skip this one for good.
      log(" version " + version + " not applied; it is tried again at the next update");
      return;
    }
    try {
      settings::write_string(settings::gorvo_key, "vsnr", version);
    } catch (const settings::settings_error& e) {
      log(e.what());
      return;
    }
    current = version;
  }
  log(end_text);
}

Thint_update_fm::Thint_update_fm(QWidget* parent) : QDialog(parent) {
  setObjectName("hint_update_fm");
  setWindowTitle("hint_update_fm");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setProperty("gvoClass", "TListBox");
  Button2 = new QPushButton("close", this);
  Button2->setObjectName("Button2");
  Button2->setProperty("gvoClass", "TButton");
  Button2->hide();
  connect(Button2, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox1, 1);
  layout->addLayout(buttons);
  resize(640, 420);
}

void Thint_update_fm::execute() {
  const auto log = [this](const std::string& line) { ListBox1->addItem(QString::fromStdString(line)); };
  if (const auto page = gorvo::web::fetch_page(gorvo::web::updates_page)) {
    // Without a main window the data path passed on is an empty text.
    gorvo::web::keep_copy(*page, gvo_UIF ? gvo_UIF->data_path() : std::string(), "tmp_hints.html");
    if (platform::main_db().is_open()) run_internal_updates(platform::main_db(), *page, log);
  }
  // Shown whether or not a page was fetched, so the user gets the button even when nothing was
  // applied.
  Button2->show();
}

void Thint_update_fm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ran_) return;
  ran_ = true;
  // The zero timer lets the show event return first; the run then starts from the event loop
  // rather than inside the event handler.
  QTimer::singleShot(0, this, [this] { execute(); });
}

void Thint_update_fm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  ran_ = false;
}

void open_update_window(QWidget* parent) {
  if (!hint_update_fm) hint_update_fm = new Thint_update_fm(parent);
  // The log is emptied before `show`, because showing the hidden dialog queues the run that fills
  // it again.
  hint_update_fm->ListBox1->clear();
  hint_update_fm->Button2->hide();
  hint_update_fm->show();
  hint_update_fm->raise();
}
