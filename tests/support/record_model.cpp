#include "support/record_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace record_model {
namespace {

bool holds(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// Notes a "||" in dropped comment text, and whether one of them looks like
// a record's end: only blanks, then the line end, the end of the text or
// a "*/" after it.
void note_marks(std::string_view dropped, std::int64_t line, model_record* r) {
  for (std::size_t at = dropped.find("||"); at != std::string_view::npos;
       at = dropped.find("||", at + 1)) {
    if (r->comment_mark_line == 0) r->comment_mark_line = line;
    const std::size_t next = dropped.find_first_not_of(" \t\r", at + 2);
    if (next == std::string_view::npos || dropped[next] == '\n' ||
        dropped.substr(next, 2) == "*/") {
      if (r->comment_end_line == 0) r->comment_end_line = line;
      return;
    }
  }
}

// The status of a read that meets the event that ends a file's records.
record_status status_at_end(record_event last) {
  switch (last) {
    case record_event::open_block:
      return record_status::end_in_block;
    case record_event::too_long:
      return record_status::too_long;
    default:
      return record_status::end_of_file;
  }
}

}  // namespace

// A piece: up to and including a line end, at most 999 characters.
bool model_reader::next_piece(piece* p) {
  if (rest_.empty()) return false;
  const std::size_t limit = record_size - 1;
  std::size_t n = rest_.size() < limit ? rest_.size() : limit;
  const std::size_t line_end = rest_.substr(0, n).find('\n');
  if (line_end != std::string_view::npos) n = line_end + 1;
  p->text = rest_.substr(0, n);
  p->hit_eof = line_end == std::string_view::npos && n < limit;
  rest_.remove_prefix(n);
  if (p->text.back() == '\n') ++line_;
  return true;
}

// One record read as the rules say: pieces, comment lines, comment blocks,
// the working text up to its first "||". With finish_long_, a record that
// grows too long is read on to its "||" or the end of the file.
model_record model_reader::next() {
  model_record result;
  std::string& work = result.text;
  bool too_long = false;
  piece p;
  auto add = [&](std::string_view text) {
    work += text;
    result.last_added = text.size();
  };
  for (;;) {
    const std::int64_t piece_line = line_;
    if (!next_piece(&p)) break;
    const std::string_view text = p.text;
    if (text[0] == '%' || text[0] == '\\') {
      note_marks(text, piece_line, &result);
      continue;
    }
    if (result.first_line == 0) result.first_line = piece_line;
    result.last_line = piece_line;
    const std::size_t open = text.find("/*");
    if (open != std::string::npos) {
      add(text.substr(0, open));
      std::size_t dropped = open;  // where the block's text begins
      for (;;) {
        const std::string_view current = p.text;
        if (p.hit_eof) {
          note_marks(current.substr(dropped), result.last_line, &result);
          result.dropped_block_line = piece_line;
          break;
        }
        const std::size_t close = current.find("*/");
        if (close != std::string::npos) {
          if (close + 2 > dropped) {
            note_marks(current.substr(dropped, close + 2 - dropped),
                       result.last_line, &result);
          }
          add(current.substr(close + 2));
          break;
        }
        note_marks(current.substr(dropped), result.last_line, &result);
        const std::int64_t next_line = line_;
        if (!next_piece(&p)) {
          result.event = record_event::open_block;
          result.block_line = piece_line;
          return result;
        }
        result.last_line = next_line;
        dropped = 0;
      }
    } else {
      add(text);
    }
    if (work.size() >= record_size) {
      too_long = true;
      if (!finish_long_) {
        result.event = record_event::too_long;
        return result;
      }
    }
    if (holds(work, "||")) {
      result.event = too_long ? record_event::too_long : record_event::record;
      return result;
    }
  }
  result.event = too_long ? record_event::too_long : record_event::end_of_file;
  result.pending = work.size();
  return result;
}

model_file read_model_file(std::string_view file) {
  model_file result;
  model_reader reader(file);
  for (;;) {
    model_record record = reader.next();
    if (record.event != record_event::record) {
      result.last = record.event;
      return result;
    }
    result.records.push_back(std::move(record.text));
  }
}

model_result read_model_record(const model_file& file, std::int32_t count,
                               bool search, std::string_view what,
                               std::string before) {
  model_result result;
  result.text = std::move(before);
  for (std::int32_t n = 0; n < count; ++n) {
    result.building = n + 1;
    if (static_cast<std::size_t>(n) == file.records.size()) {
      result.status = status_at_end(file.last);
      return result;
    }
    const std::string& record = file.records[static_cast<std::size_t>(n)];
    if (search ? holds(record, what) : n + 1 == count) {
      result.text = record;
      return result;
    }
  }
  if (search) result.status = record_status::not_found;
  return result;
}

}  // namespace record_model
