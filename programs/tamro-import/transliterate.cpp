// UTF-8, and Devanagari and IAST written in the transliteration, read from
// the table that tamro-render writes Devanagari from.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "import.h"
#include "itrans.h"

namespace {

using namespace std::string_view_literals;

// Decomposed forms that Unicode normalization takes apart: the nukta
// letters U+0958-U+095F are the consonant and U+093C.
// clang-format off
inline constexpr char32_t nukta_bases[] = {
    0x0915, 0x0916, 0x0917, 0x091C, 0x0921, 0x0922, 0x092B, 0x092F};
// clang-format on

// IAST capitals and the small letters they fold to.
struct fold_pair {
  char32_t upper, lower;
};
// clang-format off
inline constexpr fold_pair iast_capitals[] = {
    {0x0100, 0x0101}, {0x012A, 0x012B}, {0x016A, 0x016B}, {0x015A, 0x015B},
    {0x00D1, 0x00F1}, {0x0120, 0x0121}, {0x1E0C, 0x1E0D}, {0x1E24, 0x1E25},
    {0x1E36, 0x1E37}, {0x1E38, 0x1E39}, {0x1E40, 0x1E41}, {0x1E42, 0x1E43},
    {0x1E44, 0x1E45}, {0x1E46, 0x1E47}, {0x1E5A, 0x1E5B}, {0x1E5C, 0x1E5D},
    {0x1E62, 0x1E63}, {0x1E6C, 0x1E6D}, {0x1E8E, 0x1E8F},
};
// A letter and a combining mark, and the precomposed letter that Unicode
// normalization makes of them.
struct compose_rule {
  char32_t base, mark, composed;
};
inline constexpr compose_rule iast_compositions[] = {
    {'a', 0x0304, 0x0101}, {'i', 0x0304, 0x012B}, {'u', 0x0304, 0x016B},
    {'r', 0x0323, 0x1E5B}, {0x1E5B, 0x0304, 0x1E5D}, {'l', 0x0323, 0x1E37},
    {0x1E37, 0x0304, 0x1E39}, {'n', 0x0307, 0x1E45}, {'n', 0x0303, 0x00F1},
    {'t', 0x0323, 0x1E6D}, {'d', 0x0323, 0x1E0D}, {'n', 0x0323, 0x1E47},
    {'s', 0x0301, 0x015B}, {'s', 0x0323, 0x1E63}, {'m', 0x0323, 0x1E43},
    {'h', 0x0323, 0x1E25}, {'m', 0x0307, 0x1E41}, {'g', 0x0307, 0x0121},
    {'y', 0x0307, 0x1E8F},
};
// clang-format on

constexpr char why_unknown[] = "cannot be transliterated";
constexpr char why_sign_alone[] = "is a vowel sign with no consonant before it";
constexpr char why_virama_alone[] = "is a virama with no consonant before it";
constexpr char why_not_ascii[] =
    "is not ASCII, as a text in the transliteration must be";
constexpr char why_latin_letter[] =
    "is a Latin letter in a Devanagari text; tamro-render would read it as "
    "the transliteration";

// Writes cp as UTF-8 into out; returns the number of bytes.
std::size_t encode(char32_t cp, char (&out)[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

bool is_ascii_letter(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

// ASCII that no script converts: blanks, digits aside, punctuation. It is
// written as it stands.
bool is_plain_ascii(char32_t cp) {
  return cp == '\t' || (cp >= 0x20 && cp < 0x7F && !is_ascii_letter(cp));
}

void store(itrans_out* out, std::string_view piece) {
  for (const char c : piece) {
    if (out->size < out->room) out->text[out->size] = c;
    ++out->size;
  }
}

// The length of the longest code that text starts with; 0: none.
std::size_t code_length(std::string_view text) {
  const itrans_code* c = longest_code(text);
  return c == nullptr ? 0 : std::strlen(c->code);
}

// Whether piece, written after the last pieces, would change how they read:
// a code of the scheme would start in the piece back pieces before it (0:
// the last) and reach into it.
bool would_join(const itrans_out& out, int back, std::string_view piece) {
  if (out.last[back][0] == '\0') return false;
  char joined[12];
  std::size_t size = 0;
  for (int k = back; k >= 0; --k) {
    const std::size_t n = std::strlen(out.last[k]);
    std::memcpy(joined + size, out.last[k], n);
    size += n;
  }
  const std::size_t first = std::strlen(out.last[back]);
  std::memcpy(joined + size, piece.data(), piece.size());
  const std::size_t length =
      code_length(std::string_view(joined, size + piece.size()));
  return length != (out.last_code[back] ? first : 0);
}

// Puts a separator before the last piece written: "L", "L" and then "i"
// would read as "LLi", so the separator goes between the two consonants.
void separate_last(itrans_out* out) {
  const std::size_t n = std::strlen(out->last[0]);
  if (out->size + 1 <= out->room) {
    std::memmove(out->text + out->size - n + 1, out->text + out->size - n, n);
    out->text[out->size - n] = '_';
  }
  ++out->size;
  out->last[1][0] = '_';
  out->last[1][1] = '\0';
  out->last_code[1] = true;
}

void remember(itrans_out* out, std::string_view piece, bool code) {
  std::memcpy(out->last[1], out->last[0], sizeof out->last[0]);
  out->last_code[1] = out->last_code[0];
  std::memcpy(out->last[0], piece.data(), piece.size());
  out->last[0][piece.size()] = '\0';
  out->last_code[0] = code;
}

// Writes one piece: a code (at most three characters) or one plain
// character. A separator "_" goes first where the piece would join with
// what stands before it, or would give a bare consonant its vowel.
void write_piece(itrans_out* out, std::string_view piece, bool code,
                 bool vowel) {
  if (!(vowel && out->bare_consonant) && !would_join(*out, 0, piece) &&
      would_join(*out, 1, piece)) {
    separate_last(out);
  }
  if ((vowel && out->bare_consonant) || would_join(*out, 0, piece)) {
    store(out, "_"sv);
    remember(out, "_"sv, true);
  }
  store(out, piece);
  remember(out, piece, code);
  out->bare_consonant = false;
}

// The first row with a code for letter of kind: the spelling to write.
const itrans_code* preferred_row(const itrans_code& row) {
  for (const itrans_code& c : itrans_codes()) {
    if (c.code != nullptr && c.kind == row.kind &&
        std::strcmp(c.letter, row.letter) == 0) {
      return &c;
    }
  }
  return nullptr;
}

// A Devanagari letter or sign of the table at the start of text: the
// longest, and of equal ones the first row.
struct devanagari_match {
  const itrans_code* row = nullptr;
  bool sign = false;
  std::size_t size = 0;
};

// The rows' spellings with their lengths, measured once: the look-ups
// below run for every letter of a text.
struct row_forms {
  std::string_view letter, sign, iast;
};
constexpr std::size_t max_rows = 256;
// The rows whose IAST spelling begins with each byte, in the table's
// order.
struct iast_index {
  std::uint8_t rows[256][max_rows];
  std::uint8_t count[256];
};
iast_index iast_by_first;

const row_forms* forms_of_rows() {
  static row_forms forms[max_rows];
  static bool made = false;
  if (!made) {
    std::size_t r = 0;
    for (const itrans_code& c : itrans_codes()) {
      if (r == max_rows) break;
      const auto view = [](const char* t) {
        return t == nullptr ? std::string_view() : std::string_view(t);
      };
      forms[r] = {view(c.letter), view(c.sign), view(c.iast)};
      if (!forms[r].iast.empty()) {
        const auto first = static_cast<unsigned char>(forms[r].iast[0]);
        std::uint8_t& n = iast_by_first.count[first];
        if (n < std::size(iast_by_first.rows[first])) {
          iast_by_first.rows[first][n++] = static_cast<std::uint8_t>(r);
        }
      }
      ++r;
    }
    made = true;
  }
  return forms;
}

devanagari_match match_devanagari(std::string_view text) {
  devanagari_match best;
  const row_forms* forms = forms_of_rows();
  std::size_t r = 0;
  for (const itrans_code& c : itrans_codes()) {
    const row_forms& f = forms[r++];
    if (c.code == nullptr) continue;
    for (const bool sign : {false, true}) {
      const std::string_view form = sign ? f.sign : f.letter;
      if (form.empty()) continue;
      if (form.size() > best.size && text.starts_with(form)) {
        best = {&c, sign, form.size()};
      }
    }
  }
  return best;
}

// Devanagari text with the nukta letters taken apart, into buffer.
// Returns the size written; text too long for buffer is cut.
template <std::size_t N>
std::size_t decompose(std::string_view text, char (&buffer)[N]) {
  std::size_t size = 0;
  std::size_t at = 0;
  while (at < text.size() && size + 8 <= N) {
    const std::size_t start = at;
    char32_t cp = 0;
    next_code_point(text, &at, &cp);
    char bytes[4];
    if (cp >= 0x0958 && cp <= 0x095F) {
      std::size_t n = encode(nukta_bases[cp - 0x0958], bytes);
      std::memcpy(buffer + size, bytes, n);
      size += n;
      n = encode(0x093C, bytes);
      std::memcpy(buffer + size, bytes, n);
      size += n;
    } else {
      std::memcpy(buffer + size, text.data() + start, at - start);
      size += at - start;
    }
  }
  return size;
}

[[nodiscard]] int fail(itrans_error* error, char32_t cp, const char* reason) {
  error->code_point = cp;
  error->reason = reason;
  return 1;
}

[[nodiscard]] int from_devanagari(std::string_view original, itrans_out* out,
                                  itrans_error* error) {
  static char buffer[1 << 16];
  const std::string_view text(buffer, decompose(original, buffer));
  bool open = false;  // a consonant waits for its vowel
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest(text.data() + at, text.size() - at);
    const devanagari_match m = match_devanagari(rest);
    if (m.row == nullptr) {
      std::size_t next = at;
      char32_t cp = 0;
      next_code_point(text, &next, &cp);
      if (!is_plain_ascii(cp)) {
        return fail(error, cp,
                    is_ascii_letter(cp) ? why_latin_letter : why_unknown);
      }
      if (open) write_piece(out, "a"sv, true, true);
      open = false;
      write_piece(out, std::string_view(rest.data(), 1), false, false);
      at = next;
      continue;
    }
    std::size_t next = at;
    char32_t cp = 0;
    next_code_point(text, &next, &cp);
    const std::string_view code(m.row->code);
    switch (m.row->kind) {
      case code_kind::consonant:
        if (open) write_piece(out, "a"sv, true, true);
        write_piece(out, code, true, false);
        open = true;
        break;
      case code_kind::vowel:
        if (m.sign) {
          if (!open) return fail(error, cp, why_sign_alone);
          write_piece(out, code, true, false);
        } else {
          if (open) write_piece(out, "a"sv, true, true);
          write_piece(out, code, true, true);
        }
        open = false;
        break;
      case code_kind::virama:
        if (!open) return fail(error, cp, why_virama_alone);
        open = false;
        out->bare_consonant = true;
        break;
      case code_kind::other:
        if (open) write_piece(out, "a"sv, true, true);
        write_piece(out, code, true, false);
        open = false;
        break;
    }
    at += m.size;
  }
  if (open) write_piece(out, "a"sv, true, true);
  return 0;
}

// IAST text folded to small letters and composed, into buffer.
template <std::size_t N>
std::size_t fold_iast(std::string_view text, char (&buffer)[N]) {
  std::size_t size = 0;
  std::size_t at = 0;
  char32_t held = 0;  // the last code point, not yet written
  bool holding = false;
  auto flush = [&]() {
    if (!holding) return;
    char bytes[4];
    const std::size_t n = encode(held, bytes);
    std::memcpy(buffer + size, bytes, n);
    size += n;
    holding = false;
  };
  while (at < text.size() && size + 8 <= N) {
    char32_t cp = 0;
    next_code_point(text, &at, &cp);
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    for (const fold_pair& f : iast_capitals) {
      if (cp == f.upper) cp = f.lower;
    }
    bool composed = false;
    if (holding) {
      for (const compose_rule& r : iast_compositions) {
        if (r.base == held && r.mark == cp) {
          held = r.composed;
          composed = true;
          break;
        }
      }
    }
    if (composed) continue;
    flush();
    held = cp;
    holding = true;
  }
  flush();
  return size;
}

// The row whose IAST spelling text starts with: the longest. Within a word,
// "oṃ" is the vowel and the anusvara ("koṃ"), not the syllable om.
const itrans_code* match_iast(std::string_view text, bool word_start,
                              std::size_t* size) {
  const itrans_code* best = nullptr;
  *size = 0;
  if (text.empty()) return nullptr;
  const row_forms* forms = forms_of_rows();
  const std::span<const itrans_code> codes = itrans_codes();
  const auto first = static_cast<unsigned char>(text[0]);
  for (std::uint8_t k = 0; k < iast_by_first.count[first]; ++k) {
    const std::size_t r = iast_by_first.rows[first][k];
    const itrans_code& c = codes[r];
    const std::string_view iast = forms[r].iast;
    if (!word_start && c.code != nullptr && c.code == "OM"sv) continue;
    if (iast.size() > *size && text.starts_with(iast)) {
      best = &c;
      *size = iast.size();
    }
  }
  return best;
}

[[nodiscard]] int from_iast(std::string_view original, itrans_out* out,
                            itrans_error* error) {
  static char buffer[1 << 16];
  const std::string_view text(buffer, fold_iast(original, buffer));
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest(text.data() + at, text.size() - at);
    std::size_t size = 0;
    const bool word_start =
        at == 0 || (is_plain_ascii(static_cast<unsigned char>(text[at - 1])) &&
                    text[at - 1] != '\'');
    const itrans_code* row = match_iast(rest, word_start, &size);
    if (row == nullptr) {
      std::size_t next = at;
      char32_t cp = 0;
      next_code_point(text, &next, &cp);
      if (!is_plain_ascii(cp)) return fail(error, cp, why_unknown);
      write_piece(out, std::string_view(rest.data(), 1), false, false);
      at = next;
      continue;
    }
    if (row->code == nullptr) row = preferred_row(*row);
    write_piece(out, row->code, true, false);
    at += size;
  }
  return 0;
}

}  // namespace

bool next_code_point(std::string_view text, std::size_t* at, char32_t* cp) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const std::size_t i = *at;
  const unsigned char b = byte(i);
  std::size_t n = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (b < 0x80) {
    *cp = b;
    *at = i + 1;
    return true;
  } else if (b >= 0xC2 && b <= 0xDF) {
    n = 1, value = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 2, value = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 3, value = b & 0x07, least = 0x10000;
  } else {
    *cp = b;
    *at = i + 1;
    return false;
  }
  if (i + n >= text.size()) {
    *cp = b;
    *at = i + 1;
    return false;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      *cp = b;
      *at = i + 1;
      return false;
    }
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < least || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    *cp = b;
    *at = i + 1;
    return false;
  }
  *cp = value;
  *at = i + n + 1;
  return true;
}

