// The composed form (NFC) of a search text and its letters without their
// Latin diacritics, from the canonical pairs of compositions.h. Only a
// search calls them: nothing here runs at start-up.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "compositions.h"
#include "itrans.h"

namespace {

using namespace itrans_unicode;

// A byte that begins no valid UTF-8 character stands for itself: a starter
// that nothing composes with, written back as that byte.
constexpr std::uint32_t raw_byte = 0x110000;

// Code points of at most normal_text_size bytes of text, decomposed: a
// letter becomes at most four (a base and three marks).
constexpr std::size_t most_points = normal_text_size * 4;

struct points {
  std::uint32_t at[most_points];
  std::size_t size = 0;
};

// The character at text[*i], moving *i past it.
std::uint32_t decode(std::string_view text, std::size_t* i) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned lead = byte(*i);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (lead < 0x80) {
    ++*i;
    return lead;
  }
  if (lead >= 0xC2 && lead < 0xE0) {
    n = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    n = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    n = 3;
    cp = lead & 0x07;
  }
  if (n == 0 || text.size() - *i < n + 1) {
    ++*i;
    return raw_byte + lead;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if ((byte(*i + k) & 0xC0) != 0x80) {
      ++*i;
      return raw_byte + lead;
    }
    cp = (cp << 6) | (byte(*i + k) & 0x3F);
  }
  // Overlong forms and surrogates are no characters either.
  const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
    ++*i;
    return raw_byte + lead;
  }
  *i += n + 1;
  return cp;
}

// Appends the UTF-8 of cp to out at *size, as far as out has room. false:
// it had none.
bool encode(std::uint32_t cp, std::span<char> out, std::size_t* size) {
  char bytes[4];
  std::size_t n = 0;
  if (cp >= raw_byte) {
    bytes[n++] = static_cast<char>(cp - raw_byte);
  } else if (cp < 0x80) {
    bytes[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  if (n > out.size() - *size) return false;
  for (std::size_t k = 0; k < n; ++k) out[*size + k] = bytes[k];
  *size += n;
  return true;
}

const canonical_pair* pair_of(std::uint32_t letter) {
  std::size_t lo = 0;
  std::size_t hi = std::size(canonical_pairs);
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (canonical_pairs[mid].letter < letter) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < std::size(canonical_pairs) && canonical_pairs[lo].letter == letter
             ? &canonical_pairs[lo]
             : nullptr;
}

std::uint8_t class_of(std::uint32_t cp) {
  std::size_t lo = 0;
  std::size_t hi = std::size(combining_classes);
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (combining_classes[mid].mark < cp) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < std::size(combining_classes) && combining_classes[lo].mark == cp
             ? combining_classes[lo].value
             : 0;
}

// The letter that first and second compose into; 0: none.
std::uint32_t composed(std::uint32_t first, std::uint32_t second) {
  for (const canonical_pair& p : canonical_pairs) {
    if (p.composes && p.first == first && p.second == second) return p.letter;
  }
  return 0;
}

// Appends the full canonical decomposition of cp. A pair's parts are
// letters of the blocks, so the depth is small.
void decompose(std::uint32_t cp, points* p) {
  if (const canonical_pair* pair = pair_of(cp)) {
    decompose(pair->first, p);
    if (pair->second != 0) decompose(pair->second, p);
    return;
  }
  if (p->size < most_points) p->at[p->size++] = cp;
}

// The decomposed text in canonical order: each run of marks sorted by
// combining class, stably.
void decompose_text(std::string_view text, points* p) {
  for (std::size_t i = 0; i < text.size();) decompose(decode(text, &i), p);
  for (std::size_t i = 1; i < p->size; ++i) {
    for (std::size_t k = i; k > 0; --k) {
      const std::uint8_t before = class_of(p->at[k - 1]);
      const std::uint8_t after = class_of(p->at[k]);
      if (after == 0 || before <= after) break;
      const std::uint32_t moved = p->at[k];
      p->at[k] = p->at[k - 1];
      p->at[k - 1] = moved;
    }
  }
}

// Canonical composition in place: each mark joins the starter before it
// unless a character between blocks it.
void compose(points* p) {
  if (p->size == 0) return;
  std::size_t starter = 0;
  int last_class = class_of(p->at[0]) == 0 ? 0 : 256;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < p->size; ++i) {
    const std::uint32_t cp = p->at[i];
    const int cc = class_of(cp);
    const std::uint32_t joined =
        last_class == 256 ? 0 : composed(p->at[starter], cp);
    if (joined != 0 && (last_class < cc || last_class == 0)) {
      p->at[starter] = joined;
      continue;
    }
    if (cc == 0) starter = kept;
    last_class = cc;
    p->at[kept++] = cp;
  }
  p->size = kept;
}

bool is_latin_mark(std::uint32_t cp) { return cp >= 0x0300 && cp < 0x0370; }

// The room of compose_text: too large for the stack of a small thread.
points composing;

}  // namespace

int compose_text(std::string_view text, std::span<char> out,
                 std::size_t* size) {
  *size = 0;
  if (text.size() > normal_text_size) return 1;
  points& p = composing;
  p.size = 0;
  decompose_text(text, &p);
  compose(&p);
  for (std::size_t i = 0; i < p.size; ++i) {
    if (!encode(p.at[i], out, size)) return 1;
  }
  return 0;
}

std::size_t fold_text(std::string_view text, std::span<char> out) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = decode(text, &i);
    // A Latin letter becomes its base letter; a Latin mark goes.
    while (cp >= 0x00C0 && cp < 0x1F00 && !is_latin_mark(cp)) {
      const canonical_pair* pair = pair_of(cp);
      if (pair == nullptr || !is_latin_mark(pair->second)) break;
      cp = pair->first;
    }
    if (is_latin_mark(cp)) continue;
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    if (!encode(cp, out, &size)) break;
  }
  return size;
}
