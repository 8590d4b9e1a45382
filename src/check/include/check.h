// check.h: tamro-check, which reads a settings file and every record file it
// names with tamro's own readers and reports every problem at once, each as
// "FILE:LINE: message" on the error stream.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "check_report.h"
#include "common.h"
#include "itrans.h"

// The keys of a settings file, in the order tamro uses them: the six that
// every settings file holds, then ORDER, SCRIPT and DAILY, which it may
// leave out.
enum class setting {
  day,
  total,
  rec,
  verse_file,
  trans_file,
  word_file,
  order,
  script,
  daily
};
inline constexpr int setting_count = 9;

// A key as tamro reads it: from the first line that holds it.
struct setting_fact {
  std::int64_t line = 0;      // that line; 0: no line holds the key
  bool has_value = false;     // the line gives a number, or a name
  std::int32_t number = 0;    // DAY, TOTAL, REC
  char text[name_size] = {};  // the record-file names, ORDER's, SCRIPT's
                              // and DAILY's values
};

struct settings_facts {
  setting_fact keys[setting_count];
  setting_fact& operator[](setting s) { return keys[static_cast<int>(s)]; }
  const setting_fact& operator[](setting s) const {
    return keys[static_cast<int>(s)];
  }
};

// Reads the open settings file once and reports what tamro would stumble
// on: missing keys, near misses it passes over silently, repeated keys,
// values it cannot use (an unknown ORDER, SCRIPT or DAILY too), cut lines, a
// byte-order mark
// that hides the first key, Windows line ends, and a file that could not be
// written back within 4000 characters. 0: read through. 1: a read error,
// reported.
[[nodiscard]] int check_settings(std::FILE* in, const char* name,
                                 settings_facts* facts, problem_log* log);

// Reports a settings file that tamro, run by this user, could not open
// for update: then no run can store its state. fd: the file, open for
// reading, or -1. check_collection leaves it out for a file whose DAILY is
// calendar, whose -d runs store nothing: such a file may be read-only.
void check_settings_access(const char* name, int fd, problem_log* log);

// The stretches of a file's records that tamro shows in the collection's
// script: none (the translations), the whole record (the verses), or each
// word before "=" (the word meanings).
enum class shown_stretches { none, whole_record, words };

// A record file, open for reading, with the name to report it by.
struct record_source {
  const char* name = nullptr;
  std::FILE* in = nullptr;
  shown_stretches stretches = shown_stretches::none;
};

// Whether DAILY is calendar: -d runs show the record of the date and store
// nothing.
bool is_daily_calendar(const settings_facts& facts);

// The script that SCRIPT names: itrans when it is absent, empty or unknown
// (tamro shows the sections as stored then).
text_script script_of(const settings_facts& facts);

// TOTAL as a settings file gives it, to report a wrong TOTAL at its line.
struct total_setting {
  const char* file = nullptr;  // the settings file; nullptr: none
  std::int64_t line = 0;       // its TOTAL line
  std::int32_t number = 0;     // 0 or less: not known
};

// Reads the record files side by side, each once and a record at a time,
// and reports records too long, records that open with a blank line,
// comment blocks left open, text after the last record, "||" inside
// comments, references repeated within a file or differing between files
// (the file that two others outvote is the one named), and record counts
// other than TOTAL: once at TOTAL's line when all the files hold the same
// number, else at each file that differs; and, unless script is itrans, each
// stretch that script cannot show (a byte outside the transliteration), at
// its line. *records: the record count of the longest file.
void check_record_files(const record_source* sources, int count,
                        const total_setting& total, text_script script,
                        problem_log* log, std::int64_t* records);

// The reference that closes a record, as "2.47" of "(2.47)||": the text
// between "(" and the ")" right before the record's first "||", within one
// line. false when the record has none.
bool find_reference(std::string_view record, std::string_view* reference);

// What the check of one settings file found.
struct check_summary {
  std::int64_t records = 0;  // records of the longest record file
  int files = 0;             // record files read
  std::int64_t problems = 0;
};

// Checks the named settings file and every record file it names, opened as
// tamro opens them: as written, from the current folder. A file that is not
// a regular file (a folder, a FIFO, a device) is reported and not read, and
// opening it does not wait for a FIFO's writer.
void check_collection(const char* settings_name, problem_log* log,
                      check_summary* summary);

// "tamro.ini: 700 records in 3 files, no problems" and a line end.
void write_summary(std::FILE* out, const char* settings_name,
                   const check_summary& summary);
