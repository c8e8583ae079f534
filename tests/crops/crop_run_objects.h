// What the crop tests read back from a crop: the text of a fatal error, the
// run context's queued messages with their classes, and the numbered
// message list without its numbers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/crop_interface.h"
#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "soil/n_input.h"

namespace gorvo::test {

// The run-wide objects a crop works with, for the life of a test: the
// parameter tables of the test's database, the run context with its message
// queue, the message list, the N-input accumulator, and no current crop.
struct crop_run_objects {
  crop_run_objects() {
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    n_input = std::make_unique<n_input_acc>();
    reset_crop_interface();
  }
  ~crop_run_objects() {
    reset_crop_interface();
    clear_crop_models();
    n_input.reset();
    ess_connex.reset();
    close_parm_tables();
    msg_list.clear();
  }
  crop_run_objects(const crop_run_objects&) = delete;
  crop_run_objects& operator=(const crop_run_objects&) = delete;
};

// Runs `f`, which must end the program; returns the end's text.
template <class F>
std::string fatal_text(F f) {
  try {
    f();
  } catch (const platform::program_end& e) {
    return e.text;
  }
  ADD_FAILURE() << "no fatal error";
  return {};
}

inline std::vector<std::string> queued_messages() {
  std::vector<std::string> out;
  for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.push_back(q->message);
  return out;
}

inline std::vector<int> queued_classes() {
  std::vector<int> out;
  for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.push_back(q->code);
  return out;
}

// The list's entries after its header, each without "nnn: ".
inline std::vector<std::string> written_messages() {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < msg_list.size(); ++i) out.push_back(msg_list[i].substr(5));
  return out;
}

}  // namespace gorvo::test
