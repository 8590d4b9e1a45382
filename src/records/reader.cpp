// The record reader: pieces of lines out of its buffer, records built piece
// by piece, and plain records taken from the buffer as the scan finds them.
#include "reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "records.h"

namespace records_internal {

void refill(reader_state* r) {
  const std::size_t kept = r->end - r->start;
  std::memmove(r->buffer, r->buffer + r->start, kept);
  r->start = 0;
  r->end = kept;
  for (std::size_t& mark : r->marks) mark = unknown;
  r->match = unknown;
  for (std::size_t& at : r->anchor_at) at = unknown;
  // One byte stays free for a zero after the last one read, so that the
  // byte after any buffered byte can be looked at.
  const std::size_t room = sizeof r->buffer - 1 - kept;
  const std::size_t n = std::fread(r->buffer + kept, 1, room, r->in);
  r->end += n;
  r->buffer[r->end] = '\0';
  if (n < room) {
    // A read error ends the file as its end does.
    r->at_eof = true;
    r->failed = std::ferror(r->in) != 0;
    if (r->failed) r->error = errno;
  }
}

std::size_t next_match(reader_state* r, std::string_view what) {
  if (r->match == unknown || r->match < r->start) {
    const char* hit =
        r->scan->find_text(r->buffer + r->start, r->end - r->start, what);
    r->match =
        hit != nullptr ? static_cast<std::size_t>(hit - r->buffer) : r->end;
  }
  return r->match;
}

std::size_t next_candidate(reader_state* r, const record_test& test) {
  const std::size_t count = test.anchors.size();
  std::size_t first = r->end;
  for (std::size_t i = 0; i <= count; ++i) {
    if (i == count && !test.high_bytes) break;
    std::size_t& at = r->anchor_at[i];
    if (at == unknown || at < r->start) {
      const char* data = r->buffer + r->start;
      const std::size_t size = r->end - r->start;
      const char* hit = i < count
                            ? r->scan->find_text(data, size, test.anchors[i])
                            : r->scan->find_high_byte(data, size);
      at = hit != nullptr ? static_cast<std::size_t>(hit - r->buffer) : r->end;
    }
    if (at < first) first = at;
  }
  return first;
}

bool holds_text(reader_state* r, std::string_view text, std::string_view what) {
  if (what.empty()) return true;
  if (text.data() == r->work) {
    return memmem(text.data(), text.size(), what.data(), what.size()) !=
           nullptr;
  }
  // The record stands in the buffer and ends at the reader's position. A
  // match that begins in it but ends after it is no match, and neither is
  // any later one.
  r->start -= text.size();
  const std::size_t match = next_match(r, what);
  r->start += text.size();
  return match + what.size() <= r->start;
}

}  // namespace records_internal

