// The demo plot's herbicide and, with the pore-space submodel on, its
// dissolved organic carbon, started as a user starts a GO run: the measure
// reaches the soil through the run's list of agrochemicals, the budget of
// every object closes at the end of the run, and the run's messages report
// the submodels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/state_records.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "frame/stand_in.h"
#include "simulation/day_modules.h"
#include "soil/pesticide_list.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

namespace {

// What the list held after a day's step.
struct seen_object {
  int key = 0;
  std::string name;
  double applied_sum = 0, in_soil = 0, lost = 0;
  bool finite = true;
};

// Watches the list after every day's pesticide step and keeps the last view.
struct list_watch : pesticide_module {
  std::vector<seen_object> last;
  std::vector<std::string> first_seen;  // "<key> <day>/<year>" when an object appears
  void daily(sysstat& s) override {
    pesticide_module::daily(s);
    last.clear();
    for (pestobj* p = pest_list ? pest_list->first.get() : nullptr; p; p = p->next.get()) {
      seen_object o{p->agchm_ix, p->name, p->applied_sum, pest_amount_in_soil(*p),
                    (p->decay_sum + p->leach_bot_sum + p->volat_sum) * 1e5, true};
      for (int i = 1; i <= p->n_lay; ++i) o.finite = o.finite && std::isfinite(p->conc[i]);
      if (last.size() >= first_seen.size())
        first_seen.push_back(std::to_string(o.key) + " " + std::to_string(s.ks.tag) + "/" +
                             std::to_string(s.ks.jahr));
      last.push_back(o);
    }
  }
  day_modules watched{.pesticides = *this};
  stand_in<day_modules> in_place{watched};
};

void expect_clean_run(demo_plot& plot, const std::string& table) {
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2002", table, 1)));
  for (const std::string& l : plot.message_lines())
    EXPECT_EQ(l.find("Diff. in N-Budget"), std::string::npos) << l;
  EXPECT_EQ(plot.env.db().query_value("select count(*) from " + table + " where not (wert = wert)")->integer(), 0)
      << "NaN values";
}

bool has_line(const demo_plot& plot, const std::string& text) {
  for (const std::string& l : plot.message_lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(DemoPesticides, TheHerbicideMeasureEntersTheSoilAndItsBudgetCloses) {
  demo_plot plot;
  plot.select_results({106, 201});
  list_watch watch;
  expect_clean_run(plot, "RS_PEST");
  // The measure of 20.05.2001 (day 140), 500 g/ha of herbicide X.
  ASSERT_EQ(watch.first_seen, std::vector<std::string>{"1 140/2001"});
  ASSERT_EQ(watch.last.size(), 1u);
  const seen_object& herbicide = watch.last[0];
  EXPECT_EQ(herbicide.name, "herbicideX");
  EXPECT_DOUBLE_EQ(herbicide.applied_sum, 0.5);
  EXPECT_TRUE(herbicide.finite);
  EXPECT_GT(herbicide.lost, 0);
  EXPECT_NEAR((herbicide.in_soil + herbicide.lost) / herbicide.applied_sum, 1, 1e-9);
  EXPECT_FALSE(has_line(plot, "VESK is active"));
  // Each year's end shows the budget in the run's messages.
  EXPECT_TRUE(has_line(plot, "2001 herbicideX: applied    0.500, in soil"));
  EXPECT_TRUE(has_line(plot, "2002 herbicideX: applied    0.500, in soil"));
  // Without presentation mode no listing is written.
  EXPECT_FALSE(gorvo::platform::find_existing(plot.env.data_path() + pest_listing_file));
}

TEST(DemoPesticides, APresentationRunWithDailyOutputListsTheBudgetEveryDay) {
  demo_plot plot;
  plot.select_results({106});
  ASSERT_TRUE(plot.run(plot.run_line("01.05.2001", "31.05.2001", "RS_LST", 1, "P+")));
  const auto lines = gorvo::platform::read_lines(plot.env.data_path() + pest_listing_file);
  // One line a day from the application on 20 May.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.front().substr(0, 24), "20.05.2001 140   1    0.");
  EXPECT_EQ(lines.back().substr(0, 24), "31.05.2001 151   1    0.");
}

TEST(DemoPesticides, WithThePoreSpaceSubmodelDissolvedCarbonIsFollowed) {
  demo_plot plot;
  settings::write_string(settings::switches_key, "vesk", "1");
  settings::write_string(settings::switches_key, "BD_dynamics", "1");
  plot.select_results({106, 201});
  list_watch watch;
  expect_clean_run(plot, "RS_DOC");
  EXPECT_TRUE(has_line(plot, "VESK is active"));
  EXPECT_TRUE(has_line(plot, "BD dynamics active"));
  EXPECT_FALSE(has_line(plot, "NO DOC processing"));
  // DOC from the start of the run, the herbicide after it.
  ASSERT_EQ(watch.last.size(), 2u);
  EXPECT_EQ(watch.first_seen[0], "2 1/2001");
  EXPECT_EQ(watch.last[0].name, "DOC");
  EXPECT_EQ(watch.last[1].key, 1);
  for (const seen_object& o : watch.last) EXPECT_TRUE(o.finite) << o.name;
}
