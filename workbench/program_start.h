#pragma once
// The program as it starts, up to its event loop: every model unit and the
// workbench's start-up checks connected, the windows created in their order
// and reachable through their globals, and the main window's start-up run
// on the command line. The program body uses it, and so does everything
// that must run a plot exactly as the program does (the end-to-end tests):
// a run started through it has the observation manager, the result
// registry and the run window that a command-line run has.
//
//   connect_program_units();             // once, before any window
//   gorvo_program program;               // the windows
//   start_outcome o = program.start(params);
#include <memory>
#include <string>
#include <vector>

#include "workbench/main_window.h"

class TGVOmain;

// Connects the run-options dialog, every model unit and the start-up checks
// of the workbench. Whoever watches or replaces a unit's entries does so
// after this call.
void connect_program_units();

// Connects DBCALL of the main window's start-up (its lines run in the run
// window) and the driver's question whether a network is being run.
void connect_network_runs();

class gorvo_program {
 public:
  // Creates the windows; the globals point at them until the program object
  // goes.
  gorvo_program();
  ~gorvo_program();
  gorvo_program(const gorvo_program&) = delete;
  gorvo_program& operator=(const gorvo_program&) = delete;

  // The main window's start-up with the command-line parameters (without
  // the program name). A GO line has run when it returns with `end_now`.
  start_outcome start(const std::vector<std::string>& params);
  // The same with the program's words read once into their record.
  start_outcome start_from(const command_line_record& line);

  Tgvo_UIF& main_window() { return *uif_; }

 private:
  std::unique_ptr<Tgvo_UIF> uif_;
  std::unique_ptr<TGVOmain> run_window_;
};
