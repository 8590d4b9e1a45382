#include "settings.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

inline constexpr char msg_unknown_key[] = "read_ini(): Unknown key: %s";
inline constexpr char msg_unknown_type[] = "read_ini(): Unknown type: %s";
inline constexpr std::size_t new_text_limit = new_text_size - 1;

// The white space that the scan formats skip.
bool is_scan_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The value part of a piece that holds its key: what follows "KEY=". false
// for a piece that is the key alone.
bool value_part(std::string_view piece, std::size_t key_size,
                std::string_view* rest) {
  if (piece.size() <= key_size || piece[key_size] != '=') return false;
  *rest = std::string_view(piece.data() + key_size + 1,
                           piece.size() - key_size - 1);
  return true;
}

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_scan_space(text[i])) ++i;
  return i;
}

// Appends bytes to the new text. 1: it would pass the 4000-character limit.
int append(char (&text)[new_text_size], std::size_t* size, const char* data,
           std::size_t n) {
  if (n > new_text_limit - *size) return 1;
  std::memcpy(text + *size, data, n);
  *size += n;
  text[*size] = '\0';
  return 0;
}

// The replacement line "KEY=value\n" of a piece that holds the key. 1: the
// type word is unknown, or a "str" line would pass 99 characters.
int make_replacement(const char* key, const char* type, const void* value,
                     char (&line)[line_size], std::size_t* size) {
  const std::size_t key_size = std::strlen(key);
  char digits[16];
  std::string_view shown;
  if (std::strcmp(type, type_int) == 0) {
    const auto result = std::to_chars(digits, digits + sizeof digits,
                                      *static_cast<const std::int32_t*>(value));
    shown = std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
  } else if (std::strcmp(type, type_str) == 0) {
    shown = static_cast<const char*>(value);
  } else {
    return 1;
  }
  if (key_size + 1 + shown.size() + 1 > line_size - 1) return 1;
  std::memcpy(line, key, key_size);
  line[key_size] = '=';
  std::memcpy(line + key_size + 1, shown.data(), shown.size());
  *size = key_size + 1 + shown.size() + 1;
  line[*size - 1] = '\n';
  line[*size] = '\0';
  return 0;
}

// Writes all of text to fd. 0: written; 1: errno tells why not.
int write_all(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    text += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Rewrites the open file in place and cuts it after the new text: for a
// folder that cannot take a new file. The last byte of the new text is
// written first (the byte that the file already holds there, if any), so
// that a file size limit or a full disk stops the rewrite before any byte
// of the old content has changed.
int rewrite_in_place(std::FILE* file, const char* text, std::size_t size) {
  const int fd = fileno(file);
  if (size > 0) {
    const off_t last = static_cast<off_t>(size - 1);
    char byte = '\0';
    if (pread(fd, &byte, 1, last) < 0 || pwrite(fd, &byte, 1, last) != 1) {
      return 1;
    }
  }
  std::rewind(file);
  if (std::fwrite(text, 1, size, file) != size || std::fflush(file) != 0) {
    return 1;
  }
  return ftruncate(fileno(file), static_cast<off_t>(size)) == 0 ? 0 : 1;
}

// The folder of path, with its final '/', into dir; "" for a bare name.
void folder_of(const char* path, char (&dir)[PATH_MAX]) {
  const char* slash = std::strrchr(path, '/');
  const std::size_t n = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
  (void)copy_text(dir, std::string_view(path, n));
}

// Replaces the file at target by a new one holding text. The new file is
// made beside it, synced and renamed over it, so the old content stays whole
// until the new is whole. -1: no new file could be made there; 0: done;
// 1: failed, errno tells why, nothing changed.
int replace_file(std::FILE* old_file, const char* target, const char* text,
                 std::size_t size) {
  char dir[PATH_MAX];
  folder_of(target, dir);
  char temp[PATH_MAX];
  const int n = std::snprintf(temp, sizeof temp, "%s.tamro-XXXXXX", dir);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof temp) return -1;
  const int fd = mkstemp(temp);
  // Only a folder that refuses new files sends us back to rewriting in
  // place; a full disk must not, as it could tear the old file too.
  if (fd < 0) return errno == EACCES || errno == EPERM ? -1 : 1;

  int error = 0;
  struct stat old_stat;
  if (fstat(fileno(old_file), &old_stat) != 0) error = errno;
  if (error == 0 && geteuid() == 0) {
    (void)!fchown(fd, old_stat.st_uid, old_stat.st_gid);
  }
  if (error == 0 && fchmod(fd, old_stat.st_mode & 07777) != 0) error = errno;
  if (error == 0 && write_all(fd, text, size) != 0) error = errno;
  if (error == 0 && fdatasync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp, target) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp);
    errno = error;
    return 1;
  }
  return 0;
}

// Puts the new text into the named file, which old_file holds open for
// update. 0: done. 1: reported, the file keeps its old content.
int commit_new_text(std::FILE* old_file, const char* name, const char* text,
                    std::size_t size) {
  // Replace a link's target, not the link.
  char target[PATH_MAX];
  if (realpath(name, target) == nullptr) (void)copy_text(target, name);
  int result = replace_file(old_file, target, text, size);
  if (result < 0) result = rewrite_in_place(old_file, text, size);
  if (result != 0) report_file_error(name);
  return result;
}

}  // namespace

