/*
 * Prints file errors and the pause prompt on the error stream, and cuts text into views that point
 * into the caller's buffer, the caller's cursor holding the place between calls.
 */
#include "common.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void report_file_error(const char* name, int error) {
  if (name[0] == '\0') {
    std::fprintf(stderr, "%s\n", std::strerror(error));
  } else {
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
  }
}

void report_file_error(const char* name) { report_file_error(name, errno); }

void prompt_enter() {
  std::fputs("\nPress Enter to continue", stderr);
  (void)std::getchar();
}

bool cut_piece(std::string_view text, char delimiter, std::size_t* cursor,
               std::string_view* piece) {
  std::size_t i = *cursor;
  while (i < text.size() && text[i] == delimiter) ++i;
  if (i == text.size()) {
    *cursor = i;
    return false;
  }
  // text[i] is no delimiter here, so a piece is never empty: "a==b" cut at '=' gives "a", then
  // "b".
  std::size_t end = i;
  while (end < text.size() && text[end] != delimiter) ++end;
  *piece = std::string_view(text.data() + i, end - i);
  *cursor = end < text.size() ? end + 1 : end;
  return true;
}

bool cut_word(std::string_view record, std::size_t* cursor,
              std::string_view* word, std::string_view* meaning,
              bool* has_meaning) {
  // With "a=b\nc=d" the first call gives "a" and "b" and leaves the cursor at 4, on "c".
  if (!cut_piece(record, '=', cursor, word)) return false;
  *has_meaning = cut_piece(record, '\n', cursor, meaning);
  return true;
}
