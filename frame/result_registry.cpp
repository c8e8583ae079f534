#include "frame/result_registry.h"

#include <cmath>
#include <set>

#include "frame/result_output.h"
#include "frame/state_records.h"
#include "frame/workbench_services.h"
#include "platform/db.h"

namespace db = gorvo::platform;

result_sources result_src;

std::function<result_sources()> result_sources_of_run;

void refresh_result_sources() {
  result_src = result_sources_of_run ? result_sources_of_run() : result_sources{};
}

// ---- the item ---------------------------------------------------------------

result_item::result_item(result_definition d, std::uint8_t k) : kind(k), def(std::move(d)) {}

void result_item::reset() {
  period_value = 0;
  total = 0;
  count = 0;
}

void result_item::take_value() {}

void result_item::prepare() {}

// A day that holds the item's "no value" marker adds nothing to a sum or a
// mean: the period's value is that of its days with a value, and a period
// without any is the marker, once, whatever the output frequency.
void result_item::accumulate() {
  switch (fold_letter()) {
    case 'F':
    case 'M':
      if (value != no_value) {
        count += 1;
        total += value;
      }
      if (count == 0) period_value = no_value;
      else period_value = fold_letter() == 'F' ? total : total / count;
      break;
    case 'Z':
      period_value = value;
      break;
    default:
      break;
  }
}

registered_item::registered_item(result_definition d, std::uint8_t k, value_rule r)
    : result_item(std::move(d), k), rule(r) {}

void registered_item::take_value() {
  if (rule) value = rule(*this);
}

void registered_item::prepare() {
  if (kind != whole_profile) return;
  from_layer = 1;
  if (result_src.profile_layers > 0) to_layer = result_src.profile_layers;
}

// ---- value rules ------------------------------------------------------------

double no_source(const result_item&) { return result_missing; }


int i_type_of(const std::string& type) {
  if (type.empty()) return -1;
  switch (type[0]) {
    case 'Z': return 0;
    case 'F': return 1;
    case 'M': return 2;
    default: return -1;
  }
}

// ---- registration -----------------------------------------------------------

namespace {

void register_items(std::span<const registry_entry> table) {
  if (!rlist) rlist = result_list_init();
  if (!rlist->items.empty()) return;
  for (const registry_entry& e : table) {
    result_definition def{e.number, e.long_name, e.short_name, e.unit, e.type, 0};
    auto item = std::make_unique<registered_item>(std::move(def), e.kind, e.rule);
    item->from_layer = e.from_layer;
    item->to_layer = e.to_layer;
    item->selector = e.selector;
    item->no_value = e.no_value;
    add_result_item(*rlist, std::move(item));
  }
}

// The items whose number GVO_RSLT lacks, in registration order.
std::vector<const result_definition*> missing_definitions(const db::connection& con, const result_list& list) {
  // The numbers present, read at once: every start of the program passes here.
  std::set<long long> present;
  for (db::cursor c = con.query("select RESULTNR from GVO_RSLT where RESULTNR is not null"); c.next();) {
    const db::sql_value v = c.value(0);
    if (v.is_integer()) present.insert(v.integer());
    else if (v.is_real() && v.real() == std::floor(v.real())) present.insert(static_cast<long long>(v.real()));
  }
  std::vector<const result_definition*> missing;
  for (const auto& item : list.items)
    if (!present.count(item->def.number)) missing.push_back(&item->def);
  return missing;
}

}  // namespace

void register_results(std::span<const registry_entry> table) {
  register_items(table);
  save_result_definitions(*rlist);
}

bool result_definitions_missing(std::span<const registry_entry> table) {
  register_items(table);
  return !missing_definitions(workbench().ado_gvoprm(), *rlist).empty();
}

namespace {

const registry_entry* entry_of(std::span<const registry_entry> table, int number) {
  for (const registry_entry& e : table)
    if (e.number == number) return &e;
  return nullptr;
}

// The statements of one mend: (new text, number, old text) for UNIT and,
// when the table has it, REMARK.
struct mend_statement {
  const char* column;
  const char* registry_entry::*current;
  const char* definition_mend::*earlier;
};
constexpr mend_statement mend_columns[] = {{"UNIT", &registry_entry::unit, &definition_mend::old_unit},
                                           {"REMARK", &registry_entry::long_name, &definition_mend::old_long_name}};

}  // namespace

bool result_definitions_outdated(std::span<const registry_entry> table, std::span<const definition_mend> mends) {
  const db::connection con = workbench().ado_gvoprm();
  for (const mend_statement& m : mend_columns) {
    if (!con.column_exists("GVO_RSLT", m.column)) continue;
    const std::string sql = std::string("select 1 from GVO_RSLT where RESULTNR = ? and ") + m.column + " = ?";
    for (const definition_mend& d : mends)
      if (d.*m.earlier && entry_of(table, d.number) && con.query_value(sql, {d.number, d.*m.earlier}).has_value())
        return true;
  }
  return false;
}

void mend_result_definitions(std::span<const registry_entry> table, std::span<const definition_mend> mends) {
  const db::connection con = workbench().ado_gvoprm();
  db::transaction tx(con);
  for (const mend_statement& m : mend_columns) {
    if (!con.column_exists("GVO_RSLT", m.column)) continue;
    db::statement update(con, std::string("update GVO_RSLT set ") + m.column + " = ? where RESULTNR = ? and " +
                                  m.column + " = ?");
    for (const definition_mend& d : mends) {
      const registry_entry* e = entry_of(table, d.number);
      if (d.*m.earlier && e) update.exec({e->*m.current, d.number, d.*m.earlier});
    }
  }
  tx.commit();
}

void save_result_definitions(const result_list& list) {
  db::connection con = workbench().ado_gvoprm();
  // A database that has them all is not written to. Programs starting side
  // by side (the workers of a pool) may both find a number missing: the
  // numbers are read again under the write lock.
  if (missing_definitions(con, list).empty()) return;
  db::transaction tx(con);
  const std::vector<const result_definition*> missing = missing_definitions(con, list);
  bool with_remark = con.column_exists("GVO_RSLT", "REMARK");
  std::string insert = with_remark
                           ? "insert into GVO_RSLT (RESULTNR, UNIT, RESULTAT, I_TYPE, REMARK) values (?, ?, ?, ?, ?)"
                           : "insert into GVO_RSLT (RESULTNR, UNIT, RESULTAT, I_TYPE) values (?, ?, ?, ?)";
  db::statement add(con, insert);
  for (const result_definition* d : missing) {
    db::params p{d->number, d->unit, d->short_name, i_type_of(d->type)};
    if (with_remark) p.add(d->long_name);
    add.exec(p);
  }
  tx.commit();
}