namespace {

using namespace records_internal;

// One piece of a line, pointing into the reader's buffer until the next
// read.
struct piece {
  const char* data = nullptr;
  std::size_t size = 0;
  std::int64_t line = 0;
  bool ends_line = false;
  // The read stopped at the end of the file, short of a line end and short
  // of the piece limit (a last line without a line end).
  bool hit_eof = false;
};

// The next piece: up to and including a line end, at most 999 characters.
bool next_piece(reader_state* r, piece* p) {
  fill(r);
  const std::size_t available = r->end - r->start;
  if (available == 0) return false;
  const std::size_t limit = available < piece_limit ? available : piece_limit;
  const char* begin = r->buffer + r->start;
  const char* newline =
      static_cast<const char*>(std::memchr(begin, '\n', limit));
  p->data = begin;
  p->size = newline != nullptr ? static_cast<std::size_t>(newline - begin) + 1
                               : limit;
  p->line = r->line;
  p->ends_line = newline != nullptr;
  p->hit_eof = newline == nullptr && p->size < piece_limit;
  r->start += p->size;
  if (p->ends_line) ++r->line;
  return true;
}

// The first place where the two characters of what stand side by side.
const char* find(const char* data, std::size_t size, const char (&what)[3]) {
  const char* const end = data + size;
  for (const char* at = data; end - at >= 2; at += 1) {
    at = static_cast<const char*>(
        std::memchr(at, what[0], static_cast<std::size_t>(end - at - 1)));
    if (at == nullptr) return nullptr;
    if (at[1] == what[1]) return at;
  }
  return nullptr;
}

bool is_comment_line(const piece& p) {
  return p.data[0] == '%' || p.data[0] == '\\';
}

bool holds_mark(const reader_state* r) {
  return find(r->work + r->check_from, r->work_size - r->check_from, "||") !=
         nullptr;
}

// Adds text to the record being built; past 999 characters it only marks
// the record as too long. With finish_long it then keeps the latest text
// alone and notes a "||" in what it drops.
void add_text(reader_state* r, const char* data, std::size_t size,
              bool* too_long, record_info* info) {
  info->length += size;
  if (!*too_long && size < record_size - r->work_size) {
    std::memcpy(r->work + r->work_size, data, size);
    r->work_size += size;
    return;
  }
  if (!*too_long && r->finish_long && holds_mark(r)) r->end_seen = true;
  *too_long = true;
  if (!r->finish_long || size == 0) return;
  if (size > sizeof r->work - r->work_size) {
    // Keep the last byte: a "||" may begin there.
    if (holds_mark(r)) r->end_seen = true;
    if (r->work_size > 0) r->work[0] = r->work[r->work_size - 1];
    r->work_size = r->work_size > 0 ? 1 : 0;
    r->check_from = 0;
  }
  std::memcpy(r->work + r->work_size, data, size);
  r->work_size += size;
}

// Whether a "||" at `at` ends its line's text: only blanks, then the line
// end, the end of the text or a "*/", follow it.
bool ends_line_text(const char* at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
  return at == end || *at == '\n' ||
         (end - at >= 2 && at[0] == '*' && at[1] == '/');
}

void note_comment_mark(const char* data, std::size_t size, std::int64_t line,
                       record_info* info) {
  const char* end = data + size;
  for (const char* at = find(data, size, "||"); at != nullptr;
       at = find(at + 1, static_cast<std::size_t>(end - at - 1), "||")) {
    if (info->comment_mark_line == 0) info->comment_mark_line = line;
    if (ends_line_text(at + 2, end)) {
      if (info->comment_end_line == 0) info->comment_end_line = line;
      return;
    }
  }
}

// The comment block that *current opens at open: adds the text after its
// "*/", and leaves *current at the piece that closed it. false: the file
// ended inside the block, after a line end.
bool skip_block(reader_state* r, piece* current, const char* open,
                bool* too_long, record_info* info) {
  piece& p = *current;
  const std::int64_t opened = p.line;
  const char* dropped = open;
  for (;;) {
    const char* piece_end = p.data + p.size;
    if (p.hit_eof) {
      note_comment_mark(dropped, static_cast<std::size_t>(piece_end - dropped),
                        p.line, info);
      info->dropped_block_line = opened;
      return true;
    }
    // The first "*/" of the piece, searched from its first character.
    if (const char* close = find(p.data, p.size, "*/")) {
      const char* after = close + 2;
      if (after > dropped) {
        note_comment_mark(dropped, static_cast<std::size_t>(after - dropped),
                          p.line, info);
      }
      add_text(r, after, static_cast<std::size_t>(piece_end - after), too_long,
               info);
      return true;
    }
    note_comment_mark(dropped, static_cast<std::size_t>(piece_end - dropped),
                      p.line, info);
    if (!next_piece(r, &p)) {
      info->block_line = opened;
      return false;
    }
    info->last_line = p.line;
    dropped = p.data;
  }
}

std::size_t count_line_ends(const char* data, std::size_t size) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) n += data[i] == '\n';
  return n;
}

