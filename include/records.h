// records.h: one record out of a record file, by number or by search.
//
// A record file is read forward once, in pieces of at most 999 characters
// that stop after a line end. A piece that begins with '%' or '\' is a
// comment line; "/*" ... "*/" is a comment block; both are dropped. All other
// text builds the record, which is complete once it contains "||".
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "common.h"

// What the reader met when it stopped.
enum class record_event {
  record,      // a record is complete
  end_of_file, // the file has no further piece
  open_block,  // the file ended inside a comment block, after a line end
  too_long     // the record reached 1000 characters
};

// Where the reader found things, as 1-based line numbers of the file.
struct record_info {
  std::int64_t first_line = 0;    // where the record (or the text) began
  std::int64_t last_line = 0;     // the last line read into it or into one
                                  // of its blocks: for a record, the line
                                  // that completed it
  std::int64_t block_line = 0;    // open_block: where that block opened
  // The file's last line, without a line end, lay in a block opened at this
  // line: such a line is dropped whole, with any "*/" in it.
  std::int64_t dropped_block_line = 0;
  std::int64_t comment_mark_line = 0;  // a "||" inside a comment of it
  // A "||" inside a comment with nothing after it on its line but blanks or
  // the "*/" that closes the block: it looks like the end of a record.
  std::int64_t comment_end_line = 0;
  std::size_t length = 0;  // characters of the record read so far
  // end_of_file: bytes of an unfinished record; too_long (finish_long): its
  // length when the file ended before its "||", else 0.
  std::size_t pending = 0;
};

// Reads pieces of a file through one large buffer, so a long file costs a
// read per buffer, not per line. A record without comments, whose "||" and
// line end come within 999 characters, is taken from the buffer as it
// stands; any other is built piece by piece in work.
struct record_reader {
  std::FILE* in = nullptr;
  std::size_t start = 0;   // first unread byte of buffer
  std::size_t end = 0;     // one past the last byte read into buffer
  bool at_eof = false;     // in has nothing more to give
  bool failed = false;     // a read error; it ends the file like its end
  int error = 0;           // failed: the errno of the read
  // Set after start_reader to read a record that is too long on to its
  // "||" (or the end of the file) before too_long is returned, so that the
  // next call starts at the next record. Such a reader builds every record
  // piece by piece.
  bool finish_long = false;
  bool end_seen = false;       // finish_long: the long record has its "||"
  std::size_t check_from = 0;  // where work may first hold a new "||"
  // false: line and record_info's line numbers are not kept.
  bool count_lines = true;
  bool wide = false;       // plain text is found with vector instructions
  std::int64_t line = 1;   // the line the next piece belongs to
  // Where the next '/', '%' and '\\' of the buffer are, as far as known.
  std::size_t marks[3] = {};
  // Where read_record's search text stands next in the buffer.
  std::size_t match = 0;
  std::size_t work_size = 0;
  char work[record_size];  // the record being built
  char buffer[1 << 16];    // the bytes read, and a zero after them
};

// Starts reading in from its current position, keeping line numbers;
// finish_long is cleared.
void start_reader(record_reader* reader, std::FILE* in);

// How readers look for the marks that end plain text: with the C library's
// memchr, or with the processor's vector instructions (AVX2), which is the
// default where the processor has them. Both find the same records.
enum class record_scan { library, wide };

// Makes readers started from now on scan so. false: this processor cannot;
// nothing changed.
bool choose_record_scan(record_scan scan);

// Reads up to and including the next complete record. record: *text shows
// it, valid until the next call. Any other event: info says where;
// end_of_file: *text shows the unfinished record's text; too_long with
// finish_long: *text shows the record's last text, at least the piece that
// ended it.
record_event read_next_record(record_reader* reader, std::string_view* text,
                              record_info* info);

// The outcome of read_record.
enum class record_status {
  found,        // out holds the record asked for
  not_found,    // a search met no match among the first count records
  end_of_file,  // the file ended before count records were complete
  end_in_block, // it ended so while a comment block was open
  too_long      // a record reached 1000 characters; see *building
};

// Without search: reads count records and leaves record count in out (a count
// of 0 or less reads nothing and leaves out as it was). With search: stops at
// the first of at most count records that contains search_text. *building is
// the number of the record being read when the reader stopped.
record_status read_record(std::FILE* in, std::int32_t count, record_text* out,
                          bool search, std::string_view search_text,
                          std::int32_t* building);

// Opens the named record file, reads record number (or searches the first
// total records), reports what went wrong and closes the file. 0: out holds
// the record. 1: a search found nothing; the messages and the Enter prompt
// have been given. A file that cannot be opened, ends early or holds a record
// too long ends the run with status 1.
[[nodiscard]] int fetch_record(const char* name, std::int32_t total,
                               std::int32_t number, record_text* out,
                               bool search, const char* search_text);
