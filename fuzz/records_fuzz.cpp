// The record reader, fed from memory.
//
// Input: a header line "MODE NUMBER TOTAL SEARCH" (MODE s searches, any
// other reads by number; S and N do the same on the content repeated past
// the reader's 64 KiB buffer; SEARCH takes the rest of the line), then the
// record file's content. read_next_record is run to the end of the file
// and read_record with the count a fetch would give it (TOTAL when
// searching, else NUMBER), once with each way of scanning that the
// processor has; both are checked against the tests' model of the record
// format (tests/support/record_model.h), which follows its rules one by one
// on whole strings.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "support/record_model.h"
#include "records.h"

namespace {

std::FILE* open_memory(std::string& content) {
  std::FILE* in = fmemopen(content.data(), content.size(), "r");
  fuzz::require(in != nullptr, "fmemopen");
  return in;
}

void check_all_records(std::string content,
                       const record_model::model_file& model) {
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

// What read_record leaves in a record buffer that it does not fill.
const char untouched[] = "untouched";

void check_read_record(std::string content,
                       const record_model::model_result& expected,
                       std::int32_t count, bool search,
                       std::string_view search_text) {
  static record_text out;
  std::snprintf(out.text, sizeof out.text, "%s", untouched);
  out.size = sizeof untouched - 1;
  std::FILE* in = open_memory(content);
  std::int32_t building = 0;
  const record_status status =
      read_record(in, count, &out, search, search_text, &building);
  std::fclose(in);

  fuzz::require_equal(static_cast<int>(expected.status),
                      static_cast<int>(status), "read_record's status");
  fuzz::require_equal(expected.building, building, "the record being built");
  const std::string_view got(out.text, out.size);
  fuzz::require_equal(expected.text, got, "the record buffer");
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

  const std::int32_t count = search ? total : number;
  const record_model::model_file model = record_model::read_model_file(content);
  const record_model::model_result expected = record_model::read_model_record(
      model, count, search, search_text, untouched);
  // Each way of scanning that this processor has finds the same records.
  for (const record_scan scan : {record_scan::library, record_scan::wide}) {
    if (!choose_record_scan(scan)) continue;
    check_all_records(content, model);
    check_read_record(content, expected, count, search, search_text);
  }
  return 0;
}
