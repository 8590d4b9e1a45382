// A transliterated stretch in a script: convert_stretch and convert_some.
//
// Input: a header line "SCRIPT ROOM" (SCRIPT i IAST, d Devanagari, s as
// stored; ROOM the room of each convert_some call, from script_step_size
// up), then the stretch. The whole stretch is converted when, and only
// when, the scheme reads every byte of it; it fits script_growth bytes a
// byte; no call writes past its room or fails to make progress; the pieces
// put together are the whole; the output is valid UTF-8.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "itrans.h"

namespace {

// Whether text is UTF-8 of code points from U+0001 on, none overlong.
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                                         : 0;
    if (n == 0 || b == 0 || i + n > text.size()) return false;
    if (n == 2 && b < 0xC2) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    if (n == 3 && b == 0xE0 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  const fuzz::input in = fuzz::split_input(data, size, 2);
  const std::string letter = fuzz::field(in, 0, "i");
  const text_script script = letter == "d"   ? text_script::devanagari
                             : letter == "s" ? text_script::itrans
                                             : text_script::iast;
  const std::size_t room =
      script_step_size +
      std::strtoul(fuzz::field(in, 1, "0").c_str(), nullptr, 10) % 200;
  const std::string_view stretch = in.body;

  // Whole, in exactly the room that the bound promises.
  std::vector<char> whole(stretch.size() * script_growth + 1, '#');
  std::size_t whole_size = 0;
  const int status = convert_stretch(
      stretch, script, std::span<char>(whole.data(), whole.size() - 1),
      &whole_size);
  fuzz::require(whole.back() == '#', "convert_stretch wrote past its room");
  fuzz::require((status == 0) == is_scheme_text(stretch),
                "converted exactly the stretches the scheme reads");
  if (status != 0) {
    fuzz::require_equal(0, static_cast<long long>(whole_size),
                        "nothing written for a stretch refused");
    return 0;
  }
  const std::string_view converted(whole.data(), whole_size);
  fuzz::require(is_utf8(converted), "the output is UTF-8");
  if (script == text_script::itrans) {
    fuzz::require_equal(stretch, converted, "as stored is the stretch");
  }

  // In pieces of the room asked for.
  std::string pieces;
  std::vector<char> buffer(room + 1, '#');
  script_cursor cursor;
  do {
    const std::size_t before = cursor.at;
    const std::size_t n = convert_some(stretch, script, &cursor,
                                       std::span<char>(buffer.data(), room));
    fuzz::require(buffer.back() == '#', "convert_some wrote past its room");
    fuzz::require(n <= room, "convert_some says it wrote past its room");
    fuzz::require(cursor.at > before || stretch.empty(),
                  "convert_some makes progress");
    pieces.append(buffer.data(), n);
  } while (cursor.at < stretch.size());
  fuzz::require_equal(converted, pieces, "the pieces make the whole");
  return 0;
}
