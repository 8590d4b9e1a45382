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
    "record %lld has %zu characters; tamro takes at most %zu and stops at it "
    "with \"%.*s\"";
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
inline constexpr char msg_lost_mark[] =
    "record %lld has no \"||\": it runs on to (%.*s) at line %lld, where %s "
    "and %s end record %lld with (%.*s)";
inline constexpr char msg_odd_one[] =
    "record %lld ends with (%.*s), where %s and %s end record %lld with "
    "(%.*s); later records of %s are not compared";
inline constexpr char msg_pair_differs[] =
    "record %lld ends with (%.*s), but with (%.*s) at %s:%lld, and nothing "
    "tells which of the two files is out of step; later records of these two "
    "files are not compared";
inline constexpr char msg_all_differ[] =
    "record %lld ends with (%.*s), but with (%.*s) at %s:%lld and with (%.*s) "
    "at %s:%lld: no two files agree; later records of these files are not "
    "compared";
inline constexpr char msg_fewer[] =
    "%lld %s, but TOTAL is %d: a run that reaches record %lld stops with "
    "\"%.*s%lld\"";
inline constexpr char msg_more[] =
    "%lld records, but TOTAL is %d: tamro never shows record %lld, which "
    "begins here, nor any after it";
inline constexpr char msg_total_differs[] =
    "TOTAL is %d, but the record %s %lld";
inline constexpr char msg_blank_opening[] =
    "record %lld begins with a blank line, which tamro shows as an empty "
    "first line of the record";
inline constexpr char msg_bom_comment[] =
    "the file begins with a UTF-8 byte-order mark, which hides the \"%c\" "
    "that makes this line a comment: tamro shows the line as part of record "
    "1; save the file as UTF-8 without a byte-order mark, or remove it with: "
    "sed -i '1s/^\\xEF\\xBB\\xBF//' %s";
inline constexpr char msg_bom[] =
    "the file begins with a UTF-8 byte-order mark, which tamro shows as part "
    "of record 1, an invisible character before its text; save the file as "
    "UTF-8 without a byte-order mark, or remove it with: sed -i "
    "'1s/^\\xEF\\xBB\\xBF//' %s";
inline constexpr char msg_crlf[] =
    "Windows line ends (a carriage return before the line end) on %lld %s of "
    "records, the first %s: tamro and tamro-render show the carriage "
    "return as part of the text; save the file with Unix line ends, or "
    "convert it with: sed -i 's/\\r$//' %s";
inline constexpr char msg_outside_scheme[] =
    "record %lld holds byte 0x%02X, which is outside the transliteration: "
    "tamro shows this %s as stored, not in %s";
inline constexpr char msg_table_full[] =
    "%s:%lld: note: more than %zu references; the later ones are not checked "
    "for repeats\n";

// The parts of tamro's messages that the problems quote: the words of its
// error for a record too long, before the number; its message for a file
// that ends too soon, without its line end, up to the record number.
constexpr std::string_view quoted_too_long = [] {
  std::string_view message = msg_record_too_long;
  message.remove_prefix(message.find(' ') + 1);
  return message.substr(0, message.find(':'));
}();
constexpr std::string_view quoted_immature_eof =
    std::string_view(msg_immature_eof)
        .substr(1, std::string_view(msg_immature_eof).size() - 3);
static_assert(std::string_view(msg_immature_eof).starts_with('\n') &&
              std::string_view(msg_immature_eof).ends_with("%d"));

// The most characters tamro takes into a record.
inline constexpr std::size_t record_limit = record_size - 1;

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
  const char file_byte = static_cast<char>(file);
  std::uint64_t h = fnv1a_sum(text, fnv1a_sum(std::string_view(&file_byte, 1)));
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
  shown_stretches stretches = shown_stretches::none;
  bool reading = false;
  bool failed = false;
  bool noted_full = false;
  std::int64_t records = 0;
  std::int64_t last_line = 0;    // where the last record ended
  std::int64_t extra_line = 0;   // where record TOTAL + 1 began
  std::int64_t crlf_lines = 0;   // record lines ending in "\r\n"
  std::int64_t crlf_line = 0;    // the first of them
  bool crlf_line_exact = false;  // else: the first line of its record
  record_reader reader;
};
file_state files[max_files];

