// reader.h: the record reader's own state and the scans it can use; seen
// by the files of src/records alone.
//
// A reader takes a plain record (no comments, its "||" and the line end
// after it within 999 characters) straight out of its buffer, and builds
// any other piece by piece. Finding plain records is the scan's work: one
// with the C library's memchr and memmem, one with AVX2; start_reader picks
// one of them for the reader's whole life.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

#include "records.h"

namespace records_internal {

// A piece holds at most this many characters of a line.
inline constexpr std::size_t piece_limit = record_size - 1;
// The bytes that can make a record other than plain text: '/' as the start
// of "/*", and '%' and '\\' at the start of a piece.
inline constexpr char mark_chars[] = {'/', '%', '\\'};
// A mark or match position that must be looked for again.
inline constexpr std::size_t unknown = SIZE_MAX;

struct scan_functions;

// Reads pieces of a file through one large buffer, so a long file costs a
// read per buffer, not per line.
struct reader_state {
  std::FILE* in = nullptr;
  // How plain records are found: chosen by start_reader.
  const scan_functions* scan = nullptr;
  std::size_t start = 0;  // first unread byte of buffer
  std::size_t end = 0;    // one past the last byte read into buffer
  bool at_eof = false;    // in has nothing more to give
  bool failed = false;    // a read error; it ends the file like its end
  int error = 0;          // failed: the errno of the read
  // Reads a record that is too long on to its "||" (or the end of the
  // file) before too_long is returned, so that the next call starts at the
  // next record. Such a reader builds every record piece by piece.
  bool finish_long = false;
  bool end_seen = false;       // finish_long: the long record has its "||"
  std::size_t check_from = 0;  // where work may first hold a new "||"
  // false: line and record_info's line numbers are not kept.
  bool count_lines = true;
  std::int64_t line = 1;  // the line the next piece belongs to
  // Where the next mark_chars of the buffer are, as far as known.
  std::size_t marks[sizeof mark_chars] = {};
  // Where read_record's search text stands next in the buffer.
  std::size_t match = 0;
  // Where each anchor of a record_test stands next, and then the next byte
  // outside ASCII.
  std::size_t anchor_at[max_anchors + 1] = {};
  std::size_t work_size = 0;
  char work[record_size];           // the record being built
  char buffer[reader_buffer_size];  // the bytes read, and a zero after them
};

static_assert(sizeof(reader_state) <= sizeof(record_reader::room));
static_assert(alignof(reader_state) <= alignof(record_reader));

// The state in a reader's room; start_reader put it there.
inline reader_state* state_of(record_reader* reader) {
  return std::launder(reinterpret_cast<reader_state*>(reader->room));
}
inline const reader_state* state_of(const record_reader* reader) {
  return std::launder(reinterpret_cast<const reader_state*>(reader->room));
}

// The work that differs between the ways of scanning. Each finds the same
// records as the other.
struct scan_functions {
  // Where the first "||" after begin, a piece start, ends, when all before
  // it is plain text; nullptr when something else comes first or nothing
  // before stop.
  const char* (*find_plain_mark)(reader_state* r, const char* begin,
                                 const char* stop);
  // Passes over up to n plain records that end at or before the offset
  // limit, without line numbers; gives how many. It stops early at a record
  // that is not plain and near the end of the buffered bytes.
  std::int32_t (*skip_plain_records)(reader_state* r, std::int32_t n,
                                     std::size_t limit);
  // The first place in data[0, size) where what stands; nullptr: nowhere.
  const char* (*find_text)(const char* data, std::size_t size,
                           std::string_view what);
  // The first byte of data[0, size) outside ASCII; nullptr: none.
  const char* (*find_high_byte)(const char* data, std::size_t size);
};

// With the C library's memchr and memmem: on every processor.
const scan_functions* library_scan();
// With the processor's vector instructions (AVX2); nullptr where this
// processor, or this build, has none.
const scan_functions* wide_scan();

// Moves the unread bytes to the front of the buffer and fills the rest.
void refill(reader_state* r);

// Whether fill would read: fewer bytes than a piece are left, and the file
// may have more.
inline bool needs_fill(const reader_state* r) {
  return r->end - r->start < piece_limit && !r->at_eof;
}

// Keeps at least a whole piece's worth of bytes buffered, unless the file
// has no more.
inline void fill(reader_state* r) {
  if (needs_fill(r)) refill(r);
}

// Where the plain record whose first "||" ends at mark ends: one past the
// line end after it, which must come before stop, or the end of the file.
// The rest of that line belongs to the record and must hold no "/*".
// nullptr: the record is not plain.
inline const char* finish_plain_record(const reader_state* r, const char* mark,
                                       const char* stop) {
  const char* end = mark;
  for (; end < stop && *end != '\n'; ++end) {
    if (*end == '/' && end + 1 < stop && end[1] == '*') return nullptr;
  }
  if (end < stop) return end + 1;
  // The line goes on beyond a piece, unless the file's last line ends here.
  return r->at_eof && end == r->buffer + r->end ? end : nullptr;
}

// Where the record at the reader's position ends, one past its last byte,
// when it is plain text whose first "||" and the line end after it (or the
// end of the file) come within one piece's length of the buffered bytes:
// then its pieces are whole lines, none is dropped, and the record is those
// bytes of the file as they stand. nullptr: it must be read piece by piece
// (or, when needs_fill, after filling). find_mark is the scan's
// find_plain_mark.
inline const char* plain_record_end(reader_state* r,
                                    const char* (*find_mark)(reader_state*,
                                                             const char*,
                                                             const char*)) {
  const std::size_t available = r->end - r->start;
  const char* begin = r->buffer + r->start;
  if (available == 0 || begin[0] == '%' || begin[0] == '\\') return nullptr;
  const char* stop =
      begin + (available < piece_limit ? available : piece_limit);
  const char* end = find_mark(r, begin, stop);
  return end == nullptr ? nullptr : finish_plain_record(r, end, stop);
}

// The offset of the first place at or after the reader's position where
// what stands in the buffer; r->end when it stands nowhere there. One search
// serves every record up to that place.
std::size_t next_match(reader_state* r, std::string_view what);

// The offset of the first place at or after the reader's position where a
// record that test holds for may stand: an anchor, or a byte outside ASCII
// when the test asks; r->end when none is buffered.
std::size_t next_candidate(reader_state* r, const record_test& test);

// Whether text, a record that read_next_record has just returned, holds
// what.
bool holds_text(reader_state* r, std::string_view text, std::string_view what);

}  // namespace records_internal
