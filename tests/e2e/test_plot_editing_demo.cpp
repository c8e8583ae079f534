// Editing plots and data sets in the plot workbench on the demo database:
// the tree's menu entries with their dialogs, the copy of a plot's data by
// drag and drop, and the table view with its filter, "replicate record" and
// "paste data".
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <string>

#include "platform/db.h"
#include "platform/files.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/screenshot.h"
#include "widgets/small_dialogs.h"
#include "widgets/table_model.h"
#include "workbench/main_window.h"
#include "workbench/plot_editing_menus.h"
#include "workbench/plot_table_view.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

// The helpers search the tree again on each call instead of keeping item pointers, so a test can
// go on using them after rebuilt_treeview() or a menu entry that changes the tree. They assume
// that the tree has a first top-level item.
class PlotEditing : public gorvo::e2e::plot_workbench_test {
 protected:
  QTreeWidgetItem* top() { return w().TreeView1->topLevelItem(0); }
  // Compares the whole text of the node, case included, and gives nullptr when no folder matches;
  // the tests also use this to see whether a folder appeared.
  QTreeWidgetItem* data_set(const QString& name) {
    for (int i = 0; i < top()->childCount(); ++i)
      if (top()->child(i)->text(0) == name) return top()->child(i);
    return nullptr;
  }
  QTreeWidgetItem* demo_set() { return data_set("DEMO_"); }
  // Depends on the order under a folder: child 0 holds the file nodes, child 1 the plots. Once
  // DEMO_ is deleted, demo_set() is null and neither plots() nor file_node() may be called.
  QTreeWidgetItem* plots() { return demo_set()->child(1); }
  // The key joins the padded SNR and the UTLG: SNR 8 with UTLG 0 is "___80", SNR 1 with UTLG 0 is
  // "___10".
  QTreeWidgetItem* plot_node(const std::string& key) { return w().plot_node("DEMO_", key); }
  QTreeWidgetItem* file_node(const QString& text) {
    QTreeWidgetItem* files = demo_set()->child(0);
    for (int i = 0; i < files->childCount(); ++i)
      if (files->child(i)->text(0) == text) return files->child(i);
    return nullptr;
  }
  // A dialog opened by the entry is answered during this call, so the answer has to be queued with
  // answer_next beforehand.
  void menu(QTreeWidgetItem* node, const QString& entry) { gorvo::e2e::tree_menu(w(), node, entry); }
  // Reads the first value of any query as an integer, so it also serves for max(KEY). The query
  // must give a row, as an aggregate without grouping does.
  long long count(const std::string& sql) { return plot.env.db().query_value(sql)->integer(); }
};

TEST_F(PlotEditing, ANewPlotFollowsTheHighestFieldWithTheDefaults) {
  // DEMO_ starts with seven plots, the highest SNR being 7, so the new one gets 7 + 1 = 8 and the
  // name "new8".
  menu(plots(), "add a new plot");
  auto db = plot.env.db();
  auto row = db.query("select SBEZ, STANDORT, WETTER, IMMISSION, WMZ, UTLG from gvo_fxdat where fname = 'DEMO_' and SNR = 8");
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.as_string("SBEZ"), "new8");
  EXPECT_EQ(row.as_int("UTLG"), 0);
  EXPECT_EQ(row.as_string("STANDORT"), "LOESS1");
  EXPECT_EQ(row.as_string("WETTER"), "DEM");
  EXPECT_DOUBLE_EQ(row.as_double("IMMISSION"), 50);
  EXPECT_DOUBLE_EQ(row.as_double("WMZ"), 35);
  // The new plot is in the tree and shown.
  QTreeWidgetItem* node = plot_node("___80");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "___80: new8");
  // Compares the node itself and not its text: the new plot has to become the active one, not
  // merely be listed.
  EXPECT_EQ(w().active_item, node);
  EXPECT_EQ(w().fda_sbez->text(), "new8");
}

