#include "presentation.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "markup_texts.h"
#include "records.h"

namespace {

inline constexpr char msg_empty_name[] =
    "\nERROR: %s name is empty in the %s file\n";
inline constexpr char msg_completed[] = "\nCompleted output in %s\n";
// In the form of a system error's report: the name, then why.
inline constexpr char msg_refused[] = "%s: %s\n";
// The markup of a run: three sections of at most 999 characters, none of
// which a markup form makes five times as long, and the fixed texts.
inline constexpr std::size_t markup_buffer_size = 16 * 1024;

// What a section that has no record file says, both messages in order.
// clang-format off
inline constexpr const char* not_available_messages[] = {
    "\nERROR: verse file not available\nDo not use -v option",
    "\nERROR: traslation file not available\nDo not use -t option",
    "\nERROR: Word meaning file not available\nDo not use -w option",
};
// clang-format on

const section_title& title_of(section s) {
  return section_titles[static_cast<int>(s)];
}

const markup_form& markup_of(run_form form) {
  return form == run_form::itxm ? itxm_form : itxpc_form;
}

void put(std::FILE* out, const char* text) { std::fputs(text, out); }

void put(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

void write_verse(const markup_form& form, std::string_view record,
                 std::FILE* out) {
  put(out, form.verse_before);
  std::size_t cursor = 0;
  std::string_view piece;
  while (cut_piece(record, '\n', &cursor, &piece)) {
    put(out, piece);
    put(out, form.line_end);
  }
  put(out, form.verse_after);
}

void write_translation(const markup_form& form, std::string_view record,
                       std::FILE* out) {
  put(out, form.translation_before);
  put(out, record);
  put(out, form.translation_after);
}

void write_words(const markup_form& form, std::string_view record,
                 std::FILE* out) {
  std::size_t cursor = 0;
  std::string_view word;
  std::string_view meaning;
  bool has_meaning = true;
  while (has_meaning &&
         cut_word(record, &cursor, &word, &meaning, &has_meaning)) {
    const bool last = word.find("||") != std::string_view::npos;
    put(out, last ? form.last_before : form.word_before);
    put(out, word);
    put(out, last ? form.last_after : form.word_after);
    if (!has_meaning) break;
    put(out, form.meaning_before);
    put(out, meaning);
    put(out, form.meaning_after);
  }
}

// Copies record[*copied..end) to room at *size: the stretch between two
// converted ones, as stored.
void copy_stored(std::string_view record, std::size_t end,
                 char (&room)[shown_size], std::size_t* copied,
                 std::size_t* size) {
  const std::size_t n = end - *copied;
  if (n > shown_size - *size) return;  // cannot happen: see shown_words
  std::memcpy(room + *size, record.data() + *copied, n);
  *size += n;
  *copied = end;
}

// The word meanings with each word piece in script, cut as write_words
// cuts them. Room: each converted piece takes at most script_growth bytes
// a byte and the text between them one, so a record of record_size bytes
// at most fits in shown_size.
std::string_view shown_words(std::string_view record, text_script script,
                             char (&room)[shown_size]) {
  std::size_t size = 0;
  std::size_t copied = 0;  // record[0..copied) stands in room
  std::size_t cursor = 0;
  std::string_view word;
  std::string_view meaning;
  bool has_meaning = true;
  while (has_meaning &&
         cut_word(record, &cursor, &word, &meaning, &has_meaning)) {
    if (word.find("||") == std::string_view::npos) {
      const std::size_t begin =
          static_cast<std::size_t>(word.data() - record.data());
      copy_stored(record, begin, room, &copied, &size);
      std::size_t n = 0;
      // A word that cannot be converted stays where it is, to be copied
      // with the stored text after it.
      if (convert_stretch(word, script,
                          std::span<char>(room + size, shown_size - size),
                          &n) == 0) {
        size += n;
        copied = begin + word.size();
      }
    }
  }
  copy_stored(record, record.size(), room, &copied, &size);
  return std::string_view(room, size);
}

// The one room of the console's converted sections.
char shown_room[shown_size];

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether text holds a character of the Devanagari block, U+0900 to
// U+097F: E0 A4 xx or E0 A5 xx in UTF-8.
bool holds_devanagari(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xE0 &&
        (static_cast<unsigned char>(text[i + 1]) == 0xA4 ||
         static_cast<unsigned char>(text[i + 1]) == 0xA5)) {
      return true;
    }
  }
  return false;
}

