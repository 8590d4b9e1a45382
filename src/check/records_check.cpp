// The record files of a collection, read side by side with tamro's own
// reader, each once: record N of every file is read in the same round, so
// the files are compared record by record in memory that does not grow
// with the collection.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "check.h"
#include "records.h"

namespace {

inline constexpr char msg_too_long[] =
    "record %lld has %zu characters; tamro takes at most 999 and stops at it "
    "with \"Record length exceeds\"";
inline constexpr char msg_unfinished[] =
    "text after the last record has no \"||\"; tamro never shows it";
inline constexpr char msg_open_block[] =
    "comment block opened here is never closed; all that follows it is "
    "dropped";
inline constexpr char msg_block_at_end[] =
    "the file ends without a line end inside the comment block opened here; "
    "tamro drops its last line whole";
inline constexpr char msg_mark_in_comment[] =
    "\"||\" inside a comment ends no record";
inline constexpr char msg_cannot_read[] = "cannot be read: %s";
inline constexpr char msg_repeat[] =
    "reference (%.*s) repeats the one at line %lld";
inline constexpr char msg_differs[] =
    "record %lld ends with (%.*s), but with (%.*s) at %s:%lld; later records "
    "of these two files are not compared";
inline constexpr char msg_fewer[] =
    "%lld %s, but TOTAL is %d: a run that reaches record %lld stops with "
    "\"Immature EOF at record : %lld\"";
inline constexpr char msg_more[] =
    "%lld records, but TOTAL is %d: tamro never shows record %lld, which "
    "begins here, nor any after it";
inline constexpr char msg_table_full[] =
    "%s:%lld: note: more than %zu references; the later ones are not checked "
    "for repeats\n";

inline constexpr int max_files = 3;

// The references seen so far: a fixed open-addressing table whose slots
// hold a 40-bit fingerprint of the file and the reference, and the line
// where it stood (24 bits). It is small enough to be cheap for a small
// collection and holds the references of 117,963 records.
inline constexpr std::size_t reference_slots = std::size_t{1} << 17;
inline constexpr std::size_t reference_limit = reference_slots / 10 * 9;
inline constexpr std::uint64_t line_mask = (std::uint64_t{1} << 24) - 1;
struct reference_table {
  std::uint64_t slots[reference_slots];
  std::size_t used;
};
reference_table references;

std::uint64_t hash_of(int file, std::string_view text) {
  std::uint64_t h = 14695981039346656037u;
  const auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211u;
  };
  mix(static_cast<unsigned char>(file));
  for (const char c : text) mix(static_cast<unsigned char>(c));
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  h ^= h >> 32;
  return h;
}

void clear_references() {
  if (references.used == 0) return;
  std::memset(references.slots, 0, sizeof references.slots);
  references.used = 0;
}

// Remembers the reference of a file. The line where it stood before (the
// largest line kept when it stood further down), 0 when it is new, -1 when
// the table is full and it was not seen.
std::int64_t remember_reference(int file, std::string_view text,
                                std::int64_t line) {
  const std::uint64_t h = hash_of(file, text);
  const std::uint64_t fingerprint = h & ~line_mask;
  std::size_t slot = static_cast<std::size_t>(h) & (reference_slots - 1);
  while (references.slots[slot] != 0) {
    if ((references.slots[slot] & ~line_mask) == fingerprint) {
      return static_cast<std::int64_t>(references.slots[slot] & line_mask);
    }
    slot = (slot + 1) & (reference_slots - 1);
  }
  if (references.used >= reference_limit) return -1;
  const std::uint64_t kept = static_cast<std::uint64_t>(line) < line_mask
                                 ? static_cast<std::uint64_t>(line)
                                 : line_mask;
  references.slots[slot] = fingerprint | kept;
  ++references.used;
  return 0;
}

struct file_state {
  const char* name = nullptr;
  bool reading = false;
  bool failed = false;
  bool noted_full = false;
  std::int64_t records = 0;
  std::int64_t last_line = 0;   // where the last record ended
  std::int64_t extra_line = 0;  // where record TOTAL + 1 began
  record_reader reader;
};
file_state files[max_files];

