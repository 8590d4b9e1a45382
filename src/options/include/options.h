// options.h: the command line of a companion program (tamro-check,
// tamro-render, tamro-import), read word by word in the order it is written.
//
// An option is written whole and alone in its word: "-o FILE", "--from
// SCRIPT". A short option is never bundled with another ("-qh") nor joined
// to its value ("-oFILE"), a long option is never shortened ("--hel") nor
// joined to its value ("--from=iast"): each such word is an unknown option.
// "--" ends the options; "-" is an operand.
#pragma once
#include <getopt.h>

#include <cstdio>

#include "common.h"

// One option a program takes.
struct option_spec {
  int id = 0;                       // what the reader hands back for it
  char short_name = '\0';           // 'o' for "-o"; '\0': none
  const char* long_name = nullptr;  // "from" for "--from"; nullptr: none
  bool takes_value = false;         // the next word is its value
};

// The two options every companion takes.
inline constexpr int help_option_id = -1;
inline constexpr int version_option_id = -2;
inline constexpr option_spec help_option{help_option_id, 'h', "help", false};
inline constexpr option_spec version_option{version_option_id, '\0', "version",
                                            false};

// What one word, or a word and its value, is.
enum class word_kind {
  option,          // a known option: id, and value when it takes one
  operand,         // a word that is not an option, or any word after "--"
  unknown_option,  // a word that looks like an option and is none
  missing_value,   // an option that takes a value, as the last word
  end              // no word left
};

struct command_word {
  word_kind kind = word_kind::end;
  int id = 0;                   // option, missing_value
  const char* word = nullptr;   // the word as written (not for end)
  const char* value = nullptr;  // option: its value; nullptr: it takes none
};

inline constexpr int max_option_specs = 12;

// The reading of one command line. getopt_long's state is the C library's
// own, so one command line is read at a time.
struct option_reader {
  int argc = 0;
  char* const* argv = nullptr;
  const option_spec* specs = nullptr;
  int count = 0;
  char short_names[2 * max_option_specs + 4] = {};
  option longs[max_option_specs + 1] = {};
  bool options_done = false;  // "--" seen: the rest are operands
};

// Starts reading argv[1..argc) with the count options of specs (at most
// max_option_specs); a second start reads the command line again from its
// first word.
void start_reading(option_reader* reader, int argc, const char* const* argv,
                   const option_spec* specs, int count);

// The next word. After an unknown_option or a missing_value the rest of the
// line is not read.
command_word next_word(option_reader* reader);

// "Usage: ..." on err, then "Try 'PROGRAM --help' for more information.";
// returns 2, the status of a usage error.
int usage_error(std::FILE* err, const char* usage_line, const char* program);

// "PROGRAM: unknown option: WORD", then as usage_error.
int unknown_option(std::FILE* err, const char* usage_line, const char* program,
                   const char* word);

// The usage line and the help text on out.
void write_help(std::FILE* out, const char* usage_line, const char* help_text);

// "PROGRAM 1.00" on out.
void write_version(std::FILE* out, const char* program);
