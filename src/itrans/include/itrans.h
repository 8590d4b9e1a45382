// itrans.h: the transliteration scheme as one table, read in both
// directions: tamro-render writes Devanagari from its codes, tamro-import
// writes its codes from Devanagari and from IAST.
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
