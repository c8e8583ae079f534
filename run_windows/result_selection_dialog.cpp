/*
 * Fills a checkable list from GVO_RSLT and writes each tick back by its code. FormShow reloads the
 * stored lists and the rows when the dialog opens. While filling_ is set, changes made by the code
 * are not written entry by entry; the bulk buttons send their own statements instead. "OK" stores
 * a named list if one was typed, then rebuilds the marks from the ticks on screen. One dialog
 * object serves show_result_selection and exec_result_selection, which set gis_mode before showing
 * it because the filling depends on it.
 */
#include "run_windows/result_selection_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include "frame/model_utils.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "run_windows/form_hints.h"

namespace db = gorvo::platform;
namespace settings = gorvo::platform::settings;

std::unique_ptr<Tsel_res_frm> sel_res_frm;

namespace {

constexpr int list_name_length = 20;  // GVORSLT_LISTS.listname
const QString current_selection = QStringLiteral("current selection");

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// The rows of GVO_RSLT that the list shows, as an SQL condition. Only fixed
// texts go into it.
std::string shown_rows_sql(const submodel_switches& on) {
  // instr on NULL gives NULL, so without coalesce a row lacking a remark would fail the condition.
  // The condition must accept the same rows as result_row_shown, or "all" and "invert" would mark
  // other rows than those listed.
  const std::string remark = "coalesce(REMARK, '')";
  std::string sql = "RESULTNR > 0 and ((instr(" + remark + ", 'VESK') = 0 and instr(" + remark +
                    ", 'TGM') = 0 and instr(" + remark + ", 'SSD') = 0)";
  if (on.ssd) sql += " or instr(" + remark + ", 'SSD') > 0";
  if (on.tgm) sql += " or instr(" + remark + ", 'TGM') > 0";
  if (on.vesk) sql += " or instr(" + remark + ", 'VESK') > 0";
  return sql + ")";
}

db::connection con() { return workbench().ado_gvoprm(); }

}  // namespace

// Paints an entry as two columns: the code (the entry's text, beside its
// check box) and, from a common left edge, its meaning in the muted colour.
class meaning_delegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  int code_width = 0;  // widest code of the list, in pixels

  // The style draws background, selection and check box with an empty text, then both texts are
  // drawn here. With text starting at x = 30 and code_width 80, the code begins at 30 and the
  // meaning at 30 + 80 + 16 = 126, cut with dots on the right if too long.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString code = opt.text;
    const QString meaning = index.data(result_meaning_role).toString();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    const bool enabled = opt.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    QRect code_box = text;
    code_box.setWidth(std::min(text.width(), code_width));
    painter->drawText(code_box, Qt::AlignLeft | Qt::AlignVCenter, code);
    if (!meaning.isEmpty()) {
      QRect rest = text;
      rest.setLeft(text.left() + code_width + gap);
      if (!selected) painter->setPen(opt.palette.color(group, QPalette::PlaceholderText));
      painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                        opt.fontMetrics.elidedText(meaning, Qt::ElideRight, rest.width()));
    }
    painter->restore();
  }

  // Adds to the base size the padding up to code_width, the gap and the meaning: a code of 50
  // pixels with code_width 80 and a meaning of 200 gets 30 + 16 + 200 = 246 more.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString code = index.data(Qt::DisplayRole).toString();
    const QString meaning = index.data(result_meaning_role).toString();
    size.rwidth() += std::max(0, code_width - option.fontMetrics.horizontalAdvance(code)) + gap +
                     option.fontMetrics.horizontalAdvance(meaning);
    return size;
  }

 private:
  static constexpr int gap = 16;
};

// Remark "a  b" with unit "kg" gives "a b [kg]", the unit alone "[kg]", and neither an empty text.
std::string result_meaning(const std::string& remark, const std::string& unit) {
  const std::string name = s(q(remark).simplified());
  const std::string u = trimmed(unit);
  if (u.empty()) return name;
  return name.empty() ? "[" + u + "]" : name + " [" + u + "]";
}

