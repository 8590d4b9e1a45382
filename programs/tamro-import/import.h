// import.h: tamro-import, which turns a Sanskrit text in Devanagari, IAST or
// the transliteration into a tamro collection. Private to tamro-import: the
// program, its tests and its fuzzer include it; no other module does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// ---- Text: UTF-8 and the transliteration ----

enum class script { devanagari, iast, itrans };

// The code point at text[*at], which moves past it. false: no valid UTF-8
// sequence starts there (overlong forms, surrogates and values past U+10FFFF
// included); *at moves one byte.
bool next_code_point(std::string_view text, std::size_t* at, char32_t* cp);

// The offset of the first byte that starts no valid UTF-8 sequence;
// text.size() when there is none.
std::size_t find_invalid_utf8(std::string_view text);

// The offset of the first control character of the C0 set that a text to
// import may not hold: any but tab and line feed, and a carriage return
// that does not end a line before its line feed (CR LF line ends are
// taken). text.size() when there is none.
std::size_t find_control_character(std::string_view text);

// The script of a text: Devanagari when it holds a Devanagari letter, IAST
// when it holds another letter outside ASCII, else the transliteration.
script detect_script(std::string_view text);

// Where transliterated text goes. Bytes past room are counted in size but
// not stored, so that a text too long is measured whole.
struct itrans_out {
  char* text = nullptr;
  std::size_t room = 0;
  std::size_t size = 0;
  // The last two pieces written, for the check that two codes written side
  // by side do not read as a third: "a" and "i" as "ai".
  char last[2][4] = {};
  bool last_code[2] = {};
  bool bare_consonant = false;  // the last piece is a consonant with virama
};

// Why a text cannot be transliterated: the character and the reason.
struct itrans_error {
  char32_t code_point = 0;
  const char* reason = nullptr;  // a fixed text
};

// Appends the transliteration of text (valid UTF-8, one line, in script
// from) to *out. 0: done. 1: *error says which character could not be
// written; *out holds the part before it.
[[nodiscard]] int transliterate(std::string_view text, script from,
                                itrans_out* out, itrans_error* error);

// Appends a text as it stands (a meaning, a reference).
void append_plain(std::string_view text, itrans_out* out);

// The characters of UTF-8 text: its code points, as a terminal's columns
// are counted here.
std::size_t count_columns(std::string_view text);

// Appends text to *out, the rest of a record line that already holds
// column characters, broken at its blanks into lines of at most width
// characters; each line after the first begins with lead. A word is never
// split: one that does not fit stands alone on its line (after lead), and
// when lead is empty a word that begins with '%' or '\' stays on the line
// before, which tamro would otherwise drop as a comment. The blanks at a
// break are dropped. width 0: text as it stands. true: reserve more
// characters fit on the last line after a blank.
bool append_wrapped(std::string_view text, std::string_view lead,
                    std::size_t column, std::size_t width, std::size_t reserve,
                    itrans_out* out);

// ---- The verse text and the paragraph files ----

// A verse's reference: chapter and verse, from 1.
struct verse_ref {
  std::int32_t chapter = 0;
  std::int32_t verse = 0;
};

// One line of a verse or a paragraph, trimmed, with its 1-based line number.
struct text_line {
  std::size_t line = 0;
  std::string_view text;
  // A line left out that looks like part of a verse: its block ends with
  // a single danda, as half a verse does.
  bool verse_like = false;
};

// A reference as it closes a verse: a number between double dandas ("॥",
// "||", "//" or "।।"), in ASCII or Devanagari digits, the chapter and verse
// joined by '.', '-' or ','. A verse number alone takes default_chapter.
// true: text[at..] starts with one; *size is its length.
bool read_verse_end(std::string_view text, std::size_t at,
                    std::int32_t default_chapter, verse_ref* ref,
                    std::size_t* size);

