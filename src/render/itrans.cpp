// The transliteration scheme as a table, and the scan that applies it.
#include <cstdio>
#include <string_view>

#include "render.h"

namespace {

enum class code_kind : unsigned char {
  vowel,      // letter when it stands alone, sign after a consonant
  consonant,  // letter; a virama follows unless a vowel does
  virama,     // the explicit virama: ends a consonant without a vowel
  other       // letter as it stands: marks, digits, dandas, separators
};

struct itrans_code {
  const char* code;
  code_kind kind;
  const char* letter;
  const char* sign;  // vowels only; "" for the inherent a
};

inline constexpr char virama_sign[] = "्";

// Alternative spellings have rows of their own. Nukta letters are written as
// the consonant and U+093C, the form that Unicode normalization keeps.
// One row a code reads better than the wrapped form.
// clang-format off
inline constexpr itrans_code codes[] = {
    {"a", code_kind::vowel, "अ", ""},
    {"A", code_kind::vowel, "आ", "ा"},
    {"aa", code_kind::vowel, "आ", "ा"},
    {"i", code_kind::vowel, "इ", "ि"},
    {"I", code_kind::vowel, "ई", "ी"},
    {"ii", code_kind::vowel, "ई", "ी"},
    {"ee", code_kind::vowel, "ई", "ी"},
    {"u", code_kind::vowel, "उ", "ु"},
    {"U", code_kind::vowel, "ऊ", "ू"},
    {"uu", code_kind::vowel, "ऊ", "ू"},
    {"oo", code_kind::vowel, "ऊ", "ू"},
    {"RRi", code_kind::vowel, "ऋ", "ृ"},
    {"R^i", code_kind::vowel, "ऋ", "ृ"},
    {"Ri", code_kind::vowel, "ऋ", "ृ"},  // common in texts, though no code
    {"RI", code_kind::vowel, "ॠ", "ॄ"},  // of the scheme: R is no letter
    {"RRI", code_kind::vowel, "ॠ", "ॄ"},
    {"R^I", code_kind::vowel, "ॠ", "ॄ"},
    {"LLi", code_kind::vowel, "ऌ", "ॢ"},
    {"L^i", code_kind::vowel, "ऌ", "ॢ"},
    {"LLI", code_kind::vowel, "ॡ", "ॣ"},
    {"L^I", code_kind::vowel, "ॡ", "ॣ"},
    {"e", code_kind::vowel, "ए", "े"},
    {"ai", code_kind::vowel, "ऐ", "ै"},
    {"o", code_kind::vowel, "ओ", "ो"},
    {"au", code_kind::vowel, "औ", "ौ"},

    {"M", code_kind::other, "ं", nullptr},   // anusvara
    {".n", code_kind::other, "ं", nullptr},
    {".m", code_kind::other, "ं", nullptr},
    {"H", code_kind::other, "ः", nullptr},   // visarga
    {".N", code_kind::other, "ँ", nullptr},  // candrabindu
    {".a", code_kind::other, "ऽ", nullptr},  // avagraha
    {".h", code_kind::virama, virama_sign, nullptr},
    {"OM", code_kind::other, "ॐ", nullptr},
    {"AUM", code_kind::other, "ॐ", nullptr},
    {"|", code_kind::other, "।", nullptr},
    {"||", code_kind::other, "॥", nullptr},
    {"{}", code_kind::other, "", nullptr},   // separators: part two codes
    {"_", code_kind::other, "", nullptr},

    {"k", code_kind::consonant, "क", nullptr},
    {"kh", code_kind::consonant, "ख", nullptr},
    {"g", code_kind::consonant, "ग", nullptr},
    {"gh", code_kind::consonant, "घ", nullptr},
    {"~N", code_kind::consonant, "ङ", nullptr},
    {"N^", code_kind::consonant, "ङ", nullptr},
    {"ch", code_kind::consonant, "च", nullptr},
    {"Ch", code_kind::consonant, "छ", nullptr},
    {"chh", code_kind::consonant, "छ", nullptr},
    {"j", code_kind::consonant, "ज", nullptr},
    {"jh", code_kind::consonant, "झ", nullptr},
    {"~n", code_kind::consonant, "ञ", nullptr},
    {"JN", code_kind::consonant, "ञ", nullptr},
    {"T", code_kind::consonant, "ट", nullptr},
    {"Th", code_kind::consonant, "ठ", nullptr},
    {"D", code_kind::consonant, "ड", nullptr},
    {"Dh", code_kind::consonant, "ढ", nullptr},
    {"N", code_kind::consonant, "ण", nullptr},
    {"t", code_kind::consonant, "त", nullptr},
    {"th", code_kind::consonant, "थ", nullptr},
    {"d", code_kind::consonant, "द", nullptr},
    {"dh", code_kind::consonant, "ध", nullptr},
    {"n", code_kind::consonant, "न", nullptr},
    {"p", code_kind::consonant, "प", nullptr},
    {"ph", code_kind::consonant, "फ", nullptr},
    {"b", code_kind::consonant, "ब", nullptr},
    {"bh", code_kind::consonant, "भ", nullptr},
    {"m", code_kind::consonant, "म", nullptr},
    {"y", code_kind::consonant, "य", nullptr},
    {"r", code_kind::consonant, "र", nullptr},
    {"l", code_kind::consonant, "ल", nullptr},
    {"v", code_kind::consonant, "व", nullptr},
    {"w", code_kind::consonant, "व", nullptr},
    {"sh", code_kind::consonant, "श", nullptr},
    {"Sh", code_kind::consonant, "ष", nullptr},
    {"shh", code_kind::consonant, "ष", nullptr},
    {"s", code_kind::consonant, "स", nullptr},
    {"h", code_kind::consonant, "ह", nullptr},
    {"L", code_kind::consonant, "ळ", nullptr},
    {"kSh", code_kind::consonant, "क्ष", nullptr},
    {"x", code_kind::consonant, "क्ष", nullptr},
    {"j~n", code_kind::consonant, "ज्ञ", nullptr},
    {"GY", code_kind::consonant, "ज्ञ", nullptr},

    {"q", code_kind::consonant, "क\u093C", nullptr},
    {"K", code_kind::consonant, "ख\u093C", nullptr},
    {"G", code_kind::consonant, "ग\u093C", nullptr},
    {"z", code_kind::consonant, "ज\u093C", nullptr},
    {"J", code_kind::consonant, "ज\u093C", nullptr},
    {"f", code_kind::consonant, "फ\u093C", nullptr},
    {".D", code_kind::consonant, "ड\u093C", nullptr},
    {".Dh", code_kind::consonant, "ढ\u093C", nullptr},
    {"Y", code_kind::consonant, "य\u093C", nullptr},

    {"0", code_kind::other, "०", nullptr},
    {"1", code_kind::other, "१", nullptr},
    {"2", code_kind::other, "२", nullptr},
    {"3", code_kind::other, "३", nullptr},
    {"4", code_kind::other, "४", nullptr},
    {"5", code_kind::other, "५", nullptr},
    {"6", code_kind::other, "६", nullptr},
    {"7", code_kind::other, "७", nullptr},
    {"8", code_kind::other, "८", nullptr},
    {"9", code_kind::other, "९", nullptr},
};
// clang-format on

// The longest code that text starts with; nullptr when none does.
const itrans_code* longest_code(std::string_view text) {
  const itrans_code* best = nullptr;
  std::size_t best_size = 0;
  for (const itrans_code& c : codes) {
    const std::string_view code(c.code);
    if (code.size() > best_size && text.starts_with(code)) {
      best = &c;
      best_size = code.size();
    }
  }
  return best;
}

void put(const text_sink& sink, const char* text) {
  std::fputs(text, sink.out);
}

}  // namespace

