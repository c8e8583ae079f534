#include "platform/ini_file.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/files.h"
#include "platform/text.h"

namespace gorvo::platform::ini {

namespace {

std::string decode(std::string_view v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
  std::string out;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 2 < v.size()) {
      char n = v[i + 1];
      if (n == '\\' || n == '"') { out += n; ++i; continue; }
      if (n == 'n') { out += '\n'; ++i; continue; }
      if (n == 'r') { out += '\r'; ++i; continue; }
    }
    out += c;
  }
  return out;
}

template <class T>
std::optional<T> number(const std::string* text) {
  if (!text) return std::nullopt;
  const std::string t = trimmed(*text);
  if (t.empty()) return std::nullopt;
  T out{};
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return out;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  // Names are compared many times a start-up; plain ASCII ones need no QString.
  auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
  }
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

section* document::find(std::string_view section_name) {
  for (auto& s : sections)
    if (same_name(s.name, section_name)) return &s;
  return nullptr;
}

const section* document::find(std::string_view section_name) const {
  return const_cast<document*>(this)->find(section_name);
}

entry* find_entry(section* s, std::string_view name) {
  if (!s) return nullptr;
  for (auto& e : s->entries)
    if (same_name(e.name, name)) return &e;
  return nullptr;
}

const std::string* document::value(std::string_view section_name, std::string_view name) const {
  const entry* e = find_entry(const_cast<document*>(this)->find(section_name), name);
  return e ? &e->value : nullptr;
}

std::optional<double> document::real(std::string_view section_name, std::string_view name) const {
  return number<double>(value(section_name, name));
}

std::optional<int> document::integer(std::string_view section_name, std::string_view name) const {
  return number<int>(value(section_name, name));
}

document parse(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  document f;
  section* cur = nullptr;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string name = trimmed(std::string_view(line).substr(1, line.size() - 2));
      cur = f.find(name);
      if (!cur) {
        f.sections.push_back({name, {}});
        cur = &f.sections.back();
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || !cur) continue;
    std::string name = trimmed(std::string_view(line).substr(0, eq));
    std::string value = decode(trimmed(std::string_view(line).substr(eq + 1)));
    if (entry* e = find_entry(cur, name)) e->value = value;
    else cur->entries.push_back({name, value});
  }
  return f;
}

std::optional<document> read_file(std::string_view path) {
  const std::optional<std::string> found = find_existing(path);
  if (!found) return std::nullopt;
  QFile file(QString::fromStdString(*found));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  return parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace gorvo::platform::ini
