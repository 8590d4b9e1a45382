// table.h: the transliteration table and what is worked out from it when
// compiling; private to the itrans module. itrans.cpp reads the table
// itself (tamro-import, tamro-render's tests); script.cpp converts with the
// tables worked out from it alone, which hold no pointers, so that a
// program that only converts (tamro) loads no relocation for the table.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "itrans.h"

namespace itrans_table {

using code_kind::consonant;
using code_kind::other;
using code_kind::virama;
using code_kind::vowel;

// Alternative spellings have rows of their own, after the row of the
// spelling that tamro-import writes. Nukta letters are written as the
// consonant and U+093C, the form that Unicode normalization keeps. The IAST
// spellings are the precomposed letters that normalization keeps, in small
// letters; capitals are folded to them before a look-up.
// One row a code reads better than the wrapped form.
// clang-format off
inline constexpr itrans_code codes[] = {
    {"a", vowel, "अ", "", "a"},
    {"A", vowel, "आ", "ा", "ā"},
    {"aa", vowel, "आ", "ा", nullptr},
    {"i", vowel, "इ", "ि", "i"},
    {"I", vowel, "ई", "ी", "ī"},
    {"ii", vowel, "ई", "ी", nullptr},
    {"ee", vowel, "ई", "ी", nullptr},
    {"u", vowel, "उ", "ु", "u"},
    {"U", vowel, "ऊ", "ू", "ū"},
    {"uu", vowel, "ऊ", "ू", nullptr},
    {"oo", vowel, "ऊ", "ू", nullptr},
    {"RRi", vowel, "ऋ", "ृ", "ṛ"},
    {"R^i", vowel, "ऋ", "ृ", nullptr},
    {"Ri", vowel, "ऋ", "ृ", nullptr},  // common in texts, though no code
    {"RRI", vowel, "ॠ", "ॄ", "ṝ"},
    {"RI", vowel, "ॠ", "ॄ", nullptr},  // of the scheme: R is no letter
    {"R^I", vowel, "ॠ", "ॄ", nullptr},
    {"LLi", vowel, "ऌ", "ॢ", "ḷ"},
    {"L^i", vowel, "ऌ", "ॢ", nullptr},
    {"LLI", vowel, "ॡ", "ॣ", "ḹ"},
    {"L^I", vowel, "ॡ", "ॣ", nullptr},
    {"e", vowel, "ए", "े", "e"},
    {"ai", vowel, "ऐ", "ै", "ai"},
    {"o", vowel, "ओ", "ो", "o"},
    {"au", vowel, "औ", "ौ", "au"},
    // The vocalic r and l as ISO 15919 writes them, with a ring below.
    {nullptr, vowel, "ऋ", "ृ", "r\u0325"},
    {nullptr, vowel, "ॠ", "ॄ", "r\u0325\u0304"},
    {nullptr, vowel, "ऌ", "ॢ", "l\u0325"},
    {nullptr, vowel, "ॡ", "ॣ", "l\u0325\u0304"},

    {"M", other, "ं", nullptr, "ṃ"},   // anusvara
    {".n", other, "ं", nullptr, nullptr},
    {".m", other, "ं", nullptr, nullptr},
    {nullptr, other, "ं", nullptr, "ṁ"},
    // The Vedic anusvara, the .itx files' {\m+}: IAST has no letter of
    // its own for it and writes the anusvara's other spelling.
    {"M+", other, "\uA8F3", nullptr, "ṁ"},
    {"H", other, "ः", nullptr, "ḥ"},   // visarga
    {".N", other, "ँ", nullptr, "m\u0310"},  // candrabindu
    {".a", other, "ऽ", nullptr, "'"},  // avagraha
    {nullptr, other, "ऽ", nullptr, "\u2019"},
    {".h", virama, virama_sign, nullptr, nullptr},
    {"OM", other, "ॐ", nullptr, "oṃ"},
    {"AUM", other, "ॐ", nullptr, nullptr},
    {"|", other, "।", nullptr, "|"},
    {"||", other, "॥", nullptr, "||"},
    {nullptr, other, "।", nullptr, "।"},
    {nullptr, other, "॥", nullptr, "॥"},
    {"{}", other, "", nullptr, nullptr},   // separators: part two codes
    {"_", other, "", nullptr, nullptr},

    {"k", consonant, "क", nullptr, "k"},
    {"kh", consonant, "ख", nullptr, "kh"},
    {"g", consonant, "ग", nullptr, "g"},
    {"gh", consonant, "घ", nullptr, "gh"},
    {"~N", consonant, "ङ", nullptr, "ṅ"},
    {"N^", consonant, "ङ", nullptr, nullptr},
    {"ch", consonant, "च", nullptr, "c"},
    {"Ch", consonant, "छ", nullptr, "ch"},
    {"chh", consonant, "छ", nullptr, nullptr},
    {"j", consonant, "ज", nullptr, "j"},
    {"jh", consonant, "झ", nullptr, "jh"},
    {"~n", consonant, "ञ", nullptr, "ñ"},
    {"JN", consonant, "ञ", nullptr, nullptr},
    {"T", consonant, "ट", nullptr, "ṭ"},
    {"Th", consonant, "ठ", nullptr, "ṭh"},
    {"D", consonant, "ड", nullptr, "ḍ"},
    {"Dh", consonant, "ढ", nullptr, "ḍh"},
    {"N", consonant, "ण", nullptr, "ṇ"},
    {"t", consonant, "त", nullptr, "t"},
    {"th", consonant, "थ", nullptr, "th"},
    {"d", consonant, "द", nullptr, "d"},
    {"dh", consonant, "ध", nullptr, "dh"},
    {"n", consonant, "न", nullptr, "n"},
    {"p", consonant, "प", nullptr, "p"},
    {"ph", consonant, "फ", nullptr, "ph"},
    {"b", consonant, "ब", nullptr, "b"},
    {"bh", consonant, "भ", nullptr, "bh"},
    {"m", consonant, "म", nullptr, "m"},
    {"y", consonant, "य", nullptr, "y"},
    {"r", consonant, "र", nullptr, "r"},
    {"l", consonant, "ल", nullptr, "l"},
    {"v", consonant, "व", nullptr, "v"},
    {"w", consonant, "व", nullptr, nullptr},
    {"sh", consonant, "श", nullptr, "ś"},
    {"Sh", consonant, "ष", nullptr, "ṣ"},
    {"shh", consonant, "ष", nullptr, nullptr},
    {"s", consonant, "स", nullptr, "s"},
    {"h", consonant, "ह", nullptr, "h"},
    {"L", consonant, "ळ", nullptr, "l\u0324"},
    {"kSh", consonant, "क्ष", nullptr, "kṣ"},
    {"x", consonant, "क्ष", nullptr, nullptr},
    {"j~n", consonant, "ज्ञ", nullptr, "jñ"},
    {"GY", consonant, "ज्ञ", nullptr, nullptr},

    {"q", consonant, "क\u093C", nullptr, "q"},
    {"K", consonant, "ख\u093C", nullptr, "k\u035Fh"},
    {"G", consonant, "ग\u093C", nullptr, "ġ"},
    {"z", consonant, "ज\u093C", nullptr, "z"},
    {"J", consonant, "ज\u093C", nullptr, nullptr},
    {"f", consonant, "फ\u093C", nullptr, "f"},
    {".D", consonant, "ड\u093C", nullptr, "r\u0324"},
    {".Dh", consonant, "ढ\u093C", nullptr, "r\u0324h"},
    {"Y", consonant, "य\u093C", nullptr, "ẏ"},

    {"0", other, "०", nullptr, "0"},
    {"1", other, "१", nullptr, "1"},
    {"2", other, "२", nullptr, "2"},
    {"3", other, "३", nullptr, "3"},
    {"4", other, "४", nullptr, "4"},
    {"5", other, "५", nullptr, "5"},
    {"6", other, "६", nullptr, "6"},
    {"7", other, "७", nullptr, "7"},
    {"8", other, "८", nullptr, "8"},
    {"9", other, "९", nullptr, "9"},
};
// clang-format on

// ---- What the table gives, worked out once when compiling ----

constexpr std::size_t row_count = std::size(codes);
static_assert(row_count < 255, "rows are numbered in one byte");
constexpr std::uint8_t no_row = 255;

constexpr std::size_t length_of(const char* text) {
  std::size_t n = 0;
  while (text != nullptr && text[n] != '\0') ++n;
  return n;
}

constexpr bool same_text(const char* a, const char* b) {
  return std::string_view(a) == std::string_view(b);
}

constexpr std::string_view view_of(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// The row whose IAST spelling a row's code gives: its own, or the first of
// its letter's rows that has one, so that every spelling of a letter reads
// alike ("x" as "kSh", "R^i" as "RRi"). no_row: the letter has none (the
// virama, the separators).
constexpr std::array<std::uint8_t, row_count> iast_rows = [] {
  std::array<std::uint8_t, row_count> rows{};
  for (std::size_t r = 0; r < row_count; ++r) {
    rows[r] = no_row;
    for (std::size_t k = 0; k < row_count && rows[r] == no_row; ++k) {
      if (codes[k].iast != nullptr && codes[k].code != nullptr &&
          codes[k].kind == codes[r].kind &&
          same_text(codes[k].letter, codes[r].letter)) {
        rows[r] = static_cast<std::uint8_t>(k);
      }
    }
  }
  return rows;
}();

// What a row writes, with the lengths at hand.
struct row_texts {
  std::string_view code;
  std::string_view letter;
  std::string_view sign;
  std::string_view iast;
};

constexpr std::array<row_texts, row_count> texts = [] {
  std::array<row_texts, row_count> all{};
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::uint8_t k = iast_rows[r];
    all[r] = {view_of(codes[r].code), view_of(codes[r].letter),
              view_of(codes[r].sign),
              k == no_row ? std::string_view() : view_of(codes[k].iast)};
  }
  return all;
}();

constexpr std::size_t longest_code_size = [] {
  std::size_t n = 0;
  for (const itrans_code& c : codes) n = std::max(n, length_of(c.code));
  return n;
}();

static_assert(longest_code_size <= 3, "code_row looks at three bytes");

// The table by a code's bytes, for code_row: the one-byte code of each
// byte; the two-byte code of each first byte and class of second byte
// (the bytes that stand second in some code, numbered from 1); which of
// those pairs begin a three-byte code; and the three-byte codes.
constexpr std::size_t second_classes = 24;
struct code_index {
  std::array<std::uint8_t, 128> single{};
  std::array<std::uint8_t, 128> second_class{};
  std::array<std::array<std::uint8_t, second_classes>, 128> pair{};
  // 0, or 1 + where the pair's three-byte codes begin in threes, which
  // holds the three-byte codes pair by pair, in the table's order.
  std::array<std::array<std::uint8_t, second_classes>, 128> begins_three{};
  std::array<std::uint8_t, row_count> threes{};
  std::size_t three_count = 0;
  bool fits = true;  // second_classes is enough
};

// Of two rows with the same code, the first in the table is the one.
constexpr void keep_first(std::uint8_t* slot, std::size_t r) {
  if (*slot == no_row) *slot = static_cast<std::uint8_t>(r);
}

constexpr code_index index = [] {
  code_index made{};
  made.single.fill(no_row);
  for (auto& row : made.pair) row.fill(no_row);
  std::size_t classes = 0;
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::string_view code = view_of(codes[r].code);
    if (code.size() < 2) continue;
    auto& cls = made.second_class[static_cast<unsigned char>(code[1])];
    if (cls == 0) cls = static_cast<std::uint8_t>(++classes);
  }
  made.fits = classes < second_classes;
  if (!made.fits) return made;
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::string_view code = view_of(codes[r].code);
    if (code.empty()) continue;
    const auto first = static_cast<unsigned char>(code[0]);
    if (code.size() == 1) {
      keep_first(&made.single[first], r);
      continue;
    }
    const std::uint8_t cls =
        made.second_class[static_cast<unsigned char>(code[1])];
    if (code.size() == 2) keep_first(&made.pair[first][cls], r);
  }
  // The three-byte codes, pair by pair: in the table's order, then sorted
  // by their first two bytes, keeping that order within a pair.
  for (std::size_t r = 0; r < row_count; ++r) {
    if (length_of(codes[r].code) == 3) {
      made.threes[made.three_count++] = static_cast<std::uint8_t>(r);
    }
  }
  const auto pair_of = [](std::uint8_t r) {
    return static_cast<unsigned char>(codes[r].code[0]) * 256u +
           static_cast<unsigned char>(codes[r].code[1]);
  };
  for (std::size_t i = 1; i < made.three_count; ++i) {
    for (std::size_t k = i; k > 0 && pair_of(made.threes[k - 1]) >
                                          pair_of(made.threes[k]);
         --k) {
      const std::uint8_t moved = made.threes[k];
      made.threes[k] = made.threes[k - 1];
      made.threes[k - 1] = moved;
    }
  }
  for (std::size_t i = made.three_count; i-- > 0;) {
    const char* code = codes[made.threes[i]].code;
    const std::uint8_t cls =
        made.second_class[static_cast<unsigned char>(code[1])];
    made.begins_three[static_cast<unsigned char>(code[0])][cls] =
        static_cast<std::uint8_t>(i + 1);
  }
  return made;
}();
static_assert(index.fits, "more bytes stand second in a code than classes");

