#pragma once
// The run's numbered message list (`msg_list`, declared with the state
// records) and the message file that mirrors it while a simulation cycle
// exists.
#include <string>

// Number of the last message written; -1 before the first list is started.
extern int msg_count;

// Run messages also go to the message file (set by the run-line parser).
extern bool msg_file_on;

// Full path of the run's message file; the simulation cycle names and
// creates it at its set-up.
extern std::string msg_file_name;

// True while a simulation cycle exists: the cycle sets it once its set-up
// has returned and clears it after its end. Lines are appended to the
// message file only meanwhile.
extern bool cycle_exists;

// Starts a new message list whose one line is "Meldungen:"; the numbering
// starts again at 1.
void init_messages();

// Adds "NNN: text" (number right-aligned in 3) to the message list and, while
// a cycle exists and `msg_file_on` is set, appends it as a UTF-8 line to the
// message file. Does nothing before the first `init_messages`.
void write_msg(const std::string& text);
