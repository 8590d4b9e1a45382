// e2e_case.h: one row of the end-to-end table: a run of the built tamro in a
// fresh folder, compared byte for byte afterwards.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A file in the row's folder. Content may hold any bytes (NULs too: build it
// with std::string(literal, size) or the _b suffix below). In content, {today}
// stands for today's day of the month in the row's time zone, {other_day} for
// a day that is not today.
struct file_spec {
  std::string name;      // relative to the row's folder; "dir/" makes a folder
  std::string content;
  unsigned mode = 0644;  // permission bits; they hold even when tests run as root
};

struct run_case {
  std::string name;                  // a C++ identifier: the ctest name
  std::vector<std::string> args;     // after the program's name
  std::vector<file_spec> before;     // the folder's files before the run
  std::string stdin_text;            // empty: standard input is /dev/null
  int status = 0;
  std::string out;                   // the whole standard output
  std::string err;                   // the whole standard error
  // Every file in the folder afterwards; nullopt: exactly the files before,
  // unchanged.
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
// prefix, for example
//   INSTANTIATE_TEST_SUITE_P(Records, Run, testing::ValuesIn(record_cases),
//                            e2e::case_name);
class Run : public testing::TestWithParam<run_case> {};
class Scenario : public testing::TestWithParam<run_scenario> {};

std::string case_name(const testing::TestParamInfo<run_case>& row);
std::string scenario_name(const testing::TestParamInfo<run_scenario>& row);

}  // namespace e2e

inline std::string operator""_b(const char* s, std::size_t n) {
  return std::string(s, n);
}
