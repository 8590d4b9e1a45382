#include "settings.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

inline constexpr char msg_still_locked[] =
    "%s: Still locked by another process after %d seconds\n";
inline constexpr std::size_t new_text_limit = new_text_size - 1;
// How long a run waits for the lock on the settings file, and how long it
// sleeps between tries. Another run holds it only for one update.
inline constexpr int lock_wait_seconds = 5;
inline constexpr long lock_poll_nanoseconds = 2000000;
// Room for the names and for one value of a file's extended attributes; a
// file with more is rewritten in place.
inline constexpr std::size_t xattr_room = 4096;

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

// Makes sure that size bytes can be written into fd from its start before
// any is: a write that stopped at a file size limit or on a full disk would
// leave the file torn. 0: room made; 1: errno tells why not.
int make_room(int fd, std::size_t size) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    errno = EFBIG;
    return 1;
  }
  // Reserve the blocks without changing the size, so that a reader never
  // sees the old text followed by zeros.
  if (size > 0 &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return 1;
  }
  return 0;
}

// Rewrites the open file in place and cuts it after the new text: for a
// file that no new file can stand in for. The lock keeps other runs out
// from the first write to the cut.
int rewrite_in_place(std::FILE* file, const char* text, std::size_t size) {
  if (make_room(fileno(file), size) != 0) return 1;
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

bool is_past(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Takes lock (LOCK_SH or LOCK_EX) on fd, trying again until the deadline.
// 0: locked, or the file system keeps no locks (the run goes on as it
// would without them); 1: another process still held it at the deadline.
int lock_until(int fd, int lock, const timespec& deadline) {
  for (;;) {
    if (flock(fd, lock | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;
    if (is_past(deadline)) return 1;
    const timespec pause{0, lock_poll_nanoseconds};
    nanosleep(&pause, nullptr);
  }
}

enum class open_status { opened, cannot_open, still_locked };

// Opens the named file with mode ("r" or "r+") and locks it. Another run
// may have renamed a new file into the name before the lock was ours; the
// name must lead to the locked file, or it is opened again. cannot_open
// leaves fopen's errno.
open_status open_locked(const char* name, const char* mode, int lock,
                        std::FILE** file) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += lock_wait_seconds;
  for (;;) {
    std::FILE* f = std::fopen(name, mode);
    if (f == nullptr) return open_status::cannot_open;
    if (lock_until(fileno(f), lock, deadline) != 0) {
      std::fclose(f);
      return open_status::still_locked;
    }
    struct stat held;
    struct stat named;
    if (fstat(fileno(f), &held) != 0 || stat(name, &named) != 0 ||
        (held.st_dev == named.st_dev && held.st_ino == named.st_ino)) {
      *file = f;
      return open_status::opened;
    }
    std::fclose(f);
    if (is_past(deadline)) return open_status::still_locked;
  }
}

void report_still_locked(const char* name) {
  std::fprintf(stderr, msg_still_locked, name, lock_wait_seconds);
}

// open_locked with the failure reported. 0: *file is open and locked.
int open_reported(const char* name, const char* mode, int lock,
                  std::FILE** file) {
  switch (open_locked(name, mode, lock, file)) {
    case open_status::opened:
      return 0;
    case open_status::cannot_open:
      report_file_error(name);
      return 1;
    case open_status::still_locked:
      report_still_locked(name);
      return 1;
  }
  return 1;
}

// Open for update and locked for this run alone.
int open_for_update(const char* name, std::FILE** file) {
  return open_reported(name, "r+", LOCK_EX, file);
}

// The temporary file of the update in progress, for the signal handler.
char temp_path[PATH_MAX];
volatile std::sig_atomic_t temp_exists = 0;
constexpr int update_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction saved_actions[std::size(update_signals)];
bool caught[std::size(update_signals)];

sigset_t update_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : update_signals) sigaddset(&set, signal);
  return set;
}

// A signal that ends the run during an update takes the temporary file
// with it; the run then ends as the signal would have ended it.
void remove_temp_and_end(int signal) {
  if (temp_exists != 0) ::unlink(temp_path);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);  // delivered when the handler returns
}

// Catches the update's signals where they have their default action; one
// that is ignored stays ignored.
void catch_update_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temp_and_end;
  action.sa_mask = update_signal_set();
  for (std::size_t i = 0; i < std::size(update_signals); ++i) {
    caught[i] = sigaction(update_signals[i], nullptr, &saved_actions[i]) == 0 &&
                (saved_actions[i].sa_flags & SA_SIGINFO) == 0 &&
                saved_actions[i].sa_handler == SIG_DFL &&
                sigaction(update_signals[i], &action, nullptr) == 0;
  }
}

