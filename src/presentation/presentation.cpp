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

bool holds_as_shown(const void* search, std::string_view record) {
  const auto& what = *static_cast<const shown_search*>(search);
  const std::string_view shown =
      shown_text(what.s, record, what.script, shown_room);
  return memmem(shown.data(), shown.size(), what.text.data(),
                what.text.size()) != nullptr;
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
  // A search text in ASCII finds the stored text, as it always has; one
  // outside ASCII, in a collection shown in a script, finds the text as
  // shown. The translation is shown as stored either way.
  const shown_search search{s, context->script, context->search_text};
  const record_test test{holds_as_shown, &search};
  const bool as_shown = context->search &&
                        context->script != text_script::itrans &&
                        s != section::translation && !is_ascii(search.text);
  switch (fetch_record(file.name, context->total, context->rec,
                       &context->record, context->search,
                       context->search_text, as_shown ? &test : nullptr)) {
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
