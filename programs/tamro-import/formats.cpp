// The layouts a verse text comes in: found from the content, files that are
// no text refused by what they are, and the GRETIL and .itx layouts read
// into lines that end each verse with its number between double dandas.
#include "formats.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// More lines than a text of 8 MiB has in any layout but a list of empty
// ones.
constexpr std::size_t max_lines = std::size_t{1} << 19;
constexpr std::size_t max_text = std::size_t{24} << 20;
constexpr std::size_t max_notes = std::size_t{1} << 16;
constexpr std::size_t max_comments = 256;
// A comment line fits one piece of tamro's reader, which drops it whole.
constexpr std::size_t max_comment_size = 900;

constexpr char msg_pdf[] =
    "%s: a PDF file, not a text: copy its text out (pdftotext %s out.txt) "
    "and import that\n";
constexpr char msg_binary[] =
    "%s: a binary file, not a text in UTF-8: give tamro-import the verses "
    "as a UTF-8 text\n";
constexpr char msg_utf16[] =
    "%s: a text in UTF-16: convert it to UTF-8 first (iconv -f UTF-16 -t "
    "UTF-8 %s >out.txt)\n";
constexpr char msg_json[] =
    "%s: JSON, not a verse text: take the verses out of it, as in jq -r "
    "'.[].text' %s | tamro-import -o DIR -\n";
constexpr char msg_html[] =
    "%s: an HTML page that holds no GRETIL text: save the verses as a plain "
    "text, each ended by its number between double dandas, and import "
    "that\n";
constexpr char msg_html_unread[] = "%s: an HTML page that cannot be read: %s\n";
constexpr char msg_xml[] = "%s:%zu: a TEI file that cannot be read: %s\n";
constexpr char msg_not_tei[] =
    "%s: an XML file that is not TEI: tamro-import reads TEI's <lg> and <l>; "
    "save the verses as a plain text and import that\n";
constexpr char msg_no_gretil[] =
    "%s: no GRETIL marker (Bhg_01.001a) ends a line: not a GRETIL text; "
    "--from plain reads it as a plain text\n";
constexpr char msg_too_many_lines[] =
    "%s: more than %zu lines, or more text than tamro-import holds\n";
// Notes, each after the file's name and ":".
constexpr char note_header[] =
    "1: left out, the header, lines 1 to %zu\n";
constexpr char note_markup_text[] = "%zu: left out, markup: %.*s (%zu %s)\n";
constexpr char msg_accents[] =
    "%s: %zu Vedic accent %s (\\' \\_ \\\" \\`) left out: tamro shows the "
    "verses without accents\n";

