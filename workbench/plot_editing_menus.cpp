/*
 * Connects the tree's menu entries and its drag and drop to the functions that change the
 * database. connect_plot_editing_menus puts the handlers into tree_hooks; the add and delete
 * handlers run their database call and then rebuild the tree, so that it shows the stored plots. A
 * drag runs through tree_drag_filter: start_plot_drag notes the source plot in the shared dragged,
 * drop_on_plot picks the copy by the open tab, and copy_to_plot writes it. Database errors are
 * caught in the handlers and shown as messages.
 */
#include "workbench/plot_editing_menus.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>
#include <variant>
#include <vector>

#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "command_line/run_lines.h"
#include "widgets/small_dialogs.h"
#include "workbench/main_window.h"
#include "workbench/plot_editing.h"
#include "workbench/plot_workbench.h"
#include "workbench/plot_workbench_data.h"

namespace platform = gorvo::platform;

namespace {

std::string ss(const QString& s) { return s.toStdString(); }

// The plot a drag started on: data set, field and part.
struct drag_source {
  bool draging = false;
  std::string s_db;
  long long s_snr = 0, s_utlg = 0;
};
// One record for the whole program, so a drop can read its source whichever window it lands in. A
// drop clears the flag alone; the source fields must stay, because copy_to_plot reads them
// afterwards.
drag_source dragged;

// A data set with a map of its own is not deleted from here.
bool has_shape_file(const QTreeWidgetItem* data_set) {
  for (int i = 0; i < data_set->childCount(); ++i)
    if (kind_of(data_set->child(i)) == node_kind::shape_file) return true;
  return false;
}

// Made at the first call and kept in the global AnfrageDlg. The destroyed signal resets that
// pointer, so a call after the box was deleted builds a new one instead of using a dangling
// pointer.
TAnfrageDlg& question_dialog() {
  if (!AnfrageDlg) {
    AnfrageDlg = new TAnfrageDlg(gvo_UIF);
    QObject::connect(AnfrageDlg, &QObject::destroyed, [] { AnfrageDlg = nullptr; });
  }
  return *AnfrageDlg;
}

// Kept and reset like the question box. The reset matters more here, because create_new_folder can
// hand the box to another window, and a Qt parent deletes its children when it goes.
Tfget_db_name& name_dialog() {
  if (!fget_db_name) {
    fget_db_name = new Tfget_db_name(gvo_UIF);
    QObject::connect(fget_db_name, &QObject::destroyed, [] { fget_db_name = nullptr; });
  }
  return *fget_db_name;
}

// Takes the first profile, the first weather station and the start date set in the window. What is
// not available stays an empty string, and add_plot still inserts the plot.
new_plot_defaults defaults_of(Trange_select& w) {
  new_plot_defaults d;
  Tgvo_edit& data = data_module();
  if (data.prof_win.rowCount() < 1) data.open_prof_win();
  if (data.prof_win.rowCount() > 0) d.profile = ss(data.prof_win.record(0).value("NAME").toString());
  if (w.fda_wett->count() > 0) d.station = ss(w.fda_wett->itemText(0));
  // The C locale keeps the date text independent of the user's language settings.
  if (date_is_set(*w.fda_start))
    d.start = ss(QLocale::c().toString(w.fda_start->date(), QStringLiteral("yyyy-MM-dd")));
  return d;
}

// The tree anew, with the plot `key` of `fname` chosen when it is there.
void rebuild_and_choose(Trange_select& w, const std::string& fname, const std::string& key) {
  // The node is looked up after the rebuild, because a plot just inserted has no node before it.
  // Its parents are expanded first so that there is a visible row to scroll to.
  w.pages->setCurrentIndex(0);
  w.rebuilt_treeview();
  if (QTreeWidgetItem* node = w.plot_node(fname, key)) {
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
    w.TreeView1->scrollToItem(node);
    w.press_item(node, Qt::LeftButton);
  }
}

}  // namespace

