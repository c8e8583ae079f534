#include "widgets/window_guard.h"

#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_control.h"
#include "frame/up_calls.h"
#include "simulation/run_job.h"
#include "soil/soil_profile.h"

void end_window_action(const gorvo::platform::program_end& end, const std::string& caption) {
  // The list is the session's record of what went wrong: started when no run
  // has started it yet.
  if (msg_count < 0) init_messages();
  write_msg(end.text);
  if (up_calls.run.show_messages) up_calls.run.show_messages();
  report_action_end(end, caption);
  if (run_refused_because()) return;  // a held run still stands on its objects
  job_parts::current().release_run_objects();
  if (soil_profile) profile_done(soil_profile);
  close_parm_tables();
}