source_line raw_lines[max_lines];
source_line made_lines[max_lines];
char made_text[max_text];
char note_text[max_notes];
std::string_view comments[max_comments];

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view skip_space(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"sv)) text.remove_prefix(3);
  while (!text.empty() &&
         (is_blank(text.front()) || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  return text;
}

// Cuts text into raw lines, a byte order mark dropped. false: too many.
bool split_lines(std::string_view text, line_store* store) {
  if (text.starts_with("\xEF\xBB\xBF"sv)) text.remove_prefix(3);
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line =
        end == std::string_view::npos ? text : text.substr(0, end);
    if (!add_line(store, ++number, line)) return false;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return true;
}

line_store new_store(source_line* lines, std::size_t room, char* text,
                     std::size_t text_room) {
  return {lines, 0, room, text, 0, text_room, false};
}

// ---- The GRETIL layout ----

// A GRETIL marker that ends a line: "Bhg_01.001a", "MBh_06,023.001",
// "// Ragh_1.1", with any "[=MBh_06,023.001a]" after it.
struct gretil_marker {
  std::string_view text;  // the line without the marker
  std::string_view key;   // the marker without its pada letters
  std::int32_t chapter = 0;  // 0: the verse number alone
  std::int32_t verse = 0;
};

bool read_marker_token(std::string_view token, gretil_marker* marker) {
  const std::size_t bar = token.rfind('_');
  if (bar == std::string_view::npos || bar == 0) return false;
  bool letter = false;
  for (const char c : token.substr(0, bar)) {
    if (c == '/' || c == '|' || c == '[' || c == ']' || is_blank(c)) {
      return false;
    }
    letter = letter || is_letter(c) || static_cast<unsigned char>(c) >= 0x80;
  }
  if (!letter) return false;
  std::size_t at = bar + 1;
  std::int32_t numbers[4] = {};
  int count = 0;
  for (;;) {
    std::int32_t n = 0;
    int digits = 0;
    while (at < token.size() && is_digit(token[at]) && digits < 9) {
      n = n * 10 + (token[at++] - '0');
      ++digits;
    }
    if (digits == 0 || count == 4) return false;
    numbers[count++] = n;
    if (at < token.size() && (token[at] == '.' || token[at] == ',') &&
        at + 1 < token.size() && is_digit(token[at + 1])) {
      ++at;
      continue;
    }
    break;
  }
  const std::size_t key_end = at;
  std::size_t letters = 0;
  while (at < token.size() && token[at] >= 'a' && token[at] <= 'f') {
    ++at;
    ++letters;
  }
  if (at != token.size() || letters > 3) return false;
  marker->key = token.substr(0, key_end);
  marker->verse = numbers[count - 1];
  marker->chapter = count >= 2 ? numbers[count - 2] : 0;
  return true;
}

bool read_marker(std::string_view line, gretil_marker* marker) {
  std::string_view t = trim(line);
  // "[=MBh_06,023.001a]" after the marker: the place in another text.
  while (t.ends_with("]"sv)) {
    const std::size_t open = t.rfind('[');
    if (open == std::string_view::npos) break;
    t = trim(t.substr(0, open));
  }
  // "// Ragh_1.1 //": a danda after the marker too.
  for (const std::string_view end : {"//"sv, "||"sv, "॥"sv}) {
    if (t.ends_with(end) && t.size() > end.size() &&
        is_blank(t[t.size() - end.size() - 1])) {
      t = trim(t.substr(0, t.size() - end.size()));
      break;
    }
  }
  std::size_t start = t.size();
  while (start > 0 && !is_blank(t[start - 1])) --start;
  if (!read_marker_token(t.substr(start), marker)) return false;
  std::string_view text = trim(t.substr(0, start));
  // A verse end of the text's own before the marker: the marker's number
  // is the verse's.
  const std::size_t from = text.find_first_of("|/\xE0");
  for (std::size_t i = from; from != std::string_view::npos && i < text.size();
       ++i) {
    verse_ref ref;
    std::size_t size = 0;
    if (read_verse_end(text, i, 1, &ref, &size) && i + size == text.size()) {
      text = trim(text.substr(0, i));
      break;
    }
  }
  // The TEI-plain form ends a verse with "// Ragh_1.1".
  for (const std::string_view end : {"//"sv, "||"sv, "॥"sv}) {
    if (text.ends_with(end)) {
      text = trim(text.substr(0, text.size() - end.size()));
      break;
    }
  }
  marker->text = text;
  return true;
}

// A rule line: one character, five times or more.
bool is_rule(std::string_view line) {
  line = trim(line);
  if (line.size() < 5) return false;
  if (std::strchr("#-=*_~+", line[0]) == nullptr) return false;
  for (const char c : line) {
    if (c != line[0]) return false;
  }
  return true;
}

// ---- The .itx layout ----

struct markup_name {
  std::string_view name;
  std::size_t first_line = 0;
  std::size_t count = 0;
};
constexpr std::size_t max_markup_names = 128;

struct itx_reader {
  const char* name = nullptr;
  bool scheme_52 = false;
  std::size_t accents = 0;
  markup_name markup[max_markup_names];
  std::size_t markup_count = 0;
  std::size_t comment_count = 0;
};

void note_markup(itx_reader* r, std::string_view name, std::size_t line) {
  for (std::size_t i = 0; i < r->markup_count; ++i) {
    if (r->markup[i].name == name) {
      ++r->markup[i].count;
      return;
    }
  }
  if (r->markup_count < max_markup_names) {
    r->markup[r->markup_count++] = {name, line, 1};
  }
}

// The end of a brace group that starts at text[at] ('{'), or text.size().
std::size_t group_end(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i + 1;
  }
  return text.size();
}

// A line of an .itx file without its markup, in the transliteration: TeX
// commands with their arguments, "#" directives, "##", the accents and
// stray braces out; "{\m+}" as the Vedic anusvara's code; the letters that
// the scheme named spells otherwise ("c" for "ch") in the stored spelling.
std::string_view clean_itx_line(itx_reader* r, line_store* out,
                                std::size_t number, std::string_view line,
                                bool* had_markup) {
  char buffer[16384];
  std::size_t size = 0;
  const auto put = [&](std::string_view piece) {
    for (const char c : piece) {
      if (size < sizeof buffer) buffer[size++] = c;
    }
  };
  *had_markup = false;
  // Too long for any record: left as it is, for the check that says so.
  if (line.size() >= sizeof buffer / 2) return keep_text(out, line);
  const std::string_view trimmed = trim(line);
  if (trimmed.starts_with("#"sv) && !trimmed.starts_with("##"sv)) {
    std::size_t end = 1;
    while (end < trimmed.size() && trimmed[end] != '=' &&
           !is_blank(trimmed[end])) {
      ++end;
    }
    note_markup(r, trimmed.substr(0, end), number);
    *had_markup = true;
    return {};
  }
  for (std::size_t at = 0; at < line.size();) {
    const std::string_view rest = line.substr(at);
    if (rest.starts_with("{\\m+}"sv)) {
      put("M+"sv);
      at += 5;
      continue;
    }
    if (rest.starts_with("##"sv)) {
      *had_markup = true;
      at += 2;
      continue;
    }
    if (rest[0] == '\\' && rest.size() >= 2 &&
        std::strchr("'_\"`", rest[1]) != nullptr) {
      ++r->accents;
      at += 2;
      continue;
    }
    if (rest[0] == '\\') {
      std::size_t end = 1;
      while (end < rest.size() && is_letter(rest[end])) ++end;
      if (end == 1 && rest.size() > 1) end = 2;  // "\\", "\,"
      note_markup(r, rest.substr(0, end), number);
      *had_markup = true;
      at += end;
      // Its arguments: "[...]" and "{...}" groups right after it.
      for (;;) {
        if (at < line.size() && line[at] == '{') {
          at = group_end(line, at);
        } else if (at < line.size() && line[at] == '[') {
          const std::size_t close = line.find(']', at);
          at = close == std::string_view::npos ? line.size() : close + 1;
        } else {
          break;
        }
      }
      continue;
    }
    if (rest.starts_with("{}"sv)) {
      put("{}"sv);
      at += 2;
      continue;
    }
    if (rest[0] == '{' || rest[0] == '}') {
      *had_markup = true;
      ++at;
      continue;
    }
    if (rest[0] == 'c' && !(rest.size() > 1 && rest[1] == 'h') &&
        !(at > 0 && line[at - 1] == '.')) {
      put("ch"sv);  // "c" is the scheme's other spelling of "ch"
      ++at;
      continue;
    }
    if (r->scheme_52 && rest.starts_with("ksh"sv)) {
      put("kSh"sv);  // ITRANS 5.2 spells kSh so
      at += 3;
      continue;
    }
    put(rest.substr(0, 1));
    ++at;
  }
  std::string_view text = trim(std::string_view(buffer, size));
  // The older verse ends: ".. 1 .." for "|| 1 ||", and "." for "|" where
  // it stands alone.
  char spelled[16384];
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size() && n + 2 < sizeof spelled;) {
    const bool alone_before = at == 0 || is_blank(text[at - 1]);
    // ".. 1 ..", ".. 1..", "..1 ..": the number may touch its dandas.
    const bool mark_before = alone_before || is_digit(text[at - 1]);
    if (text.substr(at).starts_with(".."sv) && mark_before &&
        (at + 2 == text.size() || is_blank(text[at + 2]) ||
         is_digit(text[at + 2]))) {
      spelled[n++] = '|';
      spelled[n++] = '|';
      at += 2;
      continue;
    }
    if (text[at] == '.' && alone_before &&
        (at + 1 == text.size() || is_blank(text[at + 1]))) {
      spelled[n++] = '|';
      ++at;
      continue;
    }
    spelled[n++] = text[at++];
  }
  return keep_text(out, trim(std::string_view(spelled, n)));
}