void add_new_plot(Trange_select& w, QTreeWidgetItem* plots_group) {
  // The data set's name is read from the parent node below, so a group without a parent is turned
  // away.
  if (kind_of(plots_group) != node_kind::plots_group || !plots_group->parent()) return;
  const std::string fname = ss(plots_group->parent()->text(0));
  w.gvo_db = fname;
  try {
    const long long snr = add_plot(platform::main_db(), fname, defaults_of(w));
    rebuild_and_choose(w, fname, plot_key(snr, 0));
  } catch (const platform::db_error& e) {
    platform::show_message(workbench_caption, e.what());
  }
}

void delete_active_plot(Trange_select& w) {
  if (!w.a_gvo_item) return;
  // A copy, so that the plot deleted is the one named in the question even if the window's active
  // item changes while the box is open.
  const Tgvo_item plot = *w.a_gvo_item;
  // Unattended, nothing is deleted: "No" is the default answer.
  if (platform::show_message(confirm_delete_caption,
                             " Do you really want to delete ALL data of plot " + plot.db_name + ":" + plot.plot_id +
                                 " ?",
                             platform::answer::yes | platform::answer::no,
                             platform::answer::no) != platform::answer::yes)
    return;
  try {
    delete_plot(platform::main_db(), plot.db_name, plot.snr, plot.utlg);
  } catch (const platform::db_error& e) {
    platform::show_message(confirm_delete_caption, e.what());
  }
  // Reached after a database error too, so the tree is read anew in either case.
  w.pages->setCurrentIndex(0);
  w.rebuilt_treeview();
}

void create_new_folder(Trange_select& w) {
  Tfget_db_name& dialog = name_dialog();
  // The box belongs to the plot selection it was asked from: a window
  // manager raises a box's owner with it, and the main window must not
  // come up over the plot selection.
  if (dialog.parentWidget() != w.window()) dialog.setParent(w.window(), dialog.windowFlags());
  dialog.db_name->setText(QStringLiteral("xxxxx"));
  // The preset is a placeholder: what the user types replaces it.
  dialog.db_name->selectAll();
  dialog.db_name->setFocus(Qt::OtherFocusReason);
  if (platform::exec_dialog(dialog, platform::answer::ok) != platform::answer::ok) return;
  try {
    std::vector<std::string> existing;
    auto sets = platform::main_db().query("select distinct fname from gvo_fxdat");
    while (sets.next()) existing.push_back(sets.as_string("fname"));
    // Gives either the name to use or a refusal. "ab" comes back as "ab___", so the code below
    // goes on with the returned name and not with the typed text.
    auto name = new_data_set_name(ss(dialog.db_name->text()), existing);
    if (const refused* no = std::get_if<refused>(&name)) {
      platform::show_message(dialog.windowTitle().toStdString(), no->message);
      return;
    }
    const std::string fname = std::get<std::string>(name);
    // The folder comes into being through its first plot, since data sets are listed from the rows
    // of gvo_fxdat. With no plots under that name yet, add_plot gives number 1.
    const long long snr = add_plot(platform::main_db(), fname, defaults_of(w), "neu");
    // Set after the insert, so a failed one leaves the window on its former data set.
    w.gvo_db = fname;
    rebuild_and_choose(w, fname, plot_key(snr, 0));
  } catch (const platform::db_error& e) {
    platform::show_message(workbench_caption, e.what());
  }
}

