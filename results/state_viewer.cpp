/*
 * Shows the stored states of one status catalogue, with the plots in a list and one record at a
 * time in four grids. FormActivate clears the window and reads the record count and the plot
 * names. A double click searches the plot's first record, and read_and_show loads it into r, fills
 * the grids and sets the arrow buttons from stc_prev and stc_next. The arrows hand those numbers
 * back to read_and_show. filename must be set before the dialog is shown, because showing it
 * already reads the file.
 */
#include "results/state_viewer.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "frame/model_utils.h"
#include "frame/status_catalogue.h"
#include "platform/dialogs.h"
#include "run_windows/run_window.h"
#include "widgets/window_guard.h"
#include "widgets/workbench_door.h"

namespace platform = gorvo::platform;

// Null except while show_state_viewer runs, so test it before use.
TST_View* ST_View = nullptr;

namespace {

const char* const caption = "Stat_View";

QString q(const std::string& s) { return QString::fromStdString(s); }

QString number(double v) { return q(shortest_general_format(v)); }
QString number(int v) { return QString::number(v); }

// The minimum size shows every row and column without scrolling: for StringGrid1, 5 heads of 72
// pixels give 360 in width and 20 rows of 20 give 400 in height, plus frame, scroll bar and head.
QTableWidget* grid(const char* name, int rows, const QStringList& heads, int column_width) {
  auto* g = new QTableWidget(rows, static_cast<int>(heads.size()));
  g->setObjectName(QString::fromLatin1(name));
  g->setProperty("gvoClass", QStringLiteral("TStringGrid"));
  g->setHorizontalHeaderLabels(heads);
  g->verticalHeader()->hide();
  g->verticalHeader()->setDefaultSectionSize(20);
  g->horizontalHeader()->setDefaultSectionSize(column_width);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::NoSelection);
  int width = 2 * g->frameWidth() + column_width * static_cast<int>(heads.size());
  g->setMinimumWidth(width + g->verticalScrollBar()->sizeHint().width());
  g->setMinimumHeight(2 * g->frameWidth() + g->horizontalHeader()->sizeHint().height() + 20 * rows);
  return g;
}

// Reuses an existing item, so walking through records only changes texts; the table owns the items
// given to setItem.
void put(QTableWidget* g, int row, int col, const QString& text) {
  if (auto* item = g->item(row, col)) {
    item->setText(text);
    return;
  }
  g->setItem(row, col, new QTableWidgetItem(text));
}

void empty_grid(QTableWidget* g) {
  for (int row = 0; row < g->rowCount(); ++row)
    for (int col = 0; col < g->columnCount(); ++col) put(g, row, col, QString());
}

QString yes_no(bool set) { return set ? QStringLiteral(" Y") : QStringLiteral("N"); }

// Returns nothing, so a result has to leave work through a captured reference, as compressed does
// in Button4Click.
template <class F>
void guarded(F work) {
  run_guarded(caption, work);
}

}  // namespace

