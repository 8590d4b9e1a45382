// The verse text and the paragraph files: where a verse ends, which lines
// belong to it, and the references of paragraphs.
#include <string_view>

#include "import.h"

namespace {

using namespace std::string_view_literals;

// More lines than a record of 999 characters can hold.
constexpr std::size_t max_lines = 1000;
constexpr int max_digits = 9;  // fits a signed 32-bit number

constexpr char why_no_text[] = "a verse number with no verse before it";
constexpr char why_many_lines[] =
    "a verse of more than 1000 lines; tamro takes at most 999 characters";

// The forms of the double danda; 0 when text[at..] starts with none.
std::size_t double_danda_at(std::string_view text, std::size_t at) {
  const std::string_view rest(text.data() + at, text.size() - at);
  // The length returned is in bytes: 3 for "॥", 2 for "||" and "//", 6 for "।।". No form begins
  // another, so their order does not matter.
  for (const std::string_view form : {"॥"sv, "||"sv, "//"sv, "।।"sv}) {
    if (rest.starts_with(form)) return form.size();
  }
  return 0;
}

// The value of the digit at text[*at] (ASCII or Devanagari), moving past
// it; -1 when there is none.
int digit_at(std::string_view text, std::size_t* at) {
  const std::size_t i = *at;
  if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++*at;
    return text[i] - '0';
  }
  // U+0966-U+096F: E0 A5 A6-AF.
  if (i + 2 < text.size() && text[i] == '\xE0' && text[i + 1] == '\xA5') {
    // Plain char may be signed, and bytes from 0x80 up would then be negative and fail the range
    // check. "१" ends in A7, which gives 1.
    const auto last = static_cast<unsigned char>(text[i + 2]);
    if (last >= 0xA6 && last <= 0xAF) {
      *at += 3;
      return last - 0xA6;
    }
  }
  return -1;
}

// A number of 1 to 9 digits at text[*at]. false: none there.
bool read_number(std::string_view text, std::size_t* at, std::int32_t* n) {
  std::int32_t value = 0;
  int digits = 0;
  for (;;) {
    std::size_t next = *at;
    const int d = digit_at(text, &next);
    if (d < 0) break;
    // Checked before the digit is added: nine digits make at most 999999999, so the sum below
    // cannot overflow. A tenth digit refuses the whole number instead of cutting it short.
    if (++digits > max_digits) return false;
    value = value * 10 + d;
    *at = next;
  }
  *n = value;
  return digits > 0;
}

void skip_blanks(std::string_view text, std::size_t* at) {
  while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
}

// "1.1", "1-1", "1,1" or "1" at text[*at].
bool read_ref_body(std::string_view text, std::size_t* at,
                   std::int32_t default_chapter, verse_ref* ref) {
  std::int32_t first = 0;
  if (!read_number(text, at, &first)) return false;
  // The separator is tried on a copy, so one with no number after it stays unread. In "|| 5. ||"
  // the body ends at "5", and read_verse_end then finds '.' instead of a closing danda and refuses
  // it.
  std::size_t next = *at;
  std::int32_t second = 0;
  if (next < text.size() &&
      (text[next] == '.' || text[next] == '-' || text[next] == ',')) {
    ++next;
    if (read_number(text, &next, &second)) {
      *ref = {first, second};
      *at = next;
      return true;
    }
  }
  *ref = {default_chapter, first};
  return true;
}

// "(1.1)" or "(1.01)||" at text[at..]; *size its length.
bool read_paren_ref(std::string_view text, std::size_t at,
                    std::int32_t default_chapter, verse_ref* ref,
                    std::size_t* size) {
  // Blanks are not skipped here, so "( 1.1 )" is refused. "(1.01)||" has size 8; the "||" counts
  // only directly after the parenthesis.
  if (at >= text.size() || text[at] != '(') return false;
  std::size_t i = at + 1;
  if (!read_ref_body(text, &i, default_chapter, ref)) return false;
  if (i >= text.size() || text[i] != ')') return false;
  ++i;
  if (std::string_view(text.data() + i, text.size() - i).starts_with("||"sv)) {
    i += 2;
  }
  *size = i - at;
  return true;
}

bool read_any_ref(std::string_view text, std::size_t at,
                  std::int32_t default_chapter, verse_ref* ref,
                  std::size_t* size) {
  return read_verse_end(text, at, default_chapter, ref, size) ||
         read_paren_ref(text, at, default_chapter, ref, size);
}