TEST_F(PlotEditing, ANewFolderTakesACheckedNameAndAFirstPlot) {
  struct c {
    const char* typed;
    const char* stored;  // nullptr: refused
    const char* why;     // a part of the refusal's box
  };
  // The order matters, since all cases work on one database. The first "ab" is padded to "ab___"
  // and stored, so the later "ab" is refused as a duplicate. "DEMO" is padded to the existing
  // "DEMO_", and "demo_" meets it because case is ignored. "DEMO_X" has six characters and fails
  // on its length.
  const c cases[] = {{"ab", "ab___", ""},
                     {"abcdefg", nullptr, "longer than five characters"},
                     {"DEMO", nullptr, "exists already"},
                     {"DEMO_X", nullptr, "longer than five characters"},
                     {"demo_", nullptr, "exists already"},
                     {"ab", nullptr, "exists already"},
                     {"a b", nullptr, "name"},
                     {"  ", nullptr, "name"}};
  bool pictured = false;
  for (const c& k : cases) {
    // Keeps a refusal logged for an earlier case from satisfying the check of this one, as several
    // cases expect the same words.
    plot.env.dialogs().clear_log();
    // The handler runs while the dialog is open. It first checks the proposed name, then types
    // over it, and its return value closes the dialog as OK.
    plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
      auto* dialog = qobject_cast<Tfget_db_name*>(d);
      EXPECT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->db_name->text(), "xxxxx");
      dialog->db_name->setText(k.typed);
      // One picture is enough, so only the first case takes it.
      if (!pictured) gorvo::test::screenshot(*dialog);
      pictured = true;
      return platform::answer::ok;
    });
    menu(top(), "create a new folder");
    if (k.stored) {
      EXPECT_EQ(count(std::string("select count(*) from gvo_fxdat where fname = '") + k.stored +
                      "' and SNR = 1 and SBEZ = 'neu'"),
                1)
          << k.typed;
      // The row alone is not enough: the folder must also show in the tree without the test asking
      // for a rebuild.
      EXPECT_NE(data_set(k.stored), nullptr) << k.typed;
    } else {
      EXPECT_TRUE(box_shown(k.why)) << k.typed;
    }
  }
  // The demo's data set, the one new folder; no plot added to DEMO_.
  EXPECT_EQ(count("select count(distinct fname) from gvo_fxdat"), 2);
  EXPECT_EQ(count("select count(*) from gvo_fxdat where fname = 'DEMO_' and SBEZ = 'neu'"), 0);
}

// Plot 1 and a second plot 8 share a lab row through their measures; plot
// 1 alone names another one.
const char* const two_plots_with_lab_rows =
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('DEMO_', 8, 0, 'other');"
    "insert into gvo_sldat (rec_nr, fname) values (901, 'DEMO_'), (902, 'DEMO_');"
    "insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, SPEC) values"
    " ('DEMO_', 1, 0, '2001-04-01', 4, '901'), ('DEMO_', 1, 0, '2001-05-01', 4, '902'),"
    " ('DEMO_', 8, 0, '2001-04-01', 4, '902'), ('DEMO_', 8, 0, '2001-06-01', 4, NULL);"
    "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT) values"
    " ('DEMO_', 8, 0, '2001-03-05', 7, 0, 3, 40);"
    "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, ix, S_WERT) values"
    " ('DEMO_', 1, 0, '2001-03-05', 7, 0, 3, 40, 'k1', -99), ('DEMO_', 8, 0, '2001-03-05', 7, 0, 3, 40, 'k8', -99);"
    "insert into gvo_mhdat (fname, SNR, UTLG, DATUM, M_IX, M_WERT, ix) values ('DEMO_', 1, 0, '2001-03-05', 7, 40, 'h1')";