std::size_t find_invalid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    char32_t cp = 0;
    if (!next_code_point(text, &at, &cp)) return start;
  }
  return text.size();
}

std::size_t find_control_character(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 || c == '\t' || c == '\n') continue;
    if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
    return at;
  }
  return text.size();
}

script detect_script(std::string_view text) {
  bool latin = false;
  bool other = false;  // a letter of neither: said not to transliterate
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t cp = 0;
    next_code_point(text, &at, &cp);
    // Dandas and digits stand in texts of every script.
    const bool danda_or_digit = cp >= 0x0964 && cp <= 0x096F;
    if (cp >= 0x0900 && cp <= 0x097F && !danda_or_digit) {
      return script::devanagari;
    }
    // Letters with diacritics and the combining marks IAST uses.
    if ((cp >= 0x00C0 && cp <= 0x024F) || (cp >= 0x1E00 && cp <= 0x1EFF) ||
        (cp >= 0x0300 && cp <= 0x036F)) {
      latin = true;
    } else if (cp >= 0x80 && !danda_or_digit) {
      other = true;
    }
  }
  if (latin) return script::iast;
  return other ? script::devanagari : script::itrans;
}

void append_plain(std::string_view text, itrans_out* out) { store(out, text); }

int transliterate(std::string_view text, script from, itrans_out* out,
                  itrans_error* error) {
  // A line starts afresh: a line end parts any two codes.
  out->last[0][0] = out->last[1][0] = '\0';
  out->last_code[0] = out->last_code[1] = false;
  out->bare_consonant = false;
  switch (from) {
    case script::devanagari:
      return from_devanagari(text, out, error);
    case script::iast:
      return from_iast(text, out, error);
    case script::itrans:
      break;
  }
  // The transliteration as it stands; the dandas alone may be Devanagari.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    char32_t cp = 0;
    next_code_point(text, &at, &cp);
    if (cp == 0x0964 || cp == 0x0965) {
      store(out, cp == 0x0964 ? "|"sv : "||"sv);
    } else if (cp >= 0x80) {
      return fail(error, cp, why_not_ascii);
    } else {
      store(out, std::string_view(text.data() + start, 1));
    }
  }
  return 0;
}