std::string result_caption(const std::string& code, const std::string& remark, const std::string& unit) {
  const std::string meaning = result_meaning(remark, unit);
  if (meaning.empty()) return code;
  // Without a long name the unit follows the code directly.
  return meaning.front() == '[' ? code + " " + meaning : code + " \u2013 " + meaning;
}

// A missing setting counts as off: the default "-" contains neither gas text.
submodel_switches read_submodel_switches() {
  submodel_switches on;
  on.vesk = settings::read_bool(settings::switches_key, "vesk", false);
  on.ssd = settings::read_bool(settings::switches_key, "BD_dynamics", false);
  std::string gas = settings::read_string(settings::switches_key, "gdmode", "-");
  on.tgm = gas.find("CO2") != std::string::npos || gas.find("TRG") != std::string::npos;
  return on;
}

// Twin of shown_rows_sql; change both together. The search is case-sensitive, so "ssd" in a remark
// is no mark.
bool result_row_shown(const std::string& remark, const submodel_switches& on) {
  bool vesk = remark.find("VESK") != std::string::npos;
  bool ssd = remark.find("SSD") != std::string::npos;
  bool tgm = remark.find("TGM") != std::string::npos;
  return (!vesk && !ssd && !tgm) || (ssd && on.ssd) || (tgm && on.tgm) || (vesk && on.vesk);
}

Tsel_res_frm::Tsel_res_frm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("sel_res_frm"));
  setWindowTitle(QStringLiteral("Select Results"));
  hints_at_first_show(*this);
  auto named = [](auto* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  CheckListBox1 = named(new QListWidget(this), "CheckListBox1");
  Button1 = named(new QPushButton(QStringLiteral("OK"), this), "Button1");
  Button2 = named(new QPushButton(QStringLiteral("all"), this), "Button2");
  Button3 = named(new QPushButton(QStringLiteral("none"), this), "Button3");
  Button4 = named(new QPushButton(QStringLiteral("invert"), this), "Button4");
  Label1 = named(new QLabel(QStringLiteral("save to list"), this), "Label1");
  Edit1 = named(new QLineEdit(QStringLiteral("?"), this), "Edit1");
  Edit1->setMaxLength(list_name_length);
  Label2 = named(new QLabel(QStringLiteral("load from list"), this), "Label2");
  ComboBox1 = named(new QComboBox(this), "ComboBox1");
  // The list is the delegate's parent and frees it, since setItemDelegate takes no ownership.
  meanings_ = new meaning_delegate(CheckListBox1);
  CheckListBox1->setItemDelegate(meanings_);
  CheckListBox1->setMinimumWidth(480);

  auto* grid = new QGridLayout(this);
  grid->addWidget(CheckListBox1, 0, 0, 9, 1);
  grid->addWidget(Button2, 0, 1);
  grid->addWidget(Button3, 1, 1);
  grid->addWidget(Button4, 2, 1);
  grid->addWidget(Label1, 3, 1);
  grid->addWidget(Edit1, 4, 1);
  grid->addWidget(Label2, 5, 1);
  grid->addWidget(ComboBox1, 6, 1);
  grid->setRowStretch(7, 1);  // the buttons keep together, "OK" at the foot
  grid->addWidget(Button1, 8, 1);
  resize(700, 560);

  // itemChanged also fires for changes made by code, so such code must set filling_ first or each
  // entry would cause its own update.
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) CheckListBox1ClickCheck(item);
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1CloseUp(index); });
}

// Catches db_error alone. The caller then goes on after the call, so a step that needs success
// must test a flag, like done in Button1Click.
template <class F>
void Tsel_res_frm::guarded(F work) {
  try {
    work();
  } catch (const db::db_error& e) {
    db::show_message("Select Results", e.what());
  }
}

// Spontaneous shows, such as a restore from minimised, do not rebuild the list.
void Tsel_res_frm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void Tsel_res_frm::FormShow() {
  Button3->setEnabled(!gis_mode);
  Button4->setEnabled(!gis_mode);
  // Button1Click takes "?" for no name, so a name typed at an earlier opening does not store
  // another list.
  Edit1->setText(QStringLiteral("?"));
  fill_stored_lists();
  fill_result_list();
}

