// Classes of measured values and their kinds, loaded at every job's start,
// and the measured values of a patch of a map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/measured_value_classes.h"
#include "frame/model_utils.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

namespace {

// Follows the next pointers from the head to null, so one comparison with a vector checks the
// number of class nodes, their order and that the chain ends.
std::vector<int> class_indices(const mw_classes& c) {
  std::vector<int> out;
  for (const mw_CLS* n = c.cls_head; n; n = n->next) out.push_back(n->index);
  return out;
}

TEST(MeasuredValueClasses, KindsPointToTheirClassNodes) {
  // Class 2 has no kinds and class 3 has two, so the test covers a class without kinds as well as
  // a class shared by several.
  TestEnv env{TestEnv::with_schema,
              "insert into grv_mwcl (\"INDEX\", KLASSE) values (2, 'soil'), (3, 'nitrogen'), (5, 'crop');"
              "insert into grv_mwml (\"INDEX\", KLASSE, kurzbez) values (10, 3, 'NO3'), (11, 3, 'NH4'), (12, 5, 'YLD');"};
  auto c = load_mw_classes("ignored");
  EXPECT_EQ(class_indices(*c), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(c->cls_cur->index, 5);
  const mw_mkl* no3 = c->mkl_head;
  ASSERT_TRUE(no3 && no3->next && no3->next->next);
  const mw_mkl* nh4 = no3->next;
  EXPECT_EQ(no3->name, "NO3");
  EXPECT_EQ(nh4->name, "NH4");
  // This compares pointers, not names: both kinds must refer to the one node of class 3, not to
  // equal copies of it.
  EXPECT_EQ(no3->klasse, nh4->klasse);
  EXPECT_EQ(no3->klasse->name, "nitrogen");
  EXPECT_EQ(nh4->next->klasse->name, "crop");
  // After loading, the cur pointer rests on the last node, whose next is null. With three kinds
  // that is the node of YLD.
  EXPECT_EQ(nh4->next, c->mkl_cur);
  EXPECT_EQ(c->mkl_cur->next, nullptr);
}

TEST(MeasuredValueClasses, EmptyTablesGiveOnePlaceholderEach) {
  TestEnv env;
  auto c = load_mw_classes("");
  ASSERT_TRUE(c->cls_head);
  EXPECT_EQ(c->cls_head, c->cls_cur);
  // An empty table still yields a node, so the heads are not null. The placeholder kind has no
  // class, so code that follows klasse has to expect null there.
  EXPECT_EQ(c->cls_head->index, -99);
  EXPECT_EQ(c->cls_head->name, "*");
  EXPECT_EQ(c->cls_head->next, nullptr);
  EXPECT_EQ(c->mkl_head, c->mkl_cur);
  EXPECT_EQ(c->mkl_head->index, -99);
  EXPECT_EQ(c->mkl_head->name, "*");
  EXPECT_EQ(c->mkl_head->klasse, nullptr);
}

TEST(MeasuredValueClasses, KindOfAMissingClassIsFatal60WithItsShortName) {
  // NH4 finds its class 3, while NO3 asks for class 9, which has no row. The error text must
  // therefore name the second kind, not the first one read.
  TestEnv env{TestEnv::with_schema,
              "insert into grv_mwcl (\"INDEX\", KLASSE) values (3, 'nitrogen');"
              "insert into grv_mwml (\"INDEX\", KLASSE, kurzbez) values (10, 3, 'NH4'), (11, 9, 'NO3');"};
  gorvo::platform::set_unattended(true);
  // The text is shared beyond this test, so it is emptied before the load and again after the
  // check.
  subtext.clear();
  try {
    load_mw_classes("");
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_EQ(e.status, fatal_exit_status);
    EXPECT_EQ(e.text, " GVE 60:  incomplete definition of MW class  ==> NO3");
  }
  subtext.clear();
}

TEST(MeasuredValues, PatchRowsOfTheDataSetSortedByKey) {
  // The later key 'X 17 b' is inserted first, so the expected order can only come from sorting.
  // The last two rows differ in patch or in data set and must be left out.
  TestEnv env{TestEnv::with_schema,
              "insert into gvo_mgdat (fname, patch, DATUM, M_IX, S0, S1, KORREKTUR, M_WERT, ix) values "
              "('X', 17, '2003-05-02', 1, 0, 3, 'N', 20, 'X 17 b'),"
              "('X', 17, '2003-04-01', 3, 0, 3, 'J', 5, 'X 17 a'),"
              "('X', 18, '2001-01-01', 1, 0, 3, 'N', 1, 'X 18 a'),"
              "('Y', 17, '2001-01-01', 1, 0, 3, 'N', 1, 'Y 17 a');"};
  auto s = load_measurements("X", true, 0, 17);
  ASSERT_TRUE(s->has_rows);
  ASSERT_EQ(s->table.size(), 2u);
  EXPECT_EQ(s->table[0].ix, "X 17 a");
  EXPECT_EQ(s->table[1].ix, "X 17 b");
  EXPECT_EQ(s->key_column, "PATCH");
  EXPECT_EQ(s->key_value, "17");
  EXPECT_EQ(s->part_value, "0");
  // The first day comes from the first row in key order: 1 April 2003 is day 31 + 28 + 31 + 1 =
  // 91.
  EXPECT_EQ(s->first_day, date_to_day("01.04.2003"));
  EXPECT_EQ(s->first_year, 2003);
  EXPECT_EQ(s->data_set, "X");

  // Without rows the key value stays empty, although patch 99 was asked for.
  auto none = load_measurements("X", true, 0, 99);
  EXPECT_FALSE(none->has_rows);
  EXPECT_TRUE(none->key_value.empty());

  // A plot: field and part select the rows of gvo_msdat.
  env.exec(
      "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, KORREKTUR, M_WERT, ix) values "
      "('X', 4, 2, '2002-02-02', 1, 0, 3, 'N', 3, 'X 42'),"
      "('X', 4, 1, '2002-02-01', 1, 0, 3, 'N', 3, 'X 41');");
  // With false the last two arguments are part 2 and field 4, in that order. The row of part 1 in
  // the same field is left out.
  auto plot = load_measurements("X", false, 2, 4);
  ASSERT_EQ(plot->table.size(), 1u);
  EXPECT_EQ(plot->key_column, "SNR");
  EXPECT_EQ(plot->key_value, "4");
  EXPECT_EQ(plot->part_value, "2");
}

}  // namespace
