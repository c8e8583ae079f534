#pragma once
// The time courses of picked map objects ("Dynamics", `TGis_dynamics`, one
// instance in `Gis_dynamics`): one line series of one result attribute per
// map object, date against value, over the period the region window hands
// over. The rows of every simulation object linked to the map object go
// into its series. Each new selection of the region window starts the chart
// afresh (`reset`). The legend names each line by its map object, the value
// axis the attribute and its unit, the title its long name.
#include <QWidget>

#include <string>
#include <vector>

class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QRadioButton;
class QValueAxis;

class TGis_dynamics : public QWidget {
  Q_OBJECT

 public:
  explicit TGis_dynamics(QWidget* parent = nullptr);

  // Draws the course of `attribute` of map object `gis_id` of the region
  // `region_key` from `result_table`, "dd.mm.yyyy" bounds included, into
  // the next series.
  void get_data(long long gis_id, int attribute, const std::string& result_table, const std::string& start,
                const std::string& stop, const std::string& region_key);
  // Removes the added series and empties Series1; the next course goes
  // into Series1.
  void reset();

  int ser = 0;  // series drawn since the last reset
  // The series in drawing order (Series1 first).
  std::vector<QLineSeries*> series() const;

  QChartView* diagr = nullptr;
  QLineSeries* Series1 = nullptr;
  QRadioButton* RadioButton1 = nullptr;  // "quarterly"
  QRadioButton* RadioButton2 = nullptr;  // "monthly"
  QRadioButton* RadioButton3 = nullptr;  // "daily"

 private:
  QChart* chart_ = nullptr;
  QCategoryAxis* date_axis_ = nullptr;
  QValueAxis* value_axis_ = nullptr;
  std::vector<QLineSeries*> added_;
  void rescale();
  void name_attribute(int attribute);
};

// The program's window; made by its owner, null while there is none.
extern TGis_dynamics* Gis_dynamics;
TGis_dynamics& gis_dynamics_window();