TEST_F(PlotEditing, DeletingThePlotRemovesItsRowsAndTheLabRowOnlyItNamed) {
  // Plot 8 also has a measure whose SPEC is NULL. In SQL, "not in" over a list holding a NULL is
  // never true, so a search for unused lab rows written that way would wrongly keep 901.
  plot.env.exec(two_plots_with_lab_rows);
  // The rows were inserted directly in the database, so plot 8 has no node until the tree is
  // rebuilt.
  w().rebuilt_treeview();
  // Makes plot 1 the active plot, which the later "delete active plot" acts on although that entry
  // is called on the plots node.
  w().press_item(plot_node("___10"), Qt::LeftButton);
  // Taken before the deletion, so that the measures of all other plots can be compared with it
  // afterwards.
  const long long others = count("select count(*) from gvo_madat where SNR <> 1");

  // "No" keeps everything.
  plot.env.dialogs().answer_next(platform::answer::no);
  menu(plot_node("___10"), "delete this plot");
  EXPECT_EQ(count("select count(*) from gvo_fxdat where SNR = 1"), 1);

  // Drops the box answered with "no", so that log()[0] below is the confirmation of the second
  // attempt.
  plot.env.dialogs().clear_log();
  plot.env.dialogs().answer_next(platform::answer::yes);
  menu(plots(), "delete active plot");
  ASSERT_FALSE(plot.env.dialogs().log().empty());
  EXPECT_EQ(plot.env.dialogs().log()[0].caption, "Confirm Delete");
  EXPECT_EQ(plot.env.dialogs().log()[0].text, " Do you really want to delete ALL data of plot DEMO_:___10 ?");
  for (const char* table : {"gvo_fxdat", "gvo_madat", "gvo_mvdat", "gvo_msdat", "gvo_mhdat"})
    EXPECT_EQ(count(std::string("select count(*) from ") + table + " where fname = 'DEMO_' and SNR = 1"), 0) << table;
  EXPECT_EQ(count("select count(*) from gvo_madat where SNR <> 1"), others);
  EXPECT_EQ(count("select count(*) from gvo_msdat where SNR = 8"), 1);
  // SPEC names the lab row by its rec_nr. 901 was named by plot 1 alone and goes; 902 is still
  // named by a measure of plot 8 and must stay.
  EXPECT_EQ(count("select count(*) from gvo_sldat where rec_nr = 901"), 0);
  EXPECT_EQ(count("select count(*) from gvo_sldat where rec_nr = 902"), 1);
  EXPECT_EQ(plot_node("___10"), nullptr);
  EXPECT_NE(plot_node("___80"), nullptr);
}

TEST_F(PlotEditing, DeletingAFolderAsksAndKeepsItsStatusCatalogue) {
  plot.env.exec(two_plots_with_lab_rows);
  // Two files with the same stem tell the cases apart: the .dbf goes with the folder, the .stc
  // outlives it.
  platform::write_lines(plot.env.data_path() + "S__DEMO_.dbf", {"x"});
  platform::write_lines(plot.env.data_path() + "S__DEMO_.stc", {"x"});
  // "esc" deletes nothing, and neither does the unattended answer.
  plot.env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    qobject_cast<TAnfrageDlg*>(d)->CancelBtn->click();
    return platform::answer::ok;
  });
  menu(demo_set(), "delete folder");
  // The queued answer served the call before. This one finds none and gets the default answer,
  // which must not delete either.
  menu(demo_set(), "delete folder");
  EXPECT_GT(count("select count(*) from gvo_fxdat"), 0);
  plot.env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    auto* dialog = qobject_cast<TAnfrageDlg*>(d);
    EXPECT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Label1->text(), "The Folder DEMO_ is to be deleted!");
    gorvo::test::screenshot(*dialog);
    dialog->OKBtn->click();
    return platform::answer::ok;
  });
  menu(demo_set(), "delete folder");
  // Unlike the deletion of a single plot, this list includes gvo_sldat: with the whole folder
  // gone, no lab row of it may remain, 902 included.
  for (const char* table : {"gvo_fxdat", "gvo_madat", "gvo_mvdat", "gvo_msdat", "gvo_mhdat", "gvo_sldat"})
    EXPECT_EQ(count(std::string("select count(*) from ") + table + " where fname = 'DEMO_'"), 0) << table;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plot.env.data_path() + "S__DEMO_.dbf")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(plot.env.data_path() + "S__DEMO_.stc")));
  // DEMO_ was the only folder, so its node must be gone and the top item left empty.
  EXPECT_EQ(top()->childCount(), 0);
}

