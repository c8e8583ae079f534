/*
 * Loads the program's paths and model switches from the settings store into a settings_model,
 * shows them in a dialog and writes them back. The row index of switch_table also addresses
 * settings_model::values and Tfrm_settings::switch_controls_, so the three must stay in step. When
 * the program shows the dialog, load is followed by to_controls; a save runs from_controls and
 * settings_model::save, and closes the dialog if no error came back. That save also builds the
 * global run_switches from the check rows. connect_settings_window runs load and save on a model
 * without a window.
 */
#include "workbench/settings_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/dialogs.h"
#include "platform/settings.h"
#include "workbench/internal_updates.h"
#include "workbench/main_window.h"
#include "frame/model_utils.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

std::string run_switches;
QPointer<Tfrm_settings> frm_settings;

namespace {

using sw = switch_setting;

// A row may be added or moved here alone: the values, the controls and the token order all follow
// from this table. The stored name and the control name can differ in case, as in GWD and gwd, and
// the lookup of a control by objectName is case-sensitive. Tokens count for check rows; save does
// not read them for text and number rows.
constexpr switch_setting switch_table[] = {
    {"lysm", "lysm", sw::check, "lysimeter mode", "L-", "L+"},
    {"VESK", "VESK", sw::check, "SOM turnover with VESK", "", ""},
    {"wait", "wait", sw::check, "wait after simulation step", "W-", "W+"},
    {"stst", "stst", sw::check, "SOM in steady state", "", "SS"},
    {"sgen", "sgen", sw::check, "new soil state on start..............", "S-", "S+"},
    {"prsm", "prsm", sw::check, "presentation mode", "P-", "P+"},
    {"wgen", "wgen", sw::check, "generated climate data", "", ""},
    {"k_prec", "k_prec", sw::check, "raw rainfall data (not yet corrected)", "K-", "K+"},
    {"BD_dynamics", "BD_dynamics", sw::check, "dynamic soil structure", "", ""},
    {"auto_soil", "auto_soil", sw::check, "autofill missing soil parameters", "", ""},
    {"y_end", "y_end", sw::text, "year end", "", ""},
    {"wdmode", "wdmode", sw::text, "hydrology", "", ""},
    {"gdmode", "gdmode", sw::text, "gas diffusion", "", ""},
    {"GWD", "gwd", sw::number, "groundwater depth", "", ""},
    {"outfr", "outfr", sw::number, "output frequency", "", ""},
    {"outfm", "outfm", sw::check, "output in result table", "", ""},
    {"gism", "gism", sw::check, "simulation in GIS mode", "", ""},
};

constexpr const char* unset_text = "?";  // a path or database part with no value at all

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool same_name(std::string_view a, std::string_view b) {
  // With both ends given, std::equal also compares the lengths, so a name does not match a longer
  // one that starts with it. The casts are needed because tolower is undefined for negative char
  // values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                std::tolower(static_cast<unsigned char>(y)); });
}

// The whole trimmed text has to be consumed: " 12 " gives 12, while "12.5" and "12 cm" stop early
// and fail. A leading plus sign and a number too large for int fail as well. After a failure `out`
// may already hold the part that was read, so callers must look at the result first.
bool whole_number(const std::string& text, int& out) {
  const std::string t = trimmed(text);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size();
}

// A settings file that cannot be read gives the reader's fallback: the
// window then shows defaults instead of failing.
template <class F, class T>
T guarded_read(F read, T fallback) {
  // Other exceptions than settings_error pass through to the caller.
  try {
    return read();
  } catch (const settings::settings_error&) {
    return fallback;
  }
}

// A text of the settings: stored and not empty, else its default, else "?".
std::string read_text(std::string_view key, std::string_view name) {
  return guarded_read(
      [&] {
        std::string v = settings::read_string(key, name, "");
        // An empty stored text is treated like a missing one, so a path that was cleared takes its
        // default again at the next load.
        if (v.empty()) v = settings::default_value(key, name);
        return v.empty() ? std::string(unset_text) : v;
      },
      std::string(unset_text));
}

int default_int(std::string_view name) {
  int n = 0;
  // A default that is missing or no whole number counts as 0, which for a check row means off. The
  // choice is made on the result and not on n, which a half-read text may have changed.
  return whole_number(settings::default_value(settings::switches_key, name), n) ? n : 0;
}

}  // namespace

