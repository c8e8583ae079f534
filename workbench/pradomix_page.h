#pragma once
// The page "Pradomix" of the parameter editor: the grassland populations of
// the outside grassland library with their litter kinds and species, a new
// population together with the crop row that sows it, and the species
// window for checking the species' parameters.
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class Tpradomix_page : public QWidget {
  Q_OBJECT

 public:
  explicit Tpradomix_page(QWidget* parent = nullptr);

  void PradomixShow();
  void pdx_crop_LCBCloseUp(int index);
  void Edit_3Change();
  void B_new_cropClick();  // "define new"
  void Button2Click();     // "check species parameters"
  // Stores species row `row` of the grid (a new one is inserted); an unknown
  // species name is refused. False when nothing was stored.
  bool store_species_row(int row);
  void add_species_row();

  // The population shown, when there is one.
  std::optional<long long> population() const;

  // Called after "define new" added its crop row, so that the editor's crop
  // grid shows it.
  std::function<void()> crops_changed;

  QComboBox* pdx_crop_LCB;
  QComboBox* litter_green;
  QComboBox* litter_straw;
  QComboBox* litter_root;
  QLineEdit* Edit_3;
  QPushButton* B_new_crop;
  QPushButton* Button2;
  QPushButton* add_row;
  QTableWidget* pdx_crop;  // Name, abundance, alias; row data: pdx_crop.id

 private:
  void read_populations(std::optional<long long> select);
  void show_species();
  void store_litter(QComboBox* box, const char* column);
  bool filling_ = false;
  QStringList species_names_;  // the species column's pick list
};