bool is_blank_text(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// What the reader noted besides the event itself.
void report_comments(const file_state& f, const record_info& info,
                     problem_log* log) {
  if (info.comment_end_line != 0) {
    report_problem(log, f.name, info.comment_end_line, msg_mark_in_comment);
  }
  if (info.dropped_block_line != 0) {
    report_problem(log, f.name, info.dropped_block_line, msg_block_at_end);
  }
}

// Reads the next record of f. true: *text and *info show it; false: the
// file has ended, and what it ended with is reported.
bool read_one(file_state* f, std::int32_t total, problem_log* log,
              std::string_view* text, record_info* info) {
  const record_event event = read_next_record(&f->reader, text, info);
  report_comments(*f, *info, log);
  switch (event) {
    case record_event::record:
      break;
    case record_event::too_long:
      if (info->pending != 0) {
        report_problem(log, f->name, info->first_line, msg_unfinished);
        f->reading = false;
        return false;
      }
      report_problem(log, f->name, info->first_line, msg_too_long,
                     static_cast<long long>(f->records + 1), info->length);
      break;
    case record_event::end_of_file:
      f->reading = false;
      if (int error = 0; reader_failed(&f->reader, &error)) {
        f->failed = true;
        report_problem(log, f->name, reader_line(&f->reader), msg_cannot_read,
                       std::strerror(error));
      } else if (!is_blank_text(*text)) {
        report_problem(log, f->name, info->first_line, msg_unfinished);
      }
      return false;
    case record_event::open_block:
      f->reading = false;
      report_problem(log, f->name, info->block_line, msg_open_block);
      return false;
  }
  ++f->records;
  f->last_line = info->last_line;
  if (total > 0 && f->records == static_cast<std::int64_t>(total) + 1) {
    f->extra_line = info->first_line;
  }
  return true;
}

void check_repeat(int i, std::string_view reference, std::int64_t line,
                  problem_log* log) {
  file_state& f = files[i];
  const std::int64_t earlier = remember_reference(i, reference, line);
  if (earlier > 0) {
    report_problem(log, f.name, line, msg_repeat,
                   static_cast<int>(reference.size()), reference.data(),
                   static_cast<long long>(earlier));
  } else if (earlier < 0 && !f.noted_full) {
    f.noted_full = true;
    std::fprintf(log->err, msg_table_full, f.name, static_cast<long long>(line),
                 reference_limit);
  }
}

// One record of each file: the references of the round.
struct round_references {
  bool has[max_files] = {};
  std::string_view text[max_files];
  std::int64_t line[max_files] = {};
};

// Compares each file's reference with that of the first file that has one,
// the base; a pair of files that disagreed once is not compared again. Only
// the base's reference is checked for repeats: where the files agree, a
// repeat in one is a repeat in all, and where they do not, that is said.
void check_round(const round_references& round, std::int64_t number, int count,
                 bool (&apart)[max_files][max_files], problem_log* log) {
  int base = 0;
  while (base < count && !round.has[base]) ++base;
  if (base == count) return;
  check_repeat(base, round.text[base], round.line[base], log);
  for (int j = base + 1; j < count; ++j) {
    if (!round.has[j] || apart[base][j] || round.text[j] == round.text[base]) {
      continue;
    }
    apart[base][j] = true;
    report_problem(log, files[j].name, round.line[j], msg_differs,
                   static_cast<long long>(number),
                   static_cast<int>(round.text[j].size()), round.text[j].data(),
                   static_cast<int>(round.text[base].size()),
                   round.text[base].data(), files[base].name,
                   static_cast<long long>(round.line[base]));
  }
}

void check_count(const file_state& f, std::int32_t total, problem_log* log) {
  if (total <= 0 || f.failed) return;
  if (f.records < total) {
    const long long next = static_cast<long long>(f.records) + 1;
    report_problem(log, f.name, f.last_line > 0 ? f.last_line : 1, msg_fewer,
                   static_cast<long long>(f.records),
                   plural(f.records, "record", "records"), total, next, next);
  } else if (f.records > total) {
    report_problem(log, f.name, f.extra_line, msg_more,
                   static_cast<long long>(f.records), total,
                   static_cast<long long>(total) + 1);
  }
}

}  // namespace

bool find_reference(std::string_view record, std::string_view* reference) {
  const std::size_t mark = record.find("||");
  if (mark == std::string_view::npos || mark < 3 || record[mark - 1] != ')') {
    return false;
  }
  const std::size_t close = mark - 1;
  for (std::size_t i = close; i-- > 0;) {
    const char c = record[i];
    if (c == '(') {
      if (i + 1 == close) return false;
      *reference = std::string_view(record.data() + i + 1, close - i - 1);
      return true;
    }
    if (c == ')' || c == '\n') return false;
  }
  return false;
}

void check_record_files(const record_source* sources, int count,
                        std::int32_t total, problem_log* log,
                        std::int64_t* records) {
  if (count > max_files) count = max_files;
  clear_references();
  for (int i = 0; i < count; ++i) {
    file_state& f = files[i];
    f.name = sources[i].name;
    f.reading = true;
    f.failed = false;
    f.noted_full = false;
    f.records = 0;
    f.last_line = 0;
    f.extra_line = 0;
    start_reader(&f.reader, sources[i].in, long_records::finish);
  }
  bool apart[max_files][max_files] = {};
  for (std::int64_t number = 1;; ++number) {
    round_references round;
    bool any = false;
    for (int i = 0; i < count; ++i) {
      std::string_view text;
      record_info info;
      if (!files[i].reading || !read_one(&files[i], total, log, &text, &info)) {
        continue;
      }
      any = true;
      if (find_reference(text, &round.text[i])) {
        round.has[i] = true;
        round.line[i] = info.last_line;
      }
    }
    if (!any) break;
    check_round(round, number, count, apart, log);
  }
  *records = 0;
  for (int i = 0; i < count; ++i) {
    check_count(files[i], total, log);
    if (files[i].records > *records) *records = files[i].records;
  }
}
