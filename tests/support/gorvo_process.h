// The built program started as a batch caller starts it: no display, the
// test's settings folder, arguments as given.
//
//   auto p = start_gorvo(env, {"PDB=...", ..., "GO"});
//   ended_gorvo r = finish_gorvo(*p);   // r.status, r.err
#pragma once

#include <QProcess>

#include <memory>
#include <string>
#include <vector>

namespace gorvo::test {

class TestEnv;

std::unique_ptr<QProcess> start_gorvo(const TestEnv& env, const std::vector<std::string>& args);

struct ended_gorvo {
  bool finished = false;
  int status = -1;  // -1 when it did not end normally
  std::string out, err;
};
// Waits for the end (ten minutes at the most, then kills it).
ended_gorvo finish_gorvo(QProcess& p);

}  // namespace gorvo::test
