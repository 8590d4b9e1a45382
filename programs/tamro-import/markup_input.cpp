// HTML pages and TEI files, read with libxml2's parsers: never from the
// network, no entity loaded from outside the file. An HTML page becomes
// the lines a browser shows; a TEI file its verses, each <lg> a verse and
// each <l> a line of it.
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formats.h"

namespace {

using namespace std::string_view_literals;

// These texts go back to the callers through *why, which holds only a pointer, so they need to
// outlive the call.
constexpr char why_too_large[] = "more text than tamro-import holds";
constexpr char why_no_document[] = "the parser gave no document";
constexpr char why_entity[] =
    "an entity that is not XML's own; tamro-import does not expand it";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The view points into the parser's tree and is good only until xmlFreeDoc; a node without a name
// gives an empty view, which equals no element name.
std::string_view name_of(const xmlNode* node) {
  return node->name != nullptr
             ? std::string_view(reinterpret_cast<const char*>(node->name))
             : std::string_view();
}

// The type is checked first because nodes other than elements can carry names too.
bool named(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && name_of(node) == name;
}

// A line being made: the text of several nodes, blanks run together.
struct line_maker {
  char text[16384];
  std::size_t size = 0;
  // Set when the first character that is not a blank is stored, so blank text ahead of it does not
  // move the number.
  std::size_t line = 0;  // of its first text
  bool overflow = false;

  // Blanks are joined across calls as well as within a piece, since the test looks at the last
  // byte stored: "a \n" followed by " b" gives "a b". Leading blanks are dropped, so size stays 0
  // until there is real text, and the walkers rely on size == 0 meaning an empty line.
  void add(std::string_view piece, std::size_t at_line, bool keep_breaks) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const char c = piece[i];
      if (c == '\n' && keep_breaks) continue;  // the caller breaks
      // A no-break space (&nbsp;) is a blank like any other.
      const bool nbsp = c == '\xC2' && i + 1 < piece.size() &&
                        piece[i + 1] == '\xA0';
      // The no-break space is two bytes, C2 A0; the second is skipped here so that the pair counts
      // as one blank.
      if (nbsp) ++i;
      const bool blank = nbsp || is_blank(c);
      if (blank && (size == 0 || text[size - 1] == ' ')) continue;
      if (size == 0) line = at_line;
      if (size == sizeof text) {
        overflow = true;
        return;
      }
      text[size++] = blank ? ' ' : c;
    }
  }
  std::string_view view() const {
    // The view points into text, so it must be copied into the store before the line_maker is used
    // again.
    std::size_t n = size;
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string_view(text, n);
  }
};

// ---- HTML ----

struct html_walk {
  line_store* out;
  line_maker line;
  bool failed = false;

  // An empty line adds nothing, so nested or adjoining blocks such as </p></div><p> make no blank
  // lines of their own.
  void end_line() {
    if (line.size > 0) {
      const std::string_view kept = keep_text(out, line.view());
      if (out->full || !add_line(out, line.line, kept)) failed = true;
    }
    line.size = 0;
  }
};

// The elements that end the line before and after them. Others, such as <b>, <span> or <td>, go on
// with the same line, so the cells of a table row run together until its <tr> ends.
bool is_block(std::string_view name) {
  for (const std::string_view block :
       {"p"sv, "div"sv, "br"sv, "h1"sv, "h2"sv, "h3"sv, "h4"sv, "h5"sv,
        "h6"sv, "li"sv, "tr"sv, "pre"sv, "blockquote"sv, "table"sv, "dt"sv,
        "dd"sv, "center"sv, "hr"sv, "ul"sv, "ol"sv, "dl"sv, "body"sv}) {
    if (name == block) return true;
  }
  return false;
}