// The plain record at the reader's position (see plain_record_end) into
// *text, which then points into the buffer. false: nothing consumed; so
// always with finish_long, whose reader builds every record piece by piece.
bool read_plain_record(reader_state* r, std::string_view* text,
                       record_info* info) {
  if (r->finish_long) return false;
  fill(r);
  const char* begin = r->buffer + r->start;
  const char* end = plain_record_end(r, r->scan->find_plain_mark);
  if (end == nullptr) return false;
  const std::size_t size = static_cast<std::size_t>(end - begin);
  if (r->count_lines) {
    const std::size_t line_ends = count_line_ends(begin, size);
    info->first_line = r->line;
    info->last_line = r->line + static_cast<std::int64_t>(line_ends) -
                      (end[-1] == '\n' ? 1 : 0);
    r->line += static_cast<std::int64_t>(line_ends);
  }
  info->length += size;
  r->start += size;
  *text = std::string_view(begin, size);
  return true;
}

// The record at the reader's position, built piece by piece.
record_event read_built_record(reader_state* r, std::string_view* text,
                               record_info* info) {
  r->work_size = 0;
  r->end_seen = false;
  bool too_long = false;
  bool begun = false;  // a piece other than a comment line was read
  piece p;
  for (;;) {
    if (!begun && read_plain_record(r, text, info)) return record_event::record;
    if (!next_piece(r, &p)) break;
    if (is_comment_line(p)) {
      note_comment_mark(p.data, p.size, p.line, info);
      continue;
    }
    begun = true;
    if (info->first_line == 0) info->first_line = p.line;
    info->last_line = p.line;  // skip_block moves it on through a block
    // A record can only now come to hold "||", at or after its last byte.
    r->check_from = r->work_size > 0 ? r->work_size - 1 : 0;
    if (const char* open = find(p.data, p.size, "/*")) {
      add_text(r, p.data, static_cast<std::size_t>(open - p.data), &too_long,
               info);
      if (!skip_block(r, &p, open, &too_long, info)) {
        return record_event::open_block;
      }
    } else {
      add_text(r, p.data, p.size, &too_long, info);
    }
    if (too_long && !r->finish_long) return record_event::too_long;
    if (r->end_seen || holds_mark(r)) {
      *text = std::string_view(r->work, r->work_size);
      return too_long ? record_event::too_long : record_event::record;
    }
  }
  *text = std::string_view(r->work, r->work_size);
  if (too_long) {
    info->pending = info->length;
    return record_event::too_long;
  }
  info->pending = r->work_size;
  return record_event::end_of_file;
}

// The scan of readers started from now on: the wide one where the
// processor has it, decided on first use.
const scan_functions* chosen_scan = nullptr;

}  // namespace

void start_reader(record_reader* reader, std::FILE* in,
                  long_records long_ones) {
  // The buffers are left as they are: a reader only looks at bytes it read.
  reader_state* r = new (reader->room) reader_state;
  r->in = in;
  r->finish_long = long_ones == long_records::finish;
  for (std::size_t& mark : r->marks) mark = unknown;
  r->match = unknown;
  for (std::size_t& at : r->anchor_at) at = unknown;
  if (chosen_scan == nullptr) {
    const scan_functions* wide = wide_scan();
    chosen_scan = wide != nullptr ? wide : library_scan();
  }
  r->scan = chosen_scan;
}

bool choose_record_scan(record_scan scan) {
  const scan_functions* chosen =
      scan == record_scan::wide ? wide_scan() : library_scan();
  if (chosen == nullptr) return false;
  chosen_scan = chosen;
  return true;
}

record_event read_next_record(record_reader* reader, std::string_view* text,
                              record_info* info) {
  reader_state* r = state_of(reader);
  *info = record_info{};
  if (read_plain_record(r, text, info)) return record_event::record;
  return read_built_record(r, text, info);
}

std::int64_t reader_line(const record_reader* reader) {
  return state_of(reader)->line;
}

bool reader_failed(const record_reader* reader, int* error) {
  const reader_state* r = state_of(reader);
  if (r->failed) *error = r->error;
  return r->failed;
}