std::span<const switch_setting> switch_settings() { return switch_table; }

// Changes the stored value alone: run_switches and the model of a settings window that is already
// open keep what they had until the next save or load.
void write_switch(const std::string& name, const std::string& value) {
  try {
    settings::write_string(settings::switches_key, name, value);
  } catch (const settings::settings_error& e) {
    platform::show_message(settings_caption, e.what());
  }
}

// ---- the model ----------------------------------------------------------------

settings_model::settings_model() : values(std::size(switch_table)) {}

// The reference points into `values`, so writing through it changes what save stores. An unknown
// name throws instead of adding a row, since rows exist only through switch_table.
std::string& settings_model::value(std::string_view name) {
  for (size_t i = 0; i < std::size(switch_table); ++i)
    if (same_name(switch_table[i].name, name)) return values[i];
  throw std::out_of_range("no switch named " + std::string(name));
}

const std::string& settings_model::value(std::string_view name) const {
  // Dropping const is harmless here: the other overload merely looks the row up, and the result
  // becomes const again on return.
  return const_cast<settings_model*>(this)->value(name);
}

void settings_model::load() {
  const auto key = settings::gorvo_key;
  const auto swk = settings::switches_key;
  // The fallback false is negated too, so a settings file that cannot be read counts as a missing
  // group and the switches take their defaults.
  new_gorvo = !guarded_read([&] { return settings::key_exists(swk); }, false);
  ppath = read_text(key, "ppath");
  database = read_text(key, "database");
  provider = read_text(key, "provider");
  dpath = read_text(key, "dpath");
  // Empty is a value of its own here (no web site), not a "?".
  web_base = guarded_read([&] { return trimmed(settings::read_string(key, "web_base")); }, std::string());
  for (size_t i = 0; i < std::size(switch_table); ++i) {
    const switch_setting& s = switch_table[i];
    const int fallback = default_int(s.name);
    // A missing group reads every default; so does a value that is missing or
    // no whole number.
    auto read_number = [&] { return new_gorvo ? fallback : settings::read_int(swk, s.name, fallback); };
    switch (s.kind) {
      case sw::check:
        // Only a stored 1 is on: a 2 loads unchecked and is saved back as 0.
        values[i] = guarded_read(read_number, fallback) == 1 ? "1" : "0";
        break;
      case sw::number:
        // The number goes through int and back, so the field shows plain digits whatever spelling
        // was stored.
        values[i] = std::to_string(guarded_read(read_number, fallback));
        break;
      case sw::text:
        // With the group missing, the default is taken as it is, even when empty; with the group
        // present, a value that has neither text nor default reads "?".
        values[i] = new_gorvo ? settings::default_value(swk, s.name) : read_text(swk, s.name);
        break;
    }
  }
}

std::optional<std::string> settings_model::save() {
  // Both numbers first: a half-written set of switches would leave the runs
  // with a mix of old and new values.
  std::vector<int> numbers(std::size(switch_table));
  // The loop also keeps the converted numbers for the write below, and the message names the first
  // bad row in table order.
  for (size_t i = 0; i < std::size(switch_table); ++i)
    if (switch_table[i].kind == sw::number && !whole_number(values[i], numbers[i]))
      return "'" + values[i] + "' is not a valid integer value";

  // Each check row adds a blank even when its token is empty. With lysm on and wait off the text
  // starts with two blanks, L+, the blank of VESK, another blank and W-. Code that splits this
  // text has to accept runs of blanks.
  std::string tokens = " ";
  for (size_t i = 0; i < std::size(switch_table); ++i)
    if (switch_table[i].kind == sw::check)
      tokens += std::string(" ") + (values[i] == "1" ? switch_table[i].on : switch_table[i].off);
  run_switches = tokens;

  try {
    // All writes of both groups belong to this batch. An error in one of them jumps to the handler
    // and passes over the commit, so `together` must be declared inside the try block and before
    // the first write.
    settings::batch together;
    const auto key = settings::gorvo_key;
    settings::write_string(key, "ppath", ppath);
    settings::write_string(key, "provider", provider);
    settings::write_string(key, "database", database);
    settings::write_string(key, "dpath", dpath);
    // rpath has no field in the window; whatever was stored under it is replaced by dpath at each
    // save.
    settings::write_string(key, "rpath", dpath);
    settings::write_string(key, "web_base", trimmed(web_base));
    const auto swk = settings::switches_key;
    for (size_t i = 0; i < std::size(switch_table); ++i) {
      const switch_setting& s = switch_table[i];
      switch (s.kind) {
        case sw::check: settings::write_int(swk, s.name, values[i] == "1" ? 1 : 0); break;
        case sw::number: settings::write_int(swk, s.name, numbers[i]); break;
        case sw::text: settings::write_string(swk, s.name, values[i]); break;
      }
    }
    together.commit();
  } catch (const settings::settings_error& e) {
    return std::string(e.what());
  }
  // The commit has created the group, so the model must no longer claim that it is missing.
  new_gorvo = false;
  return std::nullopt;
}