TEST_F(PlotEditing, AFolderWithAShapeFileCannotBeDeletedHere) {
  // The content is a mere "x", so the test relies on the file being there under the folder's name,
  // not on a readable shape file.
  platform::write_lines(plot.env.data_path() + "GISDEMO_.shp", {"x"});
  w().rebuilt_treeview();
  w().press_item(demo_set(), Qt::RightButton);
  auto* popup = w().findChild<QMenu*>("tree_popup");
  ASSERT_NE(popup, nullptr);
  // Goes through every action of the menu, so an entry added later fails here unless it is
  // disabled for such a folder or named in the condition.
  for (QAction* a : popup->actions()) {
    const bool enabled = a->text() == "group simulation" || a->text() == "create GIS support";
    EXPECT_EQ(a->isEnabled(), enabled) << a->text().toStdString();
  }
}

TEST_F(PlotEditing, DroppingTheActivePlotCopiesWhatTheTabShows) {
  // Plot 1's own measures are replaced by exactly three with MACODE 4, which gives the copy counts
  // below a known base.
  plot.env.exec(
      "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('DEMO_', 8, 0, 'target');"
      "delete from gvo_madat where fname = 'DEMO_' and SNR = 1;"
      "insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2) values"
      " ('DEMO_', 1, 0, '2001-04-01', 4, 1, 50), ('DEMO_', 1, 0, '2001-05-01', 4, 1, 40),"
      " ('DEMO_', 1, 0, '2001-06-01', 4, 1, 30)");
  w().rebuilt_treeview();
  w().press_item(plot_node("___10"), Qt::LeftButton);

  // Only the active plot starts a drag, and only a plot takes the drop.
  EXPECT_FALSE(start_plot_drag(w(), plot_node("___80")));
  EXPECT_EQ(drop_on_plot(w(), plot_node("___80")), -1);
  ASSERT_TRUE(start_plot_drag(w(), plot_node("___10")));
  // The refused drop on a folder ends the drag as well, which is why even a valid target gets -1
  // on the next line.
  EXPECT_EQ(drop_on_plot(w(), demo_set()), -1);
  EXPECT_EQ(drop_on_plot(w(), plot_node("___80")), -1);  // the drag ended

  // Measures are appended to the target's own, measured values likewise.
  const long long measured = count("select count(*) from gvo_mvdat where SNR = 1");
  // Guards the later comparison: with no measured values, copying nothing would pass as 0 equals
  // 0.
  ASSERT_GT(measured, 0);
  // The second round shows that copying appends instead of replacing: each call reports 3, while
  // plot 8 holds 3 and then 6 measures.
  for (int drop = 1; drop <= 2; ++drop) {
    plot.env.dialogs().clear_log();
    ASSERT_TRUE(start_plot_drag(w(), plot_node("___10")));
    EXPECT_EQ(copy_to_plot(w(), plot_copy::management, plot_node("___80")), 3);
    EXPECT_TRUE(box_shown("3 records transfered"));
    EXPECT_EQ(count("select count(*) from gvo_madat where SNR = 8 and MACODE = 4"), 3 * drop);
  }
  EXPECT_EQ(copy_to_plot(w(), plot_copy::measured_values, plot_node("___80")), measured);
  EXPECT_EQ(count("select count(*) from gvo_mvdat where SNR = 8"), measured);

  // "Basic-Info": the boxes of the shown plot go into the target.
  w().PageControl1->setCurrentIndex(0);
  w().fda_sbez->setText("copied site");
  // An emptied number box must arrive as 0.
  w().fda_wmz->setText("");
  ASSERT_TRUE(start_plot_drag(w(), plot_node("___10")));
  // The result is the number of records copied, here the one row of basic data. The edited texts
  // come from the boxes and were not saved by the test first.
  EXPECT_EQ(drop_on_plot(w(), plot_node("___80")), 1);
  auto row = plot.env.db().query("select SBEZ, STANDORT, WMZ, LTEM from gvo_fxdat where SNR = 8");
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.as_string("SBEZ"), "copied site");
  EXPECT_EQ(row.as_string("STANDORT"), "LOESS1");
  EXPECT_DOUBLE_EQ(row.as_double("WMZ", -1), 0);
  EXPECT_DOUBLE_EQ(row.as_double("LTEM"), 9);
  EXPECT_EQ(plot_node("___80")->text(0), "___80: copied site");

  // The same through the tree's drop event.
  w().fda_sbez->setText("dropped site");
  ASSERT_TRUE(start_plot_drag(w(), plot_node("___10")));
  // visualItemRect gives an empty rectangle for an item under a collapsed parent, and the events
  // below would then miss the plot.
  w().TreeView1->expandAll();
  const QPoint at = w().TreeView1->visualItemRect(plot_node("___80")).center();
  ASSERT_EQ(w().TreeView1->itemAt(at), plot_node("___80")) << at.x() << "," << at.y();
  // Stays empty: the source plot is known from start_plot_drag, and the events only supply the
  // target position.
  QMimeData mime;
  // Enter, move and drop are sent in the order of a real drag, to the viewport, because an item
  // view gets its mouse and drag events there.
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w().TreeView1->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w().TreeView1->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w().TreeView1->viewport(), &drop);
  EXPECT_EQ(plot.env.db().query_value("select SBEZ from gvo_fxdat where SNR = 8")->text(), "dropped site");
}