void release_update_signals() {
  for (std::size_t i = 0; i < std::size(update_signals); ++i) {
    if (caught[i]) sigaction(update_signals[i], &saved_actions[i], nullptr);
  }
}

// Holds the update's signals back while it lives: a step that one must not
// cut in two (making the temporary file and noting it, the rename, the
// rewrite in place). A signal that came meanwhile acts when it ends.
class held_signals {
 public:
  held_signals() {
    const sigset_t set = update_signal_set();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~held_signals() {
    const int error = errno;
    sigprocmask(SIG_SETMASK, &old_, nullptr);
    errno = error;
  }
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;

 private:
  sigset_t old_;
};

// The names of fd's extended attributes, each ending in '\0', into list:
// their total size, 0 where the file system keeps none, -1 when they do not
// fit or cannot be read.
ssize_t list_xattrs(int fd, char (&list)[xattr_room]) {
  const ssize_t size = flistxattr(fd, list, sizeof list);
  if (size < 0 && errno == ENOTSUP) return 0;
  return size;
}

bool is_listed(const char* list, ssize_t size, const char* name) {
  for (const char* at = list; at < list + size; at += std::strlen(at) + 1) {
    if (std::strcmp(at, name) == 0) return true;
  }
  return false;
}

// Gives fd the extended attributes of old_fd, and only those; an ACL is
// one of them. false when one cannot be read, set or removed.
bool copy_xattrs(int old_fd, int fd) {
  static char old_names[xattr_room];
  static char new_names[xattr_room];
  static char value[xattr_room];
  static char present[xattr_room];
  const ssize_t old_size = list_xattrs(old_fd, old_names);
  const ssize_t new_size = list_xattrs(fd, new_names);
  if (old_size < 0 || new_size < 0) return false;
  for (const char* name = old_names; name < old_names + old_size;
       name += std::strlen(name) + 1) {
    const ssize_t size = fgetxattr(old_fd, name, value, sizeof value);
    if (size < 0) return false;
    // A new file may have some already (a security label): set only what
    // differs, which the user may not be allowed to set.
    const ssize_t has = fgetxattr(fd, name, present, sizeof present);
    if (has == size &&
        std::memcmp(value, present, static_cast<std::size_t>(size)) == 0) {
      continue;
    }
    if (fsetxattr(fd, name, value, static_cast<std::size_t>(size), 0) != 0) {
      return false;
    }
  }
  for (const char* name = new_names; name < new_names + new_size;
       name += std::strlen(name) + 1) {
    if (!is_listed(old_names, old_size, name) && fremovexattr(fd, name) != 0) {
      return false;
    }
  }
  return true;
}

// Gives the new file fd what the old one has: owner (only root can give a
// file away), group (where the user may), mode bits, ACL and extended
// attributes. false when it cannot keep them all.
bool keep_attributes(int old_fd, const struct stat& old, int fd) {
  struct stat made;
  if (fstat(fd, &made) != 0) return false;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    const uid_t owner =
        made.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    if (fchown(fd, owner, old.st_gid) != 0) return false;
  }
  // After the owner, which clears the set-id bits.
  if (fchmod(fd, old.st_mode & 07777) != 0) return false;
  if (!copy_xattrs(old_fd, fd)) return false;
  return fstat(fd, &made) == 0 && made.st_uid == old.st_uid &&
         made.st_gid == old.st_gid &&
         (made.st_mode & 07777) == (old.st_mode & 07777);
}

// Whether rename failed because the name cannot be replaced at all: a
// mount point, a file from another file system bound there, a sticky
// folder, a file system without rename.
bool is_unreplaceable_name(int error) {
  return error == EBUSY || error == EXDEV || error == EPERM ||
         error == EACCES || error == EROFS || error == ENOSYS ||
         error == ENOTSUP;
}

