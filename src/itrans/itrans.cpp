// The transliteration table as tamro-import and the tests read it.
#include "itrans.h"

#include <span>
#include <string_view>

#include "table.h"

using itrans_table::codes;
using itrans_table::no_row;

std::span<const itrans_code> itrans_codes() { return codes; }

const itrans_code* longest_code(std::string_view text) {
  if (text.empty()) return nullptr;
  const std::uint8_t r = itrans_table::code_row(text.data(), text.size());
  return r == no_row ? nullptr : &codes[r];
}