void delete_folder(Trange_select& w, QTreeWidgetItem* data_set) {
  // Tests the map again although the menu entry is disabled for such a folder, so that a direct
  // call is held to the same rule.
  if (kind_of(data_set) != node_kind::data_set || has_shape_file(data_set)) return;
  const std::string fname = ss(data_set->text(0));
  w.gvo_db = fname;
  if (!question_dialog().ask("The Folder " + fname + " is to be deleted!")) return;
  // The folder of the data set's file, which delete_data_set removes after the rows; the window's
  // own path stands in when the workbench has none.
  std::string data_path = workbench().gvodpath();
  if (data_path.empty()) data_path = w.a_path;
  try {
    delete_data_set(platform::main_db(), fname, data_path);
  } catch (const platform::db_error& e) {
    platform::show_message("ATTENTION !", e.what());
  }
  w.pages->setCurrentIndex(0);
  w.rebuilt_treeview();
}

bool start_plot_drag(Trange_select& w, QTreeWidgetItem* node) {
  // Cleared before the tests, so a refused start cannot leave an earlier drag open for the next
  // drop.
  dragged.draging = false;
  if (!node || node != w.active_item || !w.a_gvo_item) return false;
  // The keys are copied, not the pointer, so the source stays fixed while the drag is under way.
  dragged = {true, w.a_gvo_item->db_name, w.a_gvo_item->snr, w.a_gvo_item->utlg};
  return true;
}

int drop_on_plot(Trange_select& w, QTreeWidgetItem* target) {
  // The flag is taken and cleared at once, so one drag leads to one copy at most.
  const bool was_dragging = dragged.draging;
  dragged.draging = false;
  if (!was_dragging) return -1;
  // The tab is recognised by its caption: a tab renamed without changing these comparisons would
  // make the drop return -1 and copy nothing.
  const QString tab = w.PageControl1->tabText(w.PageControl1->currentIndex());
  if (tab == "Basic-Info") return copy_to_plot(w, plot_copy::site_data, target);
  if (tab == "Management") return copy_to_plot(w, plot_copy::management, target);
  if (tab == "Experimental Values") return copy_to_plot(w, plot_copy::measured_values, target);
  return -1;
}

int copy_to_plot(Trange_select& w, plot_copy what, QTreeWidgetItem* target) {
  const Tgvo_item* d = w.item_of(target);
  if (!d) return -1;
  int copied = -1;
  try {
    const platform::connection db = platform::main_db();
    switch (what) {
      case plot_copy::site_data:
        // Receives the target's keys alone; dragged plays no part in this case. A negative result
        // ends without a message, while 0 still leads to the message with its count.
        copied = w.write_site_data(d->db_name, d->snr, d->utlg);
        if (copied < 0) return -1;
        if (copied > 0) {
          const QString text = target->text(0);
          // Keeps the text up to the colon and replaces the rest: with "North" in fda_sbez, "3:
          // old" becomes "3: North".
          target->setText(0, text.left(text.indexOf(':') + 1) + " " + w.fda_sbez->text());
        }
        break;
      case plot_copy::management:
        // The first three values are the target's keys and replace those of the source in the
        // selected rows; the last three choose the source. Nothing is deleted before, so the
        // target's own measures stay.
        copied = db.exec(
            "insert into gvo_madat (SNR, UTLG, FNAME, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN)"
            " select ?, ?, ?, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN from gvo_madat"
            " where SNR = ? and UTLG = ? and fname = ?",
            {d->snr, d->utlg, d->db_name, dragged.s_snr, dragged.s_utlg, dragged.s_db});
        break;
      case plot_copy::measured_values:
        // Here the source is bound as fname, UTLG, SNR, another order than in the management copy;
        // the values must follow the marks of the where clause.
        copied = db.exec(
            "insert into gvo_mvdat (SNR, UTLG, FNAME, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, \"FIRST\")"
            " select ?, ?, ?, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, \"FIRST\" from gvo_mvdat"
            " where fname = ? and UTLG = ? and SNR = ?",
            {d->snr, d->utlg, d->db_name, dragged.s_db, dragged.s_utlg, dragged.s_snr});
        break;
    }
  } catch (const platform::db_error& e) {
    platform::show_message(workbench_caption, e.what());
    return -1;
  }
  platform::show_message(workbench_caption, std::to_string(copied) + records_transferred_text);
  return copied;
}