TEST_F(PlotEditing, TheDragFilterGoesWhileTheWindowIsWhole) {
  // A QPointer turns null when its object is destroyed, which makes the end of the filter visible
  // after the window is gone.
  QPointer<QObject> filter = w().TreeView1->viewport()->findChild<QObject*>("tree_drag_filter");
  ASSERT_FALSE(filter.isNull());
  // The filter reads the window: it must not outlive the window's own part.
  QObject* window = &w();
  bool window_whole = false;
  // Runs from within the filter's destructor. The cast succeeds only while the Trange_select part
  // of the window still exists; if the filter were left to the QWidget base, which deletes its
  // children last, the cast would give nullptr.
  QObject::connect(filter, &QObject::destroyed,
                   [&] { window_whole = qobject_cast<Trange_select*>(window) != nullptr; });
  w().press_item(plot_node("___10"), Qt::LeftButton);
  w().close();
  // Destroys the window itself, so neither w() nor the saved window pointer may be used from here
  // on.
  delete range_select;
  EXPECT_EQ(range_select, nullptr);
  EXPECT_TRUE(filter.isNull());
  EXPECT_TRUE(window_whole);
}

// ---- the table view -------------------------------------------------------------

class TableView : public PlotEditing {
 protected:
  // Node texts enclose the folder's name: "FX_" + "DEMO_" + "_dat" gives "FX_DEMO__dat", with two
  // underscores in a row. The view is found by its object name once the press has opened it.
  Tplot_table_view& open(const QString& file) {
    w().press_item(file_node(file), Qt::LeftButton);
    auto* view = w().findChild<Tplot_table_view*>("table_view");
    EXPECT_NE(view, nullptr);
    return *view;
  }
  // Gives -1 for a name the table lacks, and an index built from that is invalid.
  int column(Tplot_table_view& v, const char* name) { return v.help_table->record().indexOf(name); }
};