// A heading or a colophon: a line that is all one text between double
// dandas without a number (".. mantraaNi ..", "|| atha IshopaniShat ||",
// "|| iti ... ||").
bool is_heading(std::string_view text) {
  for (const std::string_view mark : {"||"sv, "॥"sv}) {
    if (text.size() > 2 * mark.size() && text.starts_with(mark) &&
        text.ends_with(mark)) {
      const std::string_view inside =
          text.substr(mark.size(), text.size() - 2 * mark.size());
      bool digit = false;
      for (std::size_t at = 0; at < inside.size();) {
        digit = digit || is_digit(inside[at]);
        // Devanagari digits: E0 A5 A6-AF.
        if (inside.substr(at).starts_with("\xE0\xA5"sv) &&
            at + 2 < inside.size() &&
            static_cast<unsigned char>(inside[at + 2]) >= 0xA6 &&
            static_cast<unsigned char>(inside[at + 2]) <= 0xAF) {
          digit = true;
        }
        ++at;
      }
      return !digit && inside.find("||"sv) == std::string_view::npos &&
             inside.find("॥"sv) == std::string_view::npos;
    }
  }
  return false;
}

[[nodiscard]] int read_itx(std::string_view text, const char* name,
                           std::FILE* err, format_reading* reading,
                           line_store* out, line_store* notes) {
  static itx_reader r;
  r = itx_reader{};
  r.name = name;
  line_store raw = new_store(raw_lines, max_lines, nullptr, 0);
  if (!split_lines(text, &raw)) {
    std::fprintf(err, msg_too_many_lines, name, max_lines);
    return 1;
  }
  for (std::size_t i = 0; i < raw.count; ++i) {
    const std::string_view t = trim(raw.lines[i].text);
    if (t.starts_with("%"sv) &&
        (t.find("ITRANS 5.2"sv) != std::string_view::npos ||
         t.find("ITRANS5.2"sv) != std::string_view::npos)) {
      r.scheme_52 = true;
    }
  }
  for (std::size_t i = 0; i < raw.count; ++i) {
    const source_line& line = raw.lines[i];
    const std::string_view t = trim(line.text);
    if (t.starts_with("%"sv)) {
      // Kept as a comment line of the record files, cut to one piece.
      std::size_t size = t.size();
      if (size > max_comment_size) {
        size = max_comment_size;
        while (size > 0 && (static_cast<unsigned char>(t[size]) & 0xC0) == 0x80) {
          --size;
        }
      }
      if (r.comment_count < max_comments) {
        comments[r.comment_count++] = keep_text(out, t.substr(0, size));
      }
      continue;
    }
    if (t.empty()) {
      if (!add_line(out, line.line, {})) break;
      continue;
    }
    bool had_markup = false;
    const std::string_view cleaned =
        clean_itx_line(&r, out, line.line, line.text, &had_markup);
    if (cleaned.empty()) continue;  // markup alone: as if not there
    // A stanza without a number, such as an invocation, closes with its
    // double danda: it is left out with what came before it.
    const bool stanza_end = cleaned.ends_with("||"sv) || cleaned.ends_with("॥"sv);
    if (!add_line(out, line.line, cleaned, is_heading(cleaned), stanza_end)) {
      break;
    }
  }
  if (out->full) {
    std::fprintf(err, msg_too_many_lines, name, max_lines);
    return 1;
  }
  for (std::size_t i = 0; i < r.markup_count; ++i) {
    char note[300];
    const markup_name& m = r.markup[i];
    const int n = std::snprintf(
        note, sizeof note, note_markup_text, m.first_line,
        static_cast<int>(m.name.size() > 60 ? 60 : m.name.size()),
        m.name.data(), m.count, m.count == 1 ? "time" : "times");
    if (n > 0) {
      (void)keep_text(notes, std::string_view(
                                 note, static_cast<std::size_t>(n) < sizeof note
                                           ? static_cast<std::size_t>(n)
                                           : sizeof note - 1));
    }
  }
  if (r.accents > 0) {
    std::fprintf(err, msg_accents, name, r.accents,
                 r.accents == 1 ? "mark" : "marks");
  }
  reading->script_fixed = true;
  reading->fixed_script = script::itrans;
  reading->comments = comments;
  reading->comment_count = r.comment_count;
  reading->accents = r.accents;
  return 0;
}

}  // namespace

