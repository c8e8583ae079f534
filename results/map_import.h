#pragma once
// "create GIS support" (`Tfrm_gis_menu`, one instance in `frm_gis_menu`):
// imports a shapefile of map objects for a data set, which makes the data set
// a region. The three files are copied into the data path as "GIS" + data
// set + ".shp"/".shx"/".dbf"; the map objects (`gvo_gsdat`), the simulation
// objects (`gvo_simob`) and their links (`gvo_sob2gis`) are written in one
// transaction, and the three files switched in with it: a failure leaves the
// earlier map of the data set whole. Files cut short, or a table whose
// records are not the shapes one by one, are refused before anything is
// copied. The protocol list reports every step.
#include <QFile>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QFileSystemModel;
class QListWidget;
class QPushButton;
class QTreeView;

class Tfrm_gis_menu : public QWidget {
  Q_OBJECT

 public:
  explicit Tfrm_gis_menu(QWidget* parent = nullptr);
  ~Tfrm_gis_menu() override;

  std::string data_path;  // where the copies go; set by the opener
  std::string gvo_db;     // the data set; set by the opener

  // The folder the tree starts at and shows; its "*.shp" files fill the list.
  void set_root(const std::string& folder);
  void set_directory(const std::string& folder);
  const std::string& directory() const { return dir_; }
  // Chooses a file of the list by name (ignoring case); false when absent.
  bool select_file(const std::string& name);

  void Button1Click();  // "CREATE GORVO_GIS"
  // Called after an import that wrote the region, so that the opener can show
  // the new shapefile.
  std::function<void()> imported;
  // How a file of the shapefile is copied into the data path (tests put in
  // one that fails).
  std::function<bool(const QString& from, const QString& to)> copy_file = [](const QString& from, const QString& to) {
    return QFile::copy(from, to);
  };

  // ---- controls
  QTreeView* DirectoryListBox1;
  QListWidget* FileListBox1;
  QPushButton* Button1;
  QPushButton* Button2;  // "end"
  QListWidget* ListBox1;  // the protocol
  QCheckBox* CheckBox1;   // "aggregate geo indicators; ..."

 private:
  void log(const std::string& line);
  void fill_files();
  bool import(const std::string& base_path, const std::string& base);
  QFileSystemModel* folders_;
  std::string dir_;
};

extern Tfrm_gis_menu* frm_gis_menu;

// Opens the import window on the data path for the data set (trimmed).
void show_gis_import(QWidget* parent, const std::string& data_path, const std::string& data_set);

inline constexpr const char* gis_import_caption = "create GIS support";
inline constexpr const char* import_impossible_text = " IMPORT impossible ";
inline constexpr const char* import_success_text = "!!! IMPORT successful finished !!! ";
