#pragma once
// "Stat_View" (`TST_View`, reached through `ST_View` while it is open): the
// plots of one status catalogue, one stored state at a time in four grids
// (layers, organic-matter zones, crop, record), the walk along a plot's
// chain, and the compress of the file. Opened modally for a catalogue by
// `show_state_viewer`; every showing reads the file anew.
#include <QDialog>

#include <string>

#include "frame/state_records.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;

class TST_View : public QDialog {
  Q_OBJECT

 public:
  explicit TST_View(QWidget* parent = nullptr);

  std::string filename;  // the catalogue; set by the opener
  int n_rec = 0;         // records of the file, header included
  statrec r;             // the record shown

  void FormActivate();
  void show_record();
  void ListBox1DblClick(QListWidgetItem* item);
  void Button2Click();  // ">>>>>"
  void Button1Click();  // "<<<<<"
  void Button4Click();  // "compress file"
  void Button3Click();  // "OK"

  // ---- controls
  QLabel* Label1;
  QLabel* Label2;
  QListWidget* ListBox1;
  QTableWidget* StringGrid1;  // layers
  QTableWidget* StringGrid2;  // organic-matter zones
  QTableWidget* StringGrid3;  // crop
  QTableWidget* StringGrid4;  // record
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void read_and_show(int recno);
};

extern TST_View* ST_View;

// Opens the state viewer modally on the catalogue `filename`.
void show_state_viewer(const std::string& filename);

// Text of "not available while a run is under way".
inline constexpr const char* run_under_way_text = "not available while a run is under way";
