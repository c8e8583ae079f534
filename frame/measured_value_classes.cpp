/*
 * Reads the measured-value classes and kinds into two linked lists, and the measured rows of one
 * plot or patch into an mw_set. Classes are read before kinds, because each kind is resolved to a
 * pointer into the finished class list. The nodes belong to the mw_classes object, so the raw
 * pointers between them end with it.
 */
#include "frame/measured_value_classes.h"

#include <utility>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/workbench_services.h"
#include "platform/db.h"

namespace plat = gorvo::platform;

std::unique_ptr<mw_classes> job_mw_classes;
std::unique_ptr<mw_set> mw_patch_set;

// With a node in each list from the start, the append methods can link through the current pointer
// without a null test.
mw_classes::mw_classes() {
  classes_.emplace_back();
  kinds_.emplace_back();
  cls_head = cls_cur = &classes_.back();
  mkl_head = mkl_cur = &kinds_.back();
}

mw_CLS& mw_classes::append_class() {
  // A deque keeps its elements in place when it grows at the end, so next, cls_head and every
  // klasse pointer stay valid; a vector would move them.
  classes_.emplace_back();
  mw_CLS* n = &classes_.back();
  cls_cur->next = n;
  cls_cur = n;
  return *n;
}

mw_mkl& mw_classes::append_kind() {
  kinds_.emplace_back();
  mw_mkl* n = &kinds_.back();
  mkl_cur->next = n;
  mkl_cur = n;
  return *n;
}

std::unique_ptr<mw_classes> load_mw_classes(const std::string& /*data_path*/) {
  const plat::connection db = workbench().ado_gvoprm();
  auto list = std::make_unique<mw_classes>();

  plat::cursor cls = db.query("select * from grv_mwcl");
  bool first = true;
  while (cls.next()) {
    // The placeholder takes the first row; every further row gets a node.
    mw_CLS& node = first ? *list->cls_cur : list->append_class();
    first = false;
    node.index = cls.as_int("INDEX");
    node.name = cls.as_string("KLASSE");
  }

  plat::cursor kinds = db.query("select * from grv_mwml");
  first = true;
  while (kinds.next()) {
    mw_mkl& node = first ? *list->mkl_cur : list->append_kind();
    first = false;
    node.index = kinds.as_int("INDEX");
    node.name = kinds.as_string("kurzbez");
    const int klasse = kinds.as_int("KLASSE");
    node.klasse = nullptr;
    // Linear search from the head: if an index occurs twice, the first class read wins.
    for (mw_CLS* c = list->cls_head; c; c = c->next)
      if (c->index == klasse) {
        node.klasse = c;
        break;
      }
    if (!node.klasse) {
      // The detail text has to be set before fatal_error is called.
      subtext = " ==> " + node.name;
      fatal_error(60);
    }
  }
  return list;
}

void free_mw_classes(std::unique_ptr<mw_classes>& classes) { classes.reset(); }

std::unique_ptr<mw_set> load_measurements(const std::string& data_set, bool patch_mode, int part, int number) {
  auto set = std::make_unique<mw_set>();
  set->data_set = data_set;
  set->key_column = patch_mode ? "PATCH" : "SNR";
  set->patch_mode = patch_mode;

  const plat::connection db = workbench().ado_gvoprm();
  // The values fill the question marks in order, so number comes before part here, unlike in the
  // parameter list.
  plat::cursor rows =
      patch_mode ? db.query("select * from gvo_mgdat where fname = ? and patch = ? order by ix", {data_set, number})
                 : db.query("select * from gvo_msdat where fname = ? and SNR = ? and UTLG = ? order by ix",
                            {data_set, number, part});
  while (rows.next()) {
    // Only the row with the lowest ix sets the key and first date; "03.02.2021" gives first_day 34
    // (31 + 3) and first_year 2021. Without rows these fields keep their defaults.
    if (set->table.empty()) {
      set->key_value = rows.as_string(patch_mode ? "patch" : "SNR");
      set->part_value = patch_mode ? "0" : rows.as_string("UTLG");
      const std::string date = rows.as_dmy("DATUM");
      set->first_day = date_to_day(date);
      set->first_year = sdate_year(date);
    }
    mw_row r;
    r.ix = rows.as_string("ix");
    r.datum = rows.as_dmy("DATUM");
    r.m_ix = rows.as_int("M_IX");
    r.s0 = rows.as_int("S0");
    r.s1 = rows.as_int("S1");
    r.korrektur = rows.as_string("KORREKTUR");
    r.m_wert = rows.as_double("M_WERT");
    set->table.push_back(std::move(r));
  }
  set->has_rows = !set->table.empty();
  return set;
}

