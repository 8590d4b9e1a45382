// The outputs of tamro-render: UTF-8 text, one HTML page, one JSON object.
#include <cstdio>
#include <string_view>

#include "common.h"
#include "markup_texts.h"
#include "render.h"

namespace {

using namespace std::string_view_literals;

void put(std::FILE* out, const char* text) { std::fputs(text, out); }

// A section's heading and underline as the console shows them, but for the
// line end before the heading.
void put_heading(std::FILE* out, int section) {
  put(out, section_titles[section].heading + 1);
  put(out, section_titles[section].underline);
  put(out, "\n");
}

// The section a part belongs to: 0 verse, 1 translation, 2 word meanings,
// 3 the end.
int section_of(part_kind kind) {
  switch (kind) {
    case part_kind::verse_line:
      return 0;
    case part_kind::translation:
      return 1;
    case part_kind::end:
      return 3;
    default:
      return 2;
  }
}

// Text: the marks are dropped and the pieces stand on lines of their own, a
// blank line between sections.
struct text_writer {
  text_sink sink;
  part_kind last = part_kind::end;  // end: nothing written yet
  bool open_line = false;           // a word waits for its meaning
};

void end_line(text_writer* w) {
  if (w->open_line) put(w->sink.out, "\n");
  w->open_line = false;
}

void write_ending_line(std::string_view text, text_writer* w) {
  write_plain(text, w->sink);
  if (!text.ends_with('\n')) put(w->sink.out, "\n");
}

void on_text_part(void* context, const markup_part& part) {
  auto* w = static_cast<text_writer*>(context);
  if (part.kind != part_kind::meaning) end_line(w);
  const bool new_section = part.kind != part_kind::end &&
                           (w->last == part_kind::end ||
                            section_of(part.kind) != section_of(w->last) ||
                            part.kind == part_kind::translation);
  if (new_section) {
    if (w->last != part_kind::end) put(w->sink.out, "\n");
    put_heading(w->sink.out, section_of(part.kind));
  }
  switch (part.kind) {
    case part_kind::verse_line:
      write_transliterated(part.text, w->sink);
      put(w->sink.out, "\n");
      break;
    case part_kind::translation:
      write_ending_line(part.text, w);
      break;
    case part_kind::word:
      write_transliterated(part.text, w->sink);
      w->open_line = true;
      break;
    case part_kind::meaning:
      put(w->sink.out, "=");
      write_ending_line(part.text, w);
      w->open_line = false;
      break;
    case part_kind::closing:
      write_ending_line(part.text, w);
      break;
    case part_kind::end:
      break;
  }
  w->last = part.kind;
}

// HTML: one section a part of the record, in the order of the file.
// clang-format off
constexpr char html_head[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"generator\" content=\"tamro-render %s\">\n"
    "<title>";
constexpr char html_style[] =
    "</title>\n"
    "<style>\n"
    "body { margin: 0 auto; max-width: 42rem; padding: 2rem 1.25rem;"
    " font: 1.05rem/1.6 Georgia, \"Noto Serif\", \"DejaVu Serif\", serif;"
    " color: #222; background: #fdfcf8; }\n";
// A page in IAST shows its Sanskrit in the body's font: it needs no other.
constexpr char html_devanagari_style[] =
    "[lang=\"sa\"] { font-family: \"Noto Serif Devanagari\","
    " \"Noto Sans Devanagari\", \"Sanskrit Text\", \"Kohinoor Devanagari\","
    " \"Devanagari Sangam MN\", \"Devanagari MT\", \"Nirmala UI\", \"Mangal\","
    " \"Lohit Devanagari\", \"Gargi\", \"FreeSerif\", serif; }\n";
constexpr char html_rest_style[] =
    "h2 { font-size: 0.8rem; font-weight: normal; letter-spacing: 0.12em;"
    " text-transform: uppercase; color: #8a5a00;"
    " border-bottom: 1px solid #e4d9c0; margin: 2rem 0 0.75rem; }\n"
    ".verse p { font-size: 1.7rem; line-height: 2.1; text-align: center;"
    " margin: 0.5rem 0; }\n"
    ".translation p { font-style: italic; }\n"
    "dl { display: grid; grid-template-columns: max-content 1fr;"
    " gap: 0.35rem 1.5rem; align-items: baseline; margin: 0; }\n"
    "dt { font-size: 1.3rem; }\n"
    "dd { margin: 0; }\n"
    ".closing { color: #666; font-size: 0.9rem; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<main>\n";
constexpr char html_foot[] =
    "</main>\n"
    "</body>\n"
    "</html>\n";
// clang-format on

// The language tag of the Sanskrit text: in Devanagari, or in Latin letters
// (IAST), which the page's own font shows.
const char* language_of(text_script script) {
  return script == text_script::devanagari ? "sa" : "sa-Latn";
}

struct html_writer {
  text_sink sink;
  part_kind last = part_kind::end;  // end: no section open
  bool open_list = false;           // a <dl> of the word meanings is open
  bool open_word = false;           // a <dt> waits for its <dd>
};

void close_word(html_writer* w) {
  if (w->open_word) put(w->sink.out, "<dd></dd>\n");
  w->open_word = false;
}

void close_list(html_writer* w) {
  close_word(w);
  if (w->open_list) put(w->sink.out, "</dl>\n");
  w->open_list = false;
}

// Closes what the part before left open, and opens the part's section.
void open_section(part_kind kind, html_writer* w) {
  const bool same = w->last != part_kind::end &&
                    section_of(kind) == section_of(w->last) &&
                    kind != part_kind::translation;
  if (same) {
    if (kind == part_kind::verse_line) put(w->sink.out, "<br>\n");
    return;
  }
  if (w->last == part_kind::verse_line) put(w->sink.out, "</p>\n");
  close_list(w);
  if (w->last != part_kind::end) put(w->sink.out, "</section>\n");
  switch (kind) {
    case part_kind::verse_line:
      put(w->sink.out, "<section class=\"verse\">\n<h2>Sloka</h2>\n<p lang=\"");
      put(w->sink.out, language_of(w->sink.script));
      put(w->sink.out, "\">");
      break;
    case part_kind::translation:
      put(w->sink.out,
          "<section class=\"translation\">\n<h2>Translation</h2>\n");
      break;
    case part_kind::end:
      return;
    default:
      put(w->sink.out, "<section class=\"words\">\n<h2>Word Meaning</h2>\n");
  }
}

std::string_view without_line_ends(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

// The translation as paragraphs: a blank line parts two of them.
void write_paragraphs(std::string_view text, html_writer* w) {
  text = without_line_ends(text);
  put(w->sink.out, "<p>");
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest(text.data() + at, text.size() - at);
    const std::size_t blank = rest.find("\n\n"sv);
    if (blank == std::string_view::npos) {
      write_plain(rest, w->sink);
      break;
    }
    write_plain(std::string_view(rest.data(), blank), w->sink);
    put(w->sink.out, "</p>\n<p>");
    at += blank;
    while (at < text.size() && text[at] == '\n') ++at;
  }
  put(w->sink.out, "</p>\n");
}

void write_element(const char* open, std::string_view text, const char* close,
                   html_writer* w) {
  put(w->sink.out, open);
  write_plain(text, w->sink);
  put(w->sink.out, close);
}

void on_html_part(void* context, const markup_part& part) {
  auto* w = static_cast<html_writer*>(context);
  if (part.kind != part_kind::meaning) close_word(w);
  open_section(part.kind, w);
  switch (part.kind) {
    case part_kind::verse_line:
      write_transliterated(part.text, w->sink);
      break;
    case part_kind::translation:
      write_paragraphs(part.text, w);
      break;
    case part_kind::word:
      if (!w->open_list) put(w->sink.out, "<dl>\n");
      w->open_list = true;
      put(w->sink.out, "<dt lang=\"");
      put(w->sink.out, language_of(w->sink.script));
      put(w->sink.out, "\">");
      write_transliterated(part.text, w->sink);
      put(w->sink.out, "</dt>\n");
      w->open_word = true;
      break;
    case part_kind::meaning:
      // A meaning follows the closing piece when "=" stands after the "||"
      // on its line; it joins the closing text.
      write_element(w->open_word ? "<dd>" : "<p class=\"closing\">", part.text,
                    w->open_word ? "</dd>\n" : "</p>\n", w);
      w->open_word = false;
      break;
    case part_kind::closing:
      close_list(w);
      write_element("<p class=\"closing\">", without_line_ends(part.text),
                    "</p>\n", w);
      break;
    case part_kind::end:
      put(w->sink.out, html_foot);
      break;
  }
  w->last = part.kind;
}

// The page's title: its first verse line, or the program's name.
struct title_finder {
  std::string_view line;
  bool found = false;
};

void on_title_part(void* context, const markup_part& part) {
  auto* t = static_cast<title_finder*>(context);
  if (part.kind == part_kind::verse_line && !t->found) {
    t->line = part.text;
    t->found = true;
  }
}

// JSON: a first pass finds the reference and the sections there are, a
// second writes them in the object's order, which is the file's.
struct json_facts {
  std::string_view reference;
  int reference_section = 3;  // the section it came from; 3: none yet
};

// The reference that a piece closes with: the text between "(" and ")"
// right before the piece's first "||", within one line. false: none.
bool find_closing_reference(std::string_view text,
                            std::string_view* reference) {
  const std::size_t bars = text.find("||"sv);
  if (bars == std::string_view::npos || bars == 0 || text[bars - 1] != ')') {
    return false;
  }
  const std::size_t close = bars - 1;
  std::size_t open = close;
  while (open > 0 && text[open - 1] != '(' && text[open - 1] != '\n') --open;
  if (open == 0 || text[open - 1] != '(') return false;
  *reference = std::string_view(text.data() + open, close - open);
  return true;
}

void on_json_fact(void* context, const markup_part& part) {
  auto* facts = static_cast<json_facts*>(context);
  if (part.kind != part_kind::verse_line &&
      part.kind != part_kind::translation && part.kind != part_kind::closing) {
    return;
  }
  const int section = section_of(part.kind);
  std::string_view reference;
  if (section < facts->reference_section &&
      find_closing_reference(part.text, &reference)) {
    facts->reference = reference;
    facts->reference_section = section;
  }
}

struct json_writer {
  text_sink sink;
  bool in_verse = false;    // the verse's string is open
  bool words_open = false;  // the words' array is open
  bool open_word = false;   // a word's object waits for its meaning
};

void put_key(json_writer* w, const char* key) {
  put(w->sink.out, ", \"");
  put(w->sink.out, key);
  put(w->sink.out, "\": ");
}

// Ends what the part before left open: the verse's string, a word's
// object without its meaning.
void close_json_part(part_kind kind, json_writer* w) {
  if (w->in_verse && kind != part_kind::verse_line) {
    put(w->sink.out, "\"");
    w->in_verse = false;
  }
  if (w->open_word && kind != part_kind::meaning) {
    put(w->sink.out, ", \"meaning\": \"\"}");
    w->open_word = false;
  }
}

void on_json_part(void* context, const markup_part& part) {
  auto* w = static_cast<json_writer*>(context);
  close_json_part(part.kind, w);
  switch (part.kind) {
    case part_kind::verse_line:
      if (w->in_verse) {
        put(w->sink.out, "\\n");
      } else {
        put_key(w, "verse");
        put(w->sink.out, "\"");
        w->in_verse = true;
      }
      write_transliterated(part.text, w->sink);
      break;
    case part_kind::translation:
      put_key(w, "translation");
      put(w->sink.out, "\"");
      write_plain(without_line_ends(part.text), w->sink);
      put(w->sink.out, "\"");
      break;
    case part_kind::word:
      if (w->words_open) {
        put(w->sink.out, ", ");
      } else {
        put_key(w, "words");
        put(w->sink.out, "[");
        w->words_open = true;
      }
      put(w->sink.out, "{\"word\": \"");
      write_transliterated(part.text, w->sink);
      put(w->sink.out, "\"");
      w->open_word = true;
      break;
    case part_kind::meaning:
      // A meaning after the closing piece belongs to no word.
      if (!w->open_word) break;
      put(w->sink.out, ", \"meaning\": \"");
      write_plain(without_line_ends(part.text), w->sink);
      put(w->sink.out, "\"}");
      w->open_word = false;
      break;
    case part_kind::closing:
      break;  // its reference is the object's
    case part_kind::end:
      if (w->words_open) put(w->sink.out, "]");
      put(w->sink.out, "}\n");
      break;
  }
}

}  // namespace

void write_text(std::string_view file, std::FILE* out, text_script script) {
  text_writer w{{out, false, script}};
  markup_error error;
  (void)read_markup(file, {on_text_part, &w}, &error);
}

void write_html(std::string_view file, std::FILE* out, text_script script) {
  markup_error error;
  title_finder title;
  (void)read_markup(file, {on_title_part, &title}, &error);
  std::fprintf(out, html_head, version_text);
  if (title.found) {
    write_transliterated(title.line, {out, true, script});
  } else {
    put(out, "tamro-render");
  }
  put(out, html_style);
  if (script == text_script::devanagari) put(out, html_devanagari_style);
  put(out, html_rest_style);
  html_writer w{{out, true, script}};
  (void)read_markup(file, {on_html_part, &w}, &error);
}

void write_json(std::string_view file, std::FILE* out, text_script script) {
  markup_error error;
  json_facts facts;
  (void)read_markup(file, {on_json_fact, &facts}, &error);
  put(out, "{");
  const char* comma = "";
  if (facts.reference_section < 3) {
    put(out, "\"reference\": \"");
    write_plain(facts.reference, {out, false, script, true});
    put(out, "\"");
    comma = ", ";
  }
  std::fprintf(out, "%s\"script\": \"%s\"", comma, script_name(script));
  json_writer w{{out, false, script, true}};
  (void)read_markup(file, {on_json_part, &w}, &error);
}