TEST_F(TableView, ShowsTheDataSetsRowsAndTheUsersFilter) {
  // An eighth row in another folder: the counts of 7 below hold only if the view keeps to DEMO_.
  plot.env.exec("insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('OTHER', 1, 0, 'elsewhere')");
  w().rebuilt_treeview();
  Tplot_table_view& v = open("FX_DEMO__dat");
  EXPECT_EQ(w().pages->currentWidget(), &v);
  EXPECT_EQ(v.help_table->rowCount(), 7);
  EXPECT_EQ(v.Edit3->text(), "1=1");
  v.Edit3->setText("SNR > 5");
  v.CheckBox1->setChecked(true);
  // Of the plots 1 to 7, SNR > 5 leaves 6 and 7.
  EXPECT_EQ(v.help_table->rowCount(), 2);
  gorvo::test::screenshot(w(), "table");

  // Typing unchecks the box; an invalid condition keeps the filter.
  v.Edit3->setFocus();
  v.Edit3->clear();
  v.Edit3->insert("SNR >");
  // Qt sends textEdited for a user's typing but not for setText, so the signal is sent here
  // explicitly to stand for typing.
  emit v.Edit3->textEdited(v.Edit3->text());
  EXPECT_FALSE(v.CheckBox1->isChecked());
  EXPECT_EQ(v.help_table->rowCount(), 7);
  plot.env.dialogs().clear_log();
  v.CheckBox1->setChecked(true);
  EXPECT_FALSE(plot.env.dialogs().log().empty());
  EXPECT_EQ(v.help_table->rowCount(), 7);
  // A condition cannot reach another data set's rows past "fname = ?".
  v.Edit3->setText("1=1) or (1=1");
  // Setting a box to the state it already has emits nothing, so it is unchecked first to be sure
  // that the condition is applied again.
  v.CheckBox1->setChecked(false);
  v.CheckBox1->setChecked(true);
  EXPECT_EQ(v.help_table->rowCount(), 7);
}

TEST_F(TableView, ReplicatingAManagementRowGivesNewKeys) {
  Tplot_table_view& v = open("MA_DEMO__dat");
  const long long before = count("select count(*) from gvo_madat");
  // Keys above this one can belong only to rows added later, which separates the copies from the
  // rows already there.
  const long long max_key = count("select max(KEY) from gvo_madat");
  // The action copies the row that is current in the grid, so one must be chosen before the
  // trigger. Its MACODE is read now, before the added rows can shift the view.
  v.DBGrid3->setCurrentIndex(v.help_table->index(0, column(v, "MACODE")));
  const QVariant macode = v.help_table->index(0, column(v, "MACODE")).data();
  plot.env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    auto* q = qobject_cast<Trec_app_quest*>(d);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(q->windowTitle(), "Question");
    // The proposed number is left unchanged, hence the five new rows expected below.
    EXPECT_EQ(q->SpinEdit1->value(), 5);
    gorvo::test::screenshot(*q);
    return platform::answer::ok;
  });
  v.replicate_action->trigger();
  EXPECT_EQ(count("select count(*) from gvo_madat"), before + 5);
  EXPECT_EQ(count("select count(*) from gvo_madat where KEY > " + std::to_string(max_key) +
                  " and MACODE = " + macode.toString().toStdString()),
            5);
  // "cancel" adds nothing.
  plot.env.dialogs().answer_next(platform::answer::cancel);
  v.replicate_action->trigger();
  EXPECT_EQ(count("select count(*) from gvo_madat"), before + 5);
}

