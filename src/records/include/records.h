// records.h: one record out of a record file, by number or by search.
//
// A record file is read forward once, in pieces of at most 999 characters
// that stop after a line end. A piece that begins with '%' or '\' is a
// comment line; "/*" ... "*/" is a comment block; both are dropped. All other
// text builds the record, which is complete once it contains "||".
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "common.h"

// What fetch_record writes when a file holds fewer records than asked for,
// and when a record reaches record_size characters; tamro-check quotes them.
inline constexpr char msg_immature_eof[] = "\nImmature EOF at record : %d";
inline constexpr char msg_record_too_long[] =
    "\nERROR: Record length exceeds: %d at record number : %d";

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
  // end_of_file: bytes of an unfinished record; too_long (a reader that
  // finishes long records): its length when the file ended before its
  // "||", else 0.
  std::size_t pending = 0;
};

// The size of a reader's buffer: it holds up to one byte less of a file.
inline constexpr std::size_t reader_buffer_size = std::size_t{1} << 16;

// A reader of one open record file. What it keeps is the records module's
// own; its room is fixed here so that a caller can keep a reader where it
// likes (it is large: not on the stack of a small thread). The room holds
// the buffer, the record being built and some positions; src/records
// checks that they fit.
struct record_reader {
  alignas(8) unsigned char room[reader_buffer_size + record_size + 256];
};

// What a reader does with a record that reaches 1000 characters: stop
// there, or read it on to its "||" (or the end of the file) so that the
// next read starts at the next record. A reader that reads on builds every
// record piece by piece.
enum class long_records { stop, finish };

// Starts reading in from its current position, keeping line numbers, with
// the way of scanning chosen for readers at this time.
void start_reader(record_reader* reader, std::FILE* in,
                  long_records long_ones = long_records::stop);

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
// long_records::finish: *text shows the record's last text, at least the piece
// that ended it.
record_event read_next_record(record_reader* reader, std::string_view* text,
                              record_info* info);

// The line that the reader's next piece belongs to: one more than the line
// ends read so far.
std::int64_t reader_line(const record_reader* reader);

// Whether the end of the file that the reader met was a failed read; then
// *error is the read's errno.
bool reader_failed(const record_reader* reader, int* error);

// The outcome of read_record.
enum class record_status {
  found,        // out holds the record asked for
  not_found,    // a search met no match among the first count records
  end_of_file,  // the file ended before count records were complete
  end_in_block, // it ended so while a comment block was open
  too_long      // a record reached 1000 characters; see *building
};

// A search's own test of a record's text, made instead of looking for the
// search text in the text as stored (a search in the script that the
// record is shown in). holds: whether the record matches.
struct record_test {
  bool (*holds)(const void* context, std::string_view record) = nullptr;
  const void* context = nullptr;
  // Where the test can hold at all: with anchors, every record it holds
  // for contains one of them as stored (or, with high_bytes, a byte
  // outside ASCII), so a plain record with none is passed over untested,
  // as a plain search passes over a record without its text. Empty: every
  // record is tested. At most max_anchors; none empty.
  std::span<const std::string_view> anchors;
  bool high_bytes = false;
};
inline constexpr std::size_t max_anchors = 6;

// Without search: reads count records and leaves record count in out (a count
// of 0 or less reads nothing and leaves out as it was). With search: stops at
// the first of at most count records that contains search_text, or, with a
// test, that the test holds for. *building is the number of the record being
// read when the reader stopped.
record_status read_record(std::FILE* in, std::int32_t count, record_text* out,
                          bool search, std::string_view search_text,
                          std::int32_t* building,
                          const record_test* test = nullptr);

// Searches the first total records of the named file as fetch_record
// does (with test in place of text when there is one), and reports
// nothing: for a search that looks through several files before it knows
// which one answers. false: the file cannot be opened. true: *status says
// what the search met, and *number is the record found (or the one being
// read when it stopped).
[[nodiscard]] bool search_record_file(const char* name, std::int32_t total,
                                      std::string_view text,
                                      const record_test* test, record_text* out,
                                      record_status* status,
                                      std::int32_t* number);

// What fetch_record reports when its search finds nothing: the messages,
// then the Enter prompt.
void report_search_miss();

// What fetch_record leaves to its caller.
enum class fetch_status {
  found,      // out holds the record
  not_found,  // a search found nothing: reported and the Enter prompt given;
              // the section is skipped and the run goes on
  failed      // the file cannot be opened, ends early or holds a record too
              // long: reported; the run must end with status 1
};

// Opens the named record file, reads record number (or searches the first
// total records, with test in place of the search text when there is one),
// reports what went wrong and closes the file. A file that ends inside a
// comment block is reported with the Enter prompt. A number of 0 or less
// reads nothing and leaves out as it was.
[[nodiscard]] fetch_status fetch_record(const char* name, std::int32_t total,
                                        std::int32_t number, record_text* out,
                                        bool search, const char* search_text,
                                        const record_test* test = nullptr);