// The carriage return is included so that trim also removes what a CR LF line end leaves before
// the '\n'.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return std::string_view(text.data() + begin, end - begin);
}

// Cuts text into lines at '\n'; a byte order mark at the start is dropped.
struct line_reader {
  std::string_view text;
  std::size_t at = 0;
  std::size_t number = 0;

  explicit line_reader(std::string_view t) : text(t) {
    if (text.starts_with("\xEF\xBB\xBF"sv)) at = 3;
  }
  bool next(std::string_view* line) {
    if (at >= text.size()) return false;
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n') ++end;
    *line = std::string_view(text.data() + at, end - at);
    // May pass text.size() by one when the last line has no '\n', hence the >= above. A '\n' at
    // the very end yields no extra empty line.
    at = end + 1;
    ++number;
    return true;
  }
};

// Shared by both scans. A handler gets a pointer into this array, so it must use the lines before
// it returns and must not start another scan.
text_line lines[max_lines];

}  // namespace

bool read_verse_end(std::string_view text, std::size_t at,
                    std::int32_t default_chapter, verse_ref* ref,
                    std::size_t* size) {
  // The opening and closing forms need not match: "|| 1.1 ॥" is taken. For "|| 1.1 ||" at 0, the
  // body ends at 6, the closing danda starts at 7 and *size is 9.
  const std::size_t open = double_danda_at(text, at);
  if (open == 0) return false;
  std::size_t i = at + open;
  skip_blanks(text, &i);
  if (!read_ref_body(text, &i, default_chapter, ref)) return false;
  skip_blanks(text, &i);
  const std::size_t close = double_danda_at(text, i);
  // *ref may already be overwritten here, so callers must read it only after true.
  if (close == 0) return false;
  *size = i + close - at;
  return true;
}

namespace {

// Whether a verse line ends with a single danda ("।", "|" or a "/" after a
// blank), as the first half of a verse does.
bool ends_with_single_danda(std::string_view text) {
  text = trim(text);
  if (text.ends_with("।"sv)) return !text.ends_with("।।"sv) &&
                                   !text.ends_with("॥।"sv);
  if (text.ends_with("|"sv)) return !text.ends_with("||"sv);
  return text.ends_with(" /"sv);
}

// The scan of a verse text, line by line: next(&line) gives each line in
// turn; a line that is to be left out whatever stands around it (a heading
// that the reader knew) has left_out set.
template <class Next>
void scan_lines(Next next, std::int32_t default_chapter,
                const verse_handler& handler) {
  std::size_t count = 0;
  bool too_many = false;
  // Where a blank line came after lines[i]: the blocks of what is left out.
  static bool block_end[max_lines];
  const auto leave_out = [&]() {
    // A block whose last line ends with a single danda is half a verse
    // that lost its number; one that ends otherwise (a heading, a stanza
    // closed by its double danda) is not.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 1 < count && !block_end[i]) continue;
      const bool verse_like = ends_with_single_danda(lines[i].text);
      for (std::size_t k = begin; k <= i; ++k) {
        lines[k].verse_like = verse_like;
        handler.on_left_out(handler.context, lines[k]);
      }
      begin = i + 1;
    }
    count = 0;
    too_many = false;
  };
  const auto add = [&](std::size_t line, std::string_view segment) {
    segment = trim(segment);
    if (segment.empty()) return;
    if (count == max_lines) {
      if (!too_many) handler.on_problem(handler.context, line, why_many_lines);
      too_many = true;
      return;
    }
    block_end[count] = false;
    lines[count++] = {line, segment};
  };
  source_line source;
  while (next(&source)) {
    const std::string_view line = source.text;
    if (source.left_out) {
      leave_out();
      handler.on_left_out(handler.context, {source.line, trim(line)});
      continue;
    }
    if (trim(line).empty()) {
      // A blank line parts what came before from the next verse, unless
      // what came before ends with a single danda: a verse whose lines
      // are parted by blank lines stays whole.
      if (count > 0) block_end[count - 1] = true;
      if (count > 0 && ends_with_single_danda(lines[count - 1].text)) {
        continue;
      }
      leave_out();
      continue;
    }
    std::size_t start = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
      verse_ref ref;
      std::size_t size = 0;
      if (!read_verse_end(line, at, default_chapter, &ref, &size)) continue;
      add(source.line, std::string_view(line.data() + start, at - start));
      if (count == 0) {
        handler.on_problem(handler.context, source.line, why_no_text);
      } else if (!too_many) {
        handler.on_verse(handler.context, lines, count, ref, source.line);
      }
      count = 0;
      too_many = false;
      start = at + size;
      at = start - 1;
    }
    add(source.line,
        std::string_view(line.data() + start, line.size() - start));
    if (source.stanza_end && start == 0) leave_out();
  }
  leave_out();
}

}  // namespace

