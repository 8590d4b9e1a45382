#include "settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace settings_internal {
namespace {

inline constexpr char msg_not_read_in_time[] =
    "%s: Still being rewritten by another process after %d seconds\n";
inline constexpr long retry_pause_nanoseconds = 2000000;

// A record's first bytes: a zero ends the key of the line it continues, so
// the record never changes what a reader finds before it.
inline constexpr char redo_magic[16] = "\0tamro-redo-1\0";
inline constexpr std::size_t magic_size = sizeof redo_magic;
// The fields after the magic: old size, new size, the new text's sum and
// the sum of all that comes before it.
inline constexpr std::size_t field_count = 4;

std::uint64_t sum_of(std::string_view bytes) {
  std::uint64_t sum = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (const char c : bytes) {
    sum ^= static_cast<unsigned char>(c);
    sum *= 1099511628211ull;
  }
  return sum;
}

std::uint64_t field(const char* header, std::size_t i) {
  std::uint64_t value = 0;
  std::memcpy(&value, header + magic_size + 8 * i, sizeof value);
  return value;
}

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The bytes of the version that the last open_version read.
char version_bytes[file_room];

// Reads the open file whole while it stays the same version. 0: read,
// *view holds the version; 1: changed as it was read; -1: too long for
// the room (it is then read as a stream).
int read_stable(std::FILE* file, std::string_view* view) {
  static char bytes[file_room];
  const int fd = fileno(file);
  struct stat before;
  struct stat after;
  std::size_t size = 0;
  if (fstat(fd, &before) != 0) return -1;
  if (read_whole(fd, bytes, sizeof bytes, &size) != 0) return -1;
  if (fstat(fd, &after) != 0 || !same_version(before, after)) return 1;
  const std::string_view version = version_of(std::string_view(bytes, size));
  std::memcpy(version_bytes, version.data(), version.size());
  *view = std::string_view(version_bytes, version.size());
  return 0;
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
                                                 sum_of(new_text)};
  std::memcpy(out + magic_size, fields, sizeof fields);
  const std::uint64_t own =
      sum_of(std::string_view(out, magic_size + sizeof fields));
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
    if (field(header, 3) !=
            sum_of(std::string_view(header, magic_size + 8 * 3)) ||
        old_size > file.size() || new_size >= new_text_size ||
        redo_offset(old_size, new_size) != at) {
      continue;
    }
    found.present = true;
    found.old_size = old_size;
    const std::size_t text_at = at + redo_header_size;
    if (file.size() - text_at >= new_size) {
      const std::string_view text(file.data() + text_at, new_size);
      found.complete = sum_of(text) == field(header, 2);
      if (found.complete) found.new_text = text;
    }
    return found;
  }
  return found;
}

std::string_view version_of(std::string_view file) {
  const redo_record redo = find_redo(file);
  if (!redo.present) return file;
  if (redo.complete) return redo.new_text;
  return file.substr(0, redo.old_size);
}

int read_whole(int fd, char* buffer, std::size_t room, std::size_t* size) {
  *size = 0;
  for (;;) {
    const ssize_t n =
        pread(fd, buffer + *size, room - *size, static_cast<off_t>(*size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (n == 0) return 0;
    *size += static_cast<std::size_t>(n);
    if (*size == room) return 1;
  }
}

open_status open_version(const char* name, const settings_deadline& deadline,
                         std::FILE** file) {
  for (;;) {
    std::FILE* f = std::fopen(name, "r");
    if (f == nullptr) return open_status::cannot_open;
    std::string_view view;
    const int read = read_stable(f, &view);
    if (read < 0) {
      // A long file, or one that is no regular file: read as it comes.
      std::rewind(f);
      *file = f;
      return open_status::opened;
    }
    std::fclose(f);
    if (read == 0) {
      *file = fmemopen(version_bytes, view.size(), "r");
      return *file != nullptr ? open_status::opened : open_status::cannot_open;
    }
    if (deadline.is_past()) return open_status::not_in_time;
    const timespec pause{0, retry_pause_nanoseconds};
    nanosleep(&pause, nullptr);
  }
}

void report_not_read_in_time(const char* name) {
  std::fprintf(stderr, msg_not_read_in_time, name, settings_wait_seconds);
}

}  // namespace settings_internal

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