// Blanks as the record checks count them: spaces, tabs and line ends. Not
// is_scan_space, which takes a vertical tab or a form feed as blank too.
bool is_blank_text(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Whether the first line of a record holds nothing but blanks.
bool opens_with_blank_line(std::string_view record) {
  const std::size_t line_end = record.find('\n');
  return line_end != std::string_view::npos &&
         is_blank_text(std::string_view(record.data(), line_end));
}

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A byte-order mark at the start of the file is text to tamro: the first
// record begins with it, and a comment line that it stands before is no
// comment. The stream is left at its start.
void check_file_start(const char* name, std::FILE* in, problem_log* log) {
  char start[byte_order_mark.size() + 1];
  const std::size_t n = std::fread(start, 1, sizeof start, in);
  std::rewind(in);
  if (!std::string_view(start, n).starts_with(byte_order_mark)) return;
  const char after = n > byte_order_mark.size() ? start[n - 1] : '\0';
  if (after == '%' || after == '\\') {
    report_problem(log, name, 1, msg_bom_comment, after, name);
  } else {
    report_problem(log, name, 1, msg_bom, name);
  }
}

// Counts the lines of a record that end in "\r\n", which tamro shows with
// the carriage return, and keeps the first: exact when every line from the
// record's first to its last is in the text (no comment inside it), else
// the line where the record begins.
void count_crlf(file_state* f, std::string_view record,
                const record_info& info) {
  std::size_t at = record.find('\r');
  if (at == std::string_view::npos) return;
  std::int64_t lines = 0;
  std::size_t first = std::string_view::npos;
  for (; at != std::string_view::npos; at = record.find('\r', at + 1)) {
    if (at + 1 < record.size() && record[at + 1] == '\n') {
      if (first == std::string_view::npos) first = at;
      ++lines;
    }
  }
  if (lines == 0) return;
  if (f->crlf_lines == 0) {
    std::int64_t before = 0;
    std::int64_t in_text = 0;
    for (std::size_t k = 0; k < record.size(); ++k) {
      if (record[k] != '\n') continue;
      ++in_text;
      if (k < first) ++before;
    }
    if (record.back() != '\n') ++in_text;
    f->crlf_line_exact = in_text == info.last_line - info.first_line + 1;
    f->crlf_line =
        f->crlf_line_exact ? info.first_line + before : info.first_line;
  }
  f->crlf_lines += lines;
}

void report_crlf(const file_state& f, problem_log* log) {
  if (f.crlf_lines == 0) return;
  report_problem(
      log, f.name, f.crlf_line, msg_crlf, static_cast<long long>(f.crlf_lines),
      plural(f.crlf_lines, "line", "lines"),
      f.crlf_line_exact ? "here" : "in the record that begins here", f.name);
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
                     static_cast<long long>(f->records + 1), info->length,
                     record_limit, static_cast<int>(quoted_too_long.size()),
                     quoted_too_long.data());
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
  if (event == record_event::record) count_crlf(f, *text, *info);
  if (event == record_event::record && opens_with_blank_line(*text)) {
    report_problem(log, f->name, info->first_line, msg_blank_opening,
                   static_cast<long long>(f->records));
  }
  f->last_line = info->last_line;
  if (total > 0 && f->records == static_cast<std::int64_t>(total) + 1) {
    f->extra_line = info->first_line;
  }
  return true;
}

// The line of a record's text at offset at, as line_in_record below gives
// it.
std::int64_t line_at(std::string_view record, std::int64_t first_line,
                     std::int64_t last_line, std::size_t at) {
  std::int64_t lines = 0;
  std::int64_t before = 0;
  for (std::size_t k = 0; k < record.size(); ++k) {
    if (record[k] != '\n') continue;
    ++lines;
    if (k < at) ++before;
  }
  if (!record.empty() && record.back() != '\n') ++lines;
  if (lines != last_line - first_line + 1) return last_line;
  return first_line + before;
}

