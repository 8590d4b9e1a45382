// The settings file's bytes as every reader takes them: one whole version,
// read between two fstats that agree, with the redo record of an update in
// progress (settings_internal.h) read for the version it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "settings_internal.h"

namespace settings_internal {
namespace {

inline constexpr char msg_not_read_in_time[] =
    "%s: Still being rewritten by another process after %d seconds\n";

// A record's first bytes: a zero ends the key of the line it continues, so
// the record never changes what a reader finds before it.
inline constexpr char redo_magic[16] = "\0tamro-redo-1\0";
inline constexpr std::size_t magic_size = sizeof redo_magic;
// The fields after the magic, 8 bytes each: old size, new size, the new
// text's sum and the sum of all that comes before it.
inline constexpr std::size_t field_size = 8;
inline constexpr std::size_t field_count = 4;
static_assert(magic_size + field_size * field_count <= redo_header_size);

std::uint64_t field(const char* header, std::size_t i) {
  std::uint64_t value = 0;
  std::memcpy(&value, header + magic_size + field_size * i, sizeof value);
  return value;
}

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// read_whole of a file that has no offsets (a pipe, a terminal): read on
// as it comes, at most room bytes.
int read_stream(int fd, char* buffer, std::size_t room, std::size_t* size) {
  while (*size < room) {
    const ssize_t n = read(fd, buffer + *size, room - *size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) return 0;
    *size += static_cast<std::size_t>(n);
  }
  return 2;
}

}  // namespace

std::size_t redo_offset(std::size_t old_size, std::size_t new_size) {
  const std::size_t past = old_size > new_size ? old_size : new_size;
  return (past + redo_header_size - 1) / redo_header_size * redo_header_size;
}

void make_redo_header(std::size_t old_size, std::string_view new_text,
                      char (&out)[redo_header_size]) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, redo_magic, magic_size);
  const std::uint64_t fields[field_count - 1] = {old_size, new_text.size(),
                                                 fnv1a_sum(new_text)};
  std::memcpy(out + magic_size, fields, sizeof fields);
  const std::uint64_t own =
      fnv1a_sum(std::string_view(out, magic_size + sizeof fields));
  std::memcpy(out + magic_size + sizeof fields, &own, sizeof own);
}

redo_record find_redo(std::string_view file) {
  redo_record found;
  for (std::size_t at = 0; at + redo_header_size <= file.size();
       at += redo_header_size) {
    const char* header = file.data() + at;
    if (std::memcmp(header, redo_magic, magic_size) != 0) continue;
    const std::uint64_t old_size = field(header, 0);
    const std::uint64_t new_size = field(header, 1);
    const std::string_view summed(header,
                                  magic_size + field_size * (field_count - 1));
    if (field(header, 3) != fnv1a_sum(summed) || old_size > file.size() ||
        new_size >= new_text_size || redo_offset(old_size, new_size) != at) {
      continue;
    }
    found.present = true;
    found.old_size = old_size;
    const std::size_t text_at = at + redo_header_size;
    if (file.size() - text_at >= new_size) {
      const std::string_view text(file.data() + text_at, new_size);
      found.complete = fnv1a_sum(text) == field(header, 2);
      if (found.complete) found.new_text = text;
    }
    return found;
  }
  return found;
}

int read_whole(int fd, char* buffer, std::size_t room, std::size_t* size) {
  *size = 0;
  while (*size < room) {
    const ssize_t n =
        pread(fd, buffer + *size, room - *size, static_cast<off_t>(*size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ESPIPE) return read_stream(fd, buffer, room, size);
    if (n < 0) return 1;
    if (n == 0) return 0;
    *size += static_cast<std::size_t>(n);
  }
  // One byte more tells a file of exactly room bytes from a longer one.
  char more = 0;
  ssize_t n = 0;
  do {
    n = pread(fd, &more, 1, static_cast<off_t>(room));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return 1;
  return n == 0 ? 0 : 2;
}

int read_stable(int fd, stable_read* out) {
  static char bytes[read_room];
  struct stat before;
  struct stat after;
  std::size_t size = 0;
  if (fstat(fd, &before) != 0) return 1;
  // A read error ends the file where it came, as the end of the file would.
  const int read = read_whole(fd, bytes, sizeof bytes, &size);
  // A look that fails after the read cannot tell that nothing changed.
  if (fstat(fd, &after) != 0 || !same_version(before, after)) return -1;
  out->file = std::string_view(bytes, size);
  out->longer = read == 2;
  out->read_failed = read == 1;
  // No update makes a file this long, nor one it cannot read whole, so
  // such a file holds no redo record.
  out->redo = read != 0 ? redo_record{} : find_redo(out->file);
  out->version = !out->redo.present   ? out->file
                 : out->redo.complete ? out->redo.new_text
                                      : out->file.substr(0, out->redo.old_size);
  return 0;
}

int read_until(int fd, const settings_deadline& deadline, stable_read* out) {
  for (;;) {
    const int read = read_stable(fd, out);
    if (read >= 0) return read;
    if (deadline.is_past()) return read_not_in_time;
    const timespec pause{0, retry_pause_nanoseconds};
    nanosleep(&pause, nullptr);
  }
}

void report_not_read_in_time(const char* name) {
  std::fprintf(stderr, msg_not_read_in_time, name, settings_wait_seconds);
}

}  // namespace settings_internal

int read_version(int fd, const settings_deadline& deadline,
                 settings_version* version) {
  *version = settings_version{};
  settings_internal::stable_read read;
  const int result = settings_internal::read_until(fd, deadline, &read);
  if (result != 0) return result;
  version->update_cut_short = read.redo.present;
  version->read_in_part = read.longer;
  // The stream reads the version where it lies, in the module's buffer.
  version->in = fmemopen(const_cast<char*>(read.version.data()),
                         read.version.size(), "r");
  return version->in != nullptr ? 0 : 1;
}

settings_deadline settings_deadline::from_now() {
  settings_deadline deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline.at_);
  deadline.at_.tv_sec += settings_wait_seconds;
  return deadline;
}

bool settings_deadline::is_past() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > at_.tv_sec ||
         (now.tv_sec == at_.tv_sec && now.tv_nsec >= at_.tv_nsec);
}
