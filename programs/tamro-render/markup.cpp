// Reading a markup file: its form, its parts, and the checks that refuse a
// file that tamro did not write.
#include <cstddef>
#include <string_view>

#include "markup_texts.h"
#include "render.h"

namespace {

using namespace std::string_view_literals;

// The fixed texts that tamro writes around the record pieces.
constexpr std::string_view itxm_opening = itxm_form.opening;
constexpr std::string_view itxm_closing = itxm_form.closing;
constexpr std::string_view mark = markup_mark;
constexpr std::string_view line_break = markup_line_break;
constexpr std::string_view verse_opening = itxm_form.verse_before;
constexpr std::string_view verse_closing = itxm_form.verse_after;
constexpr std::string_view verse_line_end = itxm_form.line_end;  // with '\n'
static_assert(verse_line_end == std::string_view(itxpc_form.line_end));
constexpr std::string_view itxm_translation_opening =
    itxm_form.translation_before;
constexpr std::string_view itxm_translation_end = itxm_form.translation_after;
constexpr std::string_view itxm_word_opening = itxm_form.word_before;
constexpr std::string_view itxm_word_closing = itxm_form.word_after;
constexpr std::string_view itxpc_translation_opening =
    itxpc_form.translation_before;
constexpr std::string_view itxpc_closing_opening = itxpc_form.last_before;
constexpr std::string_view itxpc_meaning_opening = itxpc_form.meaning_before;
constexpr std::string_view itxpc_meaning_closing = itxpc_form.meaning_after;

constexpr char why_no_section[] =
    "not a tamro markup file: no verse, translation or word meaning of "
    "tamro's markup starts here";
constexpr char why_verse_line[] =
    "not a tamro markup file: a verse line does not end with \" \\\\\"";
constexpr char why_translation_end[] =
    "not a tamro markup file: the translation does not end with \"\\\\\"";
constexpr char why_meaning_end[] =
    "not a tamro markup file: a word meaning does not end with \"\\\\\"";
constexpr char why_empty_word[] =
    "not a tamro markup file: an empty word in the word meanings";
constexpr char why_nul[] = "not a tamro markup file: a NUL byte";
constexpr char why_unclosed[] =
    "unbalanced \"##\": this mark has no closing \"##\"";
constexpr char why_stray_mark[] =
    "unbalanced \"##\": a mark inside a verse line, translation, word or "
    "meaning";
constexpr char why_not_ascii[] =
    "invalid UTF-8 where ASCII is expected: transliterated text is ASCII";
constexpr char why_bad_utf8[] = "invalid UTF-8";

constexpr std::size_t none = std::string_view::npos;

struct scan {
  std::string_view file;
  part_handler handler;
  std::size_t at = 0;
  std::size_t fault_at = 0;
  const char* fault = nullptr;
};

std::string_view rest_at(const scan& s, std::size_t at) {
  return std::string_view(s.file.data() + at, s.file.size() - at);
}

bool looking_at(const scan& s, std::string_view text) {
  return rest_at(s, s.at).starts_with(text);
}

std::size_t find_from(const scan& s, std::string_view text, std::size_t at) {
  const std::size_t found = rest_at(s, at).find(text);
  return found == none ? none : at + found;
}

std::size_t find_from(const scan& s, char c, std::size_t at) {
  const std::size_t found = rest_at(s, at).find(c);
  return found == none ? none : at + found;
}

[[nodiscard]] int fail(scan* s, std::size_t at, const char* why) {
  s->fault_at = at;
  s->fault = why;
  return 1;
}

// The length of the UTF-8 sequence at text[0]; 0 when it is not one.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned lowest = 0;  // the smallest code point of that length
  unsigned code = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 2, lowest = 0x80, code = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, lowest = 0x800, code = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, lowest = 0x10000, code = b & 0x07;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < lowest || code > 0x10FFFF || surrogate ? 0 : n;
}

// Checks the bytes of a part: no NUL, no "##", ASCII in transliterated text
// and UTF-8 elsewhere.
[[nodiscard]] int check_bytes(scan* s, std::size_t begin, std::size_t end,
                              bool transliterated) {
  const std::string_view text(s->file.data() + begin, end - begin);
  const std::size_t stray = text.find(mark);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view from(text.data() + i, text.size() - i);
    if (stray != none && stray <= i) break;
    if (text[i] == '\0') return fail(s, begin + i, why_nul);
    const std::size_t n = utf8_length(from);
    if (n != 1 && transliterated) return fail(s, begin + i, why_not_ascii);
    if (n == 0) return fail(s, begin + i, why_bad_utf8);
    i += n;
  }
  return stray == none ? 0 : fail(s, begin + stray, why_stray_mark);
}

