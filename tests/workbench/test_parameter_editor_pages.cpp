// The pages "Pradomix" and "extended crop parm" inside "DATABASE - Parameters",
// opened from the main window on a copy of the demo database.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <cstdio>
#include <string>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/table_model.h"
#include "workbench/extended_crop_page.h"
#include "workbench/main_window.h"
#include "workbench/parameter_editor.h"
#include "workbench/pradomix_page.h"
#include "workbench/species_editor.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Walks the crop grid's model row by row and compares NAME exactly, case included. It reads the
// model the editor already holds, not the database, so a hit right after a click shows that the
// grid itself was brought up to date.
bool grid_lists(Tgvo_parms& editor, const char* crop) {
  const Tgvo_parms::grid& crops = editor.grid_named("crops");
  for (int r = 0; r < crops.model->rowCount(); ++r)
    if (crops.model->record(r).value("NAME").toString() == crop) return true;
  return false;
}

// Gives each test its own demo database and a library file of its own, with GORVO_PRADOMIX naming
// that file for as long as the test lives.
class EditorPages : public ::testing::Test {
 protected:
  // Members are built before this body runs, so env and library are ready when the path is used
  // here. The variable must be set before a test creates its main window, which reports the result
  // in pradomix_dll.
  EditorPages() {
    // The grassland library is looked for, not loaded: a file in its place
    // offers the page.
    FILE* f = std::fopen(library.c_str(), "w");
    // fclose must not be given a null pointer, hence the test after fopen.
    if (f) std::fclose(f);
    qputenv("GORVO_PRADOMIX", QByteArray::fromStdString(library));
  }
  // Clears the variable before env and library are destroyed, so a later test in the same process
  // does not inherit this test's path.
  ~EditorPages() override { qunsetenv("GORVO_PRADOMIX"); }
  long long count(const std::string& sql) { return env.db().query_value(sql)->integer(); }

  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  // Must stay declared after env: members are initialised in the order of their declaration, and
  // the path is asked from env.
  std::string library = env.path("forpradomix.so");
};

TEST_F(EditorPages, PopulationAndExtendedCropFromTheMainWindow) {
  Tgvo_UIF uif;
  ASSERT_TRUE(uif.pradomix_dll);
  connect_parameter_editor(uif);
  const long long crops_before = count("select count(*) from GVOPFLAN");
  bool seen = false;
  // Only queues the handler; it runs inside the click on uif.Button1 below, so the locals it
  // captures by reference are still alive. If some other dialog comes up, it cancels and seen
  // stays false, which the assertion after the click reports.
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* editor = qobject_cast<Tgvo_parms*>(d);
    if (!editor) return platform::answer::cancel;
    seen = true;
    EXPECT_TRUE(editor->page_visible("TabSheet_pradomix"));

    editor->PageControl1->setCurrentIndex(editor->page_index("TabSheet_pradomix"));
    Tpradomix_page& pdx = *editor->pradomix_page;
    EXPECT_EQ(pdx.pdx_crop_LCB->currentText(), "demo meadow");
    pdx.Edit_3->setText("Testmix");
    pdx.B_new_crop->click();
    EXPECT_EQ(pdx.pdx_crop_LCB->currentText(), "Testmix");
    EXPECT_TRUE(grid_lists(*editor, "Testmix"));
    pdx.add_row->click();
    pdx.pdx_crop->item(0, 1)->setText("1");
    // Only the name is typed. The query after the dialog expects art_id 7003 beside it, so the
    // page has to supply the number from the name.
    pdx.pdx_crop->item(0, 0)->setText("Festuca pratensis");

    editor->PageControl1->setCurrentIndex(editor->page_index("TabSheet_ext"));
    Textended_crop_page& ext = *editor->extended_page;
    EXPECT_EQ(ext.siwacrop->currentText(), "REDODEZ spring cereal");
    EXPECT_EQ(ext.ptu_harv->text(), "1700");
    // Queued from within the running handler, and before Button9 is clicked, because that click
    // opens the name dialog.
    env.dialogs().answer_next([](const platform::shown_box&, QDialog* name) {
      auto* ask = qobject_cast<Tfrm_get_a_name*>(name);
      if (!ask) return platform::answer::cancel;
      ask->Edit1->setText("Test crop");
      // The click ends the name dialog. The crop is expected below although the handler then
      // returns cancel, so the button decides here and not the returned answer.
      ask->Button2->click();
      return platform::answer::cancel;
    });
    ext.Button9->click();
    EXPECT_EQ(ext.siwacrop->currentText(), "Test crop");
    // The crop grid of the editor shows the new crop at once.
    EXPECT_TRUE(grid_lists(*editor, "Test crop"));
    editor->Button1->click();
    return platform::answer::ok;
  });
  uif.Button1->click();
  ASSERT_TRUE(seen);

  const long long pop = env.db().query_value("select item_ix from pradomix_poplist where bname = 'Testmix'")->integer();
  EXPECT_EQ(env.db().query_value("select MODELL from GVOPFLAN where ITEM_IX = ?", {pop})->text(), "PRADOMIX");
  EXPECT_EQ(count("select count(*) from pdx_crop where pl_id = " + std::to_string(pop) +
                  " and art_id = 7003 and aname = 'Festuca pratensis'"),
            1);
  auto crop = env.db().query("select ITEM_IX, MODELL from GVOPFLAN where NAME = 'Test crop'");
  ASSERT_TRUE(crop.next());
  EXPECT_EQ(crop.as_string("MODELL"), "ZOVIROR");
  // Population and extended crop draw on one number range in GVOPFLAN. Testmix was made first, so
  // Test crop gets the number right after it.
  EXPECT_EQ(crop.as_int64("ITEM_IX"), pop + 1);
  EXPECT_EQ(env.db().query_value("select RIPING from GVOSIWAP where ITEM_IX = ?", {crop.as_int64("ITEM_IX")})->real(),
            1700);
  // One row for Testmix and one for Test crop; a higher count would mean that a crop was entered
  // twice.
  EXPECT_EQ(count("select count(*) from GVOPFLAN"), crops_before + 2);
}

// The editor and its pages are deleted page by page; nothing may reach a
// page that is already gone, whichever page was current.
TEST_F(EditorPages, DeletingTheEditorOnAnyPageIsClean) {
  Tgvo_UIF uif;
  for (const char* page : {"TabSheet1", "TabSheet_pradomix", "TabSheet_ext", "TabSheet9"}) {
    auto* editor = new Tgvo_parms(&uif);
    // The editor is never shown in this test, so its activation is called by hand before a page is
    // chosen.
    editor->FormActivate();
    editor->PageControl1->setCurrentIndex(editor->page_index(page));
    delete editor;
  }
  // No value is compared: the test can fail only by breaking down during one of the deletes.
  SUCCEED();
}

}  // namespace