// Visits the nodes in document order, siblings by the loop and children by recursion. The open
// line lives in w, not in the call, so text can start in one element and go on in the next until a
// block ends it.
void walk_html(html_walk* w, const xmlNode* node, bool in_pre) {
  for (; node != nullptr && !w->failed; node = node->next) {
    const std::size_t at = static_cast<std::size_t>(
        xmlGetLineNo(const_cast<xmlNode*>(node)));
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      const std::string_view text(
          reinterpret_cast<const char*>(node->content));
      if (!in_pre) {
        w->line.add(text, at, false);
        continue;
      }
      // In <pre> the line ends of the text are the lines.
      std::string_view rest = text;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        w->line.add(rest.substr(0, end), at, true);
        // The last piece has no line end and stays open, so inline text after it joins it. The
        // break must come before remove_prefix: npos + 1 wraps to 0, nothing would be cut and the
        // loop would not end.
        if (end == std::string_view::npos) break;
        w->end_line();
        rest.remove_prefix(end + 1);
      }
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = name_of(node);
    if (name == "head"sv || name == "script"sv || name == "style"sv) continue;
    // The first <br> after text falls through and ends the line as a block does; only the next one
    // finds the line empty. So "a<br><br>b" gives "a", a blank line and "b", and the blank line is
    // what parts blocks for scan_verse_lines.
    if (name == "br"sv && w->line.size == 0) {
      // A line break on an empty line: a blank line, as the page shows.
      if (w->out->full || !add_line(w->out, at, {})) w->failed = true;
      continue;
    }
    const bool block = is_block(name);
    if (block) w->end_line();
    // Text before the rule was ended just above, so the dashes stand on a line of their own.
    if (name == "hr"sv) {
      // A rule: where GRETIL's header ends.
      const std::string_view rule = keep_text(w->out, "----------"sv);
      if (w->out->full || !add_line(w->out, at, rule)) w->failed = true;
      continue;
    }
    walk_html(w, node->children, in_pre || name == "pre"sv);
    if (block) w->end_line();
  }
}

// ---- TEI ----

struct tei_walk {
  line_store* out = nullptr;
  std::string_view title;
  // The number of the last verse read, from which an <lg> without a number counts on.
  std::int32_t last_chapter = 0;
  std::int32_t last_verse = 0;
  std::size_t verses = 0;
  // The first problem met; the walk goes on after it, and read_tei_lines refuses the file at the
  // end.
  const char* why = nullptr;
  std::size_t why_line = 0;
};

std::size_t line_of(const xmlNode* node) {
  return static_cast<std::size_t>(xmlGetLineNo(const_cast<xmlNode*>(node)));
}

// The text of node and what it holds, without notes and variant readings.
void gather_text(tei_walk* w, const xmlNode* node, line_maker* line) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      line->add(reinterpret_cast<const char*>(node->content), line_of(node),
                false);
      continue;
    }
    // Entities are not expanded by the parse options, so a declared one arrives as a node of this
    // type. Its text would be missing from the verse, hence the refusal instead of a silent gap.
    if (node->type == XML_ENTITY_REF_NODE) {
      if (w->why == nullptr) {
        w->why = why_entity;
        w->why_line = line_of(node);
      }
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = name_of(node);
    // Skipped with all they hold, so that a variant reading does not run into the text of the
    // verse.
    if (name == "note"sv || name == "rdg"sv || name == "rdgGrp"sv ||
        name == "witDetail"sv || name == "del"sv) {
      continue;
    }
    // Of a <choice>, the corrected, regular or expanded form.
    const bool in_choice =
        node->parent != nullptr && named(node->parent, "choice"sv);
    // Only inside a <choice> is there another form to take:
    // <choice><sic>a</sic><corr>b</corr></choice> gives "b", while a <sic> standing alone is kept.
    if (in_choice &&
        (name == "sic"sv || name == "orig"sv || name == "abbr"sv)) {
      continue;
    }
    // A line break counts as a blank, or the words on its two sides would join; add drops it where
    // a blank already stands.
    if (name == "lb"sv) line->add(" "sv, line_of(node), false);
    gather_text(w, node->children, line);
  }
}

