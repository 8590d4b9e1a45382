// tamro-import's format readers: the GRETIL and .itx layouts, HTML pages
// and TEI files.
//
// Input: one byte that picks the format (its value modulo 5: plain, GRETIL,
// HTML, TEI, .itx), then the text. A file that is no text is refused before
// any reader sees it; a reader either refuses the text or hands over lines
// that the verse scan reads, each of them no longer than the text could
// make it; the .itx reader's lines are ASCII or dandas, as the
// transliteration they are in.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "formats.h"
#include "fuzz_support.h"
#include "import.h"

namespace {

std::string_view input;
text_format format = text_format::plain;
std::FILE* sink = nullptr;

void check_line(std::string_view line) {
  fuzz::require(line.size() <= 2 * input.size() + 64,
                "a line the text could make");
  if (format != text_format::itx) return;
  static char buffer[1 << 17];
  itrans_out out;
  out.text = buffer;
  out.room = sizeof buffer;
  itrans_error error;
  if (transliterate(line, script::itrans, &out, &error) != 0) {
    // Only a character outside the transliteration stops it.
    fuzz::require(error.code_point >= 0x80, "the .itx reader writes ASCII");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  if (sink == nullptr) sink = std::fopen("/dev/null", "w");
  format = static_cast<text_format>(data[0] % 5);
  input = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (refuse_non_text(input, "fuzz", sink) != 0) return 0;
  if (find_invalid_utf8(input) != input.size()) return 0;
  (void)detect_format(input, "fuzz");
  static format_reading reading;
  if (read_format(input, format, "fuzz", sink, &reading) != 0) return 0;
  if (reading.lines == nullptr) {
    scan_verses(input, 1, {on_left_out, on_verse, on_problem, nullptr});
  } else {
    scan_verse_lines(reading.lines, reading.count, 1,
                     {on_left_out, on_verse, on_problem, nullptr});
  }
  return 0;
}
