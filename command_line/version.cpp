/*
 * Answers the workbench's version query by forwarding to program_version(), storing nothing
 * itself.
 */
#include "command_line/version.h"

#include "frame/job_record.h"

std::string TDsInformation::GetThisExeVersion() const { return program_version(); }
