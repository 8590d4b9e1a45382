// The command line of tamro-import: read the texts, build the records,
// write the collection whole or not at all, and check it.
#include <limits.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "check.h"
#include "common.h"
#include "formats.h"
#include "import.h"
#include "itrans.h"
#include "options.h"
#include "publish.h"
#include "settings.h"

namespace {

using namespace std::string_view_literals;

// A text to import: several thousand verses fit many times over.
constexpr std::size_t max_text_size = std::size_t{8} << 20;
constexpr std::size_t max_verses = std::size_t{1} << 17;
// A line longer than this can be in no record of 999 characters.
constexpr std::size_t max_line_size = 16384;
constexpr std::int32_t max_verse_number = 999;
constexpr std::int32_t max_chapter = 99999;
// Translation and meaning lines are broken to this many characters; no
// record line is longer than a record.
constexpr std::size_t default_width = 72;
constexpr std::size_t max_width = record_size - 1;
// What tamro's settings reader returns of a record-file name: the rest of
// a 99-character line after the key and its "=" (sizeof counts the key's
// terminating zero, which stands for the "=").
template <std::size_t N>
constexpr std::size_t max_name_after(const char (&)[N]) {
  return line_size - 1 - N;
}
constexpr std::size_t max_name_verse = max_name_after(key_verse_file);
constexpr std::size_t max_name_trans = max_name_after(key_trans_file);
constexpr std::size_t max_name_word = max_name_after(key_word_file);

constexpr char program_name[] = "tamro-import";
constexpr char stdin_name[] = "standard input";
constexpr char usage_line[] =
    "Usage: tamro-import [--from FORMAT|SCRIPT] [--script NAME] "
    "[--chapter N] [--translations FILE] [--words FILE] [--width N] "
    "[--keep-going] [--pronunciation] [--force] -o FOLDER VERSE_TEXT\n";
constexpr char help_text[] =
    "Turns a Sanskrit text in Devanagari, IAST or the transliteration into a\n"
    "tamro collection: verses.txt and, when given, translations.txt and\n"
    "words.txt, each a record a verse, and tamro.ini naming them and the\n"
    "script that tamro shows the verses in; then checks it as tamro-check\n"
    "does and prints its summary line.\n"
    "\n"
    "A verse ends at its number between double dandas: \"॥ १.१ ॥\", \"|| 1.1 "
    "||\",\n"
    "\"// 1 //\". GRETIL texts and pages, TEI files and .itx files are read\n"
    "as they come. Translations and word meanings go one paragraph a verse.\n"
    "\n"
    "  VERSE_TEXT           the verses, UTF-8; - reads standard input\n"
    "  --from FORMAT        plain, gretil, html, tei or itx (default: found\n"
    "                       from the content)\n"
    "  --from SCRIPT        devanagari, iast or itrans (default: recognised)\n"
    "  --script NAME        the script tamro shows the verses in: devanagari,\n"
    "                       iast or itrans (default: the text's own)\n"
    "  --chapter N          the chapter of verse numbers given alone (1)\n"
    "  --translations FILE  one translation paragraph a verse\n"
    "  --words FILE         one paragraph of 'word = meaning' lines a verse\n"
    "  --width N            break translation and meaning lines at N\n"
    "                       characters (72); 0 keeps them as given\n"
    "  --keep-going         leave out lines that look like verse but end no\n"
    "                       verse, listing them, instead of stopping\n"
    "  --pronunciation      take a pronunciation spelling (kṣh, uvācha) as\n"
    "                       the IAST it stands for\n"
    "  -o FOLDER            where the collection goes (made if missing)\n"
    "  --force              replace files that FOLDER already holds\n"
    "  -h, --help           print this help and exit\n"
    "  --version            print the version and exit\n"
    "\n"
    "Exit status: 0 a clean collection written, 1 a problem, 2 a usage "
    "error.\n";
constexpr char msg_usage_error[] = "%s: %s\n";
constexpr char msg_usage_word[] = "%s: %s: %s\n";
constexpr char msg_file_error[] = "%s: %s: %s\n";
constexpr char msg_at[] = "%s:%zu: %s\n";
constexpr char msg_too_large[] = "%s: %s: longer than %zu bytes\n";
constexpr char msg_bad_utf8[] = "%s:%zu: invalid UTF-8: byte 0x%02X\n";
constexpr char msg_char[] = "%s:%zu: '%s' (U+%04X) %s\n";
constexpr char msg_number[] =
    "%s:%zu: verse %d.%d: chapters are numbered from 1, verses from 1 to "
    "999\n";
constexpr char msg_repeated[] =
    "%s:%zu: verse %d.%d is there twice: it also ends on line %zu\n";
constexpr char msg_order[] =
    "%s:%zu: verse %d.%d comes after verse %d.%d (line %zu): out of order\n";
constexpr char msg_no_verse[] =
    "%s: %s with no verse numbers: end each verse with its number between "
    "double dandas (|| 1.1 ||, ॥ १ ॥)\n";
constexpr char msg_no_lg[] =
    "%s: a TEI file with no verse in it: tamro-import reads each <lg> as a "
    "verse, and each <l> in it as a line\n";
constexpr char msg_format[] = "%s: %s, %s: %zu %s\n";
constexpr char msg_note[] = "%s:%.*s\n";
constexpr char msg_pronunciation[] =
    "%s:%zu: '%.*s' in \"%.*s\": a pronunciation spelling, not IAST (IAST "
    "writes '%.*s'); --pronunciation takes it so\n";
constexpr char msg_pronunciation_taken[] =
    "%s:%zu: '%.*s' taken as IAST '%.*s'\n";
constexpr char msg_too_many[] = "%s: more than %zu verses\n";
constexpr char msg_record_long[] =
    "%s:%zu: %s of verse %d.%d would be a record of %zu characters, %zu "
    "more than tamro's 999\n";
constexpr char msg_wrong_ref[] =
    "%s:%zu: the paragraph gives verse %d.%d where verse %d.%d stands\n";
constexpr char msg_extra[] =
    "%s:%zu: a paragraph more than the verses of %s, %zu %s\n";
constexpr char msg_fewer[] = "%s:%zu: %zu %s for the verses of %s, %zu %s\n";
constexpr char msg_left_out[] = "%s:%zu: left out, part of no verse: %.*s\n";
constexpr char msg_name_long[] =
    "%s: %s: %s would name %s with %zu characters; tamro's settings reader "
    "takes at most %zu: choose a shorter folder\n";
constexpr char msg_name_blank[] =
    "%s: %s: tamro's settings reader ends a file name at its first blank: "
    "choose a folder without one\n";
constexpr char msg_control[] =
    "%s:%zu: control character U+%04X: only tabs and line ends may stand in "
    "the text\n";

constexpr char why_line_long[] =
    "a line of more than 16384 bytes; no record of 999 characters holds it";
constexpr char why_comment[] =
    "the line would begin with '%' or '\\', which tamro drops as a comment";
constexpr char why_block[] = "'/*' would open a comment block for tamro";
constexpr char why_record_end[] =
    "'||' would end tamro's record here; a verse ends at its number between "
    "double dandas (put a blank line after a heading)";
constexpr char why_word_line[] =
    "a word-meaning line needs a word, then '=', ':' or '–', then its meaning";
constexpr char why_empty[] = "a paragraph with no text but its reference";
constexpr char why_verse_like[] =
    "looks like part of a verse (its lines end with a single danda), but no "
    "verse number follows it; --keep-going leaves it out";

enum class part { verses, translations, words };
struct part_info {
  const char* file;  // in FOLDER
  const char* key;   // of tamro.ini
  const char* what;  // in messages
  std::size_t max_name;
};
// clang-format off
constexpr part_info parts[] = {
    {"verses.txt", key_verse_file, "the text", max_name_verse},
    {"translations.txt", key_trans_file, "the translation", max_name_trans},
    {"words.txt", key_word_file, "the word meanings", max_name_word},
};
// clang-format on
constexpr char settings_file[] = "tamro.ini";

struct import_options {
  script from = script::itrans;
  bool from_given = false;
  text_script shown = text_script::itrans;
  bool shown_given = false;
  std::int32_t chapter = 1;
  const char* inputs[3] = {};  // verse text, translations, words
  const char* folder = nullptr;
  std::size_t width = default_width;
  bool force = false;
  text_format format = text_format::plain;
  bool format_given = false;
  bool keep_going = false;
  bool pronunciation = false;
  bool help = false;
  bool version = false;
};

// A text read whole.
struct input_text {
  const char* name = nullptr;  // for messages
  std::string_view text;
};

// Everything one import works on; static, as the program's own logic
// allocates nothing.
struct import_state {
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
  import_options options;
  input_text inputs[3];
  script verse_script = script::itrans;
  format_reading reading;
  unsigned pronunciation = 0;  // the pronunciation spellings of the text
  std::int64_t problems = 0;
  verse_ref refs[max_verses];
  std::size_t ref_lines[max_verses];
  unsigned char widths[max_verses];
  std::size_t verse_count = 0;
  // The pass that writes: the record files, and whether to list the lines
  // left out. nullptr: a pass that only checks.
  std::FILE* sinks[3] = {};
  bool writing = false;
  std::size_t paragraphs = 0;
  std::size_t last_line = 0;
};

import_state state;
int stopped_by = 0;  // the stop signal that write_collection took, or 0
char text_buffers[3][max_text_size + 1];
char record_buffer[record_size];

void problem(std::size_t line, const char* file, const char* reason) {
  std::fprintf(state.err, msg_at, file, line, reason);
  ++state.problems;
}

// ---- The command line ----

[[nodiscard]] int usage_error(const char* why, const char* word) {
  if (word != nullptr) {
    std::fprintf(state.err, msg_usage_word, program_name, why, word);
  } else {
    std::fprintf(state.err, msg_usage_error, program_name, why);
  }
  return usage_error(state.err, usage_line, program_name);
}

bool read_width(const char* text, std::size_t* width) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 ||
      static_cast<unsigned long>(value) > max_width) {
    return false;
  }
  *width = static_cast<std::size_t>(value);
  return true;
}