// Replaces the file at target, which old_fd holds open, by a new one
// holding text. The new file is made beside it, given the old one's
// attributes, synced and renamed over it, so the old content stays whole
// until the new is whole. -1: no new file can take the old one's place
// there, nothing changed; 0: done; 1: failed, errno tells why, nothing
// changed.
int replace_file(int old_fd, const char* target, const char* text,
                 std::size_t size) {
  struct stat old;
  if (fstat(old_fd, &old) != 0) return 1;
  // A second link would keep the old content.
  if (old.st_nlink != 1) return -1;
  if (old.st_uid != geteuid() && geteuid() != 0) return -1;
  char dir[PATH_MAX];
  folder_of(target, dir);
  const int n =
      std::snprintf(temp_path, sizeof temp_path, "%s.tamro-XXXXXX", dir);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof temp_path) return -1;
  int fd = -1;
  {
    held_signals held;
    fd = mkstemp(temp_path);
    temp_exists = fd >= 0 ? 1 : 0;
  }
  // Only a folder that refuses new files sends us back to rewriting in
  // place; a full disk must not, as it could tear the old file too.
  if (fd < 0) {
    return errno == EACCES || errno == EPERM || errno == EROFS ? -1 : 1;
  }

  const bool kept = keep_attributes(old_fd, old, fd);
  int error = 0;
  if (kept && write_all(fd, text, size) != 0) error = errno;
  if (kept && error == 0 && fdatasync(fd) != 0) error = errno;
  if (::close(fd) != 0 && kept && error == 0) error = errno;
  int rename_error = 0;
  {
    held_signals held;
    if (kept && error == 0 && std::rename(temp_path, target) != 0) {
      rename_error = errno;
    }
    if (!kept || error != 0 || rename_error != 0) ::unlink(temp_path);
    temp_exists = 0;
  }
  if (!kept || is_unreplaceable_name(rename_error)) return -1;
  if (error == 0) error = rename_error;
  errno = error;
  return error == 0 ? 0 : 1;
}

// Puts the new text into the named file, which old_file holds open for
// update and locked. 0: done. 1: not done, errno tells why, the file keeps
// its old content.
int put_new_text(std::FILE* old_file, const char* name, const char* text,
                 std::size_t size) {
  // Replace a link's target, not the link.
  char target[PATH_MAX];
  if (realpath(name, target) == nullptr) (void)copy_text(target, name);
  catch_update_signals();
  int result = replace_file(fileno(old_file), target, text, size);
  const int error = errno;
  release_update_signals();
  errno = error;
  if (result < 0) {
    held_signals held;
    result = rewrite_in_place(old_file, text, size);
  }
  return result;
}

// put_new_text with its failure reported.
int commit_new_text(std::FILE* old_file, const char* name, const char* text,
                    std::size_t size) {
  const int result = put_new_text(old_file, name, text, size);
  if (result != 0) report_file_error(name);
  return result;
}

// What the first line that holds key gives, as read_int_key reads it.
void observe_key(std::FILE* in, const char* key, stored_int* out) {
  *out = stored_int{};
  std::rewind(in);
  char line[line_size];
  std::string_view piece;
  if (find_key(in, key, line, &piece) != 0) return;
  out->found = true;
  out->has_value = scan_int_value(piece, std::strlen(key), &out->value);
}

void observe_state(std::FILE* in, stored_state* state) {
  observe_key(in, key_day, &state->day);
  observe_key(in, key_total, &state->total);
  observe_key(in, key_rec, &state->rec);
}

// What the first line that holds each name key gives.
void observe_names(std::FILE* in, stored_names* names) {
  for (std::size_t i = 0; i < std::size(state_name_keys); ++i) {
    stored_name& out = names->names[i];
    std::rewind(in);
    out.found = read_name_key(in, state_name_keys[i], out.value) == 0;
  }
}

// Reports each of DAY, TOTAL and REC that no line holds, in that order.
// 0: none is missing.
int report_missing_state(const stored_state& state) {
  const struct {
    const char* key;
    bool found;
  } keys[] = {{key_day, state.day.found},
              {key_total, state.total.found},
              {key_rec, state.rec.found}};
  int result = 0;
  for (const auto& item : keys) {
    if (item.found) continue;
    std::fprintf(stderr, msg_unknown_key, item.key);
    result = 1;
  }
  return result;
}

bool is_same(const stored_int& a, const stored_int& b) {
  return a.found == b.found && a.has_value == b.has_value &&
         (!a.has_value || a.value == b.value);
}

// Adds to the new text what piece becomes in it. 1: as build_new_text.
int add_piece(std::string_view piece, const char* key, const char* type,
              const void* value, char (&text)[new_text_size], std::size_t* size,
              bool* changed) {
  if (!holds_key(piece, key)) {
    return append(text, size, piece.data(), piece.size());
  }
  char replacement[line_size];
  std::size_t replacement_size = 0;
  if (make_replacement(key, type, value, replacement, &replacement_size) != 0) {
    return 1;
  }
  if (std::string_view(replacement, replacement_size) != piece) {
    *changed = true;
  }
  return append(text, size, replacement, replacement_size);
}

