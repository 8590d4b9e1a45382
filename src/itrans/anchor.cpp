// The stored text that a search in IAST can look for before it converts a
// record: from the codes and their IAST spellings, in tables without
// pointers worked out of the transliteration table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "itrans.h"
#include "table.h"

namespace {

using namespace itrans_table;

constexpr std::size_t code_room = 4;
constexpr std::size_t iast_room = 12;

// A row that a stored stretch can show: its code, and the IAST it shows.
struct shown_row {
  std::array<char, code_room> code{};
  std::uint8_t code_size = 0;
  std::array<char, iast_room> iast{};
  std::uint8_t iast_size = 0;
};

constexpr std::array<shown_row, row_count> shown_rows = [] {
  std::array<shown_row, row_count> all{};
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::string_view code = texts[r].code;
    const std::string_view iast = texts[r].iast;
    for (std::size_t i = 0; i < code.size() && i < code_room; ++i) {
      all[r].code[i] = code[i];
    }
    for (std::size_t i = 0; i < iast.size() && i < iast_room; ++i) {
      all[r].iast[i] = iast[i];
    }
    all[r].code_size = static_cast<std::uint8_t>(code.size());
    all[r].iast_size = static_cast<std::uint8_t>(iast.size());
  }
  return all;
}();

// A row's Devanagari: its letter, and for a vowel its sign.
struct devanagari_row {
  std::array<char, iast_room> letter{};
  std::uint8_t letter_size = 0;
  std::array<char, iast_room> sign{};
  std::uint8_t sign_size = 0;
};

constexpr std::array<devanagari_row, row_count> devanagari_rows = [] {
  std::array<devanagari_row, row_count> all{};
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::string_view letter = texts[r].letter;
    const std::string_view sign = texts[r].sign;
    for (std::size_t i = 0; i < letter.size() && i < iast_room; ++i) {
      all[r].letter[i] = letter[i];
    }
    for (std::size_t i = 0; i < sign.size() && i < iast_room; ++i) {
      all[r].sign[i] = sign[i];
    }
    all[r].letter_size = static_cast<std::uint8_t>(letter.size());
    all[r].sign_size = static_cast<std::uint8_t>(sign.size());
  }
  return all;
}();

constexpr std::array<code_kind, row_count> kinds = [] {
  std::array<code_kind, row_count> all{};
  for (std::size_t r = 0; r < row_count; ++r) all[r] = codes[r].kind;
  return all;
}();

constexpr bool rows_fit = [] {
  for (std::size_t r = 0; r < row_count; ++r) {
    if (texts[r].code.size() > code_room || texts[r].iast.size() > iast_room ||
        texts[r].letter.size() > iast_room ||
        texts[r].sign.size() > iast_room) {
      return false;
    }
  }
  return true;
}();
static_assert(rows_fit, "a code or its IAST is longer than its room");

std::string_view code_of(const shown_row& row) {
  return {row.code.data(), row.code_size};
}
std::string_view iast_of(const shown_row& row) {
  return {row.iast.data(), row.iast_size};
}

// Whether the bytes at text[at] begin a combining mark U+0300 to U+036F.
bool mark_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[at]);
  const auto next = static_cast<unsigned char>(text[at + 1]);
  return lead == 0xCC || (lead == 0xCD && next < 0xB0);
}

// Whether the character that ends at text[at] (exclusive) is such a mark.
bool mark_before(std::string_view text, std::size_t at) {
  return at >= 2 && mark_at(text, at - 2);
}

// One letter of the search text: where it stands, and the row whose IAST
// it is (no_row: a character that no row shows).
struct letter {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint8_t row = no_row;
};

// The next letter at text[at]: the longest IAST of a row that stands
// there, or one character.
letter next_letter(std::string_view text, std::size_t at) {
  letter l{at, at + 1, no_row};
  std::size_t longest = 0;
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::string_view iast = iast_of(shown_rows[r]);
    if (shown_rows[r].code_size == 0 || iast.empty()) continue;
    if (iast.size() > longest && text.size() - at >= iast.size() &&
        std::memcmp(text.data() + at, iast.data(), iast.size()) == 0) {
      longest = iast.size();
      l.row = static_cast<std::uint8_t>(r);
    }
  }
  if (longest > 0) {
    l.end = at + longest;
    return l;
  }
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (n > text.size() - at) n = text.size() - at;
  l.end = at + n;
  return l;
}

