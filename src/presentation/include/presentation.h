// presentation.h: the sections of a record on the console or in a markup
// file.
#pragma once
#include <cstdio>
#include <span>
#include <string_view>

#include "common.h"
#include "itrans.h"

enum class section { verse, translation, word };

// How the sections of a run are shown.
enum class run_form { console, itxm, itxpc };

// What a section needs from the run.
struct run_context {
  const char* settings_name = "";  // named in the empty-name message
  std::int32_t rec = 0;
  std::int32_t total = 0;  // the records in each record file
  bool search = false;     // fetch the first record that holds search_text
  const char* search_text = "";
  // A search by -str: the first file of the asked sections that holds the
  // text gives every section its record, fetched by number (see
  // settle_search). false: each section searches its own file (-s).
  bool one_record = false;
  // What settle_search found: the record's number (0: no file holds the
  // text, or a file could not be searched to its end), the section whose
  // file gave it, and the sections whose files hold the text in none of
  // their records.
  std::int32_t found = 0;
  section found_in = section::verse;
  bool held = false;  // record holds it, as found_in's file gave it
  bool missed[3] = {};
  run_form form = run_form::console;
  std::FILE* markup = nullptr;  // open in the markup forms
  record_text record;           // reused by every section
  // The script of the console's transliterated stretches and of a search
  // for a text outside ASCII; itrans: as stored.
  text_script script = text_script::itrans;
};

// A section's record file, as run control read it from the settings file.
struct section_file {
  const char* key;   // the settings key that names it
  const char* name;  // the name that key gives; empty when it gives none
  bool available;    // false: the name marks the section as not available
};

// What show_section leaves to the run.
enum class section_status {
  done,       // shown, or ended early because the section has no file
  not_found,  // its search found nothing (reported); the run goes on, and
              // ends with status 1 once the state is written back
  failed      // reported where it was found: the fetch failed, or (for run
              // control) the section's key could not be read; the run must
              // end with status 1 at once, without finishing the markup file
              // or writing the state back
};

// A section's file that a search by -str looks through.
struct searched_file {
  section s;
  section_file file;
};

// Before the sections of a search by -str: searches files (those of the
// asked sections that name a record file, in the order verse, translation,
// word meanings) one after another, as each section would, and notes in
// context the first record that holds the text in the first file that
// holds it. Reports nothing: each section then reports what its own fetch
// meets. A file that holds fewer than total records without the text is
// passed over; one that cannot be read to its end stops the search with
// nothing found, so that each section searches its own file as before.
void settle_search(std::span<const searched_file> files, run_context* context);

// Writes the section's heading to standard output, which comes first in
// every section, before anything is looked up.
void write_section_heading(section s);

// After the heading: fetches record rec of the section's file (or the first
// that holds the search text) and shows it in the run's form; a file that is
// not available or has an empty name is reported instead.
[[nodiscard]] section_status show_section(section s, const section_file& file,
                                          run_context* context);

// Room for a record as the console shows it in any script.
inline constexpr std::size_t shown_size = record_size * script_growth;

// The record of section s as the console shows it in script: the stretches
// that the markup forms mark as transliterated in that script (the whole
// verse record; in the word meanings each word piece before "=" but the one
// that holds "||"), each stretch with a byte outside the scheme as stored,
// and the rest as stored. The view points into room, or at record itself
// when the script is itrans or the section has no such stretch.
std::string_view shown_text(section s, std::string_view record,
                            text_script script, char (&room)[shown_size]);

// A search in the records of section s as a reader sees them, with SCRIPT
// set: text is the search text in its composed form (NFC).
struct seen_search {
  section s = section::verse;
  std::string_view text;
  // A text of plain ASCII: read, the text read as the scheme and shown in
  // IAST (empty when it cannot be).
  bool plain = false;
  std::string_view read;
  // The text holds Devanagari: the record shown in Devanagari is looked at.
  bool devanagari = false;
  char read_room[normal_text_size * script_growth];
  char anchor_room[normal_text_size];
};

// Whether record holds the text of the seen_search that search points to,
// in any of these: the record as stored; shown as shown_text shows it in
// IAST or in Devanagari; for plain text, its reading in the record shown
// in IAST, or the text itself in that IAST without its diacritics and in
// small letters. The test that show_section gives fetch_record with SCRIPT
// set.
bool holds_as_seen(const void* search, std::string_view record);

// Makes *search the seen_search of text (composed) in section s, and
// fills anchors with the texts one of which every record that it holds for
// contains as stored, unless the record holds a byte outside ASCII: the
// anchors of its record_test. Returns how many; 0: no record can be passed
// over unconverted. The views point into *search.
std::size_t prepare_seen_search(section s, std::string_view text,
                                seen_search* search,
                                std::string_view (&anchors)[4]);

// The search text that a run in a script looks for: text in its composed
// form, into room. The view is text itself when it cannot be composed.
std::string_view composed_search_text(const char* text,
                                      char (&room)[search_size * 4]);

// The console form: underline, "\n", the record text as shown_text gives it
// in script, "\n".
void write_console_section(section s, std::string_view record,
                           text_script script, std::FILE* out);

// The markup forms of each section; form is itxm or itxpc.
void write_markup_section(section s, run_form form, std::string_view record,
                          std::FILE* out);

// Creates (or empties) the markup file and writes the opening of its form;
// open_output_file decides what stands at the name may be written. nullptr:
// it cannot be created or was refused (reported: the name and why); the run
// must end with status 1.
[[nodiscard]] std::FILE* open_markup_file(const char* name, run_form form);

// Writes the closing of the form and closes the file. 0: every byte reached
// the file, "\nCompleted output in NAME\n" is written. 1: a write or the close
// failed; reported in the standard error-report form.
[[nodiscard]] int finish_markup_file(std::FILE* file, const char* name,
                                     run_form form);