// The three-byte codes of threes, their bytes in arrays of their own, so
// that the code that converts holds no pointer (each would be a relocation
// for the loader at every start).
constexpr std::array<std::array<char, 3>, row_count> three_codes = [] {
  std::array<std::array<char, 3>, row_count> all{};
  for (std::size_t i = 0; i < index.three_count; ++i) {
    const std::string_view code = texts[index.threes[i]].code;
    all[i] = {code[0], code[1], code[2]};
  }
  return all;
}();

// The row of the three-byte code that text starts with, of those that
// begin at threes[at]; no_row: none.
inline std::uint8_t three_byte_row(const char* text, std::size_t at) {
  for (std::size_t i = at; i < index.three_count; ++i) {
    const std::array<char, 3>& code = three_codes[i];
    if (code[0] != text[0] || code[1] != text[1]) break;
    if (code[2] == text[2]) return index.threes[i];
  }
  return no_row;
}

// The row of the longest code that the n bytes at text start with (n at
// least 1); no_row when none does.
inline std::uint8_t code_row(const char* text, std::size_t n) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 128) return no_row;
  if (n >= 2) {
    const auto second = static_cast<unsigned char>(text[1]);
    const std::uint8_t cls = second < 128 ? index.second_class[second] : 0;
    if (cls != 0) {
      if (n >= 3 && index.begins_three[first][cls] != 0) {
        const std::uint8_t r =
            three_byte_row(text, index.begins_three[first][cls] - 1u);
        if (r != no_row) return r;
      }
      if (index.pair[first][cls] != no_row) return index.pair[first][cls];
    }
  }
  return index.single[first];
}

}  // namespace itrans_table