std::string_view keep_text(line_store* store, std::string_view piece) {
  if (store->used + piece.size() > store->text_room) {
    store->full = true;
    return {};
  }
  char* at = store->text + store->used;
  if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
  store->used += piece.size();
  return std::string_view(at, piece.size());
}

bool add_line(line_store* store, std::size_t line, std::string_view text,
              bool left_out, bool stanza_end) {
  if (store->count == store->room) {
    store->full = true;
    return false;
  }
  store->lines[store->count++] = {line, text, left_out, stanza_end};
  return true;
}

std::string_view verse_end_text(line_store* store, std::string_view text,
                                std::int32_t chapter, std::int32_t verse) {
  char end[48];
  const int n = chapter > 0
                    ? std::snprintf(end, sizeof end, " || %d.%d ||", chapter,
                                    verse)
                    : std::snprintf(end, sizeof end, " || %d ||", verse);
  const std::string_view first = keep_text(store, text);
  const std::string_view second =
      keep_text(store, std::string_view(end, static_cast<std::size_t>(n)));
  if (store->full) return {};
  return std::string_view(first.data() != nullptr ? first.data()
                                                  : second.data(),
                          first.size() + second.size());
}

// The marker of each line, at namespace scope: as a function's static,
// an array this long of a type with initialised members was set up behind
// a guard at its first use.
namespace {
gretil_marker markers[max_lines];
}  // namespace