// Entries read "number:name", for example "3:basic", and ComboBox1CloseUp takes the number back
// from before the first colon. The first entry must stay without a colon.
void Tsel_res_frm::fill_stored_lists() {
  ComboBox1->clear();
  ComboBox1->addItem(current_selection);
  guarded([this] {
    auto c = con().query(
        "select item_ix || ':' || coalesce(listname, '') as liste from GVORSLT_LISTS order by item_ix");
    while (c.next()) ComboBox1->addItem(q(c.as_string("liste")));
  });
  ComboBox1->setCurrentIndex(0);
}

// An item is in the list from its construction, so without filling_ the setters below would write
// to the database. hints keeps the order of the entries, since a skipped row adds to neither.
void Tsel_res_frm::fill_result_list() {
  filling_ = true;
  CheckListBox1->clear();
  hints.clear();
  guarded([this] {
    submodel_switches on = read_submodel_switches();
    auto c = con().query(
        "select RESULTAT, AUSWAHL, RESULTNR, REMARK, UNIT from GVO_RSLT where RESULTNR > 0 order by RESULTAT");
    const QFontMetrics metrics(CheckListBox1->font());
    meanings_->code_width = 0;
    while (c.next()) {
      std::string remark = c.as_string("REMARK");
      if (!result_row_shown(remark, on)) continue;
      auto* item = new QListWidgetItem(q(c.as_string("RESULTAT")), CheckListBox1);
      item->setData(result_meaning_role, q(result_meaning(remark, c.as_string("UNIT"))));
      meanings_->code_width = std::max(meanings_->code_width, metrics.horizontalAdvance(item->text()));
      hints.push_back(trimmed(remark));
      item->setToolTip(q(hints.back()));
      bool selected = trimmed(c.as_string("AUSWAHL")) == "*";
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
      // The row stays ticked but cannot be changed; Button1Click later recognises it by the
      // missing enabled flag.
      if (gis_mode && selected) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
  });
  filling_ = false;
}

// Unselected is written as a blank, which the "invert" statements look for.
void Tsel_res_frm::CheckListBox1ClickCheck(QListWidgetItem* item) {
  guarded([&] {
    con().exec("update GVO_RSLT set AUSWAHL = ? where RESULTAT = ?",
               {item->checkState() == Qt::Checked ? "*" : " ", s(item->text())});
  });
}

// Only rows of submodels that are switched on are marked; rows not listed keep what they had.
void Tsel_res_frm::Button2Click() {  // "all"
  filling_ = true;
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Checked);
  filling_ = false;
  guarded([] {
    con().exec("update GVO_RSLT set AUSWAHL = '*' where " + shown_rows_sql(read_submodel_switches()));
  });
}

// Unlike "all", this also clears rows that the list does not show.
void Tsel_res_frm::Button3Click() {  // "none"
  filling_ = true;
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
  filling_ = false;
  guarded([] { con().exec("update GVO_RSLT set AUSWAHL = ' ' where RESULTNR > 0"); });
}

void Tsel_res_frm::Button4Click() {  // "invert"
  filling_ = true;
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    QListWidgetItem* item = CheckListBox1->item(i);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  filling_ = false;
  guarded([] {
    db::connection c = con();
    db::transaction tx(c);  // the transient "#" never outlives the statements
    // "#" keeps the old marks apart from the new ones. With A "*" and B " ", A becomes "#", B
    // becomes "*", then A becomes " ". Rows not listed can lose a mark here but not gain one.
    c.exec("update GVO_RSLT set AUSWAHL = '#' where AUSWAHL = '*' and RESULTNR > 0");
    c.exec("update GVO_RSLT set AUSWAHL = '*' where AUSWAHL = ' ' and " +
           shown_rows_sql(read_submodel_switches()));
    c.exec("update GVO_RSLT set AUSWAHL = ' ' where AUSWAHL = '#'");
    tx.commit();
  });
}

