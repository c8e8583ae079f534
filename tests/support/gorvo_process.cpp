/*
 * Starts programs as processes of their own and collects how they ended and what they wrote.
 * start_program sets up the environment, the working folder and, on request, the drop from root;
 * start_gorvo and run_program reach it with a program path. finish_gorvo then waits and turns the
 * process into a process_result. run_gorvo and run_program do both steps in one call, while a
 * caller of start_gorvo holds the QProcess and passes it to finish_gorvo itself.
 */
#include "gorvo_build_paths.h"
#include "tests/support/gorvo_process.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/test_env.h"

namespace gorvo::test {

std::string demo_rows() { return TestEnv::demo_rows(); }

void make_demo_data_path(const std::string& data_path) {
  const QString dp = QString::fromStdString(data_path);
  QDir().mkpath(dp + "/sysdat");
  const QString per = dp + "/DEM.per";
  // QFile::copy does not overwrite, so an earlier copy has to go first; otherwise a second call
  // for the same folder would throw.
  QFile::remove(per);
  if (!QFile::copy(QString::fromStdString(TestEnv::source_dir() + "/data/demo/DEM.per"), per))
    throw std::runtime_error("cannot copy DEM.per into " + data_path);
}

namespace {

std::unique_ptr<QProcess> start_program(const std::string& program, const std::vector<std::string>& args,
                                        const process_setup& setup) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("GORVO_CONFIG_DIR", QString::fromStdString(setup.config_dir));
  e.remove("DISPLAY");
  e.remove("WAYLAND_DISPLAY");
  e.remove("QT_QPA_PLATFORM");
  // Inserted after the removals, so a test can set DISPLAY again or replace GORVO_CONFIG_DIR.
  for (const auto& [name, value] : setup.env) e.insert(QString::fromStdString(name), QString::fromStdString(value));
  p->setProcessEnvironment(e);
  if (!setup.work_dir.empty()) p->setWorkingDirectory(QString::fromStdString(setup.work_dir));
  // The modifier runs in the child between fork and exec. Groups and group id go before the user
  // id, because after setuid the process may no longer change them. If a step fails, the child
  // exits with 126 instead of running the program as root.
  if (setup.without_root && ::geteuid() == 0)
    p->setChildProcessModifier([] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    });
  QStringList a;
  for (const std::string& s : args) a << QString::fromStdString(s);
  p->start(QString::fromStdString(program), a);
  // The result is not looked at here: finish_gorvo recognises a failed start by the state and
  // error of the process.
  p->waitForStarted(30000);
  return p;
}

}  // namespace

bool unprivileged_user_reaches_gorvo() {
  const std::string program = std::string(GORVO_TEST_BINARY_DIR) + "/gorvo";
  if (::geteuid() != 0) return ::access(program.c_str(), X_OK) == 0;
  // Giving up root cannot be undone, so a forked child does it and tries the access. It exits with
  // 0 for reachable, 1 for not reachable and 2 when the drop failed; the caller gets true for 0
  // alone.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<QProcess> start_gorvo(const std::vector<std::string>& args, const process_setup& setup) {
  return start_program(std::string(GORVO_TEST_BINARY_DIR) + "/gorvo", args, setup);
}

std::unique_ptr<QProcess> start_gorvo(const TestEnv& env, const std::vector<std::string>& args) {
  return start_gorvo(args, {env.config_dir(), env.dir(), {}});
}

process_result finish_gorvo(QProcess& p) {
  process_result r;
  // A program that did not start leaves the defaults: finished false, status -1, no output.
  if (p.state() == QProcess::NotRunning && p.error() == QProcess::FailedToStart) return r;
  r.finished = p.waitForFinished(600000);
  if (!r.finished) {
    p.kill();
    // Waits for the killed process to be gone; its output is not read.
    p.waitForFinished();
    return r;
  }
  // exitCode means something only after a normal exit, hence -1 for a crash.
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

process_result run_gorvo(const std::vector<std::string>& args, const process_setup& setup) {
  auto p = start_gorvo(args, setup);
  return finish_gorvo(*p);
}

process_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const process_setup& setup) {
  auto p = start_program(program, args, setup);
  return finish_gorvo(*p);
}

}  // namespace gorvo::test
