/*
 * Imports a shapefile as the map of a data set: the user picks it in the window, and import copies
 * its three files into the data path and writes its objects to the database. All checks and
 * questions come first, while nothing has been changed. Then the files are copied under temporary
 * names, the rows are written in a transaction, the files are switched in, and only after the
 * commit do the earlier files go; on a failure before that staged_map puts them back. data_path
 * and gvo_db must be set before an import, which show_gis_import does.
 */
#include "results/map_import.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/map.h"
#include "platform/program_end.h"
#include "platform/widget_naming.h"

namespace platform = gorvo::platform;

// Set by show_gis_import, and null again once the window is destroyed.
Tfrm_gis_menu* frm_gis_menu = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// The fields every map-object table must have, in the order they are checked.
const char* const required_fields[] = {"ID",     "PATCH",    "FLAECHE", "BODEN",   "WETTER",
                                       "GEBIET", "PARZELLE", "WERT",    "R_FAKTOR"};

// One map object as read from the attribute table.
struct map_object {
  platform::sql_value id, area, r_faktor, patch;
  std::optional<double> r_value;
  std::string gebiet, plot, climate, soil;
};

// A leading dot starts no extension: "field.v2.shp" gives "field.v2", while ".shp" stays whole.
std::string without_final_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The three files of a new map, copied beside their targets under temporary
// names, then switched in together. Until keep() the earlier files can be put
// back: a failure anywhere leaves the earlier map as it was.
class staged_map {
 public:
  explicit staged_map(std::function<bool(const QString&, const QString&)> copy) : copy_(std::move(copy)) {}
  staged_map(const staged_map&) = delete;
  staged_map& operator=(const staged_map&) = delete;
  // Every way out of import before keep() comes through here; after keep() the list is empty and
  // nothing is undone.
  ~staged_map() { undo(); }

  // False when the copy cannot be made or the target is taken by no file.
  bool stage(const std::string& source, const std::string& target) {
    file f;
    f.target = qs(target);
    // Earlier copies under names that differ only in case would shadow the
    // new one: all of them are moved aside, and the first keeps its name.
    const QFileInfo wanted(f.target);
    for (const QFileInfo& e : wanted.dir().entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
      if (e.fileName().compare(wanted.fileName(), Qt::CaseInsensitive) != 0) continue;
      if (!e.isFile()) return false;
      if (f.earlier.empty()) f.target = e.filePath();
      f.earlier.push_back(e.filePath());
    }
    // Beside the target, so that the later switch is a rename within one folder and no second
    // copy.
    f.temp = f.target + QStringLiteral(".new");
    QFile::remove(f.temp);
    if (!copy_(qs(source), f.temp)) {
      QFile::remove(f.temp);
      return false;
    }
    files_.push_back(std::move(f));
    return true;
  }

  // Moves the earlier files aside and the new ones in; on failure puts
  // everything back and throws.
  void switch_in() {
    // QFile::rename does not overwrite, so a left-over .old is removed and the earlier files are
    // out of the way before the new one takes the name.
    for (file& f : files_) {
      for (const QString& e : f.earlier) {
        QFile::remove(e + QStringLiteral(".old"));
        if (!QFile::rename(e, e + QStringLiteral(".old"))) fail(e);
        // Noted only once the rename has worked: undo() moves back just what has really been
        // moved.
        f.moved_aside.push_back(e);
      }
      if (!QFile::rename(f.temp, f.target)) fail(f.target);
      // Without this mark undo() could delete an earlier file that still stands under the target's
      // name.
      f.switched = true;
    }
  }

  // The new map stays; the earlier files go.
  void keep() {
    for (const file& f : files_)
      for (const QString& e : f.moved_aside) QFile::remove(e + QStringLiteral(".old"));
    files_.clear();
  }

 private:
  struct file {
    QString target, temp;
    std::vector<QString> earlier, moved_aside;
    bool switched = false;
  };

  // `name` may be one of the files' own names, which undo() releases.
  [[noreturn]] void fail(const QString& name) {
    std::runtime_error error("the map file " + ss(name) + " cannot be replaced");
    undo();
    throw error;
  }

  void undo() {
    for (file& f : files_) {
      // The new file must go first, because an earlier one may have to return to the same name.
      if (f.switched) QFile::remove(f.target);
      QFile::remove(f.temp);
      for (const QString& e : f.moved_aside) QFile::rename(e + QStringLiteral(".old"), e);
    }
    files_.clear();
  }

