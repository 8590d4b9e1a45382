// The record reader, fed from memory.
//
// Input: a header line "MODE NUMBER TOTAL SEARCH" (MODE s searches, any
// other reads by number; S and N do the same on the content repeated past
// the reader's 64 KiB buffer; SEARCH takes the rest of the line), then the
// record file's content. read_next_record is run to the end of the file
// and read_record with the count a fetch would give it (TOTAL when
// searching, else NUMBER), once with each way of scanning that the
// processor has; both are checked against a model of the record format
// that follows its rules one by one on whole strings.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "records.h"

namespace {

// How the model's scan of a whole file ends after its records.
struct scan_model {
  std::vector<std::string> records;
  record_event last = record_event::end_of_file;
};

struct model_piece {
  std::string_view text;
  bool hit_eof = false;  // a last line without a line end, short of 999
};

class piece_source {
 public:
  explicit piece_source(std::string_view text) : rest_(text) {}
  bool next(model_piece* piece) {
    if (rest_.empty()) return false;
    std::size_t n = rest_.size() < 999 ? rest_.size() : 999;
    const std::size_t line_end = rest_.substr(0, n).find('\n');
    if (line_end != std::string_view::npos) n = line_end + 1;
    piece->text = rest_.substr(0, n);
    piece->hit_eof = line_end == std::string_view::npos && n < 999;
    rest_.remove_prefix(n);
    return true;
  }

 private:
  std::string_view rest_;
};

scan_model model_scan(std::string_view content) {
  scan_model model;
  piece_source source(content);
  std::string work;
  model_piece piece;
  while (source.next(&piece)) {
    const std::string_view text = piece.text;
    if (text[0] == '%' || text[0] == '\\') continue;
    const std::size_t open = text.find("/*");
    if (open == std::string_view::npos) {
      work += text;
    } else {
      work += text.substr(0, open);
      // The block loop: from the piece that opened it, searched from its
      // first character.
      model_piece current = piece;
      for (;;) {
        if (current.hit_eof) break;
        const std::size_t close = current.text.find("*/");
        if (close != std::string_view::npos) {
          work += current.text.substr(close + 2);
          break;
        }
        if (!source.next(&current)) {
          model.last = record_event::open_block;
          return model;
        }
      }
    }
    if (work.size() >= 1000) {
      model.last = record_event::too_long;
      return model;
    }
    if (work.find("||") != std::string::npos) {
      model.records.push_back(work);
      work.clear();
    }
  }
  return model;
}

record_status status_of(record_event event) {
  switch (event) {
    case record_event::open_block:
      return record_status::end_in_block;
    case record_event::too_long:
      return record_status::too_long;
    default:
      return record_status::end_of_file;
  }
}

std::FILE* open_memory(std::string& content) {
  std::FILE* in = fmemopen(content.data(), content.size(), "r");
  fuzz::require(in != nullptr, "fmemopen");
  return in;
}

void check_all_records(std::string content, const scan_model& model) {
  std::FILE* in = open_memory(content);
  static record_reader reader;
  start_reader(&reader, in);
  std::size_t n = 0;
  std::int64_t line = 0;
  for (;;) {
    std::string_view text;
    record_info info;
    const record_event event = read_next_record(&reader, &text, &info);
    if (event != record_event::record) {
      fuzz::require_equal(static_cast<int>(model.last), static_cast<int>(event),
                          "how the file ends");
      fuzz::require_equal(model.records.size(), n, "records in the file");
      break;
    }
    fuzz::require(n < model.records.size(), "no record beyond the model's");
    fuzz::require_equal(model.records[n], text, "record text");
    fuzz::require(info.first_line >= 1 && info.first_line <= info.last_line &&
                      info.first_line >= line,
                  "record lines in order");
    line = info.last_line;
    ++n;
  }
  std::fclose(in);
}

void check_read_record(std::string content, const scan_model& model,
                       std::int32_t count, bool search,
                       std::string_view search_text) {
  // What a fetch of count records finds in the model.
  record_status expected =
      search ? record_status::not_found : record_status::found;
  const std::string* expected_text = nullptr;
  std::int32_t expected_building = 1;
  for (std::int32_t i = 0; i < count; ++i) {
    expected_building = i + 1;
    if (static_cast<std::size_t>(i) == model.records.size()) {
      expected = status_of(model.last);
      break;
    }
    const std::string& record = model.records[i];
    if (search ? record.find(search_text) != std::string::npos
               : i + 1 == count) {
      expected = record_status::found;
      expected_text = &record;
      break;
    }
  }

  static record_text out;
  const std::string untouched = "untouched";
  std::snprintf(out.text, sizeof out.text, "%s", untouched.c_str());
  out.size = untouched.size();
  std::FILE* in = open_memory(content);
  std::int32_t building = 0;
  const record_status status =
      read_record(in, count, &out, search, search_text, &building);
  std::fclose(in);

  fuzz::require_equal(static_cast<int>(expected), static_cast<int>(status),
                      "read_record's status");
  fuzz::require_equal(expected_building, building, "the record being built");
  const std::string_view got(out.text, out.size);
  fuzz::require_equal(expected_text != nullptr ? *expected_text : untouched,
                      got, "the record buffer");
  fuzz::require(out.size < sizeof out.text && out.text[out.size] == '\0',
                "the record buffer ends in a zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  const fuzz::input in = fuzz::split_input(data, size, 4);
  const std::string mode = fuzz::field(in, 0, "n");
  const bool search = mode == "s" || mode == "S";
  std::string content = in.body;
  if ((mode == "S" || mode == "N") && !content.empty()) {
    while (content.size() <= reader_buffer_size + 1000) {
      content += in.body;
    }
  }
  const std::int32_t number = fuzz::number_field(in, 1);
  const std::int32_t total = fuzz::number_field(in, 2);
  // The search text comes from the command line: a C string.
  const std::string search_text = fuzz::field(in, 3, "").c_str();

  const scan_model model = model_scan(content);
  // Each way of scanning that this processor has finds the same records.
  for (const record_scan scan : {record_scan::library, record_scan::wide}) {
    if (!choose_record_scan(scan)) continue;
    check_all_records(content, model);
    check_read_record(content, model, search ? total : number, search,
                      search_text);
  }
  return 0;
}