void Tsel_res_frm::ComboBox1CloseUp(int index) {
  if (index < 0) return;
  QString entry = ComboBox1->itemText(index);
  int colon = entry.indexOf(QLatin1Char(':'));
  if (colon < 0) return;  // "current selection"
  bool ok = false;
  long long list_ix = entry.left(colon).toLongLong(&ok);
  if (!ok) return;
  // Clearing first makes the stored list replace the selection and not add to it; the refill at
  // the end brings the ticks in line with the table.
  Button3Click();
  guarded([&] {
    con().exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR in "
               "(select resultnr from GVORSLT_SELECTION where list_ix = ?)",
               {list_ix});
  });
  fill_result_list();
}

void Tsel_res_frm::Button1Click() {  // "OK"
  // Set only after the commit, so a database error leaves the dialog open.
  bool done = false;
  guarded([&] {
    db::connection c = con();
    db::transaction tx(c);
    std::string name = trimmed(s(Edit1->text()));
    // The list is copied from the rows marked "*", so it must be stored before the marks are
    // cleared below. last_insert_id is fetched before the second insert and ties the copied rows
    // to the new list.
    if (name != "?") {
      c.exec("insert into GVORSLT_LISTS (listname) values (?)", {name});
      long long list_ix = c.last_insert_id();
      c.exec("insert into GVORSLT_SELECTION (list_ix, resultnr) "
             "select ?, RESULTNR from GVO_RSLT where AUSWAHL = '*'",
             {list_ix});
    }
    // Exactly the checked entries stay marked; in map mode without the
    // entries that were selected before.
    c.exec("update GVO_RSLT set AUSWAHL = ' '");
    for (int i = 0; i < CheckListBox1->count(); ++i) {
      QListWidgetItem* item = CheckListBox1->item(i);
      if (item->checkState() == Qt::Checked)
        c.exec("update GVO_RSLT set AUSWAHL = '*' where RESULTAT = ?", {s(item->text())});
    }
    // Disabled entries are ticked and were marked again by the loop above. With A disabled and B
    // newly ticked, only B stays "*".
    if (gis_mode) {
      for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem* item = CheckListBox1->item(i);
        if (!(item->flags() & Qt::ItemIsEnabled))
          c.exec("update GVO_RSLT set AUSWAHL = ' ' where RESULTAT = ?", {s(item->text())});
      }
    }
    tx.commit();
    done = true;
  });
  if (done) accept();
}

// Made on demand because a QWidget needs an existing QApplication.
Tsel_res_frm& result_selection_dialog() {
  if (!sel_res_frm) sel_res_frm = std::make_unique<Tsel_res_frm>();
  return *sel_res_frm;
}

void show_result_selection() {
  Tsel_res_frm& dlg = result_selection_dialog();
  dlg.gis_mode = false;
  // A window opened beside a modal one (the run-options dialog) would take
  // no input: it then waits like its opener.
  if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != &dlg) {
    db::exec_dialog(dlg, db::answer::ok);
    return;
  }
  // A dialog that is already visible gets no new show event and keeps its list; the next two calls
  // bring it to the front.
  dlg.show();
  dlg.raise();
  dlg.activateWindow();
}

// Any answer but ok gives false, yet marks written by clicks stay in the table unless the caller
// restores them.
bool exec_result_selection(bool map_mode) {
  Tsel_res_frm& dlg = result_selection_dialog();
  dlg.gis_mode = map_mode;
  const db::answer a = db::exec_dialog(dlg, db::answer::ok);
  dlg.gis_mode = false;
  return a == db::answer::ok;
}

// Takes the raw value, so NULL stays distinct from a blank, and the rowid, so rows with equal
// codes stay apart.
std::vector<result_mark> read_result_marks(const db::connection& c) {
  std::vector<result_mark> marks;
  db::cursor rows = c.query("select rowid, AUSWAHL from GVO_RSLT");
  while (rows.next()) marks.push_back({rows.value(0).integer(), rows.value(1)});
  return marks;
}

// Rows added since the marks were read keep their AUSWAHL. Database errors go to the caller, as
// nothing is caught here.
void restore_result_marks(const db::connection& c, const std::vector<result_mark>& marks) {
  db::transaction tx(c);
  for (const result_mark& m : marks) c.exec("update GVO_RSLT set AUSWAHL = ? where rowid = ?", {m.auswahl, m.row});
  tx.commit();
}
