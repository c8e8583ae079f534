#pragma once
// "species parametrisation" (`TForm_2`, one instance in `Form_2`): one row of
// `pradomix_par` (the species of the grassland-population model) in five
// panels, each with its own save button, and the making of a new species.
// Also the small name dialog `Tfrm_get_a_name` used by the parameter editor.
#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm_2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_2(QWidget* parent = nullptr);
  ~TForm_2() override;

  // The species id to show on activation, or "*" for the first by name.
  std::string selname = "*";

  void FormActivate();
  // Shows the species `art_id` in all five panels; a save made before is
  // forgotten, so that its panel never carries one species' values into
  // another.
  void getSpeciesPar(long long art_id);
  void DBLookupComboBox1CloseUp(int index);
  void cb_editClick(bool on);
  void Edit4Change();
  void Button3Click();  // "create new"

  struct box {
    const char* column;
    QLineEdit* edit;
    QString caption;
  };
  struct panel {
    QGroupBox* group;
    QPushButton* save;
    std::vector<box> boxes;
  };
  enum panel_ix { mortality, recruitment, growth, geometry, competition };
  // Saves one panel into the row `gmp` stands on, when that row is the
  // species in "item"; otherwise nothing happens.
  void save_panel(panel_ix which);

  // The line edit of a column (nullptr when no box shows it).
  QLineEdit* box_of(const std::string& column) const;

  // ---- controls
  QLineEdit* item;
  QLabel* Label_item;
  QComboBox* DBLookupComboBox1;  // species by name, data = art_id
  QLineEdit* Edit4;              // "name"
  QPushButton* Button3;          // "create new"
  QPushButton* Button1;          // "close"
  QCheckBox* cb_edit;            // "edit data "
  QCheckBox* annual;
  QCheckBox* biannual;
  QCheckBox* perennial;
  QCheckBox* nfix;
  panel panels[5];
  QPushButton* mort_save;
  QPushButton* estab_save;
  QPushButton* growth_save;
  QPushButton* geom_save;
  QPushButton* compet_save;

  // The species row that the save buttons write into (`gmp`).
  std::optional<long long> gmp;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void read_names();
  void show_save_buttons(const QString& caption);
  bool names_read_ = false;
};

extern TForm_2* Form_2;

// Shows the species window (made on first use, as a window of `parent`) with
// `selname`; usable while `parent` is modal.
TForm_2& show_species_window(QWidget* parent, const std::string& selname);

// Asks for a name: the caller sets the caption, the label, the box's text and
// the two button captions, runs it and reads last_button (1: the first
// button closed it, 2: the second, or any other way) and the box's text.
class Tfrm_get_a_name : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrm_get_a_name(QWidget* parent = nullptr);

  // Sets everything up, runs the dialog modally and returns last_button.
  int ask(const QString& caption, const QString& label, const QString& text, const QString& first,
          const QString& second);

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QPushButton* Button2;
  int last_button = 2;
};

extern Tfrm_get_a_name* frm_get_a_name;
