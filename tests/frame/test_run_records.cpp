/*
 * Checks the helpers a run keeps its records with: turning a day number into a date, the queue of
 * messages in a run context, and the defaults of the run parameters. The queue is a doubly linked
 * list owned by its context, so the tests follow the links in both directions and make sure a copy
 * shares no record with its source. The global forms work on the context in ess_connex, which a
 * test must create first and drop at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/run_records.h"

namespace {

struct day_case {
  int day;
  int year;
  const char* text;
};

TEST(DateOfDay, EdgeDays) {
  // Day 0 is the last day of the year before, and a day past the end runs on into later years. Day
  // 732 of 2000 loses 366 and then 365 days and ends as day 1 of 2002. Day 425 of 2099 becomes day
  // 60 of 2100, which has no 29 February.
  const day_case cases[] = {
      {0, 2001, "31.12.2000"},
      {1, 2000, "01.01.2000"},
      {60, 2000, "29.02.2000"},
      {60, 2001, "01.03.2001"},
      {60, 1900, "01.03.1900"},
      {60, 2100, "01.03.2100"},
      {425, 2099, "01.03.2100"},  // running over into a common century year
      {365, 2001, "31.12.2001"},
      {366, 2000, "31.12.2000"},
      {366, 2001, "01.01.2002"},
      {0, 1000, "31.12. 999"},    // year in four places
      {425, 2003, "29.02.2004"},  // the year reached by running over has its own February
      {732, 2000, "01.01.2002"},
  };
  for (const auto& c : cases) EXPECT_EQ(date_of_day(c.day, c.year), c.text) << c.day << " " << c.year;
}

// Follows the forward links only and gives an empty list for an empty queue. The backward links
// need checks of their own.
std::vector<std::string> queue_texts(const TMsg_queue& q) {
  std::vector<std::string> out;
  for (PMsg_Rec m = q.first_msg; m; m = m->next) out.push_back(m->message);
  return out;
}

TEST(MessageQueue, KeepsOrderAndLinksBothWays) {
  TEssGvoConnex cx;
  add_message(cx, "a", 0);
  add_message(cx, "b", 2);
  add_message(cx, "c", 5);
  EXPECT_EQ(queue_texts(cx), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_NE(cx.last_msg, nullptr);
  EXPECT_EQ(cx.last_msg->message, "c");
  EXPECT_EQ(cx.last_msg->next, nullptr);
  EXPECT_EQ(cx.last_msg->befo->message, "b");
  // Two steps back from the third message must reach the first record itself, not merely one with
  // the same text.
  EXPECT_EQ(cx.last_msg->befo->befo, cx.first_msg);
  EXPECT_EQ(cx.first_msg->befo, nullptr);
  EXPECT_EQ(cx.first_msg->next->code, 2);
  EXPECT_TRUE(cx.first_msg->neu);
}

TEST(MessageQueue, ClearThenAddStartsANewQueue) {
  TEssGvoConnex cx;
  clear_messages(cx);  // empty queue: harmless
  EXPECT_EQ(cx.first_msg, nullptr);
  EXPECT_EQ(cx.last_msg, nullptr);
  add_message(cx, "x", 1);
  add_message(cx, "y", 1);
  // Both ends must be reset. A last_msg left behind would make the next message link to a record
  // that is gone.
  clear_messages(cx);
  EXPECT_EQ(cx.first_msg, nullptr);
  EXPECT_EQ(cx.last_msg, nullptr);
  add_message(cx, "z", 0);
  EXPECT_EQ(cx.first_msg, cx.last_msg);
  EXPECT_EQ(cx.first_msg->befo, nullptr);
  EXPECT_EQ(queue_texts(cx), (std::vector<std::string>{"z"}));
}

TEST(MessageQueue, CopiedContextHasItsOwnQueue) {
  TEssGvoConnex cx;
  cx.SchlagNr = "__101";
  cx.wCon[20] = 33.5;
  add_message(cx, "one", 0);
  add_message(cx, "two", 1);
  // New messages start with this flag set. Clearing it here shows that a copy takes over the state
  // of each record.
  cx.first_msg->neu = false;

  TEssGvoConnex copy = cx;
  EXPECT_EQ(copy.SchlagNr, "__101");
  EXPECT_EQ(copy.wCon[20], 33.5);
  EXPECT_EQ(queue_texts(copy), queue_texts(cx));
  EXPECT_NE(copy.first_msg, cx.first_msg);
  EXPECT_FALSE(copy.first_msg->neu);
  // The backward link must lead to the copy's own first record, or it would dangle once the source
  // is cleared.
  EXPECT_EQ(copy.last_msg->befo, copy.first_msg);

  clear_messages(cx);
  add_message(cx, "three", 0);
  EXPECT_EQ(queue_texts(copy), (std::vector<std::string>{"one", "two"}));

  copy = cx;  // assignment replaces the old queue
  EXPECT_EQ(queue_texts(copy), (std::vector<std::string>{"three"}));
  TEssGvoConnex moved = std::move(copy);
  EXPECT_EQ(queue_texts(moved), (std::vector<std::string>{"three"}));
}

TEST(MessageQueue, GlobalFormsUseTheCurrentRunContext) {
  // Starts without a run whatever ran before; the last line of the test leaves the global empty
  // again for the tests after it.
  ess_connex.reset();
  add_message("no run", 0);  // no run, no queue: dropped
  clear_messages();

  ess_connex = std::make_unique<TEssGvoConnex>();
  add_message("day 1", 0);
  EXPECT_EQ(queue_texts(*ess_connex), (std::vector<std::string>{"day 1"}));
  clear_messages();
  EXPECT_EQ(ess_connex->first_msg, nullptr);
  ess_connex.reset();
}

TEST(RunParameters, ResetGivesTheParserDefaults) {
  Tsimparm p;
  // Values unlike the defaults, so the checks can tell a field that was reset from one that was
  // left alone. The first five must survive.
  p.s_recno = 12;
  p.n_risk_ana = 4;
  p.fertilizer = 7;
  p.fert_std = 3;
  p.res_path = "/r/";
  p.gis_mode = true;
  p.rnd_wett = true;
  p.korr_preci = false;
  p.msg_class = 0;
  p.wett_fix = "23";
  p.objekt_id = "o";

  reset_simparm(p, "/data/main/");

  // The pairs hold copies of the fields, so the table has to be built after the reset.
  const std::pair<std::string, std::string> text_fields[] = {
      {p.wett_fix, ""},         {p.rslt_sel, "rsltsel.dbf"}, {p.stc_file, "?"},
      {p.objekt_id, ""},        {p.datenbank, "?"},          {p.schlagnr, "?"},
      {p.profil, "?"},          {p.wet_path, "/data/main/"}, {p.wetterst, "?"},
      {p.ergfile, "?"},         {p.simanf, "01.01.1999"},    {p.simend, "01.01.1999"},
      {p.res_path, "/r/"},
  };
  for (const auto& [got, want] : text_fields) EXPECT_EQ(got, want);
  // Here the path still has no separator at its end; reading a run line adds it.
  EXPECT_EQ(p.gvo_path, std::filesystem::current_path().string());

  const std::pair<bool, bool> flags[] = {
      {p.spm_dyn, false},   {p.risk_ana, false},  {p.prst_mode, false},    {p.gis_mode, false},
      {p.lys_mode, false},  {p.waite_mode, true}, {p.cyc_mode, false},     {p.auto_fert, false},
      {p.grv_pfl, true},    {p.trk_drv, false},   {p.rnd_wett, false},     {p.steady_state, false},
      {p.korr_preci, true}, {p.sta_gen, false},   {p.random_fert, false},
  };
  for (std::size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i].first, flags[i].second) << "flag " << i;

  const std::pair<int, int> numbers[] = {
      {p.outfile_style, -1}, {p.msg_class, 9}, {p.amdy_offset, 0}, {p.szenario_ix, -99}, {p.wdh_anz, 1},
      // not reset by the parser
      {p.s_recno, 12}, {p.n_risk_ana, 4}, {p.fertilizer, 7}, {p.fert_std, 3},
  };
  for (std::size_t i = 0; i < std::size(numbers); ++i)
    EXPECT_EQ(numbers[i].first, numbers[i].second) << "number " << i;
  EXPECT_EQ(p.geobreit, -99.0);
  EXPECT_EQ(p.r_faktor, 1.0);
}

}  // namespace
