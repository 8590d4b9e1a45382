// presentation.h: the sections of a record on the console or in a markup
// file.
#pragma once
#include <cstdio>
#include <string_view>

#include "common.h"

enum class section { verse, translation, word };

// What a section needs from the run.
struct run_context {
  const run_options* options = nullptr;
  std::int32_t rec = 0;
  run_form form = run_form::console;
  std::FILE* markup = nullptr;  // open in the markup forms
  record_text record;           // reused by every section
};

// The section's settings key, as the settings file names it.
const char* section_key(section s);

// What show_section leaves to the run.
enum class section_status {
  done,       // shown, or ended early because the section has no file
  not_found,  // its search found nothing (reported); the run goes on, and
              // ends with status 1 once the state is written back
  failed      // reported where it was found: the settings file has no line
              // for the section's key (then the Enter prompt was given), or
              // the fetch failed; the run must end with status 1 at once,
              // without finishing the markup file or writing the state back
};

// Writes the section's heading, looks up its record file, fetches record rec
// (or the first that holds the search text) and shows it in the run's form.
[[nodiscard]] section_status show_section(section s, run_context* context);

// The console form: underline, "\n", the record text, "\n".
void write_console_section(section s, std::string_view record, std::FILE* out);

// The markup forms of each section; form is itxm or itxpc.
void write_markup_section(section s, run_form form, std::string_view record,
                          std::FILE* out);

// Creates (or empties) the markup file and writes the opening of its form.
// nullptr: it cannot be created (reported); the run must end with status 1.
[[nodiscard]] std::FILE* open_markup_file(const char* name, run_form form);

// Writes the closing of the form and closes the file. 0: every byte reached
// the file, "\nCompleted output in NAME\n" is written. 1: a write or the close
// failed; reported in the standard error-report form.
[[nodiscard]] int finish_markup_file(std::FILE* file, const char* name,
                                     run_form form);