// What the scan of a verse text hands over, in the order of the text.
struct verse_handler {
  // A line that belongs to no verse: before the first, after the last, or
  // parted from the next verse by a blank line; verse_like set where its
  // block ends with a single danda.
  void (*on_left_out)(void* context, const text_line& line) = nullptr;
  // A verse: its lines (at least one; the last ends before the number) and
  // its reference, read on line end_line.
  void (*on_verse)(void* context, const text_line* lines, std::size_t count,
                   const verse_ref& ref, std::size_t end_line) = nullptr;
  // A problem with the line: a verse with too many lines, or none.
  void (*on_problem)(void* context, std::size_t line,
                     const char* reason) = nullptr;
  void* context = nullptr;
};

// Hands over the verses of text in order, and the lines of no verse. A
// block of lines that ends with a single danda and a blank line after it
// belongs to the verse whose number comes next.
void scan_verses(std::string_view text, std::int32_t default_chapter,
                 const verse_handler& handler);

// A line of a text that a format reader made: its line in the file, its
// text, whether it is left out whatever stands around it (a heading), and
// whether it closes a stanza without a number (its double danda and no
// number after it): it and the lines before it are left out.
struct source_line {
  std::size_t line = 0;
  std::string_view text;
  bool left_out = false;
  bool stanza_end = false;
};

// scan_verses over lines that a format reader gave.
void scan_verse_lines(const source_line* lines, std::size_t count,
                      std::int32_t default_chapter,
                      const verse_handler& handler);

// A paragraph of a translations or words file: its lines without the blank
// lines around it, and the reference it begins or ends with, if any.
struct paragraph {
  const text_line* lines = nullptr;
  std::size_t count = 0;
  bool has_ref = false;
  verse_ref ref;
  std::size_t ref_line = 0;
};

struct paragraph_handler {
  void (*on_paragraph)(void* context, const paragraph& p) = nullptr;
  void (*on_problem)(void* context, std::size_t line,
                     const char* reason) = nullptr;
  void* context = nullptr;
};

// Hands over each paragraph of text, with the reference cut off its first
// or last line ("(1.1)", "(1.01)||" or a verse end's form).
void scan_paragraphs(std::string_view text, std::int32_t default_chapter,
                     const paragraph_handler& handler);

// A word-meaning line cut at its first "=", ":" or "–": false when it holds
// none, or no word before it.
bool split_word_line(std::string_view line, std::string_view* word,
                     std::string_view* meaning);

// ---- Romanisations that are not IAST ----

// A pronunciation spelling in a line taken for IAST: where it stands, its
// size, and what it is and stands for ("ṣh", "ṣ").
struct pronunciation_found {
  std::size_t at = 0;
  std::size_t size = 0;
  std::string_view spelled;
  std::string_view iast;
};

// The pronunciation spellings that a text taken for IAST uses: each of
// "ṛi", "śh", "ṣh", "ch" (and "chh") where the text never writes the IAST
// letter without it, and "ṁ" where it never writes "ṃ". A set of rules
// for find_pronunciation; 0: none. A text in pieces is looked at piece by
// piece: *spelled and *alone (0 at first) carry what the pieces before
// held.
unsigned pronunciation_rules(std::string_view text, unsigned* spelled,
                             unsigned* alone);

// The first pronunciation spelling of rules in line from offset from.
// false: none.
bool find_pronunciation(std::string_view line, std::size_t from,
                        unsigned rules, pronunciation_found* found);

// The line with each pronunciation spelling in IAST, into out (room
// bytes); returns its size, counted whole when it does not fit.
std::size_t respell_pronunciation(std::string_view line, unsigned rules,
                                  char* out, std::size_t room);

// ---- The program ----

// tamro-import [--from SCRIPT] [--chapter N] [--translations FILE]
// [--words FILE] [--width N] [--force] -o FOLDER VERSE_TEXT; -h, --help,
// --version.
// Returns 0 (a clean collection written), 1 (a problem) or 2 (usage).
int import_main(int argc, const char* const* argv, std::FILE* out,
                std::FILE* err);

// The signal (SIGINT, SIGTERM or SIGHUP) that came while the last
// import_main wrote the collection, when they are held back; it was taken
// there, so that the import could put the old set back and return. 0: none
// came. main ends the process by it.
int stop_signal_taken();
