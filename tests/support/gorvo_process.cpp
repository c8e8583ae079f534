#include "tests/support/gorvo_process.h"

#include <QProcessEnvironment>

#include "tests/support/test_env.h"

namespace gorvo::test {

std::unique_ptr<QProcess> start_gorvo(const TestEnv& env, const std::vector<std::string>& args) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("GORVO_CONFIG_DIR", QString::fromStdString(env.config_dir()));
  e.remove("DISPLAY");
  e.remove("WAYLAND_DISPLAY");
  e.remove("QT_QPA_PLATFORM");
  p->setProcessEnvironment(e);
  p->setWorkingDirectory(QString::fromStdString(env.dir()));
  QStringList a;
  for (const std::string& s : args) a << QString::fromStdString(s);
  p->start(QString::fromStdString(std::string(GORVO_TEST_BINARY_DIR) + "/gorvo"), a);
  p->waitForStarted(30000);
  return p;
}

ended_gorvo finish_gorvo(QProcess& p) {
  ended_gorvo r;
  r.finished = p.waitForFinished(600000);
  if (!r.finished) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

}  // namespace gorvo::test
