// The demo plot as a user runs it, in this process: a data path with the
// parameter database built from data/schema.sql and data/demo/*.sql, the
// weather-generator file DEM.per, sysdat/ with the dBASE parameter files of
// data/demo/gen_sysdat.py and the switches that scripts/demo writes; every
// unit connected as the program body connects them. Each run line is then started as the program starts a command line
// where nothing is shown ("PDB=<database>" and the line's tokens): start-up
// (database check with the observation manager, result registry) and the
// run, without a window.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db.h"

#include "tests/support/test_env.h"

namespace gorvo::e2e {

// The rows of data/demo/*.sql, in file-name order.
std::string demo_rows();

// Writes the dBASE parameter files of data/demo/gen_sysdat.py into `folder`
// (created when missing), as scripts/demo does.
void generate_sysdat(const std::string& folder);

// Writes the demo region of data/demo/gen_region.py (GISDEMO_.shp, .shx,
// .dbf) into `folder`, as scripts/demo does.
void generate_region(const std::string& folder);

// The settings file scripts/demo writes (gorvo.ini).
extern const char* const demo_switches;

class demo_plot {
 public:
  demo_plot();
  ~demo_plot();
  demo_plot(const demo_plot&) = delete;
  demo_plot& operator=(const demo_plot&) = delete;

  // Marks exactly these result numbers for output (AUSWAHL '*').
  void select_results(const std::vector<int>& numbers) const;
  // Every result variable of the catalogue.
  void select_all_results() const;

  // "DP=<data path> A=<from> E=<to> D=DEMO_ S=<plot> P=LOESS1 W=DEM R=<table>
  //  OF=<frequency> S+ W- GO" followed by `extra`; `plot` is the plot key.
  std::string run_line(const std::string& from, const std::string& to, const std::string& table, int frequency,
                       const std::string& extra = {}, const std::string& plot = "___10") const;

  // Runs `line` through the program's start-up; false when the job was
  // abandoned by an error.
  bool run(const std::string& line);

  // The lines of the run's message file.
  std::vector<std::string> message_lines() const;
  std::string message_file() const { return env.data_path() + "GORVOMSG.msg"; }

  test::TestEnv env;
};

}  // namespace gorvo::e2e

// Every row of every result table (RS_*), ids included, in id order.
using table_rows = std::vector<std::tuple<long long, std::string, long long, long long, double>>;
std::map<std::string, table_rows> result_tables(const gorvo::platform::connection& db);

// SQL: the demo plot again as field 8, with a description of its own (its
// group-run result table), the demo plot's measures and measured values.
extern const char* const copy_of_the_demo_plot;