  std::function<bool(const QString&, const QString&)> copy_;
  std::vector<file> files_;
};

}  // namespace

Tfrm_gis_menu::Tfrm_gis_menu(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frm_gis_menu");
  setProperty("gvoClass", "Tfrm_gis_menu");
  setWindowTitle(gis_import_caption);

  folders_ = new QFileSystemModel(this);
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  folders_->setReadOnly(true);
  DirectoryListBox1 = named(new QTreeView(this), "DirectoryListBox1", "TDirectoryListBox");
  DirectoryListBox1->setModel(folders_);
  // Column 0, the name, stays; size, type and date go.
  for (int c = 1; c < folders_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  FileListBox1 = named(new QListWidget(this), "FileListBox1", "TFileListBox");
  Button1 = named(new QPushButton("CREATE GORVO_GIS", this), "Button1", "TButton");
  Button2 = named(new QPushButton("end", this), "Button2", "TButton");
  ListBox1 = named(new QListWidget(this), "ListBox1", "TListBox");
  CheckBox1 = named(new QCheckBox("aggregate geo indicators; WARNING: if yes then observations are NOT properly processed",
                                  this),
                    "CheckBox1", "TCheckBox");

  auto* choose = new QVBoxLayout;
  choose->addWidget(new QLabel("shapefile to be imported", this));
  auto* lists = new QHBoxLayout;
  lists->addWidget(DirectoryListBox1, 1);
  lists->addWidget(FileListBox1, 1);
  choose->addLayout(lists, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  auto* top = new QVBoxLayout(this);
  top->addLayout(choose, 2);
  top->addWidget(CheckBox1);
  top->addLayout(buttons);
  top->addWidget(ListBox1, 2);
  resize(760, 560);

  // Browsing in the tree ends up here; set_directory blocks this signal and does the same work
  // itself.
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) {
              dir_ = platform::normalise_dir(ss(folders_->filePath(current)));
              fill_files();
            }
          });
  connect(Button1, &QPushButton::clicked, this, &Tfrm_gis_menu::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QWidget::close);
}

Tfrm_gis_menu::~Tfrm_gis_menu() {
  // The next show_gis_import then makes a new window and does not use a deleted one.
  if (frm_gis_menu == this) frm_gis_menu = nullptr;
}

void Tfrm_gis_menu::set_root(const std::string& folder) {
  const QString root = qs(platform::normalise_path(folder));
  DirectoryListBox1->setRootIndex(folders_->setRootPath(root));
  set_directory(folder);
}

void Tfrm_gis_menu::set_directory(const std::string& folder) {
  dir_ = platform::normalise_dir(folder);
  const QModelIndex at = folders_->index(qs(dir_));
  if (at.isValid()) {
    // Without the blocker the handler in the constructor would fill the file list a second time.
    // The call at the end is needed in any case, for a folder the model does not know.
    QSignalBlocker quiet(DirectoryListBox1->selectionModel());
    DirectoryListBox1->setCurrentIndex(at);
  }
  fill_files();
}

void Tfrm_gis_menu::fill_files() {
  FileListBox1->clear();
  // QDir's name filters ignore case: "X.SHP" is listed as well.
  const QStringList files =
      QDir(qs(dir_)).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  FileListBox1->addItems(files);
}

bool Tfrm_gis_menu::select_file(const std::string& name) {
  // MatchFixedString compares whole names without regard to case. When nothing is found, the
  // choice stays as it was.
  const QList<QListWidgetItem*> found = FileListBox1->findItems(qs(name), Qt::MatchFixedString);
  if (found.isEmpty()) return false;
  FileListBox1->setCurrentItem(found.front());
  return true;
}

void Tfrm_gis_menu::log(const std::string& line) {
  ListBox1->addItem(qs(line));
  ListBox1->scrollToBottom();
}

void Tfrm_gis_menu::Button1Click() {
  ListBox1->clear();
  QListWidgetItem* chosen = FileListBox1->currentItem();
  if (!chosen || dir_.empty()) return;
  const std::string base = without_final_extension(ss(chosen->text()));
  log("SHAPE=" + base);
  try {
    if (!import(dir_ + base, base)) {
      log(import_impossible_text);
      return;
    }
  } catch (const platform::program_end&) {
    // The end of the program passes on to the caller and is not logged as a failed import.
    throw;
  } catch (const std::exception& e) {
    log(e.what());
    log(import_impossible_text);
    return;
  }
  // The callback is optional and runs only after a successful import.
  if (imported) imported();
}

