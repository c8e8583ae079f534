/*
 * Sets up the demo plot in a test environment and drives the program's command line on it. The
 * constructor prepares the database, parameter files, weather file and settings; a test then marks
 * the results it wants, builds a line with run_line, passes it to run and reads the message file
 * or the result tables. Setup problems are thrown as runtime_error, whereas a job that ends badly
 * is reported by the return value of run.
 */
#include "tests/e2e/demo_plot.h"

#include <QDir>
#include <QString>
#include <QFile>
#include <QProcess>

#include <fstream>
#include <stdexcept>

#include "frame/run_line.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "command_line/command_line_run.h"
#include "workbench/program_start.h"

namespace gorvo::e2e {

namespace {

std::string read_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll().toStdString();
}

// Runs the script with the target folder as its only argument and blocks until it ends. A script
// that cannot start, takes longer than 60 seconds, crashes or returns a nonzero code raises an
// exception, the last three with the script's error output.
void run_demo_script(const char* script_name, const std::string& folder) {
  const QString script = QString::fromStdString(test::TestEnv::source_dir() + "/data/demo/" + script_name);
  QProcess python;
  python.start("python3", {script, QString::fromStdString(folder)});
  if (!python.waitForStarted()) throw std::runtime_error(std::string("python3 not found for data/demo/") + script_name);
  if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
    throw std::runtime_error(std::string("data/demo/") + script_name + " failed: " +
                             python.readAllStandardError().toStdString());
}

}  // namespace

void generate_sysdat(const std::string& folder) { run_demo_script("gen_sysdat.py", folder); }

void generate_region(const std::string& folder) { run_demo_script("gen_region.py", folder); }

// The switches scripts/demo writes into build/demo/config/gorvo.ini: the
// program's defaults.
const char* const demo_switches = R"ini([switches]
wdmode=KoGl
srf_wret=0
gdmode=-
vesk=0
BD_dynamics=0
auto_soil=1
ptfmode=3
GWD=6000
y_end=31.12
)ini";

// Files are joined in name order, so a file whose rows build on another's must sort after it.
// Finding no file is an error, as the plot would otherwise start with an empty database.
std::string demo_rows() {
  std::string rows;
  QDir demo(QString::fromStdString(test::TestEnv::source_dir() + "/data/demo"));
  const QStringList files = demo.entryList({"*.sql"}, QDir::Files, QDir::Name);
  if (files.isEmpty()) throw std::runtime_error("no data/demo/*.sql files");
  // A file need not end its last statement with ';'.
  for (const QString& name : files) rows += read_file(demo.filePath(name)) + "\n;\n";
  return rows;
}

demo_plot::demo_plot() : env(test::TestEnv::with_schema, demo_rows()) {
  generate_sysdat(env.data_path() + "sysdat");
  const QString per = QString::fromStdString(env.data_path() + "DEM.per");
  // QFile::copy does not overwrite an existing file, so an old one has to go first.
  QFile::remove(per);
  if (!QFile::copy(QString::fromStdString(test::TestEnv::source_dir() + "/data/demo/DEM.per"), per))
    throw std::runtime_error("cannot copy DEM.per into the data path");
  {
    // The inner block closes the stream, so the settings are on disk before the program units are
    // connected.
    std::ofstream ini(env.config_dir() + "/gorvo.ini", std::ios::binary | std::ios::trunc);
    ini << demo_switches;
  }
  platform::set_unattended(true);
  connect_program_units();
}

demo_plot::~demo_plot() = default;

// Clears all marks first, so a second call replaces the earlier selection instead of adding to it.
// An empty list leaves nothing marked, and a number missing from the catalogue is passed over
// silently.
void demo_plot::select_results(const std::vector<int>& numbers) const {
  env.exec("update GVO_RSLT set AUSWAHL = ' '");
  for (int n : numbers) env.db().exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR = ?", {n});
}

void demo_plot::select_all_results() const { env.exec("update GVO_RSLT set AUSWAHL = '*'"); }

std::string demo_plot::run_line(const std::string& from, const std::string& to, const std::string& table,
                                int frequency, const std::string& extra, const std::string& plot) const {
  std::string line = "DP=" + env.data_path() + " A=" + from + " E=" + to + " D=DEMO_ S=" + plot +
                     " P=LOESS1 W=DEM R=" + table + " OF=" + std::to_string(frequency) +
                     " S+ W- GO";
  // The extra tokens follow GO, separated by one space; an empty string leaves the line unchanged.
  if (!extra.empty()) line += " " + extra;
  return line;
}

// Puts the database token ahead of the line's own tokens, so callers leave it out of the line.
// Success needs both end_now and status 0; either one alone returns false.
bool demo_plot::run(const std::string& line) {
  std::vector<std::string> params{"PDB=" + env.db_path()};
  for (const std::string& token : run_line_tokens(line)) params.push_back(token);
  const start_outcome outcome = run_command_line(read_command_line_record(params));
  return outcome.end_now && outcome.status == 0;
}

std::vector<std::string> demo_plot::message_lines() const { return platform::read_lines(message_file()); }

}  // namespace gorvo::e2e

// The literal 8 takes the place of SNR in each select, while UTLG is copied. The demo rows must be
// loaded first, or the selects find nothing to copy.
const char* const copy_of_the_demo_plot =
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL, NFK0,"
    " GEOBREITE, STARTDAT, STOPDAT, WMZ) select fname, 8, UTLG, 'demo copy', STANDORT, WETTER, IMMISSION, LTEM,"
    " NIED, CREP, NLEVEL, NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1;"
    "insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC)"
    " select FNAME, 8, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC from gvo_madat where SNR = 1;"
    "insert into gvo_mvdat (fname, \"FIRST\", SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, S_WERT, KORREKTUR)"
    " select fname, \"FIRST\", 8, UTLG, DATUM, M_IX, S0, S1, M_WERT, S_WERT, KORREKTUR from gvo_mvdat"
    " where fname = 'DEMO_' and SNR = 1;";

std::map<std::string, table_rows> result_tables(const gorvo::platform::connection& db) {
  std::map<std::string, table_rows> out;
  for (const std::string& t : db.tables()) {
    // The prefix is compared in upper case, so a table named rs_x counts too.
    if (QString::fromStdString(t).left(3).toUpper() != "RS_") continue;
    auto c = db.query("select id, datum, merkmal_id, objekt_id, wert from " + gorvo::platform::quote_identifier(t) +
                      " order by id");
    // Creates the entry before any row is read, so an empty result table still appears in the map,
    // with no rows.
    table_rows& rows = out[t];
    while (c.next()) rows.emplace_back(c.as_int64(0), c.as_string(1), c.as_int64(2), c.as_int64(3), c.as_double(4));
  }
  return out;
}
