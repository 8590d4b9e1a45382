// e2e_case.h: one row of the end-to-end table: a run of the built tamro in a
// fresh folder, compared byte for byte afterwards.
#pragma once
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

}  // namespace e2e

inline std::string operator""_b(const char* s, std::size_t n) {
  return std::string(s, n);
}