void write_plain(std::string_view text, const text_sink& sink) {
  if (!sink.html) {
    std::fwrite(text.data(), 1, text.size(), sink.out);
    return;
  }
  for (const char c : text) {
    switch (c) {
      case '&':
        put(sink, "&amp;");
        break;
      case '<':
        put(sink, "&lt;");
        break;
      case '>':
        put(sink, "&gt;");
        break;
      case '"':
        put(sink, "&quot;");
        break;
      default:
        std::fputc(c, sink.out);
    }
  }
}

void write_devanagari(std::string_view itrans, const text_sink& sink) {
  // Whether the last letter written is a consonant that still waits for its
  // vowel sign, or for the virama that says it has none.
  bool open_consonant = false;
  std::size_t i = 0;
  while (i < itrans.size()) {
    const std::string_view rest(itrans.data() + i, itrans.size() - i);
    const itrans_code* c = longest_code(rest);
    const bool vowel = c != nullptr && c->kind == code_kind::vowel;
    if (open_consonant) {
      put(sink, vowel ? c->sign : virama_sign);
      open_consonant = false;
      if (vowel || (c != nullptr && c->kind == code_kind::virama)) {
        i += std::string_view(c->code).size();
        continue;
      }
    }
    if (c == nullptr) {
      write_plain(std::string_view(rest.data(), 1), sink);
      ++i;
      continue;
    }
    put(sink, c->letter);
    open_consonant = c->kind == code_kind::consonant;
    i += std::string_view(c->code).size();
  }
  if (open_consonant) put(sink, virama_sign);
}
