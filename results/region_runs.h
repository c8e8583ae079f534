#pragma once
// The texts and database steps of a regional run: the object lines of a
// region's simulation objects, the scenario's settings string, the lines of
// "GISRUN.BAT", the check of the scenario's result table, the rewrite of the
// patches' measured values, and the loop that runs the lines one after the
// other. Plain functions, so that each piece can be checked without the
// region window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/job_record.h"

namespace gorvo::platform {
class connection;
}

inline constexpr const char* region_batch_file_name = "GISRUN.BAT";

// ---- settings -------------------------------------------------------------

struct region_settings {
  bool lysimeter = false;      // "L+": prevent runoff
  bool generated = false;      // "Z+": generated climate
  bool adapt_soil = false;     // "D+": adapt soil physics to SOM (runs ignore it)
  bool raw_rainfall = true;    // "K+": precipitation not yet corrected
  bool repeat = false;         // "Z=" + repeat_years
  std::string repeat_years = "0";
};

// "L- Z- D- K+ " (each flag followed by a blank), then "Z=" + the trimmed
// years when repeating.
std::string settings_string(const region_settings& s);
// The boxes as a stored settings string sets them.
region_settings parse_settings(const std::string& settings);
// The line cut before the blank that precedes its "[" (when it has one),
// followed by " [ " + settings + " ]".
std::string apply_settings(const std::string& line, const std::string& settings);

// ---- object lines ---------------------------------------------------------

struct simulation_object {
  long long sim_obj = 0;
  std::string data_set;  // fname
  std::string soil;
  std::string station;   // climate
  double r_factor = 0;
};

// "  S=<plot key> P=<soil> W=<station> D=<data set> RF=<factor> O=<number>".
std::string object_line(const std::string& plot_key, const simulation_object& o);
// The object number of a line: the trimmed text after "O=" up to its "[",
// or to the end of the line when it has none; nothing without "O=".
std::optional<long long> object_number(const std::string& line);

struct prepared_region {
  std::vector<std::string> lines;  // in the order of gvo_simob
  std::string start;               // earliest STARTDAT, "dd.mm.yyyy" ("" without lines)
  std::string stop;                // earliest STOPDAT
};

// One line per simulation object of the region whose plot (SBEZ = the
// object's plot) is found among the region's plots; the period is the
// earliest start and the earliest stop of those plots.
prepared_region prepare_region(const gorvo::platform::connection& db, const std::string& region);

// ---- batch file -------------------------------------------------------------

// The output-frequency box of the region window, in order; "annually" preset.
inline constexpr const char* region_output_frequencies[] = {"dayly", "pentades", "dekades", "monthly",
                                                            "annually"};

struct region_batch {
  std::string program_dir;   // folder of the program file
  std::string start, stop;   // "dd.mm.yyyy"
  std::string data_path;     // its trailing separator is dropped
  std::string result_table;  // normalised
  bool lysimeter = false;
  int output_frequency = 4;  // index into region_output_frequencies
};

// "<program dir>/gorvo " + " A=.." + " E=.." + " S+ SS " + the object line +
// " DP=.." + " R=.." + " W- P- GO !  G+ " + (" L+ ") + " OF=..".
std::string region_batch_line(const region_batch& b, const std::string& object_line);

// Writes the lines as "GISRUN.BAT" (CR LF) and reads them back: what the
// file holds, empty lines skipped. A file that cannot be written or read
// throws file_error.
std::vector<std::string> write_region_batch(const std::string& data_path, const std::vector<std::string>& lines);
// The lines of a batch file (CR LF or LF), empty lines skipped.
std::vector<std::string> read_region_batch(const std::string& path);

// ---- result table -------------------------------------------------------------

// The run line's rule: "RS_" in front unless the name begins with it
// (ignoring case); surrounding blanks dropped.
std::string normalise_result_table(const std::string& name);
// Only letters, digits and "_".
bool valid_result_table_name(const std::string& name);
inline constexpr const char* invalid_table_text = "invalid result table name: ";

// A table of that name exists (ignoring case).
bool result_table_exists(const gorvo::platform::connection& db, const std::string& name);
// The first name + i (i = 1, 2, ...) that no table has.
std::string free_result_table_name(const gorvo::platform::connection& db, const std::string& name);
// Deletes the rows of the objects from the table.
void delete_object_results(const gorvo::platform::connection& db, const std::string& table,
                           const std::vector<long long>& objects);

inline constexpr const char* table_exists_text =
    "The result table is allready existing ! Do you want to overwrite the results  - click YES to delete "
    "plots of the current selection data and NO to create a new table ";

// ---- measured values of the patches ---------------------------------------

// Rewrites gvo_mgdat ordered by patch, DATUM, S0, KORREKTUR through the copy
// tmp_mgdat, in one transaction: a failure leaves gvo_mgdat as it was.
void rewrite_patch_measurements(const gorvo::platform::connection& db);

// ---- scenarios -------------------------------------------------------------------

// Appends a scenario row at precursor -99 and returns the id of the first
// row still at -99.
long long new_scenario(const gorvo::platform::connection& db);

// ---- the runs ------------------------------------------------------------------

struct region_failure {
  long long object = 0;
  std::string reason;
};

struct region_run_report {
  int runs = 0;
  std::vector<region_failure> failed;  // the objects whose run failed, with the reason
  int ended = 0;    // objects whose run ended well
  int not_run = 0;  // objects the run stopped before (or refused)
  // The lines that failed or did not run, numbered from 1 as in the batch
  // file, and the file that lists them ("" when none).
  std::vector<size_t> rerun_lines;
  std::string rerun_file;
};

// "<data path>GIS<data set><object>": the stem of a map run's files.
std::string map_run_stem(const std::string& data_path, const std::string& batch_line);

// Runs the lines one after the other through `run` (given the line from
// " A=" on). "<data path><gvo_db>.msg" is emptied first and gets, after each
// run, the run's line, its "<stem>.MSG" and, for a failed run, a line
// "object <n> failed: <reason>". A run whose outcome is not ok or that left
// its "<stem>.ERR" has failed; the loop goes on with the next line.
//
// A run ended on request ("end" in the run window) stops the series: the
// lines after it did not run, and its own rows are those of a part.
//
// Given a pool, the lines run there instead of through `run`, each in a
// worker process of the program; as soon as a line and every line before
// it have ended, the files it made (its .MSG, an .ERR left behind) come
// into the data path, its messages are collected as above and its result
// rows are merged into the result table and committed, while later lines
// run: the rows are those of one run after the other, and a run stopped
// (`stop`, a copy into the data path that fails, the program killed) keeps
// every object merged before. A line whose rows cannot be merged is named
// as failed.
//
// At the end the lines that failed or did not run are listed by number in
// "<data path>GISRUN.BAT.rerun" (see write_rerun_file).
struct pool_setup;
region_run_report run_region_lines(const std::vector<std::string>& lines, const std::string& data_path,
                                   const std::string& gvo_db, const line_runner& run,
                                   const pool_setup* pool = nullptr);

// The run's last words: "<e> objects ended, <f> failed, <k> did not run",
// one line "O=<object>: <reason>" per failed object, "messages of every
// object in <gvo_db>.msg", and the file of the lines to run again.
std::string failed_objects_text(const region_run_report& r, int total, const std::string& gvo_db);

inline constexpr const char* map_run_marker_reason =
    "the run ended without removing its error marker (.ERR); see its messages";
