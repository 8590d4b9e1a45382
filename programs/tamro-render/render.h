// render.h: tamro-render, which shows a markup file written by tamro in
// Devanagari or IAST: as UTF-8 text, as one self-contained HTML page, or
// as one JSON object for status bars and notifications.
//
// A markup file marks the transliterated stretches of its text with "##":
// the -itxm form puts the marks around them, the -itxpc form around the rest.
// The transliteration is the ASCII scheme of Devanagari typesetting tools
// (ITRANS).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "itrans.h"

// Where converted text goes, and in which script the transliterated text.
// In an html sink '&', '<', '>' and '"' are written as character
// references; in a json sink (html false) the text is written as the
// inside of a JSON string: '"' and '\\' after a backslash, the control
// characters as \n, \t, \r, \b, \f or \u00XX, every other byte as it is.
struct text_sink {
  std::FILE* out = nullptr;
  bool html = false;
  text_script script = text_script::devanagari;
  bool json = false;
};

// Writes text unchanged (escaped in an html or a json sink).
void write_plain(std::string_view text, const text_sink& sink);

// Writes transliterated text (ASCII, as read_markup hands it over) in the
// sink's script, UTF-8, as convert_some (itrans.h) converts it.
void write_transliterated(std::string_view itrans, const text_sink& sink);

// The two forms of a markup file.
enum class itx_form { itxm, itxpc };

// The -itxm form begins with its document lines; any other file is read as
// the -itxpc form.
itx_form form_of_file(std::string_view file);

// The pieces of a markup file, in the order of the file. Verse lines and
// words are transliterated; the rest is shown as it stands.
enum class part_kind {
  verse_line,   // one verse line, without its line-break mark
  translation,  // the translation's record text, under its heading
  word,         // a word of the word meanings
  meaning,      // the meaning of the word before it
  closing,      // the piece that ends the word meanings, such as "(1.01)||"
  end           // after the last part
};

struct markup_part {
  part_kind kind = part_kind::end;
  std::string_view text;  // points into the file's text
};

// Why a file is refused, and where: the 1-based line of the place.
struct markup_error {
  std::size_t line = 0;
  const char* reason = nullptr;  // a fixed text
  // The file is tamro's markup cut short, as a run that ended early leaves
  // it: line is its last line, and opened the line of the "##" left open
  // there (0: only the -itxm form's "end-document" is missing).
  bool incomplete = false;
  std::size_t opened = 0;
  // Incomplete as a file that a run left before writing a byte: empty.
  bool empty = false;
};

// Called for each part of the file, the end last.
struct part_handler {
  void (*on_part)(void* context, const markup_part& part) = nullptr;
  void* context = nullptr;
};

// Reads the whole file and hands each part to handler; a null on_part only
// checks. 0: the file is a well-formed markup file, every part has been
// handed over. 1: *error says why not; the parts before the fault have been
// handed over, the end has not, unless the file is only incomplete: then
// what there is of it has been handed over, the text of a stretch left
// open included where it makes a part, and the end after it.
[[nodiscard]] int read_markup(std::string_view file,
                              const part_handler& handler, markup_error* error);

// Writes the file's parts as UTF-8 text, each section under its heading as
// the console shows it: the verse lines, the translation, one
// "word=meaning" line a word and the closing piece, with a blank line
// between sections; the verse lines and words in script. The file must have
// passed read_markup, or be only incomplete.
void write_text(std::string_view file, std::FILE* out,
                text_script script = text_script::devanagari);

// Writes the file's parts as one HTML page that needs nothing else: no
// script, no style sheet, image or font from elsewhere; a page in IAST
// needs no Devanagari font either. Same precondition.
void write_html(std::string_view file, std::FILE* out,
                text_script script = text_script::devanagari);

// Writes the file's record as one JSON object and a line end:
// {"reference": "1.01", "script": "iast", "verse": "...", "translation":
// "...", "words": [{"word": "...", "meaning": "..."}]}. The reference is the
// text between "(" and ")" right before the first "||" of the verse, else
// of the translation, else of the word meanings' closing piece; the verse
// its lines in script, joined by line ends; the translation its text
// without the line ends after it; the words in script, each with its
// meaning ("" when none follows). A key whose section the file lacks is
// left out. Valid UTF-8 when the file passed read_markup. Same
// precondition.
void write_json(std::string_view file, std::FILE* out,
                text_script script = text_script::devanagari);

// The whole program: tamro-render [--html | --json] [--partial] [--script
// NAME] [-o OUT] MARKUP_FILE, -h or --help, --version. Returns the exit status:
// 0 done, 1 a file that cannot be read, rendered or written, 2 a usage error.
int render_main(int argc, char** argv);
