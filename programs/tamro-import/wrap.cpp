// Record lines broken at blanks to a width, counted in characters.
#include <cstddef>
#include <string_view>

#include "import.h"

namespace {

using namespace std::string_view_literals;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t count_columns(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool append_wrapped(std::string_view text, std::string_view lead,
                    std::size_t column, std::size_t width, std::size_t reserve,
                    itrans_out* out) {
  if (width == 0) {
    append_plain(text, out);
    return true;
  }
  const std::size_t lead_columns = count_columns(lead);
  bool has_word = column > lead_columns;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t gap_start = i;
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::string_view gap(text.data() + gap_start, i - gap_start);
    const std::size_t word_start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    const std::string_view word(text.data() + word_start, i - word_start);
    if (word.empty()) break;  // blanks at the end
    const std::size_t gap_columns = has_word ? count_columns(gap) : 0;
    const std::size_t word_columns = count_columns(word);
    // A line of a record that begins with '%' or '\' is a comment to
    // tamro: such a word stays on the line before.
    const bool starts_comment =
        lead.empty() && (word[0] == '%' || word[0] == '\\');
    if (has_word && column + gap_columns + word_columns > width &&
        !starts_comment) {
      append_plain("\n"sv, out);
      append_plain(lead, out);
      column = lead_columns;
    } else if (has_word) {
      append_plain(gap, out);
      column += gap_columns;
    }
    append_plain(word, out);
    column += word_columns;
    has_word = true;
  }
  return !has_word || column + 1 + reserve <= width;
}