// With ns null the namespace is not looked at, so the first attribute of that name matches. The
// result points into the tree; it is empty when there is no such attribute, which trailing_number
// turns down.
std::string_view attribute(const xmlNode* node, const char* name,
                           const xmlChar* ns) {
  for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) {
      continue;
    }
    if (ns != nullptr && (a->ns == nullptr ||
                          xmlStrcmp(a->ns->href, ns) != 0)) {
      continue;
    }
    if (a->children != nullptr && a->children->content != nullptr) {
      return reinterpret_cast<const char*>(a->children->content);
    }
  }
  return {};
}

// The number at the end of text: "1.12", "AgBhaist_3", "Ragh_1.1".
bool trailing_number(std::string_view text, std::int32_t* chapter,
                     std::int32_t* verse) {
  // Walks back over digits and dots. "Ragh_1.1" leaves "1.1", chapter 1 and verse 1; "AgBhaist_3"
  // leaves "3", which gives chapter 0, meaning that none was named. On false the outputs are
  // untouched, so the caller can try the next attribute.
  std::size_t start = text.size();
  while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') ||
                       text[start - 1] == '.')) {
    --start;
  }
  std::string_view digits = text.substr(start);
  while (digits.starts_with("."sv)) digits.remove_prefix(1);
  if (digits.empty() || digits.ends_with("."sv) || digits.size() > 18) {
    return false;
  }
  std::int32_t numbers[2] = {};
  int count = 0;
  for (const char c : digits) {
    if (c == '.') {
      // A second dot means three numbers, as in "1.2.3", which do not fit a chapter and a verse.
      if (++count == 2) return false;
      continue;
    }
    // Tested before the multiplication: from 99999999 one more digit gives at most 999999999,
    // which still fits an int32.
    if (numbers[count] > 99999999) return false;
    numbers[count] = numbers[count] * 10 + (c - '0');
  }
  *chapter = count == 1 ? numbers[0] : 0;
  *verse = numbers[count];
  return true;
}

// Cuts a verse end or the double danda off the end of a verse's line.
std::string_view without_verse_end(std::string_view text) {
  // walk_tei writes a verse end of its own, so one already in the text must go first or the line
  // would carry two. The cut is at the first verse end found, and whatever follows it goes too.
  // The result is always a front part of text, which gather_lines relies on.
  for (std::size_t at = 0; at < text.size(); ++at) {
    verse_ref ref;
    std::size_t size = 0;
    // The reference read is thrown away; default chapter 1 only lets a verse number standing alone
    // count as a verse end.
    if (read_verse_end(text, at, 1, &ref, &size)) {
      text = text.substr(0, at);
      break;
    }
  }
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // A double danda without a number is cut as well; a single "।" stays, as it belongs to the text.
  for (const std::string_view end : {"||"sv, "॥"sv, "//"sv, "।।"sv}) {
    if (text.ends_with(end)) {
      text.remove_suffix(end.size());
      while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
      break;
    }
  }
  return text;
}

bool add_text_line(tei_walk* w, const line_maker& line, bool left_out) {
  if (line.overflow) return false;
  // The line_maker is a local of the caller, so its text must be copied into the store before the
  // line is added.
  const std::string_view kept = keep_text(w->out, line.view());
  return !w->out->full && add_line(w->out, line.line, kept, left_out);
}

// The lines of a verse: each <l>, nested groups included.
void gather_lines(tei_walk* w, const xmlNode* node, std::size_t* first) {
  for (; node != nullptr; node = node->next) {
    if (named(node, "l"sv)) {
      line_maker line;
      gather_text(w, node->children, &line);
      // Shortening size is enough, because without_verse_end cuts only from the end. An <l> that
      // held nothing but the number becomes empty and is skipped.
      line.size = without_verse_end(line.view()).size();
      if (line.size == 0) continue;
      // SIZE_MAX means no line yet; the count before adding is the index that the verse's first
      // line takes.
      if (*first == SIZE_MAX) *first = w->out->count;
      if (!add_text_line(w, line, false)) return;
    } else if (node->type == XML_ELEMENT_NODE && !named(node, "note"sv) &&
               !named(node, "rdg"sv) && !named(node, "rdgGrp"sv)) {
      gather_lines(w, node->children, first);
    }
  }
}

