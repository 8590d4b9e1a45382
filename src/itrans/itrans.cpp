// The transliteration scheme as a table.
#include <span>
#include <string_view>

#include "itrans.h"

namespace {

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

}  // namespace

std::span<const itrans_code> itrans_codes() { return codes; }

const itrans_code* longest_code(std::string_view text) {
  const itrans_code* best = nullptr;
  std::size_t best_size = 0;
  for (const itrans_code& c : codes) {
    if (c.code == nullptr) continue;
    const std::string_view code(c.code);
    if (code.size() > best_size && text.starts_with(code)) {
      best = &c;
      best_size = code.size();
    }
  }
  return best;
}
