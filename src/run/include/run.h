// run.h: the command line and the fixed sequence of a run.
#pragma once
#include "common.h"
#include "selection.h"

// What the command line fills for one run; everything empty or cleared at
// the start.
struct run_options {
  char settings_name[name_size] = {};
  run_mode mode = run_mode::none;
  bool search = false;
  char search_text[search_size] = {};
  // The search text came from -str: one record for every section.
  bool one_record = false;
  bool verse = false;
  bool translation = false;
  bool word = false;
  bool itxm = false;
  char itxm_name[name_size] = {};
  bool itxpc = false;
  char itxpc_name[name_size] = {};
};

// Fills options from the arguments after the program's name, in one pass.
// 0: every argument was accepted. 1: a message (and, where the option rules
// ask for it, the usage text) has been written; the run must end with
// status 1. Touches no file.
[[nodiscard]] int read_command_line(int argc, const char* const* argv,
                                    run_options* options);

// Writes the usage text to the error stream; the caller then ends the run
// with status 1.
void show_usage();

// One whole run; returns the exit status, 0 or 1.
int run(int argc, char** argv);
