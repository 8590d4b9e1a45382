// The reader of the settings file: its pieces, keys and values, and the
// one read of a run's state and names.
#include "settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "settings_internal.h"

namespace {

using settings_internal::state_key;
using settings_internal::state_key_count;
using settings_internal::state_keys;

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

// The key of a piece as holds_key reads it: the text before its first '='
// (cut at a zero byte), or the whole piece when it has none.
std::string_view key_of(std::string_view piece) {
  const std::size_t zero = piece.find('\0');
  if (zero != std::string_view::npos) {
    piece = std::string_view(piece.data(), zero);
  }
  const std::size_t equals = piece.find('=');
  return equals == std::string_view::npos
             ? piece
             : std::string_view(piece.data(), equals);
}

// Reports each of DAY, TOTAL and REC that no line holds, in that order.
// 0: none is missing.
int report_missing_state(const stored_state& state) {
  int result = 0;
  for (const state_key& item : state_keys) {
    if ((state.*item.stored).found) continue;
    std::fprintf(stderr, msg_unknown_key, item.key);
    result = 1;
  }
  return result;
}

}  // namespace

namespace settings_internal {

std::string_view next_piece(std::string_view text, std::size_t* at) {
  std::size_t n =
      text.size() - *at < line_size - 1 ? text.size() - *at : line_size - 1;
  const void* line_end = std::memchr(text.data() + *at, '\n', n);
  if (line_end != nullptr) {
    n = static_cast<std::size_t>(static_cast<const char*>(line_end) -
                                 (text.data() + *at)) +
        1;
  }
  const std::string_view piece(text.data() + *at, n);
  *at += n;
  return piece;
}

// Each key from the first piece that holds it, in one pass that ends when
// every key is found.
void observe(std::string_view text, stored_state* state, stored_names* names) {
  std::size_t left =
      state_key_count + (names != nullptr ? std::size(state_name_keys) : 0);
  for (std::size_t at = 0; left > 0 && at < text.size();) {
    const std::string_view piece = next_piece(text, &at);
    const std::string_view key = key_of(piece);
    if (key.empty()) continue;
    for (const state_key& item : state_keys) {
      stored_int& out = state->*item.stored;
      if (out.found || key != item.key) continue;
      out.found = true;
      out.has_value = scan_int_value(piece, key.size(), &out.value);
      --left;
    }
    if (names == nullptr) continue;
    for (std::size_t i = 0; i < std::size(state_name_keys); ++i) {
      stored_name& out = names->names[i];
      if (out.found || key != state_name_keys[i]) continue;
      out.found = true;
      std::string_view value;
      if (scan_str_value(piece, key.size(), &value)) {
        (void)copy_text(out.value, value);
      }
      --left;
    }
  }
}

}  // namespace settings_internal

int read_settings_piece(std::FILE* in, char (&line)[line_size],
                        std::size_t* size) {
  std::size_t n = 0;
  while (n < line_size - 1) {
    // One thread reads the stream: no lock is needed for each character.
    const int c = getc_unlocked(in);
    if (c == EOF) break;
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  *size = n;
  return n == 0 ? 1 : 0;
}

bool holds_key(std::string_view piece, std::string_view key) {
  const std::string_view held = key_of(piece);
  return !held.empty() && held == key;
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
  // The largest positive number is one less than the negative limit.
  if (!negative) number = number == INT32_MIN ? INT32_MAX : -number;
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

bool parse_order(std::string_view value, record_order* order) {
  if (value.empty() || value == order_sequential) {
    *order = record_order{};
    return true;
  }
  const std::string_view shuffled = order_shuffled;
  if (!value.starts_with(shuffled)) return false;
  if (value.size() == shuffled.size()) {
    *order = record_order{.shuffled = true, .number = 0};
    return true;
  }
  if (value[shuffled.size()] != ':') return false;
  // The digits alone, as many as there are: no sign, no blank, no end
  // beyond 4294967295.
  std::uint64_t number = 0;
  std::size_t i = shuffled.size() + 1;
  if (i == value.size()) return false;
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(value[i] - '0');
    if (number > UINT32_MAX) return false;
  }
  *order = record_order{.shuffled = true,
                        .number = static_cast<std::uint32_t>(number)};
  return true;
}

namespace settings_internal {

int find_key(std::FILE* in, const char* key, char (&line)[line_size],
             std::string_view* piece) {
  std::size_t size = 0;
  while (read_settings_piece(in, line, &size) == 0) {
    *piece = std::string_view(line, size);
    if (holds_key(*piece, key)) return 0;
  }
  return 1;
}

int read_int_key(std::FILE* in, const char* key, std::int32_t* value) {
  char line[line_size];
  std::string_view piece;
  if (find_key(in, key, line, &piece) != 0) return 1;
  (void)scan_int_value(piece, std::strlen(key), value);
  return 0;
}

}  // namespace settings_internal

int read_state(const char* name, stored_state* state, stored_names* names,
               const settings_deadline& deadline) {
  *state = stored_state{};
  if (names != nullptr) *names = stored_names{};
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  settings_internal::stable_read read;
  const int result =
      fd < 0 ? 1 : settings_internal::read_until(fd, deadline, &read);
  const int error = errno;
  if (fd >= 0) close(fd);
  if (result == read_not_in_time) {
    settings_internal::report_not_read_in_time(name);
    return read_not_in_time;
  }
  if (result != 0) {
    // As three reads of one key each would report it.
    for (std::size_t i = 0; i < state_key_count; ++i) {
      report_file_error(name, error);
    }
    if (names != nullptr) names->open_error = error;
    return 1;
  }
  settings_internal::observe(read.version, state, names);
  return report_missing_state(*state);
}

const stored_name* find_name(const stored_names& names, const char* key) {
  for (std::size_t i = 0; i < std::size(state_name_keys); ++i) {
    if (std::strcmp(state_name_keys[i], key) == 0) return &names.names[i];
  }
  return nullptr;
}

int state_name(const char* name, const stored_names& names, const char* key,
               const char** value) {
  if (names.open_error != 0) {
    report_file_error(name, names.open_error);
    return 1;
  }
  const stored_name* read = find_name(names, key);
  if (read == nullptr || !read->found) {
    std::fprintf(stderr, msg_unknown_key, key);
    return 1;
  }
  *value = read->value;
  return 0;
}
