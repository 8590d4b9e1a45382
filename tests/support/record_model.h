// record_model.h: the record format read rule by rule on a whole text,
// one piece at a time with std::string, as a reference for the reader.
//
// The reader takes plain records straight out of its buffer and scans with
// memchr or AVX2; this model does none of that, so that a test or a fuzzer
// that finds the two disagree has found a fault in the reader.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace record_model {

// One record as the rules read it, with all that read_next_record tells of
// it in its record_info.
struct model_record {
  record_event event = record_event::end_of_file;
  // The whole working text: with too_long, also what a reader keeps of it
  // no longer.
  std::string text;
  std::size_t last_added = 0;  // characters that the last piece added
  std::int64_t first_line = 0;
  std::int64_t last_line = 0;
  std::int64_t block_line = 0;
  std::int64_t dropped_block_line = 0;
  std::int64_t comment_mark_line = 0;
  std::int64_t comment_end_line = 0;
  std::size_t pending = 0;
};

// Reads the records of a file's whole text one after another, as a reader
// started with long_ones does.
class model_reader {
 public:
  explicit model_reader(std::string_view file,
                        long_records long_ones = long_records::stop)
      : rest_(file), finish_long_(long_ones == long_records::finish) {}

  model_record next();
  // As reader_line: one more than the line ends read so far.
  std::int64_t line() const { return line_; }

 private:
  struct piece {
    std::string_view text;
    bool hit_eof = false;  // the read ran into the end of the file
  };
  bool next_piece(piece* p);

  std::string_view rest_;
  bool finish_long_;
  std::int64_t line_ = 1;
};

// A file's records as a reader that stops at a long record reads them,
// and the event that ends them.
struct model_file {
  std::vector<std::string> records;
  record_event last = record_event::end_of_file;
};

model_file read_model_file(std::string_view file);

// What read_record gives for the file: its status, the record buffer's
// text (before, where it leaves the buffer as it was) and the number of
// the record being built.
struct model_result {
  record_status status = record_status::found;
  std::string text;
  std::int32_t building = 1;
};

model_result read_model_record(const model_file& file, std::int32_t count,
                               bool search, std::string_view what,
                               std::string before);

}  // namespace record_model