bool read_chapter(const char* text, std::int32_t* chapter) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 ||
      value > max_chapter) {
    return false;
  }
  *chapter = static_cast<std::int32_t>(value);
  return true;
}

enum import_option_id {
  from_option_id = 1,
  chapter_option_id,
  translations_option_id,
  words_option_id,
  folder_option_id,
  force_option_id,
  width_option_id,
  script_option_id,
  keep_going_option_id,
  pronunciation_option_id
};
constexpr option_spec import_specs[] = {
    help_option,
    version_option,
    {from_option_id, '\0', "from", true},
    {chapter_option_id, '\0', "chapter", true},
    {translations_option_id, '\0', "translations", true},
    {words_option_id, '\0', "words", true},
    {folder_option_id, 'o', nullptr, true},
    {force_option_id, '\0', "force", false},
    {width_option_id, '\0', "width", true},
    {script_option_id, '\0', "script", true},
    {keep_going_option_id, '\0', "keep-going", false},
    {pronunciation_option_id, '\0', "pronunciation", false}};
constexpr int import_spec_count = 12;

// One option and its value. 0: taken; 2: a value refused, reported.
[[nodiscard]] int take_option(const command_word& word, import_options* o) {
  const std::string_view value(word.value != nullptr ? word.value : "");
  switch (word.id) {
    case help_option_id:
      o->help = true;
      break;
    case version_option_id:
      o->version = true;
      break;
    case from_option_id:
      if (value == "devanagari"sv) {
        o->from = script::devanagari;
      } else if (value == "iast"sv) {
        o->from = script::iast;
      } else if (value == "itrans"sv) {
        o->from = script::itrans;
      } else if (read_format_name(value, &o->format)) {
        o->format_given = true;
        break;
      } else {
        return usage_error(
            "--from takes plain, gretil, html, tei, itx, devanagari, iast or "
            "itrans, not",
            word.value);
      }
      o->from_given = true;
      break;
    case chapter_option_id:
      if (!read_chapter(word.value, &o->chapter)) {
        return usage_error("--chapter takes a number from 1 to 99999, not",
                           word.value);
      }
      break;
    case translations_option_id:
      o->inputs[1] = word.value;
      break;
    case words_option_id:
      o->inputs[2] = word.value;
      break;
    case folder_option_id:
      o->folder = word.value;
      break;
    case width_option_id:
      if (!read_width(word.value, &o->width)) {
        return usage_error("--width takes a number from 0 to 999, not",
                           word.value);
      }
      break;
    case keep_going_option_id:
      o->keep_going = true;
      break;
    case pronunciation_option_id:
      o->pronunciation = true;
      break;
    case script_option_id:
      if (!read_script_name(value, &o->shown)) {
        return usage_error("--script takes devanagari, iast or itrans, not",
                           word.value);
      }
      o->shown_given = true;
      break;
    default:
      o->force = true;
      break;
  }
  return 0;
}