int read_gretil_lines(const source_line* raw, std::size_t count,
                      line_store* out, line_store* notes) {
  static bool marked[max_lines];
  std::size_t first_marked = count;
  for (std::size_t i = 0; i < count; ++i) {
    marked[i] = read_marker(raw[i].text, &markers[i]);
    if (marked[i] && first_marked == count) first_marked = i;
  }
  if (first_marked == count) return 1;
  // The header: everything down to the last rule line before the first
  // verse.
  std::size_t header_end = 0;  // lines of the header
  for (std::size_t i = 0; i < first_marked; ++i) {
    // A rule line, or the heading "# Text" that a header in sections
    // ends with.
    if (is_rule(raw[i].text) || trim(raw[i].text) == "# Text"sv) {
      header_end = i + 1;
    }
  }
  if (header_end > 0) {
    char note[200];
    const int n = std::snprintf(note, sizeof note, note_header,
                                raw[header_end - 1].line);
    (void)keep_text(notes, std::string_view(note, static_cast<std::size_t>(n)));
  }
  // The next marked line at or after each line; count: none.
  static std::size_t next_marked[max_lines + 1];
  next_marked[count] = count;
  for (std::size_t i = count; i-- > 0;) {
    next_marked[i] = marked[i] ? i : next_marked[i + 1];
  }
  std::size_t previous = count;  // the last marked line
  for (std::size_t i = header_end; i < count; ++i) {
    const std::size_t number = raw[i].line;
    std::string_view text = marked[i] ? markers[i].text : trim(raw[i].text);
    // A blank line between two lines of one verse parts nothing.
    const std::size_t next = next_marked[i];
    if (!marked[i] && text.empty() && previous < count && next < count &&
        markers[previous].key == markers[next].key) {
      continue;
    }
    char spelled[16384];
    if (text.ends_with(" /"sv) && text.size() < sizeof spelled) {
      // GRETIL's danda.
      std::memcpy(spelled, text.data(), text.size() - 1);
      spelled[text.size() - 1] = '|';
      text = std::string_view(spelled, text.size());
    }
    if (!marked[i]) {
      text = keep_text(out, text);
      if (out->full || !add_line(out, number, text)) return 0;
      continue;
    }
    // The last line of its verse: no later line carries its number
    // before another number comes.
    previous = i;
    const std::size_t after = next_marked[i + 1];
    const bool last = after == count || markers[after].key != markers[i].key;
    if (last) {
      text = verse_end_text(out, text, markers[i].chapter, markers[i].verse);
    } else {
      text = keep_text(out, text);
    }
    if (out->full) return 0;
    if (!text.empty() && !add_line(out, number, text)) return 0;
  }
  return 0;
}

