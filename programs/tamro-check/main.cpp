// tamro-check: its command line, and each settings file it names checked
// in turn.
#include <cstdio>
#include <cstring>

#include "check.h"
#include "common.h"
#include "options.h"

namespace {

inline constexpr char program_name[] = "tamro-check";
inline constexpr char usage_line[] =
    "Usage: tamro-check [-q] SETTINGS_FILE...\n";
inline constexpr char help_text[] =
    "Checks a tamro collection: each settings file and every record file it\n"
    "names, read with tamro's own readers. Record-file names are opened as\n"
    "tamro opens them: as written, from the current folder.\n"
    "\n"
    "Each problem goes to standard error as FILE:LINE: message, and a\n"
    "summary line for each settings file to standard output.\n"
    "\n"
    "  -q          print no summary lines\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 no problem, 1 a problem found, 2 a usage error.\n";
inline constexpr char msg_no_operand[] = "%s: no settings file named\n";
inline constexpr char msg_output_failed[] = "%s: standard output: %s\n";

inline constexpr int quiet_option_id = 1;
inline constexpr option_spec check_options[] = {
    {quiet_option_id, 'q', nullptr, false}, help_option, version_option};
inline constexpr int check_option_count = 3;

// The options, wherever they stand before "--". -1: read, *quiet set, and
// *operands the settings files named; else the exit status of a help, a
// version or a usage error, written.
int read_check_line(int argc, const char* const* argv, std::FILE* out,
                    std::FILE* err, bool* quiet, int* operands) {
  option_reader reader;
  start_reading(&reader, argc, argv, check_options, check_option_count);
  for (command_word word = next_word(&reader); word.kind != word_kind::end;
       word = next_word(&reader)) {
    if (word.kind == word_kind::operand) {
      ++*operands;
    } else if (word.kind != word_kind::option) {
      return unknown_option(err, usage_line, program_name, word.word);
    } else if (word.id == quiet_option_id) {
      *quiet = true;
    } else if (word.id == help_option_id) {
      write_help(out, usage_line, help_text);
      return 0;
    } else {
      write_version(out, program_name);
      return 0;
    }
  }
  return -1;
}

// The whole program. Returns the exit status: 0 no problem, 1 a problem
// found, 2 a usage error (or the summary could not be written).
int check_main(int argc, const char* const* argv, std::FILE* out,
               std::FILE* err) {
  // 1. Options, wherever they stand before "--"; 2. the settings files.
  bool quiet = false;
  int operands = 0;
  const int status = read_check_line(argc, argv, out, err, &quiet, &operands);
  if (status >= 0) return status;
  if (operands == 0) {
    std::fprintf(err, msg_no_operand, program_name);
    return usage_error(err, usage_line, program_name);
  }

  problem_log log;
  log.err = err;
  option_reader reader;
  start_reading(&reader, argc, argv, check_options, check_option_count);
  for (command_word word = next_word(&reader); word.kind != word_kind::end;
       word = next_word(&reader)) {
    if (word.kind != word_kind::operand) continue;
    check_summary summary;
    check_collection(word.word, &log, &summary);
    if (!quiet) write_summary(out, word.word, summary);
  }
  if (const int error = finish_output(out); error != 0) {
    std::fprintf(err, msg_output_failed, program_name, std::strerror(error));
    return 2;
  }
  return log.count == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return check_main(argc, argv, stdout, stderr);
}