// Whether an <lg> holds <lg>s and no <l> of its own.
bool holds_stanzas(const xmlNode* lg) {
  // Only direct children count. One <l> of its own makes the <lg> a single verse, and gather_lines
  // then takes the lines of its inner groups into that verse too.
  bool inner = false;
  for (const xmlNode* n = lg->children; n != nullptr; n = n->next) {
    if (named(n, "l"sv)) return false;
    inner = inner || named(n, "lg"sv);
  }
  return inner;
}

// chapter is the number of the nearest enclosing <div> that has a usable one, 0 when there is
// none. It is passed by value, so it ends with that <div>, while the last verse number in w
// carries on through the whole file.
void walk_tei(tei_walk* w, const xmlNode* node, std::int32_t chapter) {
  for (; node != nullptr && !w->out->full; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = name_of(node);
    if (name == "teiHeader"sv) {
      if (w->title.empty()) {
        // The first <title> of the header.
        const xmlNode* stack[64];
        std::size_t depth = 0;
        stack[depth++] = node->children;
        while (depth > 0 && w->title.empty()) {
          const xmlNode* n = stack[--depth];
          for (; n != nullptr; n = n->next) {
            if (named(n, "title"sv)) {
              line_maker line;
              line.add("% "sv, line_of(n), false);
              gather_text(w, n->children, &line);
              // The "% " put in first takes two bytes, so a size of 2 means a title without text,
              // and the search goes on.
              if (line.size > 2 && line.size < 900) {
                w->title = keep_text(w->out, line.view());
              }
              break;
            }
            if (n->children != nullptr && depth < 64) stack[depth++] = n->children;
          }
        }
      }
      continue;
    }
    if (name == "note"sv || name == "rdg"sv || name == "rdgGrp"sv) continue;
    if (name == "lg"sv && holds_stanzas(node)) {
      // A group of stanzas, each an <lg> of its own: each is a verse.
      walk_tei(w, node->children, chapter);
      continue;
    }
    if (name == "lg"sv) {
      std::size_t first = SIZE_MAX;
      gather_lines(w, node->children, &first);
      // An <lg> without any text makes no verse and uses up no number.
      if (first == SIZE_MAX) continue;
      std::int32_t c = 0, v = 0;
      const std::string_view n = attribute(node, "n", nullptr);
      const std::string_view id =
          attribute(node, "id", reinterpret_cast<const xmlChar*>(
                                    "http://www.w3.org/XML/1998/namespace"));
      // P4 writes the identifier as "id".
      const std::string_view p4_id = attribute(node, "id", nullptr);
      // The attributes are tried in turn, and the first that ends in a number decides. When none
      // does, the verse follows the last one: after 2.7 comes 2.8.
      if (!trailing_number(n, &c, &v) && !trailing_number(id, &c, &v) &&
          !trailing_number(p4_id, &c, &v)) {
        c = w->last_chapter;
        v = w->last_verse + 1;
      }
      // A number without a chapter takes it from the <div>, or else from the verse before:
      // "AgBhaist_3" inside <div n="2"> is 2.3.
      if (c == 0) c = chapter > 0 ? chapter : w->last_chapter;
      w->last_chapter = c;
      w->last_verse = v;
      ++w->verses;
      // scan_verse_lines knows a verse by the number that closes it, so the reference is added to
      // the last line stored.
      source_line& last = w->out->lines[w->out->count - 1];
      last.text = verse_end_text(w->out, last.text, c, v);
      if (!add_line(w->out, last.line, {})) return;  // parts the verses
      continue;
    }
    // Text outside the verses is kept but marked left_out, so that it is reported and not joined
    // to the next verse. An <l> that comes here was gathered into no <lg>.
    if (name == "head"sv || name == "p"sv || name == "trailer"sv ||
        name == "l"sv || name == "label"sv) {
      line_maker line;
      gather_text(w, node->children, &line);
      if (line.size > 0 && !add_text_line(w, line, true)) return;
      continue;
    }
    std::int32_t inner = chapter;
    if (name == "div"sv) {
      std::int32_t c = 0, v = 0;
      // Only a lone number names a chapter: n="3" gives 3, but n="1.2" has a chapter part of its
      // own, and the outer chapter stays.
      if (trailing_number(attribute(node, "n", nullptr), &c, &v) && c == 0) {
        inner = v;
      }
    }
    walk_tei(w, node->children, inner);
  }
}