TEST_F(TableView, ReplicatingARowOfAKeylessTable) {
  Tplot_table_view& v = open("FX_DEMO__dat");
  // The plot table is unique by plot, so a copy is refused and shown.
  plot.env.dialogs().clear_log();
  // Asks for two copies of row 0 and gets the number written. A copy would repeat the plot's
  // unique key, so the result is 0 and the table keeps its 7 rows.
  EXPECT_EQ(v.replicate_record(0, 2), 0);
  EXPECT_TRUE(box_shown("UNIQUE"));
  EXPECT_EQ(count("select count(*) from gvo_fxdat"), 7);
}

TEST_F(TableView, PastingWritesFromTheCurrentRowThroughTheLast) {
  plot.env.exec(
      "delete from gvo_fxdat where SNR > 1;"
      "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('DEMO_', 2, 0, 'p'), ('DEMO_', 3, 0, 'p'),"
      " ('DEMO_', 4, 0, 'p'), ('DEMO_', 5, 0, 'p'), ('DEMO_', 6, 0, 'p'), ('DEMO_', 7, 0, 'p'),"
      " ('DEMO_', 8, 0, 'p'), ('DEMO_', 9, 0, 'p'), ('DEMO_', 10, 0, 'p')");
  w().rebuilt_treeview();
  Tplot_table_view& v = open("FX_DEMO__dat");
  // With ascending SNR from 1 to 10, row index i shows plot i + 1, which the checks below count
  // on. The order takes effect with select().
  v.help_table->setSort(column(v, "SNR"), Qt::AscendingOrder);
  v.help_table->select();
  ASSERT_EQ(v.help_table->rowCount(), 10);
  const int ltem = column(v, "LTEM"), sbez = column(v, "SBEZ");
  // Reads the database and not the model, so a value that only reached the grid would not pass.
  auto ltem_of = [&](int snr) {
    return plot.env.db().query_value("select LTEM from gvo_fxdat where SNR = " + std::to_string(snr));
  };

  // Three values at row 9 of 10: rows 9 and 10, one dropped.
  plot.env.dialogs().clear_log();
  v.DBGrid3->setCurrentIndex(v.help_table->index(8, ltem));
  // Index 8 is plot 9. The decimal comma and the blanks around 2 must be accepted, and the closing
  // line end is no fourth value: 1.5 goes to plot 9, 2 to plot 10, and 3 has no row left.
  v.paste_text("1,5\r\n 2 \r\n3\r\n");
  EXPECT_DOUBLE_EQ(ltem_of(9)->real(), 1.5);
  EXPECT_DOUBLE_EQ(ltem_of(10)->real(), 2);
  EXPECT_TRUE(box_shown("values dropped: 1"));

  // At the last row the value is written.
  v.DBGrid3->setCurrentIndex(v.help_table->index(9, ltem));
  // The edge case of the row range: a loop ending one row early would write nothing here.
  v.paste_text("7");
  EXPECT_DOUBLE_EQ(ltem_of(10)->real(), 7);

  // Texts stay as they are; a value that is no number stops the paste.
  v.DBGrid3->setCurrentIndex(v.help_table->index(1, sbez));
  v.paste_text("Field A\nsecond one");
  EXPECT_EQ(plot.env.db().query_value("select SBEZ from gvo_fxdat where SNR = 2")->text(), "Field A");
  EXPECT_EQ(plot.env.db().query_value("select SBEZ from gvo_fxdat where SNR = 3")->text(), "second one");
  plot.env.dialogs().clear_log();
  v.DBGrid3->setCurrentIndex(v.help_table->index(1, ltem));
  // Common number parsers accept "inf", so it has to be refused explicitly. The 4 before it is
  // already written to plot 2 and stays.
  v.paste_text("4\ninf\n5");
  EXPECT_DOUBLE_EQ(ltem_of(2)->real(), 4);
  // Plot 3 was inserted without LTEM, so NULL shows that nothing was written to it.
  EXPECT_TRUE(ltem_of(3)->is_null());
  EXPECT_TRUE(box_shown("\"inf\" is no number"));
}

}  // namespace