// Hands the text between begin and end over as a part, once it is checked.
[[nodiscard]] int hand(scan* s, part_kind kind, std::size_t begin,
                       std::size_t end) {
  const bool transliterated =
      kind == part_kind::verse_line || kind == part_kind::word;
  if (check_bytes(s, begin, end, transliterated) != 0) return 1;
  if (s->handler.on_part != nullptr) {
    const markup_part part{
        kind, std::string_view(s->file.data() + begin, end - begin)};
    s->handler.on_part(s->handler.context, part);
  }
  return 0;
}

// The piece that ends the word meanings is the one that holds the record's
// "||"; tamro writes no other word piece in its form.
[[nodiscard]] int hand_closing(scan* s, std::size_t begin, std::size_t end) {
  const std::string_view text(s->file.data() + begin, end - begin);
  if (text.find("||"sv) == none) return fail(s, begin, why_no_section);
  return hand(s, part_kind::closing, begin, end);
}

// Verse lines from the cursor, each ending with " \\\\" and a line end; they
// stop at stop_at (in the -itxm form, the line end that begins the verse's
// closing) or, when stop_at is empty, at a line end or "##" (the -itxpc form).
[[nodiscard]] int read_verse_lines(scan* s, std::string_view stop_at,
                                   std::size_t opening) {
  while (stop_at.empty() ? s->at < s->file.size() && !looking_at(*s, "\n"sv) &&
                               !looking_at(*s, mark)
                         : !looking_at(*s, stop_at)) {
    const std::size_t line_end = find_from(*s, '\n', s->at);
    if (line_end == none) {
      return stop_at.empty() ? fail(s, s->at, why_verse_line)
                             : fail(s, opening, why_unclosed);
    }
    const std::string_view line(s->file.data() + s->at, line_end + 1 - s->at);
    if (!line.ends_with(verse_line_end)) return fail(s, s->at, why_verse_line);
    if (hand(s, part_kind::verse_line, s->at,
             line_end + 1 - verse_line_end.size()) != 0) {
      return 1;
    }
    s->at = line_end + 1;
  }
  return 0;
}

// At "\n##\n" an -itxm file holds either the verse or a word whose text
// begins with a line end; the word's mark is followed by "=".
bool is_itxm_verse(const scan& s) {
  if (!looking_at(s, verse_opening)) return false;
  const std::size_t next = find_from(s, mark, s.at + verse_opening.size() - 1);
  return next == none || !rest_at(s, next).starts_with(itxm_word_closing);
}

[[nodiscard]] int read_itxm_words(scan* s) {
  const std::string_view file = s->file;
  while (s->at < file.size()) {
    if (looking_at(*s, itxm_word_opening)) {
      const std::size_t begin = s->at + itxm_word_opening.size();
      const std::size_t close = find_from(*s, mark, begin);
      if (close == none) return fail(s, s->at + 1, why_unclosed);
      if (!rest_at(*s, close).starts_with(itxm_word_closing)) {
        return fail(s, s->at + 1, why_no_section);
      }
      if (close == begin) return fail(s, begin, why_empty_word);
      if (hand(s, part_kind::word, begin, close) != 0) return 1;
      s->at = close + itxm_word_closing.size();
      if (s->at == file.size() || looking_at(*s, "\n"sv)) continue;
      std::size_t line_end = find_from(*s, '\n', s->at);
      if (line_end == none) line_end = file.size();
      const std::string_view meaning(file.data() + s->at, line_end - s->at);
      if (!meaning.ends_with(line_break)) {
        return fail(s, s->at, why_meaning_end);
      }
      if (hand(s, part_kind::meaning, s->at, line_end - line_break.size()) !=
          0) {
        return 1;
      }
      s->at = line_end;
    } else if (looking_at(*s, "\n"sv)) {
      if (hand_closing(s, s->at + 1, file.size()) != 0) return 1;
      s->at = file.size();
    } else {
      return fail(s, s->at, why_no_section);
    }
  }
  return 0;
}

// The document's end line is the last text of the file, unless a stopped run
// left the file without it; the closing piece of the word meanings runs up
// to it, whatever it holds.
bool has_itxm_end(std::string_view file) {
  return file.ends_with(itxm_closing) &&
         file.size() >= itxm_opening.size() + itxm_closing.size();
}

[[nodiscard]] int read_itxm(scan* s) {
  if (has_itxm_end(s->file)) s->file.remove_suffix(itxm_closing.size());
  s->at = itxm_opening.size();
  if (is_itxm_verse(*s)) {
    const std::size_t opening = s->at + 1;
    s->at += verse_opening.size();
    if (read_verse_lines(s, verse_closing, opening) != 0) return 1;
    s->at += verse_closing.size();
  }
  if (looking_at(*s, itxm_translation_opening)) {
    const std::size_t begin = s->at + itxm_translation_opening.size();
    const std::size_t end = find_from(*s, itxm_translation_end, begin);
    if (end == none) return fail(s, s->at + 1, why_translation_end);
    if (hand(s, part_kind::translation, begin, end) != 0) return 1;
    s->at = end + itxm_translation_end.size();
  }
  return read_itxm_words(s);
}

