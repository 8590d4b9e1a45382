// The settings file as tamro reads it, piece by piece, with the same
// helpers: what tamro would pass over, misread or fail to write back.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "check.h"
#include "settings.h"

namespace {

inline constexpr const char* setting_keys[setting_count] = {
    key_day,        key_total,     key_rec,   key_verse_file,
    key_trans_file, key_word_file, key_order, key_script, key_daily};
inline constexpr int first_file_key = static_cast<int>(setting::verse_file);
inline constexpr int order_key = static_cast<int>(setting::order);
inline constexpr int script_key = static_cast<int>(setting::script);
inline constexpr int daily_key = static_cast<int>(setting::daily);

inline constexpr char msg_no_key[] = "no %s line; tamro reports \"%.*s%s\"";
inline constexpr char msg_near_miss[] =
    "\"%.*s\" is not the key %s: %s, and tamro passes over this line";
inline constexpr char msg_no_equals[] =
    "\"%.*s\" has no \"=\" after %s, and tamro passes over this line";
inline constexpr char msg_again[] =
    "another %s line; tamro reads the one at line %lld";
inline constexpr char msg_no_number[] =
    "%s gives no number; tamro takes it as 0";
inline constexpr char msg_no_name[] =
    "%s names no file; write %s when the collection has none";
inline constexpr char msg_order_unknown[] =
    "unknown ORDER value \"%s\": tamro knows sequential, shuffled and "
    "shuffled:NUMBER (NUMBER 0 to 4294967295), and with any other value "
    "shows the records in the book's order and ends with status 1";
inline constexpr char msg_order_number_apart[] =
    "tamro reads ORDER up to the blank, as %s, and passes over \"%.*s\"; "
    "write %s:%.*s to choose the order of that number";
inline constexpr char msg_unknown_script[] =
    "SCRIPT is %s, which tamro does not know: it shows the sections as "
    "stored and ends the run with status 1; write itrans, iast or "
    "devanagari";
inline constexpr char msg_unknown_daily[] =
    "DAILY is %s, which tamro does not know: its -d runs keep their place in "
    "this file as without DAILY, and every run ends with status 1; write "
    "%s, or nothing";
inline constexpr char msg_value_cut[] =
    "line longer than %zu characters: tamro reads the %s value only up to "
    "character %zu";
inline constexpr char msg_piece_key[] =
    "line longer than %zu characters: tamro reads it from character %lld on "
    "as a line of its own, holding %s";
inline constexpr char msg_total_low[] =
    "TOTAL is %d; a collection has 1 record or more";
inline constexpr char msg_rec_range[] =
    "REC is %d, outside 0 to %d (TOTAL); tamro -init sets it to 1";
inline constexpr char msg_rec_negative[] =
    "REC is %d; a record number is 0 or more";
inline constexpr char msg_day_range[] =
    "DAY is %d; it is a day of the month, 1 to 31, or 0 before the first run";
inline constexpr char msg_too_big[] =
    "writing %s back would take the file past %zu characters: tamro would "
    "end every run with \"Not able to write file\"";
inline constexpr char msg_cannot_read[] = "%s";
inline constexpr char msg_bom_key[] =
    "the file begins with a UTF-8 byte-order mark, which hides the first "
    "key, %s, from tamro; save the file as UTF-8 without a byte-order mark, "
    "or remove it with: sed -i '1s/^\\xEF\\xBB\\xBF//' %s";
inline constexpr char msg_bom[] =
    "the file begins with a UTF-8 byte-order mark, which would hide a key on "
    "this line from tamro; save the file as UTF-8 without a byte-order mark, "
    "or remove it with: sed -i '1s/^\\xEF\\xBB\\xBF//' %s";
inline constexpr char msg_crlf[] =
    "Windows line ends (a carriage return before the line end): tamro reads "
    "past them, but writes DAY, TOTAL and REC back with a line end alone, "
    "which leaves the file with both kinds; save it with Unix line ends, or "
    "convert it with: sed -i 's/\\r$//' %s";

// tamro's message for a missing key, up to the key, as the problem quotes it.
constexpr std::string_view quoted_unknown_key =
    std::string_view(msg_unknown_key)
        .substr(0, std::string_view(msg_unknown_key).size() - 2);
static_assert(std::string_view(msg_unknown_key).ends_with("%s"));

// The longest piece tamro reads as a line, and the longest file it writes
// back.
inline constexpr std::size_t piece_limit = line_size - 1;
inline constexpr std::size_t written_limit = new_text_size - 1;

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_scan_space(text[begin])) ++begin;
  while (end > begin && is_scan_space(text[end - 1])) --end;
  return std::string_view(text.data() + begin, end - begin);
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool is_key_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

