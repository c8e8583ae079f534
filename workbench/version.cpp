/*
 * Answers a version query with the run frame's program version.
 */
#include "workbench/version.h"

#include "frame/run_job.h"

std::string TDsInformation::GetThisExeVersion() const { return program_version(); }
