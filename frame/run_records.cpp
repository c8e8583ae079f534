/*
 * Holds the run parameters and the run context, resets the parameters before a job, and keeps the
 * context's message queue as a linked list that owns its nodes. Entries go in at the tail and are
 * freed from the head; copying makes new nodes and moving hands them over, so no node has two
 * owners. The overloads without a queue argument work on `ess_connex` and do nothing until it
 * exists. The date function uses none of this state.
 */
#include "frame/run_records.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "frame/model_utils.h"

Tsimparm simparm;
std::unique_ptr<TEssGvoConnex> ess_connex;

void reset_simparm(Tsimparm& p, const std::string& main_data_path) {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // If the directory can't be read, the path becomes empty instead of raising an exception.
  // Trailing separators are then stripped, but one character is always left, so the root "/"
  // survives.
  std::string dir = ec ? std::string() : cwd.string();
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();

  p.wett_fix.clear();
  p.rslt_sel = "rsltsel.dbf";
  p.stc_file = "?";
  p.objekt_id.clear();
  p.datenbank = "?";
  p.schlagnr = "?";
  p.profil = "?";
  p.gvo_path = dir;
  p.wet_path = main_data_path;
  p.wetterst = "?";
  p.ergfile = "?";
  p.simanf = "01.01.1999";
  p.simend = "01.01.1999";
  p.spm_dyn = false;
  p.risk_ana = false;
  p.prst_mode = false;
  p.gis_mode = false;
  p.lys_mode = false;
  p.waite_mode = true;
  p.cyc_mode = false;
  p.auto_fert = false;
  p.grv_pfl = true;
  p.trk_drv = false;
  p.rnd_wett = false;
  p.steady_state = false;
  p.korr_preci = true;
  p.sta_gen = false;
  p.outfile_style = -1;
  p.msg_class = 9;
  p.amdy_offset = 0;
  p.szenario_ix = -99;
  p.geobreit = -99;
  p.r_faktor = 1.0;
  p.wdh_anz = 1;
  p.random_fert = false;
}

// ---- message queue

namespace {

void release_queue(PMsg_Rec first) {
  while (first) {
    PMsg_Rec next = first->next;
    delete first;
    first = next;
  }
}

void append_entry(TMsg_queue& q, const std::string& text, int cls, bool neu) {
  // The new node takes the old tail as `befo`, so `last_msg` may move only after both links are
  // set.
  auto* m = new TMsg_rec{text, cls, neu, nullptr, q.last_msg};
  if (q.last_msg)
    q.last_msg->next = m;
  else
    q.first_msg = m;
  q.last_msg = m;
}

}  // namespace

void add_message(TMsg_queue& q, const std::string& text, int cls) {
  append_entry(q, text, cls, true);
}

void add_message(const std::string& text, int cls) {
  if (ess_connex) add_message(*ess_connex, text, cls);
}

void clear_messages(TMsg_queue& q) {
  release_queue(q.first_msg);
  q.first_msg = nullptr;
  q.last_msg = nullptr;
}

void clear_messages() {
  if (ess_connex) clear_messages(*ess_connex);
}

TMsg_queue::TMsg_queue(const TMsg_queue& other) {
  // Appending in order builds new nodes and keeps each `neu` flag, where add_message would set it.
  for (PMsg_Rec m = other.first_msg; m; m = m->next) append_entry(*this, m->message, m->code, m->neu);
}

TMsg_queue& TMsg_queue::operator=(const TMsg_queue& other) {
  if (this != &other) {
    TMsg_queue copy(other);  // complete before the old entries go
    *this = std::move(copy);
  }
  return *this;
}

TMsg_queue::TMsg_queue(TMsg_queue&& other) noexcept
    : first_msg(std::exchange(other.first_msg, nullptr)),
      last_msg(std::exchange(other.last_msg, nullptr)) {}

TMsg_queue& TMsg_queue::operator=(TMsg_queue&& other) noexcept {
  if (this != &other) {
    // The own entries must go before the pointers are overwritten; the source ends up empty, so
    // its destructor frees nothing.
    release_queue(first_msg);
    first_msg = std::exchange(other.first_msg, nullptr);
    last_msg = std::exchange(other.last_msg, nullptr);
  }
  return *this;
}

TMsg_queue::~TMsg_queue() { release_queue(first_msg); }

// ---- dates

namespace {

int year_length(int year) { return is_leap_year(year) ? 366 : 365; }

}  // namespace

std::string date_of_day(int day, int year) {
  char buf[32];
  if (day == 0) {
    std::snprintf(buf, sizeof buf, "31.12.%4d", year - 1);
    return buf;
  }
  // Each year past the first gets its own February, so that day numbers
  // running over the year's end still give true dates.
  while (day > year_length(year)) {
    // Day 400 of a 365-day year becomes day 35 of the next, which prints as 04.02.
    day -= year_length(year);
    ++year;
  }
  static constexpr int month_len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 1;
  int before = 0;  // days of the months before `month`
  for (; month < 12; ++month) {
    int len = month_len[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
    // Day 60 stops in March with 59 days before it, giving 01.03.; in a leap year February reaches
    // 60, giving 29.02. December needs no test, since the day already fits the year.
    if (before + len >= day) break;
    before += len;
  }
  std::snprintf(buf, sizeof buf, "%02d.%02d.%4d", day - before, month, year);
  return buf;
}
