// e2e_case.h: one row of the end-to-end table: a run of the built tamro in a
// fresh folder, compared byte for byte afterwards.
//
// How a row runs (tests/e2e/e2e_test.cpp):
// - The folder is a fresh mkdtemp folder under testing::TempDir(); the
//   before files are written into it, then their modes are applied.
// - tamro runs there with argv[0] "tamro", the environment TZ=<tz> and PATH
//   (and the sanitizers' *SAN_OPTIONS when set), umask 022, standard input
//   from a file holding stdin_text (or /dev/null when it is empty).
// - When the tests run as root, the folder and every file in it are given to
//   uid/gid 65534 and tamro runs as that user, so that mode bits (an
//   unreadable or unwritable file) take effect as for anyone else.
// - A terminal row runs tamro with standard output and standard error on one
//   pseudo-terminal whose output processing (OPOST) is off: out holds the
//   bytes exactly as written, "\n" stays "\n". Standard input still comes
//   from the file or /dev/null.
// - tamro runs through the support library's runner (tests/support/run.h);
//   a run that does not end within 30 seconds is killed and fails its row.
// - If the day of the month in the row's time zone changes while the row
//   runs, the row is run again, so {today} always means the day tamro saw.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/tamro_texts.h"  // banner, usage and the _b suffix

namespace e2e {

// A file in the row's folder. Content may hold any bytes (NULs too: build it
// with std::string(literal, size) or the _b suffix below). In content, and in
// a row's out and err, {today} stands for today's day of the month in the
// row's time zone (no leading zero), {other_day} for a day that is not today.
// A folder left at mode 0644 gets 0755. A non-empty link makes the file a
// symbolic link to that text (content and mode unused).
struct file_spec {
  std::string name;      // relative to the row's folder; "dir/" makes a folder
  std::string content;
  unsigned mode = 0644;  // permission bits; they hold even when tests run as root
  std::string link;
};
// Files in a folder need not list the folder: "a/b" implies "a/" (0755).
// The name "./" gives the mode of the row's folder itself; without it that
// folder is 0700 and its mode is not compared.

struct run_case {
  std::string name;                  // a C++ identifier: the ctest name
  std::vector<std::string> args;     // after the program's name
  std::vector<file_spec> before;     // the folder's files before the run
  std::string stdin_text;            // empty: standard input is /dev/null
  int status = 0;
  std::string out;                   // the whole standard output
  std::string err;                   // the whole standard error
  // Every file in the folder afterwards (names, bytes, modes, links);
  // nullopt: exactly the files before, unchanged.
  std::optional<std::vector<file_spec>> after;
  std::string tz = "UTC0";           // TZ of the run
  long file_size_limit = -1;         // RLIMIT_FSIZE in bytes; -1: none
  bool stdout_full = false;          // standard output is /dev/full
  bool terminal = false;             // run under a pseudo-terminal; out holds
                                     // the merged stdout+stderr, err unused
};

// Successive runs on one folder: each step sees the files the one before it
// left. A step's after, when given, is checked once the step has run.
struct run_step {
  std::vector<std::string> args;
  std::string stdin_text;
  int status = 0;
  std::optional<std::string> out;  // nullopt: not compared
  std::optional<std::string> err;  // nullopt: not compared
  std::optional<std::vector<file_spec>> after;
  std::string tz = "UTC0";
};

struct run_scenario {
  std::string name;
  std::vector<file_spec> before;
  std::vector<run_step> steps;
};

// The tables: each file of rows instantiates these suites with its own
// prefix, inside namespace e2e, for example
//   namespace e2e {
//   INSTANTIATE_TEST_SUITE_P(Records, Run, testing::ValuesIn(record_cases),
//                            case_name);
//   }
// Rows may name only the fields they set: {.name = "...", .args = {...}}.
class Run : public testing::TestWithParam<run_case> {};
class Scenario : public testing::TestWithParam<run_scenario> {};

std::string case_name(const testing::TestParamInfo<run_case>& row);
std::string scenario_name(const testing::TestParamInfo<run_scenario>& row);

// The rows of several tables, one after the other.
inline std::vector<run_case> joined(
    std::initializer_list<std::vector<run_case>> tables) {
  std::vector<run_case> out;
  for (const auto& table : tables)
    out.insert(out.end(), table.begin(), table.end());
  return out;
}

// A row shows as its name in GoogleTest's messages.
void PrintTo(const run_case& row, std::ostream* os);
void PrintTo(const run_scenario& row, std::ostream* os);

// Texts that many rows expect: the banner that begins every run's standard
// error, the usage text, what -init writes and the Enter prompt.
using tamro_texts::banner;
using tamro_texts::initialized;
using tamro_texts::press_enter;
using tamro_texts::usage;

}  // namespace e2e
