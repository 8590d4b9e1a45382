#include "records.h"

#include <cstdio>
#include <cstring>

namespace {

inline constexpr char msg_immature_eof[] = "\nImmature EOF at record : %d";
inline constexpr char msg_too_long[] =
    "\nERROR: Record length exceeds: %d at record number : %d";
inline constexpr char msg_not_found[] =
    "\nERROR: Couldn't find the specified sloka"
    "\nEg. usage -s 3.02 for 2nd sloka in chatper 3";
// A piece holds at most this many characters of a line.
inline constexpr std::size_t piece_limit = record_size - 1;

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

// Keeps at least a whole piece's worth of bytes buffered, unless the file
// has no more.
void fill(record_reader* r) {
  if (r->end - r->start >= piece_limit || r->at_eof) return;
  const std::size_t kept = r->end - r->start;
  std::memmove(r->buffer, r->buffer + r->start, kept);
  r->start = 0;
  r->end = kept;
  const std::size_t room = sizeof r->buffer - kept;
  const std::size_t n = std::fread(r->buffer + kept, 1, room, r->in);
  r->end += n;
  if (n < room) {
    // A read error ends the file as its end does.
    r->at_eof = true;
    r->failed = std::ferror(r->in) != 0;
  }
}

// The next piece: up to and including a line end, at most 999 characters.
bool next_piece(record_reader* r, piece* p) {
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

const char* find(const char* data, std::size_t size, const char* what) {
  return static_cast<const char*>(memmem(data, size, what, std::strlen(what)));
}

bool is_comment_line(const piece& p) {
  return p.data[0] == '%' || p.data[0] == '\\';
}

// Adds text to the record being built; past 999 characters it only marks
// the record as too long.
void add_text(record_reader* r, const char* data, std::size_t size,
              bool* too_long) {
  if (*too_long || size >= record_size - r->work_size) {
    *too_long = true;
    return;
  }
  std::memcpy(r->work + r->work_size, data, size);
  r->work_size += size;
}

void note_comment_mark(const char* data, std::size_t size, std::int64_t line,
                       record_info* info) {
  if (info->comment_mark_line == 0 && find(data, size, "||") != nullptr) {
    info->comment_mark_line = line;
  }
}

// The comment block that p opens at open: adds the text after its "*/".
// false: the file ended inside the block, after a line end.
bool skip_block(record_reader* r, piece p, const char* open, bool* too_long,
                record_info* info) {
  const std::int64_t opened = p.line;
  const char* dropped = open;
  for (;;) {
    const char* piece_end = p.data + p.size;
    if (p.hit_eof) {
      note_comment_mark(dropped, static_cast<std::size_t>(piece_end - dropped),
                        p.line, info);
      return true;
    }
    // The first "*/" of the piece, searched from its first character.
    if (const char* close = find(p.data, p.size, "*/")) {
      const char* after = close + 2;
      if (after > dropped) {
        note_comment_mark(dropped, static_cast<std::size_t>(after - dropped),
                          p.line, info);
      }
      add_text(r, after, static_cast<std::size_t>(piece_end - after),
               too_long);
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

}  // namespace

void start_reader(record_reader* reader, std::FILE* in) {
  reader->in = in;
  reader->start = 0;
  reader->end = 0;
  reader->at_eof = false;
  reader->failed = false;
  reader->line = 1;
  reader->work_size = 0;
}

record_event read_next_record(record_reader* r, std::string_view* text,
                              record_info* info) {
  *info = record_info{};
  r->work_size = 0;
  bool too_long = false;
  piece p;
  while (next_piece(r, &p)) {
    if (is_comment_line(p)) {
      note_comment_mark(p.data, p.size, p.line, info);
      continue;
    }
    if (info->first_line == 0) info->first_line = p.line;
    info->last_line = p.line;  // skip_block moves it on through a block
    // A record can only now come to hold "||", at or after its last byte.
    const std::size_t checked_from = r->work_size > 0 ? r->work_size - 1 : 0;
    if (const char* open = find(p.data, p.size, "/*")) {
      add_text(r, p.data, static_cast<std::size_t>(open - p.data), &too_long);
      if (!skip_block(r, p, open, &too_long, info)) return record_event::open_block;
    } else {
      add_text(r, p.data, p.size, &too_long);
    }
    if (too_long) return record_event::too_long;
    if (find(r->work + checked_from, r->work_size - checked_from, "||") !=
        nullptr) {
      *text = std::string_view(r->work, r->work_size);
      return record_event::record;
    }
  }
  info->pending = r->work_size;
  return record_event::end_of_file;
}

record_status read_record(std::FILE* in, std::int32_t count, record_text* out,
                          bool search, std::string_view search_text,
                          std::int32_t* building) {
  static record_reader reader;
  start_reader(&reader, in);
  *building = 1;
  for (std::int32_t n = 0; n < count; ++n) {
    *building = n + 1;
    std::string_view text;
    record_info info;
    switch (read_next_record(&reader, &text, &info)) {
      case record_event::record:
        break;
      case record_event::end_of_file:
        return record_status::end_of_file;
      case record_event::open_block:
        return record_status::end_in_block;
      case record_event::too_long:
        return record_status::too_long;
    }
    const bool wanted =
        search ? memmem(text.data(), text.size(), search_text.data(),
                        search_text.size()) != nullptr ||
                     search_text.empty()
               : n + 1 == count;
    if (wanted) {
      std::memcpy(out->text, text.data(), text.size());
      out->text[text.size()] = '\0';
      out->size = text.size();
      return record_status::found;
    }
  }
  return search ? record_status::not_found : record_status::found;
}

int fetch_record(const char* name, std::int32_t total, std::int32_t number,
                 record_text* out, bool search, const char* search_text) {
  std::FILE* in = std::fopen(name, "r");
  if (in == nullptr) {
    report_file_error(name);
    end_run(1);
  }
  const std::int32_t count = search ? total : number;
  std::int32_t building = 0;
  const record_status status =
      read_record(in, count, out, search, search ? search_text : "", &building);
  std::fclose(in);
  switch (status) {
    case record_status::found:
      return 0;
    case record_status::not_found:
      std::fputs(msg_not_found, stderr);
      prompt_enter();
      return 1;
    case record_status::end_of_file:
      std::fprintf(stderr, msg_immature_eof, count);
      end_run(1);
    case record_status::end_in_block:
      std::fprintf(stderr, msg_immature_eof, count);
      prompt_enter();
      end_run(1);
    case record_status::too_long:
      std::fprintf(stderr, msg_too_long, static_cast<int>(record_size),
                   building);
      end_run(1);
  }
  return 1;
}
