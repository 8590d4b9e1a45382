// Checks that the search tests of itrans and presentation share.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "itrans.h"

namespace stretch_checks {

// Whether a stored text is one that stored_anchor speaks for: ASCII
// without any of the texts that hide letters.
inline bool is_clean(const std::string& stored) {
  for (const char c : stored) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  for (const std::string_view hiding : hiding_texts) {
    if (stored.find(hiding) != std::string::npos) return false;
  }
  return true;
}

// Whether text[at] begins a UTF-8 character (or is the text's end).
inline bool starts_character(const std::string& text, std::size_t at) {
  return at == text.size() ||
         (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace stretch_checks
