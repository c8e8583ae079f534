#pragma once
// Stand-ins for the run job's driver, for tests that run jobs without
// simulating them.
#include <functional>
#include <utility>

#include "frame/stand_in.h"
#include "simulation/run_job.h"

namespace gorvo::test {

// Puts itself in place of the run job's parts while it lives: the job's
// driver call runs `body` (nothing while it is empty) instead of the
// simulation; every other part stays the program's own.
class driver_stand_in : public job_parts {
 public:
  explicit driver_stand_in(std::function<void(grvjob&)> body = {}) : body(std::move(body)) {}

  void run_driver(grvjob& job) override {
    if (body) body(job);
  }

  std::function<void(grvjob&)> body;

 private:
  stand_in<job_parts> guard_{*this};
};

}  // namespace gorvo::test
