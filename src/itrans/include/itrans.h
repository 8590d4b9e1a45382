// itrans.h: the transliteration scheme as one table, read in both
// directions: tamro and tamro-render show a transliterated stretch in
// Devanagari or IAST from its codes, tamro-import writes its codes from
// Devanagari and from IAST.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

enum class code_kind : unsigned char {
  vowel,      // letter when it stands alone, sign after a consonant
  consonant,  // letter; a virama follows unless a vowel does
  virama,     // the explicit virama: ends a consonant without a vowel
  other       // letter as it stands: marks, digits, dandas, separators
};

// One row of the table. A Devanagari letter may have several codes; its
// first row is the spelling that tamro-import writes, and only that row
// gives the letter's IAST spelling. Rows without a code are IAST spellings
// alone (ṁ for the anusvara); they name the letter whose code to write.
struct itrans_code {
  const char* code;  // nullptr: an IAST spelling alone
  code_kind kind;
  const char* letter;  // Devanagari, UTF-8, as Unicode normalization keeps it
  const char* sign;    // vowels only; "" for the inherent a
  const char* iast;    // nullptr: no IAST spelling in this row
};

inline constexpr char virama_sign[] = "्";

// Every row, in the table's order.
std::span<const itrans_code> itrans_codes();

// The longest code that text starts with; nullptr when none does.
const itrans_code* longest_code(std::string_view text);

// ---- A stretch in a script ----

// The scripts a transliterated stretch is shown in: as stored, in IAST, or
// in Devanagari.
enum class text_script : unsigned char { itrans, iast, devanagari };

// The script a name gives: "itrans", "iast" or "devanagari", in small
// letters. false: no script has that name; *script untouched.
bool read_script_name(std::string_view name, text_script* script);

// The name of a script, as read_script_name reads it.
const char* script_name(text_script script);

// Whether the scheme reads every byte of text: ASCII without NUL. A byte
// that starts no code (a blank, a full stop) is part of the scheme and is
// shown as it stands; any other byte is not.
bool is_scheme_text(std::string_view text);

// The most bytes that one byte of a stretch becomes in any script: the
// consonant "x" is the three letters of क्ष and, when no vowel follows, a
// virama, 12 bytes of UTF-8. In IAST a byte becomes at most 4 ("x", kṣ).
// Room for script_growth bytes a byte of the stretch holds any stretch
// converted whole; script.cpp checks the figure against the table as it
// is compiled.
inline constexpr std::size_t script_growth = 12;

// The most bytes that one code of a stretch becomes, with the vowel sign or
// virama that the consonant before it waits for and the virama that a
// consonant at the end gets: a call of convert_some with this much room
// makes progress.
inline constexpr std::size_t script_step_size = 15;

// Where a conversion stands between calls on one stretch.
struct script_cursor {
  std::size_t at = 0;           // bytes of the stretch converted so far
  bool open_consonant = false;  // Devanagari: the last consonant written
                                // waits for its vowel sign or virama
};

// Converts stretch (scheme text) into script, from cursor->at on, into out,
// as far as out has room: at each place the longest code of the scheme is
// taken, and a byte that starts no code is written as it stands. In
// Devanagari a consonant that no vowel follows gets a virama; in IAST every
// spelling of a letter gives the letter's one IAST spelling (NFC), and the
// virama and the separators "_" and "{}" give nothing. Returns the bytes
// written; the stretch is done when cursor->at is stretch.size(). With
// itrans, the stretch is copied as it stands.
std::size_t convert_some(std::string_view stretch, text_script script,
                         script_cursor* cursor, std::span<char> out);

// Converts the whole stretch into out. 0: out holds it, *size bytes.
// 1: it is not converted, *size is 0, and the stretch is to be shown as
// stored: it holds a byte outside the scheme, or out has less room than
// script_growth bytes for each of its bytes.
[[nodiscard]] int convert_stretch(std::string_view stretch, text_script script,
                                  std::span<char> out, std::size_t* size);

// ---- A search text in the scripts ----

// The longest search text that compose_text and fold_text take.
inline constexpr std::size_t normal_text_size = 100;

// The composed form (NFC) of text, into out: every character of the Latin
// blocks up to U+024F, the combining marks U+0300 to U+036F, Latin Extended
// Additional and Devanagari as Unicode composes it; any other character
// (and a byte that begins no valid character) stands as it is, as a
// starter. 0: out holds it, *size bytes. 1: text is longer than
// normal_text_size or out has too little room; *size is what fits.
[[nodiscard]] int compose_text(std::string_view text, std::span<char> out,
                               std::size_t* size);

// Text without the Latin diacritics of its letters (each letter of those
// blocks becomes its base letter, each combining mark U+0300 to U+036F goes)
// and with A to Z in small letters; every other character as it stands.
// Returns the bytes written into out (never more than text has).
std::size_t fold_text(std::string_view text, std::span<char> out);

// The bytes that hide letters from stored_anchor: a record that holds one
// of these texts, or a byte outside ASCII, is to be converted and looked
// at whatever its stored bytes say.
inline constexpr std::string_view hiding_texts[] = {"_", "{", ".h"};

// A text that every stretch of the scheme whose IAST holds iast contains as
// stored, unless the stretch holds one of hiding_texts or a byte outside
// ASCII: the spelling of the longest run of letters inside iast (its first
// and last letters left out) that only one spelling of the scheme shows.
// Written into out; returns its size, 0 when iast has no such run.
std::size_t stored_anchor(std::string_view iast, std::span<char> out);

// Devanagari text read back into the IAST that the same stretch shows: a
// consonant with its vowel sign, without a vowel before a virama, and with
// the inherent a before anything else but the end. Written into out;
// returns its size, 0 when text holds a character outside the table or
// out has too little room.
std::size_t devanagari_as_iast(std::string_view text, std::span<char> out);