// The parser's message without its line end.
const char* last_error_text() {
  // Static because the pointer is handed out through *why; the next call overwrites it. A longer
  // message is cut to 199 bytes.
  static char text[200];
  const xmlError* error = xmlGetLastError();
  if (error == nullptr || error->message == nullptr) return why_no_document;
  std::snprintf(text, sizeof text, "%s", error->message);
  std::size_t n = std::strlen(text);
  while (n > 0 && is_blank(text[n - 1])) text[--n] = '\0';
  return text;
}

}  // namespace

// Running out of room still returns 0; the caller learns of it from out->full.
int read_html_lines(std::string_view text, line_store* out, const char** why) {
  // The parser takes the size as an int, so a larger text must be turned away before the cast.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    *why = why_too_large;
    return 1;
  }
  xmlResetLastError();
  htmlDocPtr doc = htmlReadMemory(
      text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (doc == nullptr) {
    *why = why_no_document;
    return 1;
  }
  // Static to keep the 16 KB line buffer off the stack. It outlives the call, so each field is set
  // afresh below, and two calls must not run at once.
  static html_walk w{nullptr, {}, false};
  w.out = out;
  w.line = line_maker{};
  w.failed = false;
  walk_html(&w, xmlDocGetRootElement(doc), false);
  w.end_line();
  // The lines hold copies made by keep_text, not views into the tree, so the document can go now.
  xmlFreeDoc(doc);
  if (w.failed) out->full = true;
  return 0;
}

int read_tei_lines(std::string_view text, line_store* out,
                   std::string_view* title, const char** why,
                   std::size_t* why_line) {
  *why = nullptr;
  *why_line = 0;
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    *why = why_too_large;
    return 1;
  }
  // Clears what an earlier parse left, so that the message and line reported below belong to this
  // one.
  xmlResetLastError();
  // No XML_PARSE_NOENT or XML_PARSE_DTDLOAD: no entity is expanded from a
  // declaration, none loaded from a file or the network.
  xmlDocPtr doc = xmlReadMemory(
      text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    const xmlError* error = xmlGetLastError();
    *why = last_error_text();
    *why_line = error != nullptr && error->line > 0
                    ? static_cast<std::size_t>(error->line)
                    : 1;
    return 1;
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  // TEI P5's <TEI>, or P4's <TEI.2>.
  if (root == nullptr ||
      (name_of(root) != "TEI"sv && name_of(root) != "TEI.2"sv)) {
    xmlFreeDoc(doc);
    // A return of 1 with *why null tells the caller that the XML was well formed but is no TEI, as
    // opposed to a file that could not be read.
    return 1;  // not TEI: *why stays nullptr
  }
  static tei_walk w;
  w = tei_walk{};
  w.out = out;
  walk_tei(&w, root->children, 0);
  xmlFreeDoc(doc);
  *title = w.title;
  // Checked only after the walk, so out may already hold lines; on a return of 1 they are not a
  // whole text.
  if (w.why != nullptr) {
    *why = w.why;
    *why_line = w.why_line;
    return 1;
  }
  return 0;
}