// False means that nothing was imported, because of the files, the settings or an answer other
// than yes; true, that rows and files are in place.
bool Tfrm_gis_menu::import(const std::string& base_path, const std::string& base) {
  // ---- checks: nothing is copied or written unless all of them pass
  const std::optional<std::string> shp = platform::find_existing(base_path + ".shp");
  const std::optional<std::string> shx = platform::find_existing(base_path + ".shx");
  const std::optional<std::string> dbf = platform::find_existing(base_path + ".dbf");
  if (!shx) {
    log("SHP-file missing");
    return false;
  }
  if (!dbf) {
    log("DBF-file missing");
    return false;
  }
  if (!shp) {
    log("SHP-file missing");
    return false;
  }
  platform::dbase_file table = platform::dbase_file::open(*dbf);
  log(" dbf-file structure: ");
  bool ok = true;
  // The loop does not stop at the first gap, so the log names all the missing fields at once.
  for (const char* f : required_fields) {
    const bool present = table.field_index(f) >= 0;
    log(std::string(f) + (present ? " .. ok" : "...missed"));
    ok = ok && present;
  }
  if (!ok) return false;
  const std::string set = trimmed(gvo_db);
  if (set.empty()) {
    log("no data set chosen");
    return false;
  }
  if (trimmed(data_path).empty()) {
    log("no data path chosen");
    return false;
  }

  // One map object per shape and record: files that disagree do not belong
  // together, or one of them was cut short.
  const platform::ShapeLayer shapes = platform::ShapeLayer::open(*shp);
  if (shapes.count() != table.record_count()) {
    log(platform::file_name(*shp) + " holds " + std::to_string(shapes.count()) + " shapes, but " +
        platform::file_name(*dbf) + " " + std::to_string(table.record_count()) + " records: nothing imported");
    return false;
  }

  // An empty field is null; a text that is no number ends the import while nothing has been copied
  // yet. The message counts records from 1.
  auto number = [&](int r, const char* field) -> platform::sql_value {
    const std::string text = table.read_string(r, field);
    if (text.empty()) return {};
    std::optional<double> v = real_of_text(text, true);
    if (!v) throw platform::dbase_error(std::string(field) + " of record " + std::to_string(r + 1) + ": \"" + text +
                                        "\" is no number");
    return *v;
  };
  std::vector<map_object> objects;
  std::vector<std::string> regions;
  for (int r = 0; r < table.record_count(); ++r) {
    map_object o;
    o.id = number(r, "ID");
    o.area = number(r, "FLAECHE");
    o.r_faktor = number(r, "R_FAKTOR");
    o.patch = number(r, "PATCH");
    if (!o.r_faktor.is_null()) o.r_value = o.r_faktor.real();
    o.gebiet = table.read_string(r, "GEBIET");
    o.plot = table.read_string(r, "PARZELLE");
    o.climate = table.read_string(r, "WETTER");
    o.soil = table.read_string(r, "BODEN");
    // Each region once, in the order of first appearance; names that differ in case are two
    // regions.
    if (std::find(regions.begin(), regions.end(), o.gebiet) == regions.end()) regions.push_back(o.gebiet);
    objects.push_back(std::move(o));
  }
  // All records are in memory now, and the file is closed before it is copied.
  table.close();
  // Regional runs find the plots of a region in the data set of that name.
  for (const std::string& g : regions)
    if (qs(g).compare(qs(set), Qt::CaseInsensitive) != 0)
      log(" WARNING: GEBIET " + g + " is not the data set " + set);

  const platform::connection db = platform::main_db();
  std::vector<std::string> replaced;
  for (const std::string& g : regions) {
    // A region without rows needs neither a question nor a delete. Any answer but yes ends the
    // whole import, also for regions already confirmed, as nothing has been written so far.
    if (!db.query_value("select count(*) from gvo_gsdat where \"range\" = ?", {g}).value().integer()) continue;
    const platform::answer a = platform::show_message(
        "CONFIRM", "region " + g + " has been imported before - replace its map objects ?",
        platform::answer::yes | platform::answer::no, platform::answer::yes);
    if (a != platform::answer::yes) return false;
    replaced.push_back(g);
  }

  // ---- copies under temporary names; the earlier map stays whole until
  // the new files and the database rows are all in place
  log(" IMPORT of " + base);
  // For a data set "north" the targets are GISnorth.dbf, GISnorth.shp and GISnorth.shx in the data
  // path. If one copy fails, the destructor of files removes those already staged.
  staged_map files(copy_file);
  for (const auto& [source, ext] : {std::pair{*dbf, ".dbf"}, std::pair{*shp, ".shp"}, std::pair{*shx, ".shx"}}) {
    if (!files.stage(source, platform::normalise_dir(data_path) + "GIS" + set + ext)) {
      log("copy of " + platform::file_name(source) + " failed");
      return false;
    }
  }
  log(" ................ finished ");
  log(" Preparing GIS-Database");
  QCoreApplication::processEvents();

  // ---- database and files: all of it, or nothing
  {
    platform::transaction tx(db);
    // The three tables are cleared by region name, which the inserts below write to each of them;
    // the rows of other regions stay.
    for (const std::string& g : replaced) {
      db.exec("delete from gvo_gsdat where \"range\" = ?", {g});
      db.exec("delete from gvo_simob where fname = ?", {g});
      db.exec("delete from gvo_sob2gis where fname = ?", {g});
    }
    platform::statement add_object(db,
                                   "insert into gvo_gsdat (ID, \"range\", area, fname, plot, climate, soil, R_faktor, "
                                   "PATCH) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    platform::statement add_sim(db, "insert into gvo_simob (fname, plot, soil, climate, r_faktor) values (?, ?, ?, ?, ?)");
    platform::statement add_link(db, "insert into gvo_sob2gis (sim_obj, gis_id, fname) values (?, ?, ?)");
    using combination = std::tuple<std::string, std::string, std::string, std::string, std::optional<double>>;
    // With the box checked, map objects equal in region, plot, soil, climate and factor share one
    // simulation object: three equal ones give one row in gvo_simob and three links. Unchecked,
    // they give three of each. Two empty factors count as equal.
    std::map<combination, long long> made;
    const bool aggregate = CheckBox1->isChecked();
    for (const map_object& o : objects) {
      add_object.exec(platform::params{o.id, o.gebiet, o.area, o.gebiet, o.plot, o.climate, o.soil, o.r_faktor, o.patch});
      const combination key{o.gebiet, o.plot, o.soil, o.climate, o.r_value};
      long long sim = 0;
      if (auto it = made.find(key); aggregate && it != made.end()) {
        sim = it->second;
      } else {
        add_sim.exec(platform::params{o.gebiet, o.plot, o.soil, o.climate, o.r_faktor});
        // Read at once, before add_link inserts a row of its own.
        sim = db.last_insert_id();
        made.emplace(key, sim);
      }
      add_link.exec(platform::params{sim, o.id, o.gebiet});
    }
    // The order matters: if the switch throws, the commit is never reached; if the commit throws,
    // keep() is not, and the destructor of files puts the earlier ones back. After keep() there is
    // no way back.
    files.switch_in();
    tx.commit();
    files.keep();
  }
  log(" simulation objects created ");
  QCoreApplication::processEvents();
  log(" translation table created ");
  QCoreApplication::processEvents();

  // ---- the result definitions the regional statistics need
  bool structure = true;
  // Checked after the commit: a missing column changes only the closing line of the log, and the
  // import still counts as done.
  for (const char* c : {"UNIT", "I_TYPE"}) {
    const bool present = db.column_exists("GVO_RSLT", c);
    log(std::string(c) + (present ? " .. ok" : "...missed"));
    structure = structure && present;
  }
  log(structure ? import_success_text : " GVO_RSLT has wrong structure.. please update your system");
  return true;
}

void show_gis_import(QWidget* parent, const std::string& data_path, const std::string& data_set) {
  // One window serves repeated calls; parent counts only for the call that makes it.
  if (!frm_gis_menu) frm_gis_menu = new Tfrm_gis_menu(parent);
  frm_gis_menu->data_path = platform::normalise_dir(data_path);
  frm_gis_menu->gvo_db = trimmed(data_set);
  frm_gis_menu->set_root(data_path);
  frm_gis_menu->show();
  frm_gis_menu->raise();
  frm_gis_menu->activateWindow();
}