int key_held(std::string_view piece) {
  for (int k = 0; k < setting_count; ++k) {
    if (holds_key(piece, setting_keys[k])) return k;
  }
  return -1;
}

int key_like(std::string_view word) {
  for (int k = 0; k < setting_count; ++k) {
    if (same_letters(word, setting_keys[k])) return k;
  }
  return -1;
}

struct settings_scan {
  const char* name = nullptr;
  problem_log* log = nullptr;
  settings_facts* facts = nullptr;
  bool near_miss[setting_count] = {};
  bool crlf_seen = false;
};

// A byte-order mark at the start of the file makes its first key a
// different text, and Windows line ends come back mixed with Unix ones
// after a write-back. Each is said once.
void check_encoding(std::string_view piece, std::int64_t line,
                    std::int64_t column, settings_scan* scan) {
  if (line == 1 && column == 1 && piece.starts_with(byte_order_mark)) {
    const std::string_view rest(piece.data() + byte_order_mark.size(),
                                piece.size() - byte_order_mark.size());
    const int k = key_held(rest);
    if (k >= 0) {
      scan->near_miss[k] = true;
      report_problem(scan->log, scan->name, line, msg_bom_key, setting_keys[k],
                     scan->name);
    } else {
      report_problem(scan->log, scan->name, line, msg_bom, scan->name);
    }
  }
  if (!scan->crlf_seen && piece.ends_with("\r\n")) {
    scan->crlf_seen = true;
    report_problem(scan->log, scan->name, line, msg_crlf, scan->name);
  }
}

// A line that tamro passes over but that was surely meant to hold a key:
// blanks around the key, the key in other letters, or no "=" after it.
void check_near_miss(std::string_view piece, std::int64_t line,
                     settings_scan* scan) {
  std::string_view body = piece;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  const std::size_t equals = body.find('=');
  if (equals != std::string_view::npos) {
    const std::string_view head(body.data(), equals);
    const std::string_view word = trim(head);
    const int k = key_like(word);
    if (k < 0) return;
    const bool cased = word != setting_keys[k];
    const bool blanks = word.size() != head.size();
    const char* reason = cased && blanks ? "blanks and case count"
                         : cased         ? "case counts"
                                         : "blanks count";
    scan->near_miss[k] = true;
    report_problem(scan->log, scan->name, line, msg_near_miss,
                   static_cast<int>(head.size()), head.data(), setting_keys[k],
                   reason);
    return;
  }
  const std::string_view text = trim(body);
  std::size_t n = 0;
  while (n < text.size() && is_key_letter(text[n])) ++n;
  const int k = key_like(std::string_view(text.data(), n));
  if (k < 0) return;
  // "DAY 14" or "DAY: 14" was meant as a key; "REC is the record" was not.
  const std::string_view rest =
      trim(std::string_view(text.data() + n, text.size() - n));
  if (!rest.empty() && rest[0] != ':' &&
      rest.find_first_of(" \t") != std::string_view::npos) {
    return;
  }
  scan->near_miss[k] = true;
  report_problem(scan->log, scan->name, line, msg_no_equals,
                 static_cast<int>(text.size()), text.data(), setting_keys[k]);
}

// Whether the value of a full 99-character piece runs on into the rest of
// its line, of which next is the first character.
bool value_runs_on(std::string_view piece, std::size_t key_size, bool number,
                   int next) {
  if (next == EOF || is_scan_space(static_cast<char>(next))) return false;
  std::size_t i = key_size + 1;
  while (i < piece.size() && is_scan_space(piece[i])) ++i;
  if (i == piece.size()) return false;
  if (number) {
    if (piece[i] == '+' || piece[i] == '-') ++i;
    if (next < '0' || next > '9') return false;
    for (; i < piece.size(); ++i) {
      if (piece[i] < '0' || piece[i] > '9') return false;
    }
    return true;
  }
  for (; i < piece.size(); ++i) {
    if (is_scan_space(piece[i])) return false;
  }
  return true;
}

// The digits that text begins with.
std::string_view leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return std::string_view(text.data(), n);
}

