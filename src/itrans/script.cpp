// A transliterated stretch shown in a script, from the tables that table.h
// works out of the transliteration table.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "itrans.h"
#include "table.h"

namespace {

using namespace itrans_table;

// The bounds that script_growth and script_step_size promise, from the
// table: what a code writes, with the virama of a consonant, per byte of
// the code; and what one step writes at most.
constexpr std::size_t virama_size = sizeof virama_sign - 1;

constexpr std::size_t written_at_most(std::size_t r) {
  const row_texts& t = texts[r];
  const std::size_t devanagari = std::max(t.letter.size(), t.sign.size()) +
                                 (codes[r].kind == consonant ? virama_size : 0);
  return std::max(devanagari, t.iast.size());
}

constexpr bool growth_holds = [] {
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::size_t code = texts[r].code.size();
    if (code != 0 && written_at_most(r) > script_growth * code) return false;
  }
  return true;
}();
static_assert(growth_holds, "a code writes more than script_growth a byte");

constexpr bool step_holds = [] {
  for (std::size_t r = 0; r < row_count; ++r) {
    // The sign or virama of the consonant before, the row's own text, and
    // the virama of a consonant that ends the stretch.
    if (virama_size + written_at_most(r) > script_step_size) return false;
  }
  return true;
}();
static_assert(step_holds, "a step writes more than script_step_size");

// Where converted text goes: out, with its room; and whether every byte
// converted so far is one the scheme reads.
struct output {
  std::span<char> out;
  std::size_t size = 0;
  bool in_scheme = true;
};

// has_room makes sure that out takes the text; text past its room would be
// a fault in the bounds above, and is dropped rather than written outside.
inline void put(output* o, std::string_view text) {
  if (text.size() > o->out.size() - o->size) return;
  char* to = o->out.data() + o->size;
  for (std::size_t i = 0; i < text.size(); ++i) to[i] = text[i];
  o->size += text.size();
}

// A row's texts as put_padded writes them: padded to padded_size bytes, so
// that one copy of a fixed size writes any of them.
constexpr std::size_t padded_size = 12;
struct padded_text {
  std::array<char, padded_size> bytes{};
  std::uint8_t size = 0;
};

constexpr padded_text padded(std::string_view text) {
  padded_text p;
  for (std::size_t i = 0; i < text.size() && i < padded_size; ++i) {
    p.bytes[i] = text[i];
  }
  p.size = static_cast<std::uint8_t>(text.size());
  return p;
}

struct row_output {
  padded_text letter;
  padded_text sign;
  padded_text iast;
  std::uint8_t code_size = 0;
  code_kind kind = other;
};

constexpr std::array<row_output, row_count> outputs = [] {
  std::array<row_output, row_count> all{};
  for (std::size_t r = 0; r < row_count; ++r) {
    all[r] = {padded(texts[r].letter), padded(texts[r].sign),
              padded(texts[r].iast),
              static_cast<std::uint8_t>(texts[r].code.size()), codes[r].kind};
  }
  return all;
}();

constexpr bool fits_padded = [] {
  for (std::size_t r = 0; r < row_count; ++r) {
    if (texts[r].letter.size() > padded_size ||
        texts[r].sign.size() > padded_size ||
        texts[r].iast.size() > padded_size) {
      return false;
    }
  }
  return true;
}();
static_assert(fits_padded, "a row's text is longer than padded_size");

constexpr padded_text padded_virama = padded(virama_sign);

// put for a padded text: where the room takes all padded_size bytes, one
// copy of that size, of which the text's own bytes count.
inline void put_padded(output* o, const padded_text& text) {
  const std::size_t room = o->out.size() - o->size;
  char* to = o->out.data() + o->size;
  if (room >= padded_size) {
    std::memcpy(to, text.bytes.data(), padded_size);
  } else if (text.size <= room) {
    for (std::size_t i = 0; i < text.size; ++i) to[i] = text.bytes[i];
  } else {
    return;
  }
  o->size += text.size;
}

// A byte that starts no code, as it stands.
inline void put_byte(output* o, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte == 0 || byte >= 0x80) o->in_scheme = false;
  if (o->size < o->out.size()) o->out[o->size++] = c;
}