// The first byte of stretch outside the transliteration, at its line.
void check_stretch(const file_state& f, std::string_view record,
                   std::string_view stretch, const record_info& info,
                   text_script script, const char* what, problem_log* log) {
  if (is_scheme_text(stretch)) return;
  std::size_t at = 0;
  while (is_scheme_text(std::string_view(stretch.data() + at, 1))) ++at;
  const std::size_t offset =
      static_cast<std::size_t>(stretch.data() - record.data()) + at;
  report_problem(
      log, f.name, line_at(record, info.first_line, info.last_line, offset),
      msg_outside_scheme, static_cast<long long>(f.records),
      static_cast<unsigned char>(stretch[at]), what, script_name(script));
}

// The stretches of a record that tamro shows in the collection's script:
// the whole verse record; each word piece of the word meanings, cut as the
// console cuts them, but the one that holds "||".
void check_stretches(const file_state& f, std::string_view record,
                     const record_info& info, text_script script,
                     problem_log* log) {
  if (script == text_script::itrans) return;
  if (f.stretches == shown_stretches::whole_record) {
    check_stretch(f, record, record, info, script, "verse", log);
    return;
  }
  if (f.stretches != shown_stretches::words) return;
  std::size_t cursor = 0;
  std::string_view word;
  std::string_view meaning;
  bool has_meaning = true;
  while (has_meaning &&
         cut_word(record, &cursor, &word, &meaning, &has_meaning)) {
    if (word.find("||") == std::string_view::npos) {
      check_stretch(f, record, word, info, script, "word", log);
    }
  }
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

// One record of each file: its text, where it stood and its reference.
struct round_references {
  bool has[max_files] = {};
  std::string_view text[max_files];  // the reference
  std::string_view record[max_files];
  std::int64_t first_line[max_files] = {};
  std::int64_t line[max_files] = {};  // the line that ended the record
};

int size_of(std::string_view text) { return static_cast<int>(text.size()); }

// The line of the record's text at offset at: exact when every line from
// the record's first to its last is in the text (no comment lines or
// blocks inside it); else the record's last line.
std::int64_t line_in_record(const round_references& round, int i,
                            std::size_t at) {
  return line_at(round.record[i], round.first_line[i], round.line[i], at);
}

// Two files agree on the reference and file odd does not: odd is at fault.
// When its record holds the others' reference without "||" after it, that
// "||" was lost and the record ran on into the next one.
void blame_odd_one(const round_references& round, std::int64_t number, int odd,
                   int a, int b, problem_log* log) {
  const std::string_view expected = round.text[a];
  const std::string_view own = round.text[odd];
  const std::string_view record = round.record[odd];
  const long long n = static_cast<long long>(number);
  std::size_t at = 0;
  bool lost = false;
  while ((at = record.find(expected, at)) != std::string_view::npos) {
    if (at > 0 && record[at - 1] == '(' &&
        at + expected.size() < record.size() &&
        record[at + expected.size()] == ')') {
      lost = true;
      break;
    }
    ++at;
  }
  if (lost) {
    report_problem(log, files[odd].name, line_in_record(round, odd, at),
                   msg_lost_mark, n, size_of(own), own.data(),
                   static_cast<long long>(round.line[odd]), files[a].name,
                   files[b].name, n, size_of(expected), expected.data());
  } else {
    report_problem(log, files[odd].name, round.line[odd], msg_odd_one, n,
                   size_of(own), own.data(), files[a].name, files[b].name, n,
                   size_of(expected), expected.data(), files[odd].name);
  }
}

// Compares the references of the files still compared. Where two of three
// agree, the third is at fault and is compared no more; two files that
// differ, or three that all differ, are said to, without blaming one, and
// are compared no more. Only the first reference of the round is checked
// for repeats: where the files agree, a repeat in one is a repeat in all,
// and where they do not, that is said.
void check_round(const round_references& round, std::int64_t number, int count,
                 bool (&compared)[max_files], problem_log* log) {
  int base = 0;
  while (base < count && !round.has[base]) ++base;
  if (base == count) return;
  check_repeat(base, round.text[base], round.line[base], log);
  int in[max_files];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (round.has[i] && compared[i]) in[n++] = i;
  }
  const auto same = [&round](int a, int b) {
    return round.text[a] == round.text[b];
  };
  const auto at = [&round](int i) {
    return static_cast<long long>(round.line[i]);
  };
  const long long num = static_cast<long long>(number);
  if (n == 2 && !same(in[0], in[1])) {
    const int a = in[0];
    const int b = in[1];
    report_problem(log, files[b].name, round.line[b], msg_pair_differs, num,
                   size_of(round.text[b]), round.text[b].data(),
                   size_of(round.text[a]), round.text[a].data(), files[a].name,
                   at(a));
    compared[a] = compared[b] = false;
  }
  if (n != 3) return;
  const int a = in[0];
  const int b = in[1];
  const int c = in[2];
  if (same(a, b) && same(b, c)) return;
  if (same(a, b) || same(a, c) || same(b, c)) {
    const int odd = same(a, b) ? c : same(a, c) ? b : a;
    const int x = odd == a ? b : a;
    const int y = odd == c ? b : c;
    blame_odd_one(round, number, odd, x, y, log);
    compared[odd] = false;
    return;
  }
  report_problem(log, files[a].name, round.line[a], msg_all_differ, num,
                 size_of(round.text[a]), round.text[a].data(),
                 size_of(round.text[b]), round.text[b].data(), files[b].name,
                 at(b), size_of(round.text[c]), round.text[c].data(),
                 files[c].name, at(c));
  compared[a] = compared[b] = compared[c] = false;
}

