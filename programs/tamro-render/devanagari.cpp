// The scan that applies the transliteration table.
#include <cstdio>
#include <string_view>

#include "itrans.h"
#include "render.h"

namespace {

void put(const text_sink& sink, const char* text) {
  std::fputs(text, sink.out);
}

}  // namespace

void write_plain(std::string_view text, const text_sink& sink) {
  if (!sink.html) {
    std::fwrite(text.data(), 1, text.size(), sink.out);
    return;
  }
  for (const char c : text) {
    switch (c) {
      case '&':
        put(sink, "&amp;");
        break;
      case '<':
        put(sink, "&lt;");
        break;
      case '>':
        put(sink, "&gt;");
        break;
      case '"':
        put(sink, "&quot;");
        break;
      default:
        std::fputc(c, sink.out);
    }
  }
}

void write_devanagari(std::string_view itrans, const text_sink& sink) {
  // Whether the last letter written is a consonant that still waits for its
  // vowel sign, or for the virama that says it has none.
  bool open_consonant = false;
  std::size_t i = 0;
  while (i < itrans.size()) {
    const std::string_view rest(itrans.data() + i, itrans.size() - i);
    const itrans_code* c = longest_code(rest);
    const bool vowel = c != nullptr && c->kind == code_kind::vowel;
    if (open_consonant) {
      put(sink, vowel ? c->sign : virama_sign);
      open_consonant = false;
      if (vowel || (c != nullptr && c->kind == code_kind::virama)) {
        i += std::string_view(c->code).size();
        continue;
      }
    }
    if (c == nullptr) {
      write_plain(std::string_view(rest.data(), 1), sink);
      ++i;
      continue;
    }
    put(sink, c->letter);
    open_consonant = c->kind == code_kind::consonant;
    i += std::string_view(c->code).size();
  }
  if (open_consonant) put(sink, virama_sign);
}