bool read_format_name(std::string_view name, text_format* format) {
  constexpr struct {
    std::string_view name;
    text_format format;
  } names[] = {{"plain"sv, text_format::plain},
               {"gretil"sv, text_format::gretil},
               {"html"sv, text_format::html},
               {"tei"sv, text_format::tei},
               {"itx"sv, text_format::itx}};
  for (const auto& n : names) {
    if (n.name == name) {
      *format = n.format;
      return true;
    }
  }
  return false;
}

const char* format_title(text_format format) {
  switch (format) {
    case text_format::gretil:
      return "GRETIL plain text";
    case text_format::html:
      return "GRETIL HTML page";
    case text_format::tei:
      return "TEI XML";
    case text_format::itx:
      return "ITRANS .itx file";
    case text_format::plain:
      break;
  }
  return "plain text";
}

int refuse_non_text(std::string_view text, const char* name, std::FILE* err) {
  if (text.starts_with("%PDF-"sv)) {
    std::fprintf(err, msg_pdf, name, name);
    return 1;
  }
  if (text.starts_with("\xFF\xFE"sv) || text.starts_with("\xFE\xFF"sv)) {
    std::fprintf(err, msg_utf16, name, name);
    return 1;
  }
  // Binary: a NUL byte, or bytes that start no UTF-8 sequence in more than
  // one place in a hundred.
  std::size_t invalid = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\0') {
      std::fprintf(err, msg_binary, name);
      return 1;
    }
    char32_t cp = 0;
    if (!next_code_point(text, &at, &cp)) ++invalid;
  }
  if (invalid > 8 && invalid * 100 > text.size()) {
    std::fprintf(err, msg_binary, name);
    return 1;
  }
  const std::string_view start = skip_space(text);
  if (start.starts_with("{"sv) || start.starts_with("["sv)) {
    const std::string_view after = skip_space(start.substr(1));
    if (after.empty() || std::strchr("\"{[]}", after[0]) != nullptr) {
      std::fprintf(err, msg_json, name, name);
      return 1;
    }
  }
  return 0;
}