// ---- the window ----------------------------------------------------------------

namespace {

// The switch a hint leads to is shown with the focus frame that a keyboard
// user sees: the style draws it only after focus moved by the keyboard, not
// after a focus given by the program.
void show_focus_on(QWidget& window, QWidget& control) {
  control.setFocus(Qt::ShortcutFocusReason);
  window.setAttribute(Qt::WA_KeyboardFocusChange);
  // If the control already had the focus, setFocus changes nothing, so the repaint that draws the
  // frame is requested here.
  control.update();
}

}  // namespace

Tfrm_settings::Tfrm_settings(QWidget* parent) : QDialog(parent) {
  setObjectName("frm_settings");
  setProperty("gvoClass", "Tfrm_settings");
  setWindowTitle(settings_caption);

  // The objectName given here is more than a label: open_settings_window_at finds the control by
  // it.
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setProperty("gvoClass", "TEdit");
    return e;
  };

  auto* paths = new QGroupBox("paths and database", this);
  auto* pf = new QFormLayout(paths);
  ppath = edit("ppath");
  database = edit("database");
  provider = edit("provider");
  dpath = edit("dpath");
  web_base = edit("web_base");
  web_base->setPlaceholderText("none: the manual shipped with the program, no news or updates");
  web_base->setToolTip("http, https or file address of the folder that holds the web site's pages");
  pf->addRow("prog. path", ppath);
  pf->addRow("database", database);
  pf->addRow("provider", provider);
  pf->addRow("working dir", dpath);
  pf->addRow("web address", web_base);

  auto* switches = new QGroupBox("model switches", this);
  auto* sg = new QGridLayout(switches);
  auto* other = new QGroupBox("model options", this);
  auto* of = new QFormLayout(other);
  int boxes = 0;
  for (const switch_setting& s : switch_table) {
    QWidget* control = nullptr;
    if (s.kind == sw::check) {
      auto* box = new QCheckBox(s.caption, switches);
      box->setObjectName(s.control);
      box->setProperty("gvoClass", "TCheckBox");
      // The caption says less than the switch does.
      if (std::string_view(s.name) == "auto_soil")
        box->setToolTip(
            "on: every run derives field capacity and wilting point of every horizon from its texture, "
            "replacing the values typed on the soil page (the run's messages name each horizon replaced); "
            "off: the typed values hold and only missing ones are estimated");
      // Fills the grid column by column, six boxes to a column: the seventh check row, wgen, has
      // boxes = 6 and lands in row 0 of column 1.
      sg->addWidget(box, boxes % 6, boxes / 6);
      ++boxes;
      control = box;
    } else {
      QLineEdit* e = edit(s.control);
      e->setMinimumWidth(120);
      of->addRow(s.caption, e);
      control = e;
    }
    // One control is added per row, whatever its kind; skipping a row would shift the later
    // controls against `values`.
    switch_controls_.push_back(control);
  }

  auto* hints = new QHBoxLayout;
  hints->addWidget(new QLabel("update hints", this));
  Button1 = new QPushButton("go for it", this);
  Button1->setObjectName("Button1");
  Button1->setProperty("gvoClass", "TButton");
  connect(Button1, &QPushButton::clicked, this, [this] { open_update_window(this); });
  hints->addWidget(Button1);
  hints->addStretch(1);

  auto* buttons = new QDialogButtonBox(this);
  save_button = buttons->addButton("save", QDialogButtonBox::AcceptRole);
  save_button->setObjectName("save");
  save_button->setProperty("gvoClass", "TButton");
  save_button->setDefault(true);
  esc_button = buttons->addButton("esc", QDialogButtonBox::RejectRole);
  esc_button->setObjectName("esc");
  esc_button->setProperty("gvoClass", "TButton");

  auto* right = new QVBoxLayout;
  right->addWidget(other);
  right->addLayout(hints);
  right->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(switches, 1);
  middle->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(paths);
  layout->addLayout(middle);
  layout->addWidget(buttons);
  ppath->setMinimumWidth(420);

  // The button box's accepted signal is left unconnected, because saveClick decides whether the
  // dialog closes: after an error it stays open with the typed values.
  connect(save_button, &QPushButton::clicked, this, [this] { saveClick(); });
  connect(esc_button, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_settings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show event comes from the window system, for example when a minimised window is
  // restored. Loading then would throw away edits that are not saved yet.
  if (!event->spontaneous()) read_registry();
  if (!focus_on_show.empty()) {
    if (QWidget* control = findChild<QWidget*>(QString::fromStdString(focus_on_show))) show_focus_on(*this, *control);
    // The name is used once, so the next ordinary opening does not jump to the same control.
    focus_on_show.clear();
  }
}