// Whether the room left takes the next step: the worst a step writes, or
// the worst that all the rest of the stretch writes, with the virama that
// an open consonant before it may still get (which its own code's share of
// script_growth pays for, but which is written in this step).
bool has_room(const output& o, std::size_t rest, bool open_consonant) {
  const std::size_t room = o.out.size() - o.size;
  if (room >= script_step_size) return true;
  const std::size_t owed = open_consonant ? virama_size : 0;
  return room >= owed && (room - owed) / script_growth >= rest;
}

// sized: out was given script_growth bytes for each byte of the stretch,
// so every step has room (put_padded still checks each write).
template <bool sized>
void convert_to_devanagari(std::string_view stretch, script_cursor* cursor,
                           output* o) {
  std::size_t& i = cursor->at;
  while (i < stretch.size() &&
         (sized || has_room(*o, stretch.size() - i, cursor->open_consonant))) {
    const char* rest = stretch.data() + i;
    const std::uint8_t r = code_row(rest, stretch.size() - i);
    const code_kind kind = r == no_row ? other : outputs[r].kind;
    const bool is_vowel = r != no_row && kind == vowel;
    if (cursor->open_consonant) {
      put_padded(o, is_vowel ? outputs[r].sign : padded_virama);
      cursor->open_consonant = false;
      if (is_vowel || (r != no_row && kind == virama)) {
        i += outputs[r].code_size;
        continue;
      }
    }
    if (r == no_row) {
      put_byte(o, *rest);
      ++i;
      continue;
    }
    put_padded(o, outputs[r].letter);
    cursor->open_consonant = kind == consonant;
    i += outputs[r].code_size;
  }
  if (i == stretch.size() && cursor->open_consonant) {
    put_padded(o, padded_virama);
    cursor->open_consonant = false;
  }
}

template <bool sized>
void convert_to_iast(std::string_view stretch, script_cursor* cursor,
                     output* o) {
  std::size_t& i = cursor->at;
  while (i < stretch.size() &&
         (sized || has_room(*o, stretch.size() - i, false))) {
    const char* rest = stretch.data() + i;
    const std::uint8_t r = code_row(rest, stretch.size() - i);
    if (r == no_row) {
      put_byte(o, *rest);
      ++i;
    } else {
      put_padded(o, outputs[r].iast);
      i += outputs[r].code_size;
    }
  }
}

void copy_as_stored(std::string_view stretch, script_cursor* cursor,
                    output* o) {
  const std::size_t rest = stretch.size() - cursor->at;
  const std::size_t room = o->out.size() - o->size;
  const std::size_t n = rest < room ? rest : room;
  put(o, std::string_view(stretch.data() + cursor->at, n));
  cursor->at += n;
}

template <bool sized>
void convert(std::string_view stretch, text_script script,
             script_cursor* cursor, output* o) {
  switch (script) {
    case text_script::itrans:
      copy_as_stored(stretch, cursor, o);
      break;
    case text_script::iast:
      convert_to_iast<sized>(stretch, cursor, o);
      break;
    case text_script::devanagari:
      convert_to_devanagari<sized>(stretch, cursor, o);
      break;
  }
}

struct script_names {
  text_script script;
  const char* name;
};
constexpr script_names names[] = {
    {text_script::itrans, "itrans"},
    {text_script::iast, "iast"},
    {text_script::devanagari, "devanagari"},
};

}  // namespace

bool read_script_name(std::string_view name, text_script* script) {
  for (const script_names& n : names) {
    if (name == n.name) {
      *script = n.script;
      return true;
    }
  }
  return false;
}

const char* script_name(text_script script) {
  for (const script_names& n : names) {
    if (n.script == script) return n.name;
  }
  return "";
}

bool is_scheme_text(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte >= 0x80) return false;
  }
  return true;
}

std::size_t convert_some(std::string_view stretch, text_script script,
                         script_cursor* cursor, std::span<char> out) {
  output o{out};
  convert<false>(stretch, script, cursor, &o);
  return o.size;
}

int convert_stretch(std::string_view stretch, text_script script,
                    std::span<char> out, std::size_t* size) {
  *size = 0;
  if (out.size() / script_growth < stretch.size()) return 1;
  // The bytes outside the scheme are found on the way, where they stand
  // as they are; then what was written is not used.
  if (script == text_script::itrans && !is_scheme_text(stretch)) return 1;
  output o{out};
  script_cursor cursor;
  convert<true>(stretch, script, &cursor, &o);
  if (!o.in_scheme) return 1;
  *size = o.size;
  return 0;
}
