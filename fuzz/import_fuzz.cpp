// tamro-import's parser and transliteration.
//
// Input: one byte that picks the script (its value modulo 3: Devanagari,
// IAST, the transliteration), then the text. Invalid UTF-8 must be found
// before anything reads the text; then the verse and paragraph scans hand
// over only lines that lie inside the text, and every line they hand over
// is transliterated. What the transliteration writes is ASCII; and a line of
// Devanagari letters and blanks alone comes back from tamro-render's scan as
// it went in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "import.h"
#include "render.h"

namespace {

std::string_view input;
script from = script::devanagari;

bool inside(std::string_view piece) {
  return piece.data() >= input.data() &&
         piece.data() + piece.size() <= input.data() + input.size();
}

// Devanagari letters and signs, and blanks: what must come back whole. The
// precomposed nukta letters are taken apart on the way, so they are left
// out.
bool devanagari_only(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    char32_t cp = 0;
    next_code_point(line, &at, &cp);
    if (cp == ' ') continue;
    if (cp < 0x0900 || cp > 0x097F || (cp >= 0x0958 && cp <= 0x095F)) {
      return false;
    }
  }
  return true;
}

std::string render(std::string_view itrans) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  write_transliterated(itrans, {out, false});
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

void check_line(std::string_view line) {
  fuzz::require(inside(line), "a line lies inside the text");
  static char buffer[1 << 17];
  itrans_out out;
  out.text = buffer;
  out.room = sizeof buffer;
  itrans_error error;
  if (transliterate(line, from, &out, &error) != 0) {
    fuzz::require(error.reason != nullptr, "a refusal gives its reason");
    return;
  }
  if (out.size > out.room) return;
  const std::string_view written(buffer, out.size);
  for (const char c : written) {
    fuzz::require(static_cast<unsigned char>(c) < 0x80, "ASCII is written");
  }
  if (from == script::devanagari && devanagari_only(line)) {
    fuzz::require_equal(line, render(written), "Devanagari comes back");
  }
}

void on_left_out(void*, const text_line& line) { check_line(line.text); }

void on_verse(void*, const text_line* lines, std::size_t count,
              const verse_ref&, std::size_t) {
  fuzz::require(count > 0, "a verse has a line");
  for (std::size_t i = 0; i < count; ++i) check_line(lines[i].text);
}

void on_problem(void*, std::size_t, const char* reason) {
  fuzz::require(reason != nullptr, "a problem gives its reason");
}

void on_paragraph(void*, const paragraph& p) {
  for (std::size_t i = 0; i < p.count; ++i) {
    check_line(p.lines[i].text);
    std::string_view word, meaning;
    if (split_word_line(p.lines[i].text, &word, &meaning)) {
      fuzz::require(inside(word) && inside(meaning), "word and meaning");
      check_line(word);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  from = static_cast<script>(data[0] % 3);
  input = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (find_invalid_utf8(input) != input.size()) return 0;
  detect_script(input);
  scan_verses(input, 1, {on_left_out, on_verse, on_problem, nullptr});
  scan_paragraphs(input, 1, {on_paragraph, on_problem, nullptr});
  return 0;
}