// build_new_text over a text in memory, read in the same pieces as a file.
int build_from_text(std::string_view old, const char* key, const char* type,
                    const void* value, char (&text)[new_text_size],
                    std::size_t* size, bool* changed) {
  *size = 0;
  *changed = false;
  text[0] = '\0';
  std::size_t at = 0;
  while (at < old.size()) {
    std::size_t n =
        old.size() - at < line_size - 1 ? old.size() - at : line_size - 1;
    const void* line_end = std::memchr(old.data() + at, '\n', n);
    if (line_end != nullptr) {
      n = static_cast<std::size_t>(static_cast<const char*>(line_end) -
                                   (old.data() + at)) +
          1;
    }
    if (add_piece(std::string_view(old.data() + at, n), key, type, value, text,
                  size, changed) != 0) {
      return 1;
    }
    at += n;
  }
  return 0;
}

}  // namespace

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
  // The key is cut from the piece as a C string, so a zero byte ends it
  // there, just as it ends a value.
  const std::size_t zero = piece.find('\0');
  if (zero != std::string_view::npos)
    piece = std::string_view(piece.data(), zero);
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

int read_state(const char* name, stored_state* state, stored_names* names) {
  *state = stored_state{};
  if (names != nullptr) *names = stored_names{};
  std::FILE* in = nullptr;
  switch (open_locked(name, "r", LOCK_SH, &in)) {
    case open_status::opened:
      break;
    case open_status::cannot_open: {
      // As three reads of one key each would report it.
      const int error = errno;
      for (int i = 0; i < 3; ++i) report_file_error(name, error);
      if (names != nullptr) names->open_error = error;
      return 1;
    }
    case open_status::still_locked:
      report_still_locked(name);
      if (names != nullptr) names->still_locked = true;
      return 1;
  }
  observe_state(in, state);
  if (names != nullptr) observe_names(in, names);
  std::fclose(in);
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
  if (names.still_locked) {
    report_still_locked(name);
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

int build_new_text(std::FILE* in, const char* key, const char* type,
                   const void* value, char (&text)[new_text_size],
                   std::size_t* size, bool* changed) {
  *size = 0;
  *changed = false;
  text[0] = '\0';
  char line[line_size];
  std::size_t line_length = 0;
  while (read_settings_piece(in, line, &line_length) == 0) {
    if (add_piece(std::string_view(line, line_length), key, type, value, text,
                  size, changed) != 0) {
      return 1;
    }
  }
  return std::ferror(in) ? 1 : 0;
}

int write_ini(const char* name, const char* key, const char* type,
              const void* value) {
  std::FILE* file = nullptr;
  if (open_for_update(name, &file) != 0) return 1;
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

int update_state(const char* name, const stored_state& seen, std::int32_t day,
                 std::int32_t total, std::int32_t rec) {
  std::FILE* file = nullptr;
  if (open_for_update(name, &file) != 0) return 1;
  stored_state now;
  observe_state(file, &now);
  if (!is_same(now.day, seen.day) || !is_same(now.total, seen.total) ||
      !is_same(now.rec, seen.rec)) {
    // Another run stored its state after this one read it: that state
    // stands, and this run's would move it back.
    std::fclose(file);
    return 0;
  }
  std::rewind(file);
  // Each key's update reads the text that the one before it left, in the
  // same pieces as it would read it from the file.
  static char texts[3][new_text_size];
  std::size_t sizes[3] = {};
  bool changed_at[3] = {};
  if (build_new_text(file, key_day, type_int, &day, texts[0], &sizes[0],
                     &changed_at[0]) != 0) {
    std::fclose(file);
    return 1;
  }
  const struct {
    const char* key;
    std::int32_t value;
  } later[] = {{key_total, total}, {key_rec, rec}};
  int last = 0;  // the text of the last key built
  int failed = 0;
  for (const auto& item : later) {
    if (build_from_text(std::string_view(texts[last], sizes[last]), item.key,
                        type_int, &item.value, texts[last + 1],
                        &sizes[last + 1], &changed_at[last + 1]) != 0) {
      // The keys before it are stored, as separate updates would store them.
      failed = 1;
      break;
    }
    ++last;
  }
  int last_changed = -1;
  for (int i = 0; i <= last; ++i) {
    if (changed_at[i]) last_changed = i;
  }
  int result = 0;
  if (last_changed >= 0 &&
      put_new_text(file, name, texts[last], sizes[last]) != 0) {
    // A write that fails for the whole update (a file size limit, a full
    // disk) may pass for the keys before the one that changed last: store
    // them as separate updates would, up to the first that fails.
    int error = errno;
    for (int i = 0; i < last_changed; ++i) {
      if (!changed_at[i]) continue;
      if (put_new_text(file, name, texts[i], sizes[i]) != 0) {
        error = errno;
        break;
      }
    }
    errno = error;
    report_file_error(name);
    result = 1;
  }
  const bool changed = last_changed >= 0;
  if (std::fclose(file) != 0 && result == 0 && changed) {
    report_file_error(name);
    result = 1;
  }
  return result != 0 || failed != 0 ? 1 : 0;
}