// What a full command line still needs once every word is read. 0: it has
// it; 2: a usage error, reported.
[[nodiscard]] int check_import_line(const import_options& o) {
  if (o.inputs[0] == nullptr) {
    return usage_error("no verse text named", nullptr);
  }
  if (o.folder == nullptr) return usage_error("no -o FOLDER given", nullptr);
  int from_stdin = 0;
  for (const char* name : o.inputs) {
    if (name != nullptr && std::strcmp(name, "-") == 0) ++from_stdin;
  }
  if (from_stdin > 1) {
    return usage_error("only one text can come from standard input", nullptr);
  }
  return 0;
}

// Each word in turn: an option and its value are taken, the first name is
// the verse text ("-" too), and the first fault is reported at once.
// 0: read; 2: a usage error, reported.
[[nodiscard]] int read_import_line(int argc, const char* const* argv,
                                   import_options* o) {
  option_reader reader;
  start_reading(&reader, argc, argv, import_specs, import_spec_count);
  for (command_word word = next_word(&reader); word.kind != word_kind::end;
       word = next_word(&reader)) {
    if (word.kind == word_kind::unknown_option) {
      return usage_error("unknown option", word.word);
    }
    if (word.kind == word_kind::missing_value) {
      return usage_error("option needs a value", word.word);
    }
    if (word.kind == word_kind::operand) {
      if (o->inputs[0] != nullptr) {
        return usage_error("more than one verse text named", word.word);
      }
      o->inputs[0] = word.word;
    } else if (const int status = take_option(word, o); status != 0) {
      return status;
    }
  }
  if (o->help || o->version) return 0;
  return check_import_line(*o);
}

// ---- Reading ----

