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
  std::int64_t comment_mark_line = 0;  // a "||" inside a comment of it
  std::size_t pending = 0;        // end_of_file: bytes of an unfinished record
};

// Reads pieces of a file through one large buffer, so a long file costs a
// read per buffer, not per line.
struct record_reader {
  std::FILE* in = nullptr;
  std::size_t start = 0;   // first unread byte of buffer
  std::size_t end = 0;     // one past the last byte read into buffer
  bool at_eof = false;     // in has nothing more to give
  bool failed = false;     // a read error; it ends the file like its end
  std::int64_t line = 1;   // the line the next piece belongs to
  std::size_t work_size = 0;
  char work[record_size];  // the record being built
  char buffer[1 << 16];
};

// Starts reading in from its current position.
void start_reader(record_reader* reader, std::FILE* in);

// Reads up to and including the next complete record. record: *text shows
// it, valid until the next call. Any other event: info says where.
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