// The ORDER value: nothing or a known value, and no number set apart from
// "shuffled" by a blank, which tamro would pass over.
void read_order(std::string_view piece, std::int64_t line,
                settings_scan* scan) {
  setting_fact& fact = scan->facts->keys[order_key];
  std::string_view value;
  fact.has_value = scan_str_value(piece, std::strlen(key_order), &value);
  if (!fact.has_value) return;  // the book's order
  (void)copy_text(fact.text, value);
  record_order order;
  if (!parse_order(value, &order)) {
    report_problem(scan->log, scan->name, line, msg_order_unknown, fact.text);
    return;
  }
  const std::size_t end =
      static_cast<std::size_t>(value.data() + value.size() - piece.data());
  const std::string_view digits = leading_digits(
      trim(std::string_view(piece.data() + end, piece.size() - end)));
  if (value == order_shuffled && !digits.empty()) {
    const int size = static_cast<int>(digits.size());
    report_problem(scan->log, scan->name, line, msg_order_number_apart,
                   order_shuffled, size, digits.data(), order_shuffled, size,
                   digits.data());
  }
}

// The value of the first line that holds key k, read as tamro reads it.
void read_value(std::string_view piece, int k, std::int64_t line,
                settings_scan* scan) {
  setting_fact& fact = scan->facts->keys[k];
  fact.line = line;
  if (k == order_key) {
    read_order(piece, line, scan);
    return;
  }
  const std::size_t key_size = std::strlen(setting_keys[k]);
  if (k < first_file_key) {
    fact.has_value = scan_int_value(piece, key_size, &fact.number);
    if (!fact.has_value) {
      report_problem(scan->log, scan->name, line, msg_no_number,
                     setting_keys[k]);
    }
    return;
  }
  std::string_view name;
  fact.has_value = scan_str_value(piece, key_size, &name);
  if (fact.has_value) (void)copy_text(fact.text, name);
  // SCRIPT and DAILY may be empty: the sections are shown as stored, -d
  // runs keep their place in the file.
  text_script script = text_script::itrans;
  if (k == script_key) {
    if (fact.has_value && !read_script_name(fact.text, &script)) {
      report_problem(scan->log, scan->name, line, msg_unknown_script,
                     fact.text);
    }
  } else if (k == daily_key) {
    if (fact.has_value && name != daily_calendar) {
      report_problem(scan->log, scan->name, line, msg_unknown_daily, fact.text,
                     daily_calendar);
    }
  } else if (!fact.has_value) {
    report_problem(scan->log, scan->name, line, msg_no_name, setting_keys[k],
                   not_available);
  }
}

// One piece, at column (1-based) of its line.
void check_piece(std::string_view piece, std::int64_t line, std::int64_t column,
                 std::FILE* in, settings_scan* scan) {
  const int k = key_held(piece);
  if (k < 0) {
    if (column == 1) check_near_miss(piece, line, scan);
    return;
  }
  if (column > 1) {
    report_problem(scan->log, scan->name, line, msg_piece_key, piece_limit,
                   static_cast<long long>(column), setting_keys[k]);
  }
  const setting_fact& fact = scan->facts->keys[k];
  if (fact.line != 0) {
    report_problem(scan->log, scan->name, line, msg_again, setting_keys[k],
                   static_cast<long long>(fact.line));
    return;
  }
  read_value(piece, k, line, scan);
  if (piece.size() == line_size - 1 && piece.back() != '\n') {
    const int next = std::getc(in);
    if (next != EOF) std::ungetc(next, in);
    if (value_runs_on(piece, std::strlen(setting_keys[k]), k < first_file_key,
                      next)) {
      report_problem(scan->log, scan->name, line, msg_value_cut, piece_limit,
                     setting_keys[k], piece_limit);
    }
  }
}

// The stored values out of range, each once; one that is missing or gives
// no number has been reported already.
void check_ranges(const settings_facts& facts, settings_scan* scan) {
  const setting_fact& day = facts[setting::day];
  const setting_fact& total = facts[setting::total];
  const setting_fact& rec = facts[setting::rec];
  if (day.has_value && (day.number < 0 || day.number > 31)) {
    report_problem(scan->log, scan->name, day.line, msg_day_range, day.number);
  }
  const bool total_known = total.has_value && total.number >= 1;
  if (total.has_value && !total_known) {
    report_problem(scan->log, scan->name, total.line, msg_total_low,
                   total.number);
  }
  if (!rec.has_value) return;
  if (total_known && (rec.number < 0 || rec.number > total.number)) {
    report_problem(scan->log, scan->name, rec.line, msg_rec_range, rec.number,
                   total.number);
  } else if (!total_known && rec.number < 0) {
    report_problem(scan->log, scan->name, rec.line, msg_rec_negative,
                   rec.number);
  }
}