int read_settings_piece(std::FILE* in, char (&line)[line_size],
                        std::size_t* size) {
  std::size_t n = 0;
  while (n < line_size - 1) {
    const int c = getc(in);
    if (c == EOF) break;
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  *size = n;
  return n == 0 ? 1 : 0;
}

bool holds_key(std::string_view piece, std::string_view key) {
  const std::size_t equals = piece.find('=');
  if (equals == std::string_view::npos) return piece == key;
  return equals > 0 && std::string_view(piece.data(), equals) == key;
}

bool scan_int_value(std::string_view piece, std::size_t key_size,
                    std::int32_t* value) {
  std::string_view rest;
  if (!value_part(piece, key_size, &rest)) return false;
  std::size_t i = skip_space(rest, 0);
  bool negative = false;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
    negative = rest[i] == '-';
    ++i;
  }
  if (i >= rest.size() || rest[i] < '0' || rest[i] > '9') return false;
  // Count in the negative range, which is the larger one, and stop at the
  // limit instead of wrapping.
  std::int64_t number = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    number = number * 10 - (rest[i] - '0');
    if (number < INT32_MIN) number = INT32_MIN;
  }
  if (!negative) number = number == INT32_MIN ? INT32_MAX : -number;
  if (!negative && number > INT32_MAX) number = INT32_MAX;
  *value = static_cast<std::int32_t>(number);
  return true;
}

bool scan_str_value(std::string_view piece, std::size_t key_size,
                    std::string_view* value) {
  std::string_view rest;
  if (!value_part(piece, key_size, &rest)) return false;
  const std::size_t begin = skip_space(rest, 0);
  std::size_t end = begin;
  // A zero byte ends the text as it ends a C string.
  while (end < rest.size() && !is_scan_space(rest[end]) && rest[end] != '\0') {
    ++end;
  }
  if (end == begin) return false;
  *value = std::string_view(rest.data() + begin, end - begin);
  return true;
}

int read_ini_from(std::FILE* in, const char* key, const char* type,
                  void* value) {
  char line[line_size];
  std::size_t size = 0;
  while (read_settings_piece(in, line, &size) == 0) {
    const std::string_view piece(line, size);
    if (!holds_key(piece, key)) continue;
    const std::size_t key_size = std::strlen(key);
    if (std::strcmp(type, type_int) == 0) {
      (void)scan_int_value(piece, key_size, static_cast<std::int32_t*>(value));
    } else if (std::strcmp(type, type_str) == 0) {
      std::string_view text;
      if (scan_str_value(piece, key_size, &text)) {
        (void)copy_text(*static_cast<char(*)[name_size]>(value), text);
      }
    } else {
      std::fprintf(stderr, msg_unknown_type, type);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, msg_unknown_key, key);
  return 1;
}

int read_ini(const char* name, const char* key, const char* type,
             void* value) {
  std::FILE* in = std::fopen(name, "r");
  if (in == nullptr) {
    report_file_error(name);
    return 1;
  }
  const int result = read_ini_from(in, key, type, value);
  std::fclose(in);
  return result;
}

int read_ini_quietly(const char* name, const char* key,
                     char (&value)[name_size]) {
  std::FILE* in = std::fopen(name, "r");
  if (in == nullptr) return 1;
  char line[line_size];
  std::size_t size = 0;
  int result = 1;
  while (read_settings_piece(in, line, &size) == 0) {
    const std::string_view piece(line, size);
    if (!holds_key(piece, key)) continue;
    std::string_view text;
    if (scan_str_value(piece, std::strlen(key), &text)) {
      (void)copy_text(value, text);
    }
    result = 0;
    break;
  }
  std::fclose(in);
  return result;
}

int build_new_text(std::FILE* in, const char* key, const char* type,
                   const void* value, char (&text)[new_text_size],
                   std::size_t* size, bool* changed) {
  *size = 0;
  *changed = false;
  text[0] = '\0';
  char line[line_size];
  std::size_t line_length = 0;
  while (read_settings_piece(in, line, &line_length) == 0) {
    const std::string_view piece(line, line_length);
    if (holds_key(piece, key)) {
      char replacement[line_size];
      std::size_t replacement_size = 0;
      if (make_replacement(key, type, value, replacement, &replacement_size) !=
          0) {
        return 1;
      }
      if (std::string_view(replacement, replacement_size) != piece) {
        *changed = true;
      }
      if (append(text, size, replacement, replacement_size) != 0) return 1;
    } else if (append(text, size, line, line_length) != 0) {
      return 1;
    }
  }
  return std::ferror(in) ? 1 : 0;
}

int write_ini(const char* name, const char* key, const char* type,
              const void* value) {
  std::FILE* file = std::fopen(name, "r+");
  if (file == nullptr) {
    report_file_error(name);
    return 1;
  }
  static char text[new_text_size];
  std::size_t size = 0;
  bool changed = false;
  int result = build_new_text(file, key, type, value, text, &size, &changed);
  if (result == 0 && changed) result = commit_new_text(file, name, text, size);
  if (std::fclose(file) != 0 && result == 0 && changed) {
    // Only a rewrite in place can lose its last bytes at the close.
    report_file_error(name);
    result = 1;
  }
  return result;
}