// After a word of the -itxpc form (or its closing piece): "##=", the meaning,
// "##\\\\". false: no meaning follows.
bool has_itxpc_meaning(const scan& s) {
  return looking_at(s, itxpc_meaning_opening);
}

// A stretch that the end of the file leaves open: what there is of its text
// is handed over when it makes a part, and the stretch is the fault.
[[nodiscard]] int fail_open(scan* s, std::size_t opening, part_kind kind,
                            std::size_t begin) {
  if (begin < s->file.size()) {
    if (kind == part_kind::closing) {
      (void)hand_closing(s, begin, s->file.size());
    } else {
      (void)hand(s, kind, begin, s->file.size());
    }
  }
  return fail(s, opening, why_unclosed);
}

[[nodiscard]] int read_itxpc_meaning(scan* s) {
  const std::size_t begin = s->at + itxpc_meaning_opening.size();
  const std::size_t close = find_from(*s, mark, begin);
  if (close == none) {
    return fail_open(s, s->at, part_kind::meaning, begin);
  }
  if (!rest_at(*s, close).starts_with(itxpc_meaning_closing)) {
    return fail(s, close, why_meaning_end);
  }
  if (hand(s, part_kind::meaning, begin, close) != 0) return 1;
  s->at = close + itxpc_meaning_closing.size();
  return 0;
}

[[nodiscard]] int read_itxpc_words(scan* s) {
  const std::string_view file = s->file;
  while (s->at < file.size()) {
    if (!looking_at(*s, "\n"sv)) return fail(s, s->at, why_no_section);
    const bool closing = looking_at(*s, itxpc_closing_opening);
    const std::size_t begin =
        s->at + (closing ? itxpc_closing_opening.size() : 1);
    std::size_t close = find_from(*s, mark, begin);
    if (close == none) {
      if (closing) return fail_open(s, s->at + 1, part_kind::closing, begin);
      close = file.size();  // a word that no meaning follows ends the file
    }
    if (close == begin) return fail(s, begin, why_empty_word);
    if ((closing ? hand_closing(s, begin, close)
                 : hand(s, part_kind::word, begin, close)) != 0) {
      return 1;
    }
    s->at = closing ? close + mark.size() : close;
    if (has_itxpc_meaning(*s)) {
      if (read_itxpc_meaning(s) != 0) return 1;
    } else if (!closing && s->at < file.size()) {
      return fail(s, s->at, why_no_section);
    }
  }
  return 0;
}

[[nodiscard]] int read_itxpc(scan* s) {
  if (read_verse_lines(s, ""sv, 0) != 0) return 1;
  if (looking_at(*s, itxpc_translation_opening)) {
    const std::size_t begin = s->at + itxpc_translation_opening.size();
    const std::size_t close = find_from(*s, mark, begin);
    if (close == none) {
      return fail_open(s, s->at, part_kind::translation, begin);
    }
    if (close == begin || s->file[close - 1] != '\n') {
      return fail(s, close, why_translation_end);
    }
    if (hand(s, part_kind::translation, begin, close - 1) != 0) return 1;
    s->at = close + mark.size();
  }
  return read_itxpc_words(s);
}

std::size_t line_of(std::string_view file, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at && i < file.size(); ++i) {
    if (file[i] == '\n') ++line;
  }
  return line;
}

}  // namespace

itx_form form_of_file(std::string_view file) {
  return file.starts_with(itxm_opening) ? itx_form::itxm : itx_form::itxpc;
}

int read_markup(std::string_view file, const part_handler& handler,
                markup_error* error) {
  scan s{file, handler};
  const bool itxm = form_of_file(file) == itx_form::itxm;
  const int status = itxm ? read_itxm(&s) : read_itxpc(&s);
  // A run that ends at once leaves what it wrote: an -itxm file without its
  // end line, a "##" stretch that the end of the file leaves open. With its
  // end line, an -itxm file with an open stretch is not tamro's.
  const bool cut_short = itxm && !has_itxm_end(file);
  const bool open_at_end =
      status != 0 && s.fault == why_unclosed && (!itxm || cut_short);
  if (status != 0 && !open_at_end) {
    *error = {line_of(file, s.fault_at), s.fault};
    return 1;
  }
  if (handler.on_part != nullptr) {
    handler.on_part(handler.context, markup_part{part_kind::end, {}});
  }
  if (file.empty()) {
    // Only a run that showed no section leaves an -itxpc file empty.
    *error = {1, nullptr, true, 0, true};
    return 1;
  }
  if (!open_at_end && !cut_short) return 0;
  const std::size_t last = line_of(file, file.empty() ? 0 : file.size() - 1);
  *error = {last, open_at_end ? s.fault : nullptr, true,
            open_at_end ? line_of(file, s.fault_at) : 0};
  return 1;
}
