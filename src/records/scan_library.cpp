// The scan with the C library: memchr for the marks, memmem for a search
// text. It serves every processor.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "reader.h"

namespace records_internal {
namespace {

// The offset of the first mark_chars[i] at or after offset from; r->end
// when the buffer holds none. Each buffer is searched once per mark, not
// once per record.
std::size_t next_mark(reader_state* r, std::size_t i, std::size_t from) {
  if (r->marks[i] == unknown || r->marks[i] < from) {
    const void* hit =
        std::memchr(r->buffer + from, mark_chars[i], r->end - from);
    r->marks[i] = hit != nullptr
                      ? static_cast<std::size_t>(static_cast<const char*>(hit) -
                                                 r->buffer)
                      : r->end;
  }
  return r->marks[i];
}

// Whether the buffer from offset begin, a piece start, to end is plain
// text: no "/*" in it, and no line in it that begins with '%' or '\\'.
// The text holds no piece limit, so its pieces are its lines.
bool is_plain(reader_state* r, std::size_t begin, std::size_t end) {
  for (std::size_t i = 0; i < sizeof mark_chars; ++i) {
    for (std::size_t at = next_mark(r, i, begin); at < end;
         at = next_mark(r, i, at + 1)) {
      const bool opens_block_or_comment =
          i == 0 ? at + 1 < end && r->buffer[at + 1] == '*'
                 : at == begin || r->buffer[at - 1] == '\n';
      if (opens_block_or_comment) return false;
    }
  }
  return true;
}

// memchr once per '|', and once per buffer for each of the other marks.
const char* find_plain_mark(reader_state* r, const char* begin,
                            const char* stop) {
  const char* bar = begin;
  for (;;) {
    bar = static_cast<const char*>(
        std::memchr(bar, '|', static_cast<std::size_t>(stop - bar)));
    if (bar == nullptr || bar + 1 == stop) return nullptr;
    if (bar[1] == '|') break;
    bar += 2;
  }
  const std::size_t from = static_cast<std::size_t>(begin - r->buffer);
  const std::size_t to = static_cast<std::size_t>(bar + 2 - r->buffer);
  return is_plain(r, from, to) ? bar + 2 : nullptr;
}

// One plain record after another, until needs_fill.
std::int32_t skip_plain_records(reader_state* r, std::int32_t n,
                                std::size_t limit) {
  std::int32_t skipped = 0;
  for (; skipped < n && !needs_fill(r); ++skipped) {
    const char* end = plain_record_end(r, find_plain_mark);
    if (end == nullptr || static_cast<std::size_t>(end - r->buffer) > limit) {
      break;
    }
    r->start = static_cast<std::size_t>(end - r->buffer);
  }
  return skipped;
}

const char* find_text(const char* data, std::size_t size,
                      std::string_view what) {
  return static_cast<const char*>(memmem(data, size, what.data(), what.size()));
}

const char* find_high_byte(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(data[i]) >= 0x80) return data + i;
  }
  return nullptr;
}

const scan_functions memchr_scan = {find_plain_mark, skip_plain_records,
                                    find_text, find_high_byte};

}  // namespace

const scan_functions* library_scan() { return &memchr_scan; }

}  // namespace records_internal