// The 1-based line of text[at].
std::size_t line_at(const char* text, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

[[nodiscard]] int read_input(const char* name,
                             char (&buffer)[max_text_size + 1],
                             input_text* input) {
  const bool is_stdin = std::strcmp(name, "-") == 0;
  input->name = is_stdin ? stdin_name : name;
  std::FILE* in = is_stdin ? stdin : std::fopen(name, "r");
  if (in == nullptr) {
    std::fprintf(state.err, msg_file_error, program_name, name,
                 std::strerror(errno));
    return 1;
  }
  const std::size_t size = std::fread(buffer, 1, sizeof buffer, in);
  const bool failed = std::ferror(in) != 0;
  const int error = errno;
  if (!is_stdin) std::fclose(in);
  if (failed) {
    std::fprintf(state.err, msg_file_error, program_name, input->name,
                 std::strerror(error));
    return 1;
  }
  if (size == sizeof buffer) {
    std::fprintf(state.err, msg_too_large, program_name, input->name,
                 max_text_size);
    return 1;
  }
  input->text = std::string_view(buffer, size);
  if (&buffer == &text_buffers[0] &&
      refuse_non_text(input->text, input->name, state.err) != 0) {
    return 1;
  }
  const std::size_t bad = find_invalid_utf8(input->text);
  if (bad != size) {
    std::fprintf(state.err, msg_bad_utf8, input->name, line_at(buffer, bad),
                 static_cast<unsigned char>(buffer[bad]));
    return 1;
  }
  const std::size_t control = find_control_character(input->text);
  if (control != size) {
    std::fprintf(state.err, msg_control, input->name, line_at(buffer, control),
                 static_cast<unsigned>(buffer[control]));
    return 1;
  }
  return 0;
}

// ---- Records ----

// Reports a character that cannot be transliterated, as it stands in
// text, unless it is a control character.
void report_character(const char* file, std::size_t line,
                      std::string_view text, const itrans_error& error) {
  char shown[8] = {};
  if (error.code_point >= 0x20 && error.code_point != 0x7F) {
    for (std::size_t i = 0; i < text.size();) {
      char32_t cp = 0;
      const std::size_t start = i;
      next_code_point(text, &i, &cp);
      if (cp == error.code_point) {
        std::memcpy(shown, text.data() + start, i - start);
        break;
      }
    }
  }
  // A character that IAST's folding made: written as the folded one.
  const char32_t cp = error.code_point;
  if (shown[0] == '\0' && cp >= 0x20 && cp < 0x800 && cp != 0x7F) {
    if (cp < 0x80) {
      shown[0] = static_cast<char>(cp);
    } else {
      shown[0] = static_cast<char>(0xC0 | (cp >> 6));
      shown[1] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::fprintf(state.err, msg_char, file, line, shown,
               static_cast<unsigned>(error.code_point), error.reason);
  ++state.problems;
}

// Transliterates one line into *out. 0: done; 1: reported, every
// character of the line that cannot be written.
[[nodiscard]] int put_line(const char* file, const text_line& line, script from,
                           itrans_out* out) {
  if (line.text.size() > max_line_size) {
    problem(line.line, file, why_line_long);
    return 1;
  }
  std::string_view rest = line.text;
  int status = 0;
  for (;;) {
    itrans_error error;
    if (transliterate(rest, from, out, &error) == 0) return status;
    report_character(file, line.line, rest, error);
    status = 1;
    // The rest of the line after that character, for the problems in it.
    std::size_t i = 0;
    bool found = false;
    while (i < rest.size() && !found) {
      char32_t cp = 0;
      next_code_point(rest, &i, &cp);
      found = cp == error.code_point;
    }
    if (!found) return status;
    rest.remove_prefix(i);
  }
}

// Whether the record line out[start..] would read as tamro does not mean
// it. 0: safe; 1: reported.
[[nodiscard]] int check_record_line(const char* file, std::size_t line,
                                    const itrans_out& out, std::size_t start) {
  if (out.size > out.room) return 0;  // too long anyway; said below
  const std::string_view text(out.text + start, out.size - start);
  const char* why = nullptr;
  if (text.starts_with("%"sv) || text.starts_with("\\"sv)) {
    why = why_comment;
  } else if (text.find("/*"sv) != std::string_view::npos) {
    why = why_block;
  } else if (text.find("||"sv) != std::string_view::npos) {
    why = why_record_end;
  }
  if (why == nullptr) return 0;
  problem(line, file, why);
  return 1;
}

// Ends the record with its reference and writes it, or reports it too long.
void finish_record(part p, std::size_t index, std::size_t line,
                   itrans_out* out) {
  const verse_ref& ref = state.refs[index];
  char closing[40];
  const int n = std::snprintf(closing, sizeof closing, "(%d.%0*d)||\n",
                              ref.chapter, state.widths[index], ref.verse);
  append_plain(std::string_view(closing, static_cast<std::size_t>(n)), out);
  const input_text& input = state.inputs[static_cast<int>(p)];
  if (out->size >= record_size) {
    std::fprintf(state.err, msg_record_long, input.name, line,
                 parts[static_cast<int>(p)].what, ref.chapter, ref.verse,
                 out->size, out->size - (record_size - 1));
    ++state.problems;
    return;
  }
  std::FILE* sink = state.sinks[static_cast<int>(p)];
  if (sink != nullptr) std::fwrite(out->text, 1, out->size, sink);
}

itrans_out new_record() {
  itrans_out out;
  out.text = record_buffer;
  out.room = sizeof record_buffer;
  return out;
}

// The pass over the verses that finds their references.
void collect_verse(void*, const text_line*, std::size_t, const verse_ref& ref,
                   std::size_t end_line) {
  const char* file = state.inputs[0].name;
  if (ref.chapter < 1 || ref.chapter > max_chapter || ref.verse < 1 ||
      ref.verse > max_verse_number) {
    std::fprintf(state.err, msg_number, file, end_line, ref.chapter, ref.verse);
    ++state.problems;
    return;
  }
  if (state.verse_count > 0) {
    const std::size_t last = state.verse_count - 1;
    const verse_ref& before = state.refs[last];
    if (before.chapter == ref.chapter && before.verse == ref.verse) {
      std::fprintf(state.err, msg_repeated, file, end_line, ref.chapter,
                   ref.verse, state.ref_lines[last]);
      ++state.problems;
      return;
    }
    if (before.chapter > ref.chapter ||
        (before.chapter == ref.chapter && before.verse > ref.verse)) {
      std::fprintf(state.err, msg_order, file, end_line, ref.chapter, ref.verse,
                   before.chapter, before.verse, state.ref_lines[last]);
      ++state.problems;
      return;
    }
  }
  if (state.verse_count == max_verses) {
    if (state.problems == 0) {
      std::fprintf(state.err, msg_too_many, file, max_verses);
    }
    ++state.problems;
    return;
  }
  state.refs[state.verse_count] = ref;
  state.ref_lines[state.verse_count] = end_line;
  ++state.verse_count;
}

void verse_problem(void*, std::size_t line, const char* reason) {
  problem(line, state.inputs[0].name, reason);
}

// The first pass over the lines left out: one that looks like a line of a
// verse stops the import, unless the user asked to keep going.
void ignore_line(void*, const text_line& line) {
  if (!state.options.keep_going && line.verse_like) {
    problem(line.line, state.inputs[0].name, why_verse_like);
  }
}

void ignore_left_out(void*, const text_line&) {}

// A problem of the scan itself, reported by the pass before.
void ignore_problem(void*, std::size_t, const char*) {}

void list_left_out(void*, const text_line& line) {
  if (!state.writing) return;
  std::fprintf(state.out, msg_left_out, state.inputs[0].name, line.line,
               static_cast<int>(line.text.size()), line.text.data());
}

// A verse line taken for IAST that spells a pronunciation: reported, or
// with --pronunciation put in IAST (into buffer) and noted. false: reported.
bool check_pronunciation(const char* file, text_line* line,
                         char (&buffer)[max_line_size + 1]) {
  pronunciation_found found;
  if (!find_pronunciation(line->text, 0, state.pronunciation, &found)) return true;
  const std::string_view text = line->text;
  for (std::size_t at = 0;
       find_pronunciation(text, at, state.pronunciation, &found);
       at = found.at + found.size) {
    // The word it stands in.
    std::size_t begin = found.at, end = found.at + found.size;
    while (begin > 0 && text[begin - 1] != ' ') --begin;
    while (end < text.size() && text[end] != ' ') ++end;
    const std::string_view word = text.substr(begin, end - begin);
    if (!state.options.pronunciation) {
      std::fprintf(state.err, msg_pronunciation, file, line->line,
                   static_cast<int>(found.spelled.size()), found.spelled.data(),
                   static_cast<int>(word.size()), word.data(),
                   static_cast<int>(found.iast.size()), found.iast.data());
      ++state.problems;
    } else if (state.writing) {
      std::fprintf(state.err, msg_pronunciation_taken, file, line->line,
                   static_cast<int>(found.spelled.size()), found.spelled.data(),
                   static_cast<int>(found.iast.size()), found.iast.data());
    }
  }
  if (!state.options.pronunciation) return false;
  const std::size_t size = respell_pronunciation(text, state.pronunciation, buffer,
                                                 sizeof buffer - 1);
  if (size < sizeof buffer) line->text = std::string_view(buffer, size);
  return true;
}

void build_verse(void*, const text_line* lines, std::size_t count,
                 const verse_ref&, std::size_t end_line) {
  const std::size_t index = state.paragraphs++;
  itrans_out out = new_record();
  const char* file = state.inputs[0].name;
  bool failed = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = out.size;
    text_line line = lines[i];
    static char respelled[max_line_size + 1];
    if (state.verse_script == script::iast && line.text.size() <= max_line_size &&
        !check_pronunciation(file, &line, respelled)) {
      failed = true;
      continue;
    }
    // Every line is looked at, so that every problem is reported.
    if (put_line(file, line, state.verse_script, &out) != 0 ||
        check_record_line(file, line.line, out, start) != 0) {
      failed = true;
      continue;
    }
    append_plain(i + 1 < count ? "\n"sv : " "sv, &out);
  }
  // A verse whose reference was refused has no record to measure.
  if (!failed && index < state.verse_count) {
    finish_record(part::verses, index, end_line, &out);
  }
}

// The script of a word: its own, but a plain ASCII word of an IAST text is
// IAST.
script word_script(std::string_view word) {
  const script s = detect_script(word);
  if (s == script::itrans && state.verse_script == script::iast) {
    return script::iast;
  }
  return s;
}

std::size_t digits_of(std::int32_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// Whether the paragraph at index belongs to a verse and agrees with its
// reference. 0: it does; 1: it does not, reported.
[[nodiscard]] int check_paragraph(const char* file, std::size_t index,
                                  const paragraph& para) {
  const std::size_t line = para.count > 0 ? para.lines[0].line : para.ref_line;
  if (index >= state.verse_count) {
    if (index == state.verse_count) {
      std::fprintf(state.err, msg_extra, file, line, state.inputs[0].name,
                   state.verse_count,
                   plural(static_cast<std::int64_t>(state.verse_count), "verse",
                          "verses"));
      ++state.problems;
    }
    return 1;
  }
  const verse_ref& ref = state.refs[index];
  if (para.has_ref &&
      (para.ref.chapter != ref.chapter || para.ref.verse != ref.verse)) {
    std::fprintf(state.err, msg_wrong_ref, file, para.ref_line,
                 para.ref.chapter, para.ref.verse, ref.chapter, ref.verse);
    ++state.problems;
    return 1;
  }
  if (para.count == 0) {
    problem(para.ref_line, file, why_empty);
    return 1;
  }
  return 0;
}

void build_paragraph(part p, const paragraph& para) {
  const char* file = state.inputs[static_cast<int>(p)].name;
  const std::size_t index = state.paragraphs++;
  state.last_line = para.count > 0 ? para.lines[para.count - 1].line
                                   : para.ref_line;
  if (check_paragraph(file, index, para) != 0) return;
  const verse_ref& ref = state.refs[index];
  itrans_out out = new_record();
  const std::size_t width = state.options.width;
  // The translation's last line ends with the reference after a blank.
  const std::size_t reference_size =
      std::strlen("(.)||") + digits_of(ref.chapter) + state.widths[index];
  for (std::size_t i = 0; i < para.count; ++i) {
    const text_line& l = para.lines[i];
    const std::size_t start = out.size;
    const bool last = i + 1 == para.count;
    bool reference_fits = true;
    if (p == part::translations) {
      reference_fits =
          append_wrapped(l.text, ""sv, 0, width, reference_size, &out);
    } else {
      std::string_view word, meaning;
      if (!split_word_line(l.text, &word, &meaning)) {
        problem(l.line, file, why_word_line);
        return;
      }
      if (put_line(file, {l.line, word}, word_script(word), &out) != 0) return;
      append_plain("="sv, &out);
      // Each line of a meaning broken in two begins with the word and its
      // "=" again: the markup forms cut a word at "=" and its meaning at
      // the line end, and would read a line without them as part of the
      // next word.
      if (out.size <= out.room) {
        const std::string_view lead(out.text + start, out.size - start);
        (void)append_wrapped(meaning, lead, count_columns(lead), width, 0,
                             &out);
      } else {
        append_plain(meaning, &out);  // too long anyway; said below
      }
    }
    if (check_record_line(file, l.line, out, start) != 0) return;
    if (p == part::words || !last) {
      append_plain("\n"sv, &out);
    } else {
      append_plain(reference_fits ? " "sv : "\n"sv, &out);
    }
  }
  finish_record(p, index, state.last_line, &out);
}

void build_translation(void*, const paragraph& para) {
  build_paragraph(part::translations, para);
}

void build_words(void*, const paragraph& para) {
  build_paragraph(part::words, para);
}

void paragraph_problem(void* context, std::size_t line, const char* reason) {
  problem(line, static_cast<const char*>(context), reason);
}

// The two-digit width of a verse number, or three where its chapter has a
// verse 100 or more.
void set_widths() {
  std::size_t begin = 0;
  while (begin < state.verse_count) {
    std::size_t end = begin;
    std::int32_t most = 0;
    while (end < state.verse_count &&
           state.refs[end].chapter == state.refs[begin].chapter) {
      if (state.refs[end].verse > most) most = state.refs[end].verse;
      ++end;
    }
    for (std::size_t i = begin; i < end; ++i) {
      state.widths[i] = most >= 100 ? 3 : 2;
    }
    begin = end;
  }
}

// The script of the verse text: the one asked for, the one its format
// fixes, else the one its verse lines are in.
script verse_text_script() {
  if (state.options.from_given) return state.options.from;
  const format_reading& r = state.reading;
  if (r.script_fixed) return r.fixed_script;
  if (r.lines == nullptr) return detect_script(state.inputs[0].text);
  bool iast = false;
  for (std::size_t i = 0; i < r.count; ++i) {
    const script s = detect_script(r.lines[i].text);
    if (s == script::devanagari) return s;
    iast = iast || s == script::iast;
  }
  return iast || r.latin_is_iast ? script::iast : script::itrans;
}

// The pronunciation spellings of the verse text, from its verse lines.
unsigned pronunciation_of_text() {
  const format_reading& r = state.reading;
  unsigned spelled = 0, alone = 0, rules = 0;
  if (r.lines == nullptr) {
    return pronunciation_rules(state.inputs[0].text, &spelled, &alone);
  }
  for (std::size_t i = 0; i < r.count; ++i) {
    rules = pronunciation_rules(r.lines[i].text, &spelled, &alone);
  }
  return rules;
}

const char* script_title(script s) {
  switch (s) {
    case script::devanagari:
      return "Devanagari";
    case script::iast:
      return "IAST";
    case script::itrans:
      break;
  }
  return "ITRANS";
}

// The verse text scanned in its format.
void scan_input(const verse_handler& handler) {
  const format_reading& r = state.reading;
  if (r.lines == nullptr) {
    scan_verses(state.inputs[0].text, state.options.chapter, handler);
  } else {
    scan_verse_lines(r.lines, r.count, state.options.chapter, handler);
  }
}

// What the format's reader left out whole, listed before the lines left
// out.
void list_notes() {
  std::string_view notes = state.reading.notes;
  while (!notes.empty()) {
    const std::size_t end = notes.find('\n');
    const std::string_view note = notes.substr(0, end);
    std::fprintf(state.out, msg_note, state.inputs[0].name,
                 static_cast<int>(note.size()), note.data());
    notes.remove_prefix(end == std::string_view::npos ? notes.size() : end + 1);
  }
}

// The comment lines that the reader kept, at the head of each record file.
void write_comments() {
  for (std::FILE* sink : state.sinks) {
    if (sink == nullptr) continue;
    for (std::size_t i = 0; i < state.reading.comment_count; ++i) {
      const std::string_view c = state.reading.comments[i];
      std::fwrite(c.data(), 1, c.size(), sink);
      std::fputc('\n', sink);
    }
  }
}

// One pass over every text, building each record; it writes them where
// state.sinks says.
void build_all() {
  state.paragraphs = 0;
  if (state.writing) {
    list_notes();
    write_comments();
  }
  scan_input({list_left_out, build_verse, verse_problem, nullptr});
  for (const part p : {part::translations, part::words}) {
    const input_text& input = state.inputs[static_cast<int>(p)];
    if (input.name == nullptr) continue;
    state.paragraphs = 0;
    state.last_line = 1;
    scan_paragraphs(input.text, state.options.chapter,
                    {p == part::words ? build_words : build_translation,
                     paragraph_problem, const_cast<char*>(input.name)});
    if (state.paragraphs < state.verse_count) {
      std::size_t lines = 0;
      for (const char c : input.text) lines += c == '\n';
      std::fprintf(state.err, msg_fewer, input.name,
                   lines == 0 ? std::size_t{1} : lines, state.paragraphs,
                   plural(static_cast<std::int64_t>(state.paragraphs),
                          "paragraph", "paragraphs"),
                   state.inputs[0].name, state.verse_count,
                   plural(static_cast<std::int64_t>(state.verse_count), "verse",
                          "verses"));
      ++state.problems;
    }
  }
}

// ---- Writing ----

// The collection's folder and the names of its files there; publish.cpp
// puts them in place.
char folder_path[PATH_MAX];

const char* file_name(int i) { return i == 3 ? settings_file : parts[i].file; }

// What tamro's settings reader can take of the folder's name: no blank,
// and each file's name within its line.
[[nodiscard]] int check_folder_name() {
  if (std::strpbrk(folder_path, " \t\n") != nullptr) {
    std::fprintf(state.err, msg_name_blank, program_name, folder_path);
    return 1;
  }
  for (int i = 0; i < 3; ++i) {
    if (state.inputs[i].name == nullptr) continue;
    const std::size_t size =
        std::strlen(folder_path) + 1 + std::strlen(parts[i].file);
    if (size > parts[i].max_name) {
      std::fprintf(state.err, msg_name_long, program_name, folder_path,
                   parts[i].key, parts[i].file, size, parts[i].max_name);
      return 1;
    }
  }
  return 0;
}

// The script that tamro shows the collection in: the one asked for, else
// the one the verse text came in.
text_script shown_script() {
  if (state.options.shown_given) return state.options.shown;
  switch (state.verse_script) {
    case script::devanagari:
      return text_script::devanagari;
    case script::iast:
      return text_script::iast;
    case script::itrans:
      break;
  }
  return text_script::itrans;
}

// tamro.ini names each record file by its absolute name.
void write_settings(std::FILE* out) {
  std::fprintf(out, "%s=0\n%s=%zu\n%s=0\n", key_day, key_total,
               state.verse_count, key_rec);
  for (int i = 0; i < 3; ++i) {
    char path[PATH_MAX] = {};
    const bool used = state.inputs[i].name != nullptr &&
                      join_path(path, folder_path, parts[i].file) == 0;
    std::fprintf(out, "%s=%s\n", parts[i].key, used ? path : not_available);
  }
  std::fprintf(out, "%s=%s\n", key_script, script_name(shown_script()));
}

// Everything that writes, between the checks and the last rename.
[[nodiscard]] int write_outputs() {
  collection_request request;
  request.program = program_name;
  request.err = state.err;
  request.folder = state.options.folder;
  request.force = state.options.force;
  for (int i = 0; i < collection_file_count; ++i) {
    request.names[i] = file_name(i);
    request.used[i] = i == 3 || state.inputs[i].name != nullptr;
  }
  std::FILE* files[collection_file_count] = {};
  if (open_collection_folder(request, folder_path) != 0 ||
      check_folder_name() != 0 || start_collection(files) != 0) {
    return 1;
  }
  for (int i = 0; i < 3; ++i) state.sinks[i] = files[i];
  state.writing = true;
  build_all();
  state.writing = false;
  write_settings(files[3]);
  if (state.problems != 0) return 1;
  return publish_collection();
}

// SIGINT, SIGTERM and SIGHUP are held back while the collection is
// written; the run looks for them before it replaces a file and once all
// are replaced, and gives up, putting the old set back, when one came.
// One that came is taken, not let through: it is for main to end the run
// by it, and until then the import goes no further.
[[nodiscard]] int write_collection() {
  hold_stop_signals();
  const int status = write_outputs();
  for (std::FILE*& sink : state.sinks) sink = nullptr;
  if (status != 0) discard_collection();
  close_collection();
  stopped_by = release_stop_signals();
  return status != 0 || stopped_by != 0 ? 1 : 0;
}

}  // namespace

int import_main(int argc, const char* const* argv, std::FILE* out,
                std::FILE* err) {
  state.out = out;
  state.err = err;
  stopped_by = 0;
  state.options = import_options{};
  state.problems = 0;
  state.verse_count = 0;
  for (input_text& input : state.inputs) input = input_text{};
  for (std::FILE*& sink : state.sinks) sink = nullptr;
  const int usage = read_import_line(argc, argv, &state.options);
  if (usage != 0) return usage;
  if (state.options.help) {
    write_help(out, usage_line, help_text);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  if (state.options.version) {
    write_version(out, program_name);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  for (int i = 0; i < 3; ++i) {
    const char* name = state.options.inputs[i];
    if (name != nullptr &&
        read_input(name, text_buffers[i], &state.inputs[i]) != 0) {
      return 1;
    }
  }
  const text_format format =
      state.options.format_given
          ? state.options.format
          : detect_format(state.inputs[0].text, state.options.inputs[0]);
  if (read_format(state.inputs[0].text, format, state.inputs[0].name, err,
                  &state.reading) != 0) {
    return 1;
  }
  state.verse_script = verse_text_script();
  // An .itx file is written to be shown in Devanagari.
  if (format == text_format::itx && !state.options.shown_given) {
    state.options.shown = text_script::devanagari;
    state.options.shown_given = true;
  }
  state.pronunciation =
      state.verse_script == script::iast ? pronunciation_of_text() : 0;

  // 1. The references; 2. every record, written nowhere; 3. written.
  scan_input({ignore_line, collect_verse, verse_problem, nullptr});
  if (state.problems == 0 && state.verse_count == 0) {
    if (format == text_format::tei) {
      std::fprintf(err, msg_no_lg, state.inputs[0].name);
    } else {
      std::fprintf(err, msg_no_verse, state.inputs[0].name,
                   format == text_format::plain ? "a text"
                                                : format_title(format));
    }
    return 1;
  }
  set_widths();
  if (state.problems != 0) {
    // The verses' own problems too, so that one run reports them all.
    state.paragraphs = 0;
    scan_input({ignore_left_out, build_verse, ignore_problem, nullptr});
    return 1;
  }
  build_all();
  if (state.problems != 0) return 1;
  if (write_collection() != 0) return 1;

  char settings_path[PATH_MAX];
  if (join_path(settings_path, folder_path, settings_file) != 0) return 1;
  problem_log log;
  log.err = err;
  check_summary summary;
  check_collection(settings_path, &log, &summary);
  std::fprintf(out, msg_format, state.inputs[0].name, format_title(format),
               script_title(state.verse_script), state.verse_count,
               plural(static_cast<std::int64_t>(state.verse_count), "record",
                      "records"));
  write_summary(out, settings_path, summary);
  if (std::fflush(out) != 0) return 1;
  return summary.problems == 0 ? 0 : 1;
}

int stop_signal_taken() { return stopped_by; }