void check_count(const file_state& f, std::int32_t total, problem_log* log) {
  if (total <= 0 || f.failed) return;
  if (f.records < total) {
    const long long next = static_cast<long long>(f.records) + 1;
    report_problem(log, f.name, f.last_line > 0 ? f.last_line : 1, msg_fewer,
                   static_cast<long long>(f.records),
                   plural(f.records, "record", "records"), total, next,
                   static_cast<int>(quoted_immature_eof.size()),
                   quoted_immature_eof.data(), next);
  } else if (f.records > total) {
    report_problem(log, f.name, f.extra_line, msg_more,
                   static_cast<long long>(f.records), total,
                   static_cast<long long>(total) + 1);
  }
}

// The record counts against TOTAL: where every file read through holds
// the same number, TOTAL is what is wrong, and that is said once, at its
// line; else each file whose count differs is named.
void check_counts(int count, const total_setting& total, problem_log* log) {
  if (total.number <= 0) return;
  int read = 0;
  bool agree = true;
  std::int64_t held = 0;
  for (int i = 0; i < count; ++i) {
    if (files[i].failed) continue;
    if (read > 0 && files[i].records != held) agree = false;
    held = files[i].records;
    ++read;
  }
  if (read == 0) return;
  if (agree && total.file != nullptr) {
    if (held != total.number) {
      report_problem(log, total.file, total.line, msg_total_differs,
                     total.number, read == 1 ? "file holds" : "files hold",
                     static_cast<long long>(held));
    }
    return;
  }
  for (int i = 0; i < count; ++i) check_count(files[i], total.number, log);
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
                        const total_setting& total_of, text_script script,
                        problem_log* log, std::int64_t* records) {
  const std::int32_t total = total_of.number > 0 ? total_of.number : 0;
  if (count > max_files) count = max_files;
  clear_references();
  for (int i = 0; i < count; ++i) {
    file_state& f = files[i];
    f.name = sources[i].name;
    f.stretches = sources[i].stretches;
    f.reading = true;
    f.failed = false;
    f.noted_full = false;
    f.records = 0;
    f.last_line = 0;
    f.extra_line = 0;
    f.crlf_lines = 0;
    f.crlf_line = 0;
    f.crlf_line_exact = false;
    check_file_start(f.name, sources[i].in, log);
    start_reader(&f.reader, sources[i].in, long_records::finish);
  }
  bool compared[max_files] = {true, true, true};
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
      // A record too long has been reported, and text holds only its end.
      if (info.length < record_size) {
        check_stretches(files[i], text, info, script, log);
      }
      if (find_reference(text, &round.text[i])) {
        round.has[i] = true;
        round.record[i] = text;
        round.first_line[i] = info.first_line;
        round.line[i] = info.last_line;
      }
    }
    if (!any) break;
    check_round(round, number, count, compared, log);
  }
  for (int i = 0; i < count; ++i) report_crlf(files[i], log);
  check_counts(count, total_of, log);
  *records = 0;
  for (int i = 0; i < count; ++i) {
    if (files[i].records > *records) *records = files[i].records;
  }
}