void Tfrm_settings::read_registry() {
  model.load();
  to_controls();
}

void Tfrm_settings::saveClick() {
  // The model takes over the typed texts even if the save then fails; the next load replaces them.
  from_controls();
  if (std::optional<std::string> error = model.save()) {
    platform::show_message(settings_caption, *error);
    return;
  }
  accept();
}

void Tfrm_settings::to_controls() {
  ppath->setText(qs(model.ppath));
  database->setText(qs(model.database));
  provider->setText(qs(model.provider));
  dpath->setText(qs(model.dpath));
  web_base->setText(qs(model.web_base));
  // The type of the widget, and not the kind in the table, decides how a value is shown; the index
  // is the row of switch_table.
  for (size_t i = 0; i < switch_controls_.size(); ++i) {
    if (auto* box = qobject_cast<QCheckBox*>(switch_controls_[i]))
      box->setChecked(model.values[i] == "1");
    else if (auto* e = qobject_cast<QLineEdit*>(switch_controls_[i]))
      e->setText(qs(model.values[i]));
  }
}

// Copies the texts as typed. Whether a number field holds a whole number is checked later, in
// settings_model::save.
void Tfrm_settings::from_controls() {
  model.ppath = ppath->text().toStdString();
  model.database = database->text().toStdString();
  model.provider = provider->text().toStdString();
  model.dpath = dpath->text().toStdString();
  model.web_base = web_base->text().toStdString();
  for (size_t i = 0; i < switch_controls_.size(); ++i) {
    if (auto* box = qobject_cast<QCheckBox*>(switch_controls_[i]))
      model.values[i] = box->isChecked() ? "1" : "0";
    else if (auto* e = qobject_cast<QLineEdit*>(switch_controls_[i]))
      model.values[i] = e->text().toStdString();
  }
}

Tfrm_settings& settings_window() {
  // The QPointer turns null when the main window destroys its child, so a later call makes a new
  // window instead of using a dead one.
  if (!frm_settings) frm_settings = new Tfrm_settings(gvo_UIF);
  return *frm_settings;
}

void open_settings_window() {
  Tfrm_settings& w = settings_window();
  w.show();
  w.raise();
  w.activateWindow();
}

void open_settings_window_at(const std::string& control) {
  Tfrm_settings& w = settings_window();
  // Must be set before the dialog runs, because showEvent reads it. A window that is already
  // visible gets no new show event, so the code after the branch sets the focus itself and clears
  // the name.
  w.focus_on_show = control;
  if (!w.isVisible()) {
    platform::exec_dialog(w, platform::answer::cancel);
    return;
  }
  if (QWidget* c = w.findChild<QWidget*>(QString::fromStdString(control))) show_focus_on(w, *c);
  w.focus_on_show.clear();
  w.raise();
  w.activateWindow();
}

void connect_settings_window() {
  // Uses a model of its own, so the controls and edits of an open settings window are not touched.
  // The save after the load writes defaults out as stored values and gives run_switches its first
  // content.
  uif_hooks.on_show = [](Tgvo_UIF&) {
    settings_model model;
    model.load();
    if (std::optional<std::string> error = model.save()) platform::show_message(settings_caption, *error);
  };
}