bool contains(std::string_view text, std::string_view what) {
  return memmem(text.data(), text.size(), what.data(), what.size()) != nullptr;
}

// The record shown in IAST without its diacritics: never longer.
char folded_room[shown_size];

// The search of a run in a script: its composed text, and for the section
// being searched its seen_search and record_test.
struct run_search {
  char composed_room[search_size * 4];
  std::string_view composed;
  bool prepared = false;
  seen_search search;
  std::string_view anchors[4];
  record_test test;
};
run_search the_search;

// The test of a search by -str in section s with SCRIPT set; nullptr: the
// text as given is looked for as stored (no SCRIPT, or the reference of
// -s, which every file holds as stored).
const record_test* search_test(section s, const run_context& context) {
  if (context.script == text_script::itrans || !context.one_record) {
    return nullptr;
  }
  run_search& r = the_search;
  if (!r.prepared) {
    r.composed = composed_search_text(context.search_text, r.composed_room);
    r.prepared = true;
  }
  const std::size_t count =
      prepare_seen_search(s, r.composed, &r.search, r.anchors);
  r.test = record_test{holds_as_seen, &r.search,
                       std::span<const std::string_view>(r.anchors, count),
                       count != 0};
  return &r.test;
}

}  // namespace

std::string_view shown_text(section s, std::string_view record,
                            text_script script, char (&room)[shown_size]) {
  if (script == text_script::itrans || record.size() > record_size) {
    return record;
  }
  switch (s) {
    case section::verse: {
      std::size_t size = 0;
      if (convert_stretch(record, script, room, &size) != 0) return record;
      return std::string_view(room, size);
    }
    case section::translation:
      return record;
    case section::word:
      return shown_words(record, script, room);
  }
  return record;
}

bool holds_as_seen(const void* search, std::string_view record) {
  const auto& what = *static_cast<const seen_search*>(search);
  if (contains(record, what.text)) return true;
  const std::string_view iast =
      shown_text(what.s, record, text_script::iast, shown_room);
  if (contains(iast, what.text)) return true;
  if (what.plain) {
    if (!what.read.empty() && contains(iast, what.read)) return true;
    const std::size_t folded = fold_text(iast, folded_room);
    if (contains(std::string_view(folded_room, folded), what.text)) {
      return true;
    }
  }
  if (!what.devanagari) return false;
  return contains(
      shown_text(what.s, record, text_script::devanagari, shown_room),
      what.text);
}

std::size_t prepare_seen_search(section s, std::string_view text,
                                seen_search* search,
                                std::string_view (&anchors)[4]) {
  search->s = s;
  search->text = text;
  search->plain = is_ascii(text);
  search->devanagari = holds_devanagari(text);
  search->read = {};
  std::size_t size = 0;
  if (search->plain &&
      convert_stretch(text, text_script::iast, search->read_room, &size) == 0) {
    search->read = std::string_view(search->read_room, size);
  }
  // A plain text can stand in a record in too many spellings: those records
  // are all converted. A record shows a text in Devanagari where it shows
  // that text's IAST; the meanings of the words, shown as stored, hold the
  // anchor's letters as they stand. The translation holds the text as
  // stored.
  if (search->plain) return 0;
  if (s == section::translation) {
    anchors[0] = text;
    return 1;
  }
  std::string_view iast = text;
  if (search->devanagari) {
    iast = std::string_view(search->read_room,
                            devanagari_as_iast(text, search->read_room));
  }
  const std::size_t anchor = stored_anchor(iast, search->anchor_room);
  if (anchor == 0) return 0;
  anchors[0] = std::string_view(search->anchor_room, anchor);
  std::size_t count = 1;
  for (const std::string_view hiding : hiding_texts) anchors[count++] = hiding;
  return count;
}

std::string_view composed_search_text(const char* text,
                                      char (&room)[search_size * 4]) {
  const std::string_view given(text);
  std::size_t size = 0;
  if (compose_text(given, room, &size) != 0) return given;
  return std::string_view(room, size);
}