namespace {

// The tree's drag and drop: a drag leaves the active plot only, a plain
// plot node takes the drop, and the tree scrolls near its edges.
class tree_drag_filter final : public QObject {
 public:
  // It lives with the viewport it watches, which the window deletes first.
  tree_drag_filter(Trange_select& w, QWidget* viewport) : QObject(viewport), w_(w) {}

 protected:
  // Returning true keeps an event from the tree, false passes it on. Presses are passed on so that
  // ordinary clicking still works.
  bool eventFilter(QObject*, QEvent* e) override {
    QTreeWidget* tree = w_.TreeView1;
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) press_at_ = m->position().toPoint();
        return false;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Until the pointer has moved by the platform's drag distance with the left button down,
        // the movement counts as part of a click.
        if (!(m->buttons() & Qt::LeftButton) ||
            (m->position().toPoint() - press_at_).manhattanLength() < QApplication::startDragDistance())
          return false;
        // Asks for the node under the press, not under the pointer, which may already be over a
        // neighbouring row.
        if (!start_plot_drag(w_, tree->itemAt(press_at_))) return false;
        auto* drag = new QDrag(tree);
        auto* mime = new QMimeData;
        // The empty data just gives the drag a type; the source plot travels in dragged.
        mime->setData(QStringLiteral("application/x-gorvo-plot"), QByteArray());
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
        return true;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* d = static_cast<QDragMoveEvent*>(e);
        const QPoint at = d->position().toPoint();
        // Bands of five pixels scroll the tree: in a viewport 300 high, y below 5 goes up and y
        // above 295 goes down, one step per event.
        if (at.y() < 5) tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        if (at.y() > tree->viewport()->height() - 5)
          tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QTreeWidgetItem* over = tree->itemAt(at);
        if (dragged.draging && kind_of(over) == node_kind::plot && over != w_.active_item)
          d->acceptProposedAction();
        else if (e->type() == QEvent::DragEnter && dragged.draging)
          d->acceptProposedAction();  // keeps the drag alive over other nodes
        else
          d->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        drop_on_plot(w_, tree->itemAt(d->position().toPoint()));
        d->acceptProposedAction();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  Trange_select& w_;
  // In viewport coordinates, as itemAt expects them.
  QPoint press_at_;
};

}  // namespace

void connect_plot_editing_menus() {
  tree_hooks.menu["add a new plot"] = [](Trange_select& w, QTreeWidgetItem* node) { add_new_plot(w, node); };
  tree_hooks.menu["delete active plot"] = [](Trange_select& w, QTreeWidgetItem*) { delete_active_plot(w); };
  tree_hooks.menu["delete this plot"] = [](Trange_select& w, QTreeWidgetItem*) { delete_active_plot(w); };
  tree_hooks.menu["create a new folder"] = [](Trange_select& w, QTreeWidgetItem*) { create_new_folder(w); };
  tree_hooks.menu["delete folder"] = [](Trange_select& w, QTreeWidgetItem* node) { delete_folder(w, node); };
  tree_hooks.menu_enabled["delete folder"] = [](const QTreeWidgetItem* node) { return !has_shape_file(node); };
  // The menu entries above are stored by key, so a second call just overwrites them. window_made
  // is a list: without this guard a second call would install two filters on each new tree.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  tree_hooks.window_made.push_back([](Trange_select& w) {
    w.TreeView1->setAcceptDrops(true);
    w.TreeView1->viewport()->setAcceptDrops(true);
    QWidget* viewport = w.TreeView1->viewport();
    // Watches the viewport because an item view receives its mouse and drag events there, not on
    // the tree widget itself.
    auto* filter = new tree_drag_filter(w, viewport);
    filter->setObjectName(QStringLiteral("tree_drag_filter"));
    viewport->installEventFilter(filter);
  });
}
