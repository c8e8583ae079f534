#pragma once
// The run's numbered message list (`msg_list`, declared with the state
// records) and the message file that mirrors it while a simulation cycle
// exists.
//
// A long run writes tens of thousands of lines. The file keeps every one;
// the list in memory keeps its heading and a window of the latest lines, so
// that a run's memory does not grow with its years. Only lines that have
// reached the file are ever dropped: once a line could not be written to
// it, the list keeps all its lines until it is started again.
#include <cstddef>
#include <string>

// Lines the list keeps behind its heading once it drops older ones; it grows
// to twice as many before it drops.
inline constexpr std::size_t msg_lines_kept = 1000;

// Lines dropped from the front of the list (behind its heading) since it was
// started: line i of the list (i >= 1) is line i + msg_lines_dropped of the
// run.
extern std::size_t msg_lines_dropped;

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
// starts again at 1 and nothing is dropped yet.
void init_messages();

// Adds "NNN: text" (number right-aligned in 3) to the message list and, while
// a cycle exists and `msg_file_on` is set, appends it as a UTF-8 line to the
// message file. Does nothing before the first `init_messages`. The oldest
// lines of the list are dropped as said above.
//
// The file is opened by the first line written to it and stays open for the
// run (a new `msg_file_name` opens that file); each line reaches the file
// before write_msg returns, so a run that is killed leaves every line it
// wrote. A process forked meanwhile never writes through its parent's handle.
void write_msg(const std::string& text);

// Closes the message file if it is open: at the end of a run, and before the
// file is made anew. A later line opens it again.
void close_message_file();
