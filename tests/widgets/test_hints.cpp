// Hints of the controls from gvo_explain: which controls take part, what a
// stored row does to the tooltip, the rows a new database gets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "widgets/hints.h"

using gorvo::test::TestEnv;

namespace {

// The defaulted comparison covers all four texts, so comparing two vectors checks the stored hints
// with their spaces too.
struct explain_row {
  std::string form, name, type, hint;
  bool operator==(const explain_row&) const = default;
};

// Reads only the rows of one form, in the order they were inserted, so rows of other forms never
// enter the comparison.
std::vector<explain_row> rows(TestEnv& env, const std::string& form) {
  std::vector<explain_row> out;
  auto c = env.db().query("select GVOForm, cName, cType, cHint from gvo_explain where GVOForm = ? order by rowid",
                          {form});
  while (c.next())
    out.push_back({c.as_string("GVOForm"), c.as_string("cName"), c.as_string("cType"), c.as_string("cHint")});
  return out;
}

// The form is the parent and deletes the control, so tests keep plain pointers that are valid as
// long as the form.
template <class W>
W* add(QWidget& form, const char* name) {
  auto* w = new W(&form);
  w->setObjectName(name);
  return w;
}

// Three rows of this form are stored beforehand, and three controls that lack one should gain a
// row with their own name as the hint, which makes six. The row of other_form carries the name
// Edit1 on purpose: a lookup by control name alone would put "not this form" into the tooltip.
TEST(Hints, StoredRowsSetTheTooltipsAndNewControlsGetARow) {
  TestEnv env{TestEnv::with_schema,
              "insert into gvo_explain values ('range_select', 'fda_soil', 'TEdit', '  Soil profile ');"
              "insert into gvo_explain values ('range_select', 'Button7', 'TButton', '-');"
              "insert into gvo_explain values ('range_select', 'Label5', 'TLabel', 'Label5');"
              "insert into gvo_explain values ('other_form', 'Edit1', 'TEdit', 'not this form');"};
  QWidget form;
  form.setObjectName("range_select");
  auto* edit1 = add<QLineEdit>(form, "Edit1");
  edit1->setToolTip("built in");
  auto* soil = add<QLineEdit>(form, "fda_soil");
  auto* button7 = add<QPushButton>(form, "Button7");
  button7->setToolTip("built in");
  auto* label5 = add<QLabel>(form, "Label5");
  label5->setToolTip("built in");
  auto* dbedit = add<QLineEdit>(form, "DBEdit1");
  // A QLineEdit counts as TEdit by itself; the property overrides that, so the new row is expected
  // with TDBEdit.
  dbedit->setProperty("gvoClass", "TDBEdit");
  add<QListWidget>(form, "ListBox1");                                  // no class of the list
  add<QCheckBox>(form, "lbox")->setProperty("gvoClass", "TListBox");   // named outside the list
  add<QTableView>(form, "DBGrid1");
  add<QLabel>(form, "");                                               // unnamed: not a control of the table

  get_hints("range_select", form);

  EXPECT_EQ(edit1->toolTip(), "built in");  // no row: the tooltip stays
  // Spaces around the text are dropped for the tooltip only; the expected row below still holds
  // them.
  EXPECT_EQ(soil->toolTip(), "Soil profile");
  EXPECT_EQ(button7->toolTip(), "");  // "-": no hint
  EXPECT_EQ(label5->toolTip(), "");   // the hint is the control's name: no hint
  const std::vector<explain_row> expected = {
      {"range_select", "fda_soil", "TEdit", "  Soil profile "},
      {"range_select", "Button7", "TButton", "-"},
      {"range_select", "Label5", "TLabel", "Label5"},
      {"range_select", "Edit1", "TEdit", "Edit1"},
      {"range_select", "DBEdit1", "TDBEdit", "DBEdit1"},
      {"range_select", "DBGrid1", "TDBGrid", "DBGrid1"},
  };
  std::vector<explain_row> got = rows(env, "range_select");
  // Sorting both sides by name leaves the order in which new rows are appended open. Names are
  // unique within this form, so the sorted order is definite.
  std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::vector<explain_row> want = expected;
  std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.name < b.name; });
  EXPECT_EQ(got, want);

  // A second showing appends nothing; a hint written meanwhile is used.
  env.exec("update gvo_explain set cHint = 'name of the list' where cName = 'Edit1'");
  get_hints("range_select", form);
  // Still six rows: the controls that gained one in the first call are now found in the table. The
  // new text for Edit1 also shows that the table is read again on each call.
  EXPECT_EQ(rows(env, "range_select").size(), expected.size());
  EXPECT_EQ(edit1->toolTip(), "name of the list");
}

TEST(Hints, ClassesByTheTextOfTheList) {
  QWidget form;
  EXPECT_EQ(hint_class_of(*add<QLineEdit>(form, "a")), "TEdit");
  EXPECT_EQ(hint_class_of(*add<QCheckBox>(form, "b")), "TCheckBox");
  EXPECT_EQ(hint_class_of(*add<QTableView>(form, "c")), "TDBGrid");
  // An empty class means the control takes no part, which is why ListBox1 has no row in the test
  // above.
  EXPECT_EQ(hint_class_of(*add<QListWidget>(form, "d")), "");
  auto* own = add<QLineEdit>(form, "e");
  own->setProperty("gvoClass", "TMaskEdit");
  EXPECT_EQ(hint_class_of(*own), "TMaskEdit");
}

// The plain database has only the table t. The call must neither fail nor touch the tooltip, and
// it must not create gvo_explain by itself.
TEST(Hints, WithoutTheTableNothingHappens) {
  TestEnv env{TestEnv::plain, "create table t (x)"};
  QWidget form;
  auto* edit = add<QLineEdit>(form, "Edit1");
  edit->setToolTip("built in");
  get_hints("range_select", form);
  EXPECT_EQ(edit->toolTip(), "built in");
  EXPECT_FALSE(env.db().table_exists("gvo_explain"));
}

}  // namespace