text_format detect_format(std::string_view text, const char* name_hint) {
  const std::string_view start = skip_space(text);
  if (start.starts_with("<"sv)) {
    const std::string_view head = start.substr(0, 4096);
    bool tei = false, html = false;
    for (std::size_t at = 0; at + 5 <= head.size(); ++at) {
      const std::string_view rest = head.substr(at);
      tei = tei || rest.starts_with("<TEI"sv) || rest.starts_with("<tei:TEI"sv);
      html = html || starts_with_nocase(rest, "<html"sv) ||
             starts_with_nocase(rest, "<!doctype html"sv);
    }
    if (tei) return text_format::tei;
    if (html || !starts_with_nocase(start, "<?xml"sv)) return text_format::html;
    return text_format::tei;  // XML: refused if it is not TEI
  }
  std::string_view rest = text;
  bool marker = false;
  std::size_t lines = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line =
        trim(end == std::string_view::npos ? rest : rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++lines;
    if (line.starts_with("\\begin{document}"sv) ||
        line.starts_with("\\itxtitle"sv) || line.starts_with("\\engtitle"sv) ||
        line.starts_with("\\documentstyle"sv) ||
        line.starts_with("\\documentclass"sv) || line == "#indian"sv ||
        (line.starts_with("%"sv) &&
         line.find("Transliteration scheme"sv) != std::string_view::npos)) {
      return text_format::itx;
    }
    gretil_marker m;
    marker = marker || read_marker(line, &m);
  }
  (void)lines;
  if (marker) return text_format::gretil;
  const std::string_view hint(name_hint != nullptr ? name_hint : "");
  if (hint.ends_with(".itx"sv)) return text_format::itx;
  return text_format::plain;
}

int read_format(std::string_view text, text_format format, const char* name,
                std::FILE* err, format_reading* reading) {
  *reading = format_reading{};
  reading->format = format;
  if (format == text_format::plain) return 0;
  static line_store out;
  static line_store notes;
  out = new_store(made_lines, max_lines, made_text, max_text);
  notes = new_store(nullptr, 0, note_text, max_notes);
  int status = 0;
  switch (format) {
    case text_format::gretil: {
      line_store raw = new_store(raw_lines, max_lines, nullptr, 0);
      if (!split_lines(text, &raw)) {
        std::fprintf(err, msg_too_many_lines, name, max_lines);
        return 1;
      }
      if (read_gretil_lines(raw.lines, raw.count, &out, &notes) != 0) {
        std::fprintf(err, msg_no_gretil, name);
        return 1;
      }
      reading->latin_is_iast = true;
      break;
    }
    case text_format::html: {
      static char page_text[max_text];
      line_store page = new_store(raw_lines, max_lines, page_text, max_text);
      const char* why = nullptr;
      if (read_html_lines(text, &page, &why) != 0) {
        std::fprintf(err, msg_html_unread, name, why);
        return 1;
      }
      if (page.full) {
        std::fprintf(err, msg_too_many_lines, name, max_lines);
        return 1;
      }
      if (read_gretil_lines(page.lines, page.count, &out, &notes) != 0) {
        std::fprintf(err, msg_html, name);
        return 1;
      }
      reading->latin_is_iast = true;
      break;
    }
    case text_format::tei: {
      std::string_view title;
      const char* why = nullptr;
      std::size_t why_line = 0;
      if (read_tei_lines(text, &out, &title, &why, &why_line) != 0) {
        if (why == nullptr) {
          std::fprintf(err, msg_not_tei, name);
        } else {
          std::fprintf(err, msg_xml, name, why_line, why);
        }
        return 1;
      }
      if (!title.empty()) {
        comments[0] = title;
        reading->comments = comments;
        reading->comment_count = 1;
      }
      reading->latin_is_iast = true;
      break;
    }
    case text_format::itx:
      status = read_itx(text, name, err, reading, &out, &notes);
      break;
    case text_format::plain:
      break;
  }
  if (status != 0) return status;
  if (out.full || notes.full) {
    std::fprintf(err, msg_too_many_lines, name, max_lines);
    return 1;
  }
  reading->lines = out.lines;
  reading->count = out.count;
  reading->notes = std::string_view(notes.text, notes.used);
  return 0;
}
