#pragma once
// The program's paths and model switches: the settings model that loads and
// stores them (Software\gorvo and Software\gorvo\switches) and builds the
// run-switch tokens of the plot workbench's run lines, and the window
// "GORVO  settings " (`frm_settings`) that shows it. The main window loads
// and saves the settings at every showing, so both groups and all values
// exist after the first start; a double click on its logo opens the window.
#include <QDialog>
#include <QPointer>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

// One value of the switches group. The table is in the order in which the
// values are written and their tokens appended to `run_switches`.
struct switch_setting {
  enum kind_t { check, text, number };
  const char* name;     // the stored value
  const char* control;  // objectName of the control showing it
  kind_t kind;
  const char* caption;  // check box caption, or the label of the edit
  const char* off;      // run-switch tokens of a check box ("" for none)
  const char* on;
};
std::span<const switch_setting> switch_settings();

// " " + " " + token for every check box of the table, after the last save;
// empty before the first.
extern std::string run_switches;

// One string value of the switches group (the group is created when missing).
// A settings file that cannot be written is reported, never fatal.
void write_switch(const std::string& name, const std::string& value);

class settings_model {
 public:
  // Software\gorvo
  std::string ppath, database, provider, dpath;
  // The address of the program's web site (news, updates, parameter pages,
  // documents); "" when there is none.
  std::string web_base;
  // One text per row of switch_settings(): "1"/"0" for check boxes.
  std::vector<std::string> values;
  // The switches group was missing at the last load.
  bool new_gorvo = false;

  settings_model();

  // Missing or empty texts take the defaults of the settings (a path or
  // database part without one reads "?"); a check box is on only for a
  // stored 1; a missing switches group gives every switch its default.
  void load();

  // Writes both groups (`rpath` = `dpath`) and builds `run_switches`. When a
  // number field holds no whole number, nothing is written and the message
  // is returned; so is the reason a write failed.
  std::optional<std::string> save();

  std::string& value(std::string_view name);  // the row of that name (any case)
  const std::string& value(std::string_view name) const;
};

class Tfrm_settings : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrm_settings(QWidget* parent = nullptr);

  // Loads the settings into the controls (every showing does it).
  void read_registry();
  // "save": stores the controls and closes; a number that is no whole number
  // shows the conversion message and keeps the window open, nothing written.
  void saveClick();

  settings_model model;

  QLineEdit* ppath = nullptr;
  QLineEdit* database = nullptr;
  QLineEdit* provider = nullptr;
  QLineEdit* dpath = nullptr;
  QLineEdit* web_base = nullptr;
  QPushButton* save_button = nullptr;  // "save"
  QPushButton* esc_button = nullptr;   // "esc"
  QPushButton* Button1 = nullptr;      // "go for it" (update hints)
  // The objectName of the control that takes the focus when the window is
  // shown next; "" for none.
  std::string focus_on_show;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void to_controls();
  void from_controls();
  std::vector<QWidget*> switch_controls_;  // one per row of switch_settings()
};

// The window, made at its first opening (a child of the main window) and
// kept; null before that.
extern QPointer<Tfrm_settings> frm_settings;
Tfrm_settings& settings_window();
// Shows the window (double click on the main window's logo).
void open_settings_window();
// Shows the window with the focus on the control of the switch `control`
// (objectName), from a window that explains the switch. Runs as a modal
// dialog, so that it takes input also above another modal window.
void open_settings_window_at(const std::string& control);

// The main window's showing loads and saves the settings without showing
// the window; the program calls this once at start-up.
void connect_settings_window();

inline constexpr const char* settings_caption = "GORVO  settings ";
