// formats.h: the layouts a verse text comes in, found from its content,
// and the readers that turn each into the lines that scan_verse_lines
// reads. Private to tamro-import.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "import.h"

enum class text_format { plain, gretil, html, tei, itx };

// "plain", "gretil", "html", "tei" or "itx". false: no format has that
// name; *format untouched.
bool read_format_name(std::string_view name, text_format* format);

// The format as the summary names it: "GRETIL plain text".
const char* format_title(text_format format);

// What reading a verse text in its format gave.
struct format_reading {
  text_format format = text_format::plain;
  // The lines to scan; nullptr for a plain text, scanned as it stands.
  const source_line* lines = nullptr;
  std::size_t count = 0;
  // The script the format fixes (the .itx files' transliteration), or the
  // one a text in Latin letters is in when it holds no other (IAST).
  bool script_fixed = false;
  bool latin_is_iast = false;
  script fixed_script = script::itrans;
  // Comment lines for the record files, each beginning with "%".
  const std::string_view* comments = nullptr;
  std::size_t comment_count = 0;
  // What was left out whole (a header, the markup), one line of its own
  // each, line end included, to list with the lines left out after the
  // file's name and ":" ("1: left out, the header ...").
  std::string_view notes;
  std::size_t accents = 0;  // Vedic accent marks left out
};

// Refuses a file that is no text to read: a PDF, a binary file, a UTF-16
// text, JSON. 0: it may be a text; 1: refused, one message on err.
[[nodiscard]] int refuse_non_text(std::string_view text, const char* name,
                                  std::FILE* err);

// The format of a text, from its content; name_hint is the file's name
// (".itx" is a hint, not a rule).
text_format detect_format(std::string_view text, const char* name_hint);

// Reads text in format. 0: *reading holds the lines; 1: refused or wrong,
// every problem reported on err.
[[nodiscard]] int read_format(std::string_view text, text_format format,
                              const char* name, std::FILE* err,
                              format_reading* reading);

// ---- Shared by the readers (formats.cpp, markup_input.cpp) ----

// Where the readers keep the lines they make and the text of them.
struct line_store {
  source_line* lines;
  std::size_t count;
  std::size_t room;
  char* text;
  std::size_t used;
  std::size_t text_room;
  bool full;
};

// Copies piece into the store's text; an empty view when it is full.
std::string_view keep_text(line_store* store, std::string_view piece);

// Adds a line; false (and full set) when the store has no room.
bool add_line(line_store* store, std::size_t line, std::string_view text,
              bool left_out = false, bool stanza_end = false);

// Reads the GRETIL layout from raw lines (as a text's lines, or a page's):
// into *out, with the header's note in notes. 0: a GRETIL text; 1: no line
// holds a GRETIL marker.
[[nodiscard]] int read_gretil_lines(const source_line* raw, std::size_t count,
                                    line_store* out, line_store* notes);

// The text of an HTML page as lines, into *out; the page's line of each
// line. 0: read; 1: not read, *why says why.
[[nodiscard]] int read_html_lines(std::string_view text, line_store* out,
                                  const char** why);

// A TEI file's verses as lines, into *out: each <lg> a verse, its verse
// end added to its last line; the title in *title (kept in out's text).
// 0: read; 1: not read, *why says why, at *why_line.
[[nodiscard]] int read_tei_lines(std::string_view text, line_store* out,
                                 std::string_view* title, const char** why,
                                 std::size_t* why_line);

// The verse end that a reader adds: " || C.V ||", into out's text.
std::string_view verse_end_text(line_store* store, std::string_view text,
                                std::int32_t chapter, std::int32_t verse);
