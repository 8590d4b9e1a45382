// settings_internal.h: what the reader and the update of the settings file
// share inside the settings module, and what its tests reach: the redo
// record, the typed reads and writes of one key, and the system calls of
// an update, which a test may replace to make one of them fail.
//
// A rewrite in place first appends the redo record: a header of 64 bytes
// at a multiple of 64 past both the old and the new text, then the new
// text. Only when the record is synced is the new text written over the
// old one, and a cut after it takes the record away again. A reader that
// finds a whole record takes the new text from it; one that finds a record
// cut short takes the old text before it. The next update completes a
// whole record and removes a cut-short one.
#pragma once
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "settings.h"

namespace settings_internal {

// The state keys, in the order a run reads and writes them, with where
// stored_state and state_values keep each.
struct state_key {
  const char* key;
  stored_int stored_state::*stored;
  std::int32_t state_values::*value;
};
inline constexpr state_key state_keys[] = {
    {key_day, &stored_state::day, &state_values::day},
    {key_total, &stored_state::total, &state_values::total},
    {key_rec, &stored_state::rec, &state_values::rec}};
inline constexpr std::size_t state_key_count = std::size(state_keys);

// An update rewrites a file (its version) of fewer bytes than this; a
// longer one fails the update without a word, as a new text over 4000
// characters does. The redo record of any file it rewrites then ends
// within read_room, so every reader sees it.
inline constexpr std::size_t update_room = 16384;

inline constexpr std::size_t redo_header_size = 64;

// The most that a redo record can add past the old text: the gap to the
// next multiple of 64, the header and the longest new text.
inline constexpr std::size_t redo_room_needed =
    redo_header_size - 1 + redo_header_size + new_text_size - 1;
static_assert(update_room + redo_room_needed <= read_room);

// Where a redo record starts for an old text of old_size and a new one of
// new_size: the first multiple of 64 at or past both.
std::size_t redo_offset(std::size_t old_size, std::size_t new_size);

// The header of a redo record for new_text, in out.
void make_redo_header(std::size_t old_size, std::string_view new_text,
                      char (&out)[redo_header_size]);

// A redo record found in a whole file's bytes.
struct redo_record {
  bool present = false;   // a header is there
  bool complete = false;  // and the whole new text after it
  std::size_t old_size = 0;
  std::string_view new_text;  // when complete
};

redo_record find_redo(std::string_view file);

// Reads all of fd into buffer from its start, at most room bytes. 0: *size
// bytes read, the whole file; 1: a read error (errno); 2: the file goes on
// past room bytes, which *size holds.
int read_whole(int fd, char* buffer, std::size_t room, std::size_t* size);

// One read of a whole file (its first read_room bytes when it is longer),
// and the version it holds: the new text of a whole redo record, the old
// text before one cut short, or the bytes themselves.
struct stable_read {
  std::string_view file;
  bool longer = false;       // the file goes on past read_room
  bool read_failed = false;  // a read error ended it where it came
  redo_record redo;
  std::string_view version;
};

// Reads fd from its start between two fstats, into a buffer of the
// module's own. 0: *out holds what was read; 1: a read error (errno); -1:
// the file changed as it was read.
int read_stable(int fd, stable_read* out);

// read_stable, tried again while the file changes, until the deadline. 0
// or 1 as read_stable; read_not_in_time: it kept changing.
int read_until(int fd, const settings_deadline& deadline, stable_read* out);

// How long a reader waits before it reads a changing file again, and a
// writer before it tries the lock again.
inline constexpr long retry_pause_nanoseconds = 2000000;

// "NAME: Still being rewritten by another process after 5 seconds".
void report_not_read_in_time(const char* name);

// The piece of text that starts at *at, cut as read_settings_piece cuts a
// file; *at moves past it.
std::string_view next_piece(std::string_view text, std::size_t* at);

// DAY, TOTAL and REC of text as read_state reads them, and with names the
// keys of state_name_keys.
void observe(std::string_view text, stored_state* state, stored_names* names);

// Reads on from in to the first piece that holds key. 0: found, *piece views
// it in line. 1: no piece holds it, or a read error.
[[nodiscard]] int find_key(std::FILE* in, const char* key,
                           char (&line)[line_size], std::string_view* piece);

// Finds key in the open settings file and stores the number its line gives
// (see scan_int_value). 0: a line holds the key (value untouched when it
// gives no number). 1: no line holds it; value untouched. Writes nothing.
[[nodiscard]] int read_int_key(std::FILE* in, const char* key,
                               std::int32_t* value);

// Finds key in the open settings file and stores the name its line gives
// (see scan_str_value), cut to value's room. 0: a line holds the key (value
// untouched when it gives none). 1: no line holds it; value untouched.
// Writes nothing.
template <std::size_t N>
[[nodiscard]] int read_name_key(std::FILE* in, const char* key,
                                char (&value)[N]) {
  char line[line_size];
  std::string_view piece;
  if (find_key(in, key, line, &piece) != 0) return 1;
  std::string_view name;
  if (scan_str_value(piece, std::strlen(key), &name)) {
    (void)copy_text(value, name);
  }
  return 0;
}

// write_int_key for a name written as text: 1 also when "KEY=value" would
// pass 99 characters.
[[nodiscard]] int write_name_key(
    const char* name, const char* key, const char* value,
    const settings_deadline& deadline = settings_deadline::from_now());

// The system calls by which an update takes its lock and changes the file.
// Tests put a failing one in place to see what each failure leaves; the
// update uses nothing else to change the file.
struct update_calls {
  int (*flock)(int fd, int operation);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  ssize_t (*pwrite)(int fd, const void* data, std::size_t size, off_t at);
  ssize_t (*pwritev)(int fd, const iovec* parts, int count, off_t at);
  int (*fdatasync)(int fd);
  int (*ftruncate)(int fd, off_t size);
};

// The calls of every update: the system's own, until a test changes them.
update_calls& calls();

}  // namespace settings_internal