TST_View::TST_View(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ST_View"));
  setProperty("gvoClass", QStringLiteral("TST_View"));
  setWindowTitle(QString::fromLatin1(caption));

  Label1 = new QLabel;
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Label2 = new QLabel;
  Label2->setObjectName(QStringLiteral("Label2"));
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setProperty("gvoClass", QStringLiteral("TListBox"));
  // Sorted by name and not in file order, which is why ListBox1DblClick looks a plot up by its
  // text and not by its row.
  ListBox1->setSortingEnabled(true);
  ListBox1->setMaximumWidth(140);
  ListBox1->setToolTip(QStringLiteral("double click: the first state of the plot"));

  // The row counts are tied to show_record: 20 layers, 6 zones and a row of kinds, 17 crop values,
  // 7 record values. A value added there needs a row here.
  StringGrid1 = grid("StringGrid1", 20, {"layer", "TEMP", "MOIST", "NH4-N", "NO3-N"}, 72);
  StringGrid2 = grid("StringGrid2", 7, {"layer", "C_OMa", "C_OMs", "OPM1", "OPM2", "OPM3", "OPM4", "OPM5", "OPM6"}, 66);
  StringGrid3 = grid("StringGrid3", 17, {"PARM", "VALUE"}, 92);
  StringGrid4 = grid("StringGrid4", 7, {"PARM", "VALUE"}, 92);

  Button1 = new QPushButton(QStringLiteral("<<<<<"));
  Button2 = new QPushButton(QStringLiteral(">>>>>"));
  Button3 = new QPushButton(QStringLiteral("OK"));
  Button4 = new QPushButton(QStringLiteral("compress file"));
  for (auto [b, name] : {std::pair{Button1, "Button1"}, {Button2, "Button2"}, {Button3, "Button3"}, {Button4, "Button4"}}) {
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("gvoClass", QStringLiteral("TButton"));
    // Push buttons in a QDialog are auto-default, and Enter would press one of them.
    b->setAutoDefault(false);
  }

  auto* left = new QVBoxLayout;
  left->addWidget(Label2);
  left->addWidget(ListBox1, 1);

  auto* small = new QHBoxLayout;
  small->addWidget(StringGrid3);
  small->addWidget(StringGrid4, 0, Qt::AlignTop);
  small->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(StringGrid2);
  right->addLayout(small, 1);

  auto* record = new QGroupBox(QStringLiteral("Stat-Record"));
  record->setObjectName(QStringLiteral("GroupBox1"));
  auto* grids = new QHBoxLayout(record);
  grids->addWidget(StringGrid1);
  grids->addLayout(right, 1);

  auto* middle = new QHBoxLayout;
  middle->addLayout(left);
  middle->addWidget(record, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  buttons->addWidget(Button4);
  buttons->addWidget(Button3);

  auto* all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addLayout(middle, 1);
  all->addLayout(buttons);

  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ListBox1DblClick(item); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

void TST_View::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// Also run after a compress. The clearing comes before the guarded read, so a file that cannot be
// read leaves empty grids and not the states shown earlier.
void TST_View::FormActivate() {
  Label1->setText(q(filename));
  ListBox1->clear();
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  for (QTableWidget* g : {StringGrid1, StringGrid2, StringGrid3, StringGrid4}) empty_grid(g);
  guarded([this] {
    // The count includes the header: 11 gives "10 records", numbered 1 to 10.
    n_rec = stc_size(filename);
    Label2->setText(QString::number(n_rec - 1) + QStringLiteral(" records"));
    for (const stc_list_entry& chain : stc_list(filename)) ListBox1->addItem(q(chain.name));
  });
}

// When stc_read throws, the rest is skipped, so r, the grids and the buttons keep the previous
// record. stc_next and stc_prev are looked at after the read because they must belong to this
// record; a value of 0 or less disables its arrow.
void TST_View::read_and_show(int recno) {
  guarded([&] {
    r = stc_read(filename, recno);
    show_record();
    Button2->setEnabled(stc_next > 0);
    Button1->setEnabled(stc_prev > 0);
  });
}

void TST_View::ListBox1DblClick(QListWidgetItem* item) {
  if (!item) return;
  const std::string name = item->text().toStdString();
  guarded([&] {
    // The first record of the plot, or the last of the file when none has it.
    int found = n_rec - 1;
    // Record 0 is the header, so the search starts at 1. The records read here are dropped, and
    // read_and_show reads the hit again into r.
    for (int i = 1; i < n_rec; ++i) {
      if (stc_read(filename, i).schlag.str() == name) {
        found = i;
        break;
      }
    }
    // With the header alone n_rec is 1, found is 0 and nothing is shown.
    if (found >= 1) read_and_show(found);
  });
}

void TST_View::Button2Click() { read_and_show(stc_next); }

void TST_View::Button1Click() { read_and_show(stc_prev); }

// The arrays of r count from 1 and the grid rows from 0, so layer 20 goes to row 19. The recno
// line takes stc_recno and not a field of r, so this must follow the stc_read that filled r.
void TST_View::show_record() {
  for (int i = 1; i <= 20; ++i) {
    put(StringGrid1, i - 1, 0, number(i));
    put(StringGrid1, i - 1, 1, number(r.botem[i]));
    put(StringGrid1, i - 1, 2, number(r.bofeu[i]));
    put(StringGrid1, i - 1, 3, number(r.amn[i]));
    put(StringGrid1, i - 1, 4, number(r.nin[i]));
  }
  for (int z = 1; z <= 6; ++z) {
    put(StringGrid2, z - 1, 0, number(z));
    put(StringGrid2, z - 1, 1, number(r.aos[z]));
    put(StringGrid2, z - 1, 2, number(r.sos[z]));
    // k = 1 lands in column 3, headed OPM1, and k = 6 in column 8, headed OPM6.
    for (int k = 1; k <= 6; ++k) put(StringGrid2, z - 1, 2 + k, number(r.ops[k].amount[z]));
  }
  // The seventh row is no zone: it shows the kind of each OPM entry, and columns 1 and 2 stay
  // empty.
  put(StringGrid2, 6, 0, number(7));
  for (int k = 1; k <= 6; ++k) put(StringGrid2, 6, 2 + k, number(r.ops[k].kind));

  const std::pair<const char*, QString> crop[] = {
      {"PNR", number(r.pnr)},           {"veganf", number(r.veganf)},       {"vegend", number(r.vegend)},
      {"tempanf", number(r.tempanf)},   {"dbgmax", number(r.dbgmax)},       {"matanf", number(r.matanf)},
      {"wutief", number(r.wutief)},     {"bedgrd", number(r.bedgrd)},       {"bestho", number(r.bestho)},
      {"apool", number(r.apool)},       {"nvirt", number(r.nvirt)},         {"maxpflent", number(r.maxpflent)},
      {"kumpflent", number(r.kumpflent)}, {"legans", yes_no(r.legans)},     {"mtna", number(r.mtna)},
      {"besruh", yes_no(r.besruh)},     {"forts", number(r.forts)},
  };
  int row = 0;
  for (const auto& [name, text] : crop) {
    put(StringGrid3, row, 0, QString::fromLatin1(name));
    put(StringGrid3, row++, 1, text);
  }
  const std::pair<const char*, QString> head[] = {
      {"daynr", number(r.tag)},   {"year", number(r.jahr)},       {"plot", q(r.schlag.str())},
      {"snow", number(r.snow)},   {"speisch", number(r.speisch)}, {"szep", number(r.szep)},
      {"recno", number(stc_recno)},
  };
  row = 0;
  for (const auto& [name, text] : head) {
    put(StringGrid4, row, 0, QString::fromLatin1(name));
    put(StringGrid4, row++, 1, text);
  }
}

// GVOmain may be null, and the compress then goes ahead. compressed stays false when the work
// throws, so the window is reread only after the call returned true.
void TST_View::Button4Click() {
  if (GVOmain && GVOmain->running) {
    platform::show_message(caption, run_under_way_text);
    return;
  }
  bool compressed = false;
  guarded([&] { compressed = stc_compress_reported(filename); });
  if (compressed) FormActivate();
}

void TST_View::Button3Click() { accept(); }

void show_state_viewer(const std::string& filename) {
  TST_View view(workbench_windows().main_window());
  view.filename = filename;
  // Declared after view and so destroyed before it: ST_View is null again, even after an
  // exception, before the dialog goes.
  struct reach {
    explicit reach(TST_View* v) { ST_View = v; }
    ~reach() { ST_View = nullptr; }
  } while_open(&view);
  platform::exec_dialog(view, platform::answer::ok);
}
