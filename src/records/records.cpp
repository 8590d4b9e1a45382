// The record store's operations: read_record over a reader, and
// fetch_record over a named file.
#include "records.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "reader.h"

namespace {

inline constexpr char msg_not_found[] =
    "\nERROR: Couldn't find the specified sloka"
    "\nEg. usage -s 3.02 for 2nd sloka in chatper 3";

// The reader of read_record; too large for the stack of a small thread.
record_reader file_reader;

}  // namespace

record_status read_record(std::FILE* in, std::int32_t count, record_text* out,
                          bool search, std::string_view search_text,
                          std::int32_t* building, const record_test* test) {
  using namespace records_internal;
  start_reader(&file_reader, in);
  reader_state* reader = state_of(&file_reader);
  reader->count_lines = false;
  *building = 1;
  for (std::int32_t n = 0; n < count;) {
    // Plain records before the wanted one, or before the next place where
    // the search text stands, are passed over without a further look. A
    // search with a test of its own looks at every record, or, with
    // anchors, at those from the next place where one stands.
    fill(reader);
    const bool tested = search && test != nullptr;
    const bool anchored = tested && !test->anchors.empty();
    const std::int32_t passable = tested && !anchored ? 0
                                  : search            ? count - n
                                                      : count - 1 - n;
    const std::size_t limit = anchored ? next_candidate(reader, *test)
                              : search && !tested
                                  ? next_match(reader, search_text)
                                  : SIZE_MAX;
    const std::int32_t skipped =
        reader->scan->skip_plain_records(reader, passable, limit);
    n += skipped;
    if (n == count) break;
    if (skipped > 0 && needs_fill(reader)) continue;
    *building = n + 1;
    std::string_view text;
    record_info info;
    switch (read_next_record(&file_reader, &text, &info)) {
      case record_event::record:
        break;
      case record_event::end_of_file:
        return record_status::end_of_file;
      case record_event::open_block:
        return record_status::end_in_block;
      case record_event::too_long:
        return record_status::too_long;
    }
    ++n;
    const bool wanted = tested   ? test->holds(test->context, text)
                        : search ? holds_text(reader, text, search_text)
                                 : n == count;
    if (wanted) {
      std::memcpy(out->text, text.data(), text.size());
      out->text[text.size()] = '\0';
      out->size = text.size();
      return record_status::found;
    }
  }
  if (count > 0) *building = count;
  return search ? record_status::not_found : record_status::found;
}

bool search_record_file(const char* name, std::int32_t total,
                        std::string_view text, const record_test* test,
                        record_text* out, record_status* status,
                        std::int32_t* number) {
  std::FILE* in = std::fopen(name, "r");
  if (in == nullptr) return false;
  std::setvbuf(in, nullptr, _IONBF, 0);
  *status = read_record(in, total, out, true, text, number, test);
  std::fclose(in);
  return true;
}

void report_search_miss() {
  std::fputs(msg_not_found, stderr);
  prompt_enter();
}

fetch_status fetch_record(const char* name, std::int32_t total,
                          std::int32_t number, record_text* out, bool search,
                          const char* search_text, const record_test* test) {
  std::FILE* in = std::fopen(name, "r");
  if (in == nullptr) {
    report_file_error(name);
    return fetch_status::failed;
  }
  // The reader has a buffer of its own: without one in the stream, each
  // fill is one read straight into it.
  std::setvbuf(in, nullptr, _IONBF, 0);
  const std::int32_t count = search ? total : number;
  std::int32_t building = 0;
  const record_status status = read_record(
      in, count, out, search, search ? search_text : "", &building, test);
  std::fclose(in);
  switch (status) {
    case record_status::found:
      return fetch_status::found;
    case record_status::not_found:
      report_search_miss();
      return fetch_status::not_found;
    case record_status::end_of_file:
      std::fprintf(stderr, msg_immature_eof, count);
      return fetch_status::failed;
    case record_status::end_in_block:
      std::fprintf(stderr, msg_immature_eof, count);
      prompt_enter();
      return fetch_status::failed;
    case record_status::too_long:
      std::fprintf(stderr, msg_record_too_long, static_cast<int>(record_size),
                   building);
      return fetch_status::failed;
  }
  return fetch_status::failed;
}