std::size_t decimal_size(std::int32_t n) {
  char digits[16];
  return static_cast<std::size_t>(
      std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
}

// The widest REC that a run may write back: any record up to TOTAL, or the
// stored one, which a search keeps.
std::int32_t widest_rec(const settings_facts& facts) {
  const std::int32_t total = facts[setting::total].number;
  const std::int32_t rec = facts[setting::rec].number;
  std::int32_t widest = 1;
  if (decimal_size(total) > decimal_size(widest)) widest = total;
  if (decimal_size(rec) > decimal_size(widest)) widest = rec;
  return widest;
}

// Builds the file's content after a run's write-back, DAY, TOTAL and REC in
// turn with their widest values, with the code that tamro writes it with.
// text holds the file (whole: size bytes), else in is read again.
void check_write_back(std::FILE* in, const char* text, std::size_t size,
                      bool whole, std::int64_t line,
                      const settings_facts& facts, settings_scan* scan) {
  if (size == 0) return;
  const struct {
    const char* key;
    std::int32_t value;
  } writes[] = {{key_day, 31},
                {key_total, facts[setting::total].number},
                {key_rec, widest_rec(facts)}};
  static char texts[2][new_text_size];
  std::FILE* source = nullptr;
  if (whole) {
    source = fmemopen(const_cast<char*>(text), size, "r");
  } else {
    std::rewind(in);
  }
  std::FILE* from = whole ? source : in;
  for (std::size_t i = 0; i < sizeof writes / sizeof writes[0]; ++i) {
    if (from == nullptr) break;
    char(&next)[new_text_size] = texts[i % 2];
    std::size_t next_size = 0;
    bool changed = false;
    const int built = build_new_text(from, writes[i].key, writes[i].value, next,
                                     &next_size, &changed);
    const bool read_error = std::ferror(from) != 0;
    if (source != nullptr) std::fclose(source);
    source = nullptr;
    if (built != 0) {
      if (!read_error) {
        report_problem(scan->log, scan->name, line, msg_too_big, writes[i].key,
                       written_limit);
      }
      return;
    }
    if (next_size == 0) return;
    source = fmemopen(next, next_size, "r");
    from = source;
  }
  if (source != nullptr) std::fclose(source);
}

}  // namespace

bool is_daily_calendar(const settings_facts& facts) {
  const setting_fact& fact = facts[setting::daily];
  return fact.has_value && std::string_view(fact.text) == daily_calendar;
}

text_script script_of(const settings_facts& facts) {
  text_script script = text_script::itrans;
  const setting_fact& fact = facts[setting::script];
  if (fact.has_value) (void)read_script_name(fact.text, &script);
  return script;
}

int check_settings(std::FILE* in, const char* name, settings_facts* facts,
                   problem_log* log) {
  *facts = settings_facts{};
  settings_scan scan;
  scan.name = name;
  scan.log = log;
  scan.facts = facts;
  // The content, for the write-back check, while it fits a settings file.
  static char content[new_text_size];
  std::size_t content_size = 0;
  bool whole = true;
  std::int64_t line = 1;
  std::int64_t column = 1;
  std::int64_t last_line = 1;
  std::int64_t limit_line = 0;  // the line of the 4001st character
  char piece_text[line_size];
  std::size_t size = 0;
  while (read_settings_piece(in, piece_text, &size) == 0) {
    const std::string_view piece(piece_text, size);
    if (!whole || size > sizeof content - 1 - content_size) {
      whole = false;
    } else {
      std::memcpy(content + content_size, piece_text, size);
    }
    content_size += size;
    if (limit_line == 0 && content_size > new_text_size - 1) {
      limit_line = line;
    }
    last_line = line;
    check_encoding(piece, line, column, &scan);
    check_piece(piece, line, column, in, &scan);
    if (piece.back() == '\n') {
      ++line;
      column = 1;
    } else {
      column += static_cast<std::int64_t>(size);
    }
  }
  if (std::ferror(in)) {
    report_problem(log, name, 0, msg_cannot_read, std::strerror(errno));
    return 1;
  }
  for (int k = 0; k < setting_count; ++k) {
    // The book's order without ORDER; as stored without SCRIPT; -d by the
    // stored state without DAILY.
    if (k == order_key || k == script_key || k == daily_key) continue;
    if (facts->keys[k].line == 0 && !scan.near_miss[k]) {
      report_problem(log, name, 1, msg_no_key, setting_keys[k],
                     static_cast<int>(quoted_unknown_key.size()),
                     quoted_unknown_key.data(), setting_keys[k]);
    }
  }
  check_ranges(*facts, &scan);
  check_write_back(in, content, content_size, whole,
                   limit_line != 0 ? limit_line : last_line, *facts, &scan);
  return 0;
}
