// Text as it stands, and transliterated text in the script of the output.
#include <cstdio>
#include <string_view>

#include "itrans.h"
#include "render.h"

namespace {

void put(const text_sink& sink, const char* text) {
  std::fputs(text, sink.out);
}

// One byte of a JSON string's inside.
void put_json_byte(const text_sink& sink, char c) {
  switch (c) {
    case '"':
      put(sink, "\\\"");
      break;
    case '\\':
      put(sink, "\\\\");
      break;
    case '\n':
      put(sink, "\\n");
      break;
    case '\t':
      put(sink, "\\t");
      break;
    case '\r':
      put(sink, "\\r");
      break;
    case '\b':
      put(sink, "\\b");
      break;
    case '\f':
      put(sink, "\\f");
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        std::fprintf(sink.out, "\\u%04X", static_cast<unsigned>(c));
      } else {
        std::fputc(c, sink.out);
      }
  }
}

}  // namespace

void write_plain(std::string_view text, const text_sink& sink) {
  if (sink.json) {
    for (const char c : text) put_json_byte(sink, c);
    return;
  }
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

void write_transliterated(std::string_view itrans, const text_sink& sink) {
  // Converted a piece at a time, the sink's escapes applied to the bytes
  // that start no code (the letters themselves need none).
  char piece[1024];
  script_cursor cursor;
  do {
    const std::size_t n = convert_some(itrans, sink.script, &cursor, piece);
    write_plain(std::string_view(piece, n), sink);
  } while (cursor.at < itrans.size());
}