void scan_verses(std::string_view text, std::int32_t default_chapter,
                 const verse_handler& handler) {
  line_reader reader(text);
  scan_lines(
      [&](source_line* line) {
        if (!reader.next(&line->text)) return false;
        line->line = reader.number;
        line->left_out = false;
        return true;
      },
      default_chapter, handler);
}

void scan_verse_lines(const source_line* source, std::size_t count,
                      std::int32_t default_chapter,
                      const verse_handler& handler) {
  std::size_t at = 0;
  scan_lines(
      [&](source_line* line) {
        if (at == count) return false;
        *line = source[at++];
        return true;
      },
      default_chapter, handler);
}

void scan_paragraphs(std::string_view text, std::int32_t default_chapter,
                     const paragraph_handler& handler) {
  std::size_t count = 0;
  bool too_many = false;
  const auto emit = [&]() {
    // Several blank lines in a row make no empty paragraph.
    if (count == 0) return;
    paragraph p;
    p.lines = lines;
    p.count = count;
    verse_ref ref;
    std::size_t size = 0;
    text_line& first = lines[0];
    // A reference at the start wins; the last line is searched only when there is none. Text may
    // follow it on the same line.
    if (read_any_ref(first.text, 0, default_chapter, &ref, &size)) {
      p = {lines, count, true, ref, first.line};
      first.text = trim(
          std::string_view(first.text.data() + size, first.text.size() - size));
    } else {
      text_line& last = lines[count - 1];
      for (std::size_t at = 0; at < last.text.size(); ++at) {
        // At the end, the reference must reach the last byte: "text (1.1)" matches at 5 with size
        // 5, while "see (1.2) above" keeps its text whole.
        if (read_any_ref(last.text, at, default_chapter, &ref, &size) &&
            at + size == last.text.size()) {
          p = {lines, count, true, ref, last.line};
          last.text = trim(std::string_view(last.text.data(), at));
          break;
        }
      }
    }
    // A reference on a line of its own leaves the line empty.
    std::size_t kept = 0;
    // Closes the gap in place; kept never exceeds i, so no unread line is overwritten. A paragraph
    // that is only "(1.1)" arrives with count 0 and has_ref true, and ref_line still tells where
    // it stood.
    for (std::size_t i = 0; i < count; ++i) {
      if (!lines[i].text.empty()) lines[kept++] = lines[i];
    }
    p.count = kept;
    handler.on_paragraph(handler.context, p);
    count = 0;
    too_many = false;
  };
  line_reader reader(text);
  std::string_view line;
  while (reader.next(&line)) {
    const std::string_view trimmed = trim(line);
    if (trimmed.empty()) {
      emit();
      continue;
    }
    if (count == max_lines) {
      // Unlike an overlong verse, the paragraph is still handed over, with its first 1000 lines.
      if (!too_many) {
        handler.on_problem(handler.context, reader.number, why_many_lines);
      }
      too_many = true;
      continue;
    }
    lines[count++] = {reader.number, trimmed};
  }
  // The last paragraph needs no blank line after it.
  emit();
}

bool split_word_line(std::string_view line, std::string_view* word,
                     std::string_view* meaning) {
  std::size_t at = line.size();
  std::size_t size = 0;
  for (const std::string_view mark : {"="sv, ":"sv, "–"sv}) {
    const std::size_t found = line.find(mark);
    // Keeps the earliest mark, whatever the order of the list: "a: b = c" gives the word "a" and
    // the meaning "b = c".
    if (found != std::string_view::npos && found < at) {
      at = found;
      size = mark.size();
    }
  }
  if (at == line.size()) return false;
  *word = trim(std::string_view(line.data(), at));
  *meaning =
      trim(std::string_view(line.data() + at + size, line.size() - at - size));
  // An empty meaning is accepted: "a =" returns true.
  return !word->empty();
}
