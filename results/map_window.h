#pragma once
// "MapView" (`TKarte`, one instance in `Karte`): a region's shapefile from
// the data path, its patches coloured by patch, plot or soil, or by classes
// of the value a regional selection wrote into the attribute table (`WERT`),
// with a legend whose colours can be changed, labels, zoom, pan, picking
// with the patch's group highlighted, the way back to the plot and to the
// soil, a PNG snapshot, and the door to the region window.
//
// The attribute table is read anew at every drawing and never kept open:
// the region window writes `WERT` into it between drawings.
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/map.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

// The patch last picked.
struct Tpatrec {
  int patch = 0;          // the shape's ID
  std::string boden;      // soil
  std::string gebiet;     // region (the data set)
  std::string parzelle;   // plot
  std::string wetter;     // weather station
  double r_faktor = 0;
  double flaeche = 0;     // area
  bool valid = false;     // a patch has been picked
};

// One legend entry; `nr` 0 is the head.
struct Tgisleg_rec {
  int nr = 0;
  std::string name;
  int color = 0;  // 0x00BBGGRR
};

// The class colours of result maps, classes 1 to 8, as the user chose them;
// a class without a choice takes its place on the ordered colour ramp. A
// choice holds for the rest of the program run.
extern std::array<std::optional<int>, 8> result_class_colors;
// The colour (0x00BBGGRR) of class r (1-based) of n classes of a result map.
int result_class_color(int r, int n);

class TKarte : public QWidget {
  Q_OBJECT

 public:
  explicit TKarte(QWidget* parent = nullptr);
  ~TKarte() override;

  // ---- fields set by the openers
  std::string data_path;   // where shapefiles are found
  std::string shp_fname;   // the shapefile (data path + name once built)
  std::string dbf_file;    // its attribute table
  std::string rfieldname;  // the classified field
  int nrec = 0;            // number of classes
  int sfld = -1;           // index of `rfieldname` in the table
  bool result_map = false;
  bool result_mode = false;
  bool show_values = false;
  std::string res_name;
  bool gis_mode = false;
  bool call_plot_select = false;
  Tpatrec patrec;
  std::vector<Tgisleg_rec> gisleg;  // head first

  void shapesClick();
  void InitializeMap();
  void rendermap();
  // The post-construction state: legend head only, no shapefile, every
  // field as made. The region window calls it before a new series of
  // result maps instead of making the window anew.
  void reset();

  void pick(QPointF map_point);     // a click on the map in select mode
  void find_item();                 // "find item"
  void legend_click(int row);       // a click on a colour cell (row 1 = class 1)
  void snapshot_click();            // "snapshot"
  void to_database();               // "-> database"
  void soil_double_click();         // double click on "soil"
  void region_click();              // "GORVO  region"
  // The region window's "show map": the classes of `WERT` under the
  // attribute's name, the patch in the search box.
  void show_result_map(const std::string& attribute, const std::string& patch);

  // The value of `field` for shape `s` (its record of the table); "" when
  // there is none.
  std::string value_of(int s, const std::string& field) const;

  // ---- controls
  gorvo::platform::MapCanvas* Map1;
  QComboBox* shapes;
  QComboBox* selcat;            // "highlight on select:"
  QLabel* legend_title;         // what the legend classifies: the attribute and its unit
  QTableWidget* StringGrid1;    // legend: "ITEM", "COLOR"; a result map adds the row "no value"
  QSpinBox* Edit1;              // class count 2..5; the spin box's arrows are the up-down
  QSpinBox* UpDown1;            // the same spin box
  QLabel* Label3;               // "class break count"
  QLineEdit* Edit3;             // search text
  QLabel* Panel2;
  QLabel* Label1;               // "patch "
  QLabel* Label9;               // "region"
  QLabel* Label10;              // "plot"
  QLabel* Label4;               // "soil"
  QLabel* Label2;               // the value
  QToolButton* zoom_button;
  QToolButton* select_button;
  QToolButton* pan_button;
  QPushButton* end_button;
  QPushButton* snapshot_button;
  QPushButton* database_button;
  QPushButton* full_button;
  QPushButton* find_button;
  QPushButton* labels_button;
  QPushButton* region_button;
  QLabel* Image1;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void read_table();
  void fill_legend_grid();
  std::string result_legend_title() const;
  void set_mode_button(QToolButton* pressed, bool down);
  void select_group(const std::string& value);
  gorvo::platform::ShapeLayer layer_;
  bool have_layer_ = false;
  std::vector<std::string> fields_;                // of the attribute table
  std::vector<std::vector<std::string>> records_;  // its texts, record by record
  std::map<int, int> chosen_colors_;               // attribute maps: row → colour
};

extern TKarte* Karte;

// Makes the map window, guarded: without it (no map support) the program
// runs on and the map doors stay disabled. Returns Karte (or nullptr). The
// region window's map hooks are filled when the window exists.
TKarte* create_map_window(QWidget* parent);

// The plot workbench's shapefile node: the map of `shape_name` in the data
// path, coloured by attribute, with the class count hidden. False when the
// program has no map window.
bool open_map_window(const std::string& data_path, const std::string& shape_name);

inline constexpr const char* map_caption = "MapView";
inline constexpr const char* no_dbf_text = "no connection to dbf-file";
inline constexpr const char* no_shape_text = "no shape";
inline constexpr int no_value_code = -99;
inline constexpr const char* no_value_text = "no value";
