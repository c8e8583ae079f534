/*
 * Gives the named controls of a form their tooltips from a database table, and adds the rows the
 * table lacks. get_hints walks the widgets below the form, asks hint_class_of for the class of
 * each, and looks up the row by form, class and control name. A db_error while checking the table,
 * reading, inserting or committing is swallowed, so missing hints do not stop a form.
 */
#include "widgets/hints.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "platform/db.h"
#include "frame/model_utils.h"

namespace platform = gorvo::platform;

namespace {

constexpr const char* hint_classes = "TLabel TEdit TButton TCheckBox TComboBox TDBCheckBox TDBEdit TDBGrid";

// The controls of the form itself: not those of windows it owns, nor the
// parts Qt builds inside its widgets ("qt_..." names).
bool own_control(const QWidget& form, const QWidget& w) {
  return !w.objectName().isEmpty() && !w.objectName().startsWith(QLatin1String("qt_")) && w.window() == &form;
}

}  // namespace

QString hint_class_of(const QWidget& control) {
  const QVariant own = control.property("gvoClass");
  // The property wins over the list below even when it holds an empty text, which makes get_hints
  // pass the control over.
  if (own.isValid()) return own.toString();
  static const std::pair<const char*, const char*> common[] = {
      {"QLabel", "TLabel"},       {"QLineEdit", "TEdit"},         {"QPushButton", "TButton"},
      {"QCheckBox", "TCheckBox"}, {"QComboBox", "TComboBox"}, {"QTableView", "TDBGrid"}};
  // This is the name of the most derived class with its own meta-object, so a Q_OBJECT subclass of
  // QPushButton finds no match below and needs the property.
  const char* qt_class = control.metaObject()->className();
  for (const auto& [qt, gvo] : common)
    if (std::string_view(qt_class) == qt) return QString::fromLatin1(gvo);
  return {};
}

void get_hints(const std::string& form_name, QWidget& form) {
  platform::connection db = platform::main_db();
  try {
    if (!db.is_open() || !db.table_exists("gvo_explain")) return;
  } catch (const platform::db_error&) {
    return;
  }
  const QString classes = QString::fromLatin1(hint_classes);
  // First showings of a new database append a row per control: one commit.
  std::optional<platform::transaction> tx;
  try {
    // If no transaction can be begun, tx stays empty and the loop still runs; only the commit at
    // the end is left out.
    tx.emplace(db);
  } catch (const platform::db_error&) {
  }
  for (QWidget* control : form.findChildren<QWidget*>()) {
    if (!own_control(form, *control)) continue;
    const QString type = hint_class_of(*control);
    if (type.isEmpty() || !classes.contains(type)) continue;
    const std::string name = control->objectName().toStdString();
    try {
      platform::cursor row = db.query(
          "select cName, cHint from gvo_explain where GVOForm = ? and cType = ? and cName = ? order by rowid limit 1",
          {form_name, type.toStdString(), name});
      if (!row.next()) {
        // The new row repeats the name as its hint, which the comparison below takes for "no hint"
        // on later calls until the text is edited.
        db.exec("insert into gvo_explain (GVOForm, cName, cType, cHint) values (?, ?, ?, ?)",
                {form_name, name, type.toStdString(), name});
        continue;
      }
      const std::string hint = trimmed(row.as_string("cHint"));
      if (hint == trimmed(row.as_string("cName")) || hint == "-")
        control->setToolTip(QString());
      else
        control->setToolTip(QString::fromStdString(hint));
    } catch (const platform::db_error&) {
      // One control's failure leaves the others their hints.
    }
  }
  if (tx) {
    try {
      tx->commit();
    } catch (const platform::db_error&) {
    }
  }
}