void write_console_section(section s, std::string_view record,
                           text_script script, std::FILE* out) {
  put(out, title_of(s).underline);
  put(out, "\n");
  put(out, shown_text(s, record, script, shown_room));
  put(out, "\n");
}

void write_markup_section(section s, run_form form, std::string_view record,
                          std::FILE* out) {
  const markup_form& texts = markup_of(form);
  switch (s) {
    case section::verse:
      write_verse(texts, record, out);
      break;
    case section::translation:
      write_translation(texts, record, out);
      break;
    case section::word:
      write_words(texts, record, out);
      break;
  }
}

void write_section_heading(section s) { put(stdout, title_of(s).heading); }

void settle_search(std::span<const searched_file> files, run_context* context) {
  context->found = 0;
  for (const searched_file& f : files) {
    record_status status = record_status::not_found;
    std::int32_t number = 0;
    if (!search_record_file(f.file.name, context->total, context->search_text,
                            search_test(f.s, *context), &context->record,
                            &status, &number)) {
      return;
    }
    switch (status) {
      case record_status::found:
        context->found = number;
        context->found_in = f.s;
        context->held = true;
        return;
      case record_status::not_found:
        context->missed[static_cast<int>(f.s)] = true;
        break;
      case record_status::end_of_file:
        break;  // a short file holds none of its records: on to the next
      case record_status::end_in_block:
      case record_status::too_long:
        return;
    }
  }
}

// The record of section s: in a search by -str, the record that
// settle_search found, fetched by its number (the record buffer still holds
// it when this section's file gave it); where none was found, the miss
// that its own search met, or that search again. Otherwise the record by
// number, or each file's own search.
namespace {

fetch_status fetch_section_record(section s, const section_file& file,
                                  run_context* context) {
  const bool one_record = context->search && context->one_record;
  const bool held = context->held;
  context->held = false;
  if (one_record && context->found > 0) {
    if (held && context->found_in == s) return fetch_status::found;
    return fetch_record(file.name, context->total, context->found,
                        &context->record, false, "");
  }
  if (one_record && context->missed[static_cast<int>(s)]) {
    report_search_miss();
    return fetch_status::not_found;
  }
  return fetch_record(file.name, context->total, context->rec, &context->record,
                      context->search, context->search_text,
                      context->search ? search_test(s, *context) : nullptr);
}

}  // namespace

section_status show_section(section s, const section_file& file,
                            run_context* context) {
  if (!file.available) {
    put(stderr, not_available_messages[static_cast<int>(s)]);
    return section_status::done;
  }
  if (file.name[0] == '\0') {
    std::fprintf(stderr, msg_empty_name, file.key, context->settings_name);
    return section_status::done;
  }
  switch (fetch_section_record(s, file, context)) {
    case fetch_status::found:
      break;
    case fetch_status::not_found:
      return section_status::not_found;
    case fetch_status::failed:
      return section_status::failed;
  }
  const std::string_view record(context->record.text, context->record.size);
  if (context->form == run_form::console) {
    write_console_section(s, record, context->script, stdout);
  } else {
    write_markup_section(s, context->form, record, context->markup);
  }
  return section_status::done;
}

std::FILE* open_markup_file(const char* name, run_form form) {
  int fd = -1;
  const char* refusal = nullptr;
  if (open_output_file(name, &fd, &refusal) != 0) {
    if (refusal != nullptr) {
      std::fprintf(stderr, msg_refused, name, refusal);
    } else {
      report_file_error(name);
    }
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    report_file_error(name);
    close(fd);
    return nullptr;
  }
  // The whole markup of a run waits in this buffer until the finish, so a
  // failing write is met there, with its reason in errno. stdio drops what
  // a failed flush held: a write that failed earlier could leave the finish
  // nothing to fail on but the error flag, and no reason to report.
  static char buffer[markup_buffer_size];
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  put(file, markup_of(form).opening);
  return file;
}

int finish_markup_file(std::FILE* file, const char* name, run_form form) {
  put(file, markup_of(form).closing);
  const int error = finish_output(file);
  if (std::fclose(file) != 0 || error != 0) {
    report_file_error(name, error == 0 ? errno : error);
    return 1;
  }
  std::fprintf(stderr, msg_completed, name);
  return 0;
}