// The one stored spelling of the letter l of text, when the scheme has one
// alone for it where it stands between two other letters; empty: it has
// several, or none.
std::string_view only_spelling(std::string_view text, const letter& l) {
  const std::string_view shown(text.data() + l.begin, l.end - l.begin);
  std::string_view spelling;
  if (l.row != no_row) {
    spelling = code_of(shown_rows[l.row]);
  } else if (shown.size() == 1 && static_cast<unsigned char>(shown[0]) < 0x80) {
    spelling = shown;  // a byte that starts no code shows as itself
  } else {
    return {};
  }
  // A one-byte letter may also be that byte where it starts no code.
  if (shown.size() == 1 && spelling != shown) return {};
  const bool mark_left = mark_before(text, l.begin);
  const bool mark_right = mark_at(text, l.end);
  for (const shown_row& row : shown_rows) {
    const std::string_view iast = iast_of(row);
    if (row.code_size == 0 || iast.empty()) continue;
    if (iast == shown) {
      if (code_of(row) != spelling) return {};
      continue;
    }
    for (std::size_t at = iast.find(shown); at != std::string_view::npos;
         at = iast.find(shown, at + 1)) {
      // Next to a mark of that row's own, the letter could only stand in
      // the search text with the same mark beside it.
      if ((mark_before(iast, at) && !mark_left) ||
          (mark_at(iast, at + shown.size()) && !mark_right)) {
        continue;
      }
      if (code_of(row).find(spelling) == std::string_view::npos) return {};
    }
  }
  return spelling;
}

// The row with a code whose Devanagari (its letter, or with sign its
// vowel sign) is the longest that text[at] starts with; no_row: none.
std::uint8_t devanagari_row_at(std::string_view text, std::size_t at, bool sign,
                               std::size_t* size) {
  std::uint8_t best = no_row;
  *size = 0;
  for (std::size_t r = 0; r < row_count; ++r) {
    if (shown_rows[r].code_size == 0) continue;
    const devanagari_row& d = devanagari_rows[r];
    const std::size_t n = sign ? d.sign_size : d.letter_size;
    const char* bytes = sign ? d.sign.data() : d.letter.data();
    if (n > *size && text.size() - at >= n &&
        std::memcmp(text.data() + at, bytes, n) == 0) {
      best = static_cast<std::uint8_t>(r);
      *size = n;
    }
  }
  return best;
}

bool put_text(std::string_view text, std::span<char> out, std::size_t* size) {
  if (text.size() > out.size() - *size) return false;
  for (const char c : text) out[(*size)++] = c;
  return true;
}

}  // namespace

std::size_t devanagari_as_iast(std::string_view text, std::span<char> out) {
  std::size_t size = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = 0;
    std::uint8_t r = devanagari_row_at(text, at, false, &n);
    if (r == no_row) {
      // A vowel sign whose consonant stands before the text, or a virama.
      r = devanagari_row_at(text, at, true, &n);
      if (r == no_row) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) return 0;  // a character the table does not show
        if (!put_text(std::string_view(text.data() + at, 1), out, &size)) {
          return 0;
        }
        ++at;
        continue;
      }
    }
    if (!put_text(iast_of(shown_rows[r]), out, &size)) return 0;
    at += n;
    if (kinds[r] != consonant || at == text.size()) continue;
    // A consonant: its vowel sign, its virama, or the inherent a.
    std::size_t sign_size = 0;
    const std::uint8_t v = devanagari_row_at(text, at, true, &sign_size);
    std::size_t mark_size = 0;
    const std::uint8_t m = devanagari_row_at(text, at, false, &mark_size);
    if (v != no_row && kinds[v] == vowel) {
      if (!put_text(iast_of(shown_rows[v]), out, &size)) return 0;
      at += sign_size;
    } else if (m != no_row && kinds[m] == virama) {
      at += mark_size;
    } else if (!put_text("a", out, &size)) {
      return 0;
    }
  }
  return size;
}

std::size_t stored_anchor(std::string_view iast, std::span<char> out) {
  letter letters[normal_text_size];
  std::size_t count = 0;
  for (std::size_t at = 0; at < iast.size() && count < normal_text_size;) {
    letters[count] = next_letter(iast, at);
    at = letters[count++].end;
  }
  // The first and the last letter may be part of a longer one of the
  // record, shown from another spelling.
  std::size_t best_begin = 0, best_size = 0;
  std::size_t run_begin = 0, run_size = 0;
  for (std::size_t i = 1; i + 1 < count; ++i) {
    const std::string_view spelling = only_spelling(iast, letters[i]);
    if (spelling.empty()) {
      run_size = 0;
      continue;
    }
    if (run_size == 0) run_begin = i;
    run_size += spelling.size();
    if (run_size > best_size) {
      best_size = run_size;
      best_begin = run_begin;
    }
  }
  if (best_size > out.size()) return 0;
  std::size_t size = 0;
  for (std::size_t i = best_begin; size < best_size; ++i) {
    const std::string_view spelling = only_spelling(iast, letters[i]);
    for (const char c : spelling) out[size++] = c;
  }
  return size;
}
