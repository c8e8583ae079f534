// The built program run as a batch caller runs it: a process of its own,
// without a display, with its own settings folder; what it writes to the
// standard output and error is kept.
//
//   process_result r = run_gorvo({"PDB=...", ..., "GO"}, {env.config_dir()});
//   auto p = start_gorvo(env, {...});    // several at once
//   process_result r = finish_gorvo(*p);
#pragma once

#include <QProcess>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gorvo::test {

class TestEnv;

// The SQL of every demo file (data/demo/*.sql), in file-name order.
std::string demo_rows();

// What a run of the demo plot needs in its data path besides the database:
// the folder sysdat/ and the generator file DEM.per.
void make_demo_data_path(const std::string& data_path);

struct process_result {
  bool finished = false;  // ended within the time allowed
  int status = -1;        // exit status; -1 after a crash
  std::string out, err;
};

struct process_setup {
  std::string config_dir;  // GORVO_CONFIG_DIR
  std::string work_dir;    // current folder of the process ("" = the test's)
  std::vector<std::pair<std::string, std::string>> env;  // further variables, set after the rest
  // Where the test runs as root, the program runs as user and group 65534,
  // so that the permissions of files and folders bind it.
  bool without_root = false;
};

// Whether build/gorvo can be started by the unprivileged user `without_root`
// runs as: a build below a folder only its owner may enter (a clone in
// /root) cannot.
bool unprivileged_user_reaches_gorvo();

// Starts build/gorvo with these arguments (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM, so the program chooses as it does without a screen).
std::unique_ptr<QProcess> start_gorvo(const std::vector<std::string>& args, const process_setup& setup);
// The same with the settings folder and current folder of a test's world.
std::unique_ptr<QProcess> start_gorvo(const TestEnv& env, const std::vector<std::string>& args);
// Waits for the end (ten minutes at the most, then kills it).
process_result finish_gorvo(QProcess& p);

process_result run_gorvo(const std::vector<std::string>& args, const process_setup& setup);
// The same with another program file (a copy of the program elsewhere).
process_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const process_setup& setup);

}  // namespace gorvo::test
