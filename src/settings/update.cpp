// The update of the settings file: the new text built in memory, the
// writers' lock, the new file renamed over the old one, and the rewrite in
// place behind a redo record (settings_file.h).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "settings.h"
#include "settings_file.h"

namespace {

using settings_internal::file_room;
using settings_internal::redo_header_size;

inline constexpr char msg_still_locked[] =
    "%s: Still locked by another process after %d seconds\n";
inline constexpr std::size_t new_text_limit = new_text_size - 1;
// The writers' lock: an extended attribute that only those who may write
// the file can set, naming the run that holds it.
inline constexpr char writers_lock[] = "user.tamro.update";
// The claims of runs that take over a lock whose run has ended; every
// attribute of tamro's own begins with "user.tamro.", and no new file
// copies one.
inline constexpr char writers_claim_prefix[] = "user.tamro.claim";
inline constexpr char own_attributes[] = "user.tamro.";
inline constexpr long lock_poll_nanoseconds = 2000000;
// Room for the names and for one value of a file's extended attributes; a
// file with more is rewritten in place.
inline constexpr std::size_t xattr_room = 4096;
// A new file is named ".tamro-NAME-XXXXXX" beside the settings file NAME
// (cut to leave room for the rest) for the instant between its link and its
// rename.
inline constexpr char temp_prefix[] = ".tamro-";
inline constexpr std::size_t temp_base_room = 200;
inline constexpr std::size_t temp_random = 6;

// ---------------------------------------------------------------- new text

// The pieces of a text in memory, cut as read_settings_piece cuts a file.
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

// Appends bytes to the new text. 1: it would pass the 4000-character limit.
int append(char (&text)[new_text_size], std::size_t* size,
           std::string_view data) {
  if (data.size() > new_text_limit - *size) return 1;
  std::memcpy(text + *size, data.data(), data.size());
  *size += data.size();
  text[*size] = '\0';
  return 0;
}

// The replacement line "KEY=value\n" of a piece that holds the key. 1: it
// would pass 99 characters.
int make_replacement(const char* key, std::string_view shown,
                     char (&line)[line_size], std::size_t* size) {
  const std::size_t key_size = std::strlen(key);
  if (key_size + 1 + shown.size() + 1 > line_size - 1) return 1;
  std::memcpy(line, key, key_size);
  line[key_size] = '=';
  std::memcpy(line + key_size + 1, shown.data(), shown.size());
  *size = key_size + 1 + shown.size() + 1;
  line[*size - 1] = '\n';
  line[*size] = '\0';
  return 0;
}

// A number as "%d" writes it.
struct int_text {
  explicit int_text(std::int32_t value) {
    size = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  }
  std::string_view view() const { return {digits, size}; }
  char digits[12];
  std::size_t size = 0;
};

// Adds to the new text what piece becomes in it. 1: as build_new_text.
int add_piece(std::string_view piece, const char* key, std::string_view shown,
              char (&text)[new_text_size], std::size_t* size, bool* changed) {
  if (!holds_key(piece, key)) return append(text, size, piece);
  char replacement[line_size];
  std::size_t replacement_size = 0;
  if (make_replacement(key, shown, replacement, &replacement_size) != 0) {
    return 1;
  }
  const std::string_view line(replacement, replacement_size);
  if (line != piece) *changed = true;
  return append(text, size, line);
}

// The new text of old with every piece that holds key set to shown.
int build_from_text(std::string_view old, const char* key,
                    std::string_view shown, char (&text)[new_text_size],
                    std::size_t* size, bool* changed) {
  *size = 0;
  *changed = false;
  text[0] = '\0';
  for (std::size_t at = 0; at < old.size();) {
    if (add_piece(next_piece(old, &at), key, shown, text, size, changed) != 0) {
      return 1;
    }
  }
  return 0;
}

// What the first piece of text that holds key gives, as read_state reads it.
stored_int observe_key(std::string_view text, const char* key) {
  stored_int out;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view piece = next_piece(text, &at);
    if (!holds_key(piece, key)) continue;
    out.found = true;
    out.has_value = scan_int_value(piece, std::strlen(key), &out.value);
    break;
  }
  return out;
}

bool is_same(const stored_int& a, const stored_int& b) {
  return a.found == b.found && a.has_value == b.has_value &&
         (!a.has_value || a.value == b.value);
}

bool holds_state(std::string_view text, const stored_state& seen) {
  return is_same(observe_key(text, key_day), seen.day) &&
         is_same(observe_key(text, key_total), seen.total) &&
         is_same(observe_key(text, key_rec), seen.rec);
}

// Whether every piece of text that holds key is already "KEY=shown\n", as
// an update would write it, so that setting key to shown changes nothing.
bool holds_as_written(std::string_view text, const char* key,
                      std::string_view shown) {
  char line[line_size];
  std::size_t size = 0;
  if (make_replacement(key, shown, line, &size) != 0) return false;
  const std::string_view written(line, size);
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view piece = next_piece(text, &at);
    if (holds_key(piece, key) && piece != written) return false;
  }
  return true;
}

// ------------------------------------------------------------ writers' lock

// This run as the lock names it: the boot, the process and its start, so
// that a lock whose run has ended can be told from a live one.
bool read_small_file(const char* path, char* text, std::size_t room) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, text, room - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  return true;
}

// The start time of process pid, field 22 of its stat; 0 when gone.
unsigned long long start_time_of(long pid) {
  char path[64];
  char stat[1024];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  if (!read_small_file(path, stat, sizeof stat)) return 0;
  const char* at = std::strrchr(stat, ')');
  // Fields 3 to 21 come between the name and the start time.
  for (int field = 2; at != nullptr && field < 22; ++field) {
    at = std::strchr(at + 1, ' ');
  }
  return at == nullptr ? 0 : std::strtoull(at + 1, nullptr, 10);
}

struct lock_token {
  char text[128] = {};
  std::size_t size = 0;
};

lock_token this_run() {
  char boot[64] = "?";
  if (read_small_file("/proc/sys/kernel/random/boot_id", boot, sizeof boot)) {
    if (char* line_end = std::strchr(boot, '\n')) *line_end = '\0';
  }
  const long pid = static_cast<long>(getpid());
  lock_token token;
  const int n = std::snprintf(token.text, sizeof token.text, "%s %ld %llu",
                              boot, pid, start_time_of(pid));
  token.size = n > 0 ? static_cast<std::size_t>(n) : 0;
  return token;
}

// Whether the run that a lock names has ended: another boot, or no such
// process, or another one of that number.
bool holder_has_ended(const lock_token& holder, const lock_token& self) {
  const char* self_pid = std::strchr(self.text, ' ');
  const char* pid_at = std::strchr(holder.text, ' ');
  if (self_pid == nullptr || pid_at == nullptr) return true;
  if (std::string_view(holder.text, pid_at - holder.text) !=
      std::string_view(self.text, self_pid - self.text)) {
    return true;
  }
  // Without the process table no run can be told to have ended.
  if (start_time_of(static_cast<long>(getpid())) == 0) return false;
  char* end = nullptr;
  const long pid = std::strtol(pid_at + 1, &end, 10);
  const unsigned long long start = std::strtoull(end, nullptr, 10);
  const unsigned long long now = start_time_of(pid);
  return now == 0 || now != start;
}

lock_token lock_holder(int fd) {
  lock_token holder;
  const ssize_t n =
      fgetxattr(fd, writers_lock, holder.text, sizeof holder.text - 1);
  holder.size = n > 0 ? static_cast<std::size_t>(n) : 0;
  holder.text[holder.size] = '\0';
  return holder;
}

// The claim of the run that takes over the lock that holder names: an
// attribute of a name of its own, which only one run can make.
void claim_name(const lock_token& holder, char (&name)[64]) {
  std::uint64_t sum = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (std::size_t i = 0; i < holder.size; ++i) {
    sum ^= static_cast<unsigned char>(holder.text[i]);
    sum *= 1099511628211ull;
  }
  std::snprintf(name, sizeof name, "%s.%016llx", writers_claim_prefix,
                static_cast<unsigned long long>(sum));
}

// Takes over a lock whose run has ended. Runs that find one take turns by
// the claim: the one that makes it looks again and replaces the lock if it
// still names the ended run, then gives the claim up. A claim whose run has
// ended too is removed for the next try.
bool take_over_ended_lock(int fd, const lock_token& self) {
  const lock_token holder = lock_holder(fd);
  if (holder.size == 0 || !holder_has_ended(holder, self)) return false;
  char claim[64];
  claim_name(holder, claim);
  if (fsetxattr(fd, claim, self.text, self.size, XATTR_CREATE) != 0) {
    lock_token claimer;
    const ssize_t n =
        fgetxattr(fd, claim, claimer.text, sizeof claimer.text - 1);
    claimer.size = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n > 0 && holder_has_ended(claimer, self)) fremovexattr(fd, claim);
    return false;
  }
  const lock_token now = lock_holder(fd);
  const bool taken =
      std::string_view(now.text, now.size) ==
          std::string_view(holder.text, holder.size) &&
      fsetxattr(fd, writers_lock, self.text, self.size, XATTR_REPLACE) == 0;
  fremovexattr(fd, claim);
  return taken;
}

enum class lock_kind { none, attribute, file_lock };
enum class lock_result { held, not_in_time, failed };

void pause_a_little() {
  const timespec pause{0, lock_poll_nanoseconds};
  nanosleep(&pause, nullptr);
}

// Where the file system keeps no extended attributes: an exclusive flock
// on the file itself, which any reader could also take.
lock_result lock_file_until(int fd, const settings_deadline& deadline) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_result::held;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return lock_result::held;  // no locks here
    if (deadline.is_past()) return lock_result::not_in_time;
    pause_a_little();
  }
}

// Takes the writers' lock of the file that fd holds open for writing,
// trying again until the deadline.
lock_result lock_writers(int fd, const settings_deadline& deadline,
                         lock_kind* kind) {
  const lock_token self = this_run();
  for (;;) {
    if (fsetxattr(fd, writers_lock, self.text, self.size, XATTR_CREATE) == 0) {
      *kind = lock_kind::attribute;
      return lock_result::held;
    }
    const int error = errno;
    if (error == EEXIST && take_over_ended_lock(fd, self)) {
      *kind = lock_kind::attribute;
      return lock_result::held;
    }
    if (error != EEXIST && error != EINTR) {
      // No extended attributes here (or none of the user's kind).
      *kind = lock_kind::file_lock;
      return lock_file_until(fd, deadline);
    }
    if (deadline.is_past()) return lock_result::not_in_time;
    pause_a_little();
  }
}

void unlock_writers(int fd, lock_kind kind) {
  if (kind == lock_kind::attribute) fremovexattr(fd, writers_lock);
  if (kind == lock_kind::file_lock) flock(fd, LOCK_UN);
}

// ------------------------------------------------------------ temp files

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

// A signal that ends the run during an update takes a named temporary file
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
// cut in two (naming the temporary file and noting it, the rename, the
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

// The folder of path, with its final '/', and the name in it.
struct split_path {
  char dir[PATH_MAX] = {};
  const char* base = nullptr;
};

split_path split(const char* path) {
  split_path parts;
  const char* slash = std::strrchr(path, '/');
  const std::size_t n =
      slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
  (void)copy_text(parts.dir, std::string_view(path, n));
  parts.base = path + n;
  return parts;
}

// ".tamro-NAME-" for the settings file NAME.
void temp_stem(const char* base, char (&stem)[PATH_MAX]) {
  const std::size_t n = std::strlen(base);
  std::snprintf(stem, sizeof stem, "%s%.*s-", temp_prefix,
                static_cast<int>(n < temp_base_room ? n : temp_base_room),
                base);
}

// A fresh temporary name for the settings file at target into temp_path.
bool name_temp(const split_path& target) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[temp_random];
  if (getrandom(random, sizeof random, 0) != sizeof random) return false;
  char tail[temp_random + 1];
  for (std::size_t i = 0; i < temp_random; ++i) {
    tail[i] = letters[random[i] % (sizeof letters - 1)];
  }
  tail[temp_random] = '\0';
  char stem[PATH_MAX];
  temp_stem(target.base, stem);
  const int n = std::snprintf(temp_path, sizeof temp_path, "%s%s%s", target.dir,
                              stem, tail);
  return n > 0 && static_cast<std::size_t>(n) < sizeof temp_path;
}

// Removes what updates of the settings file at target that ended in mid
// course left: no other run is inside an update of it while we hold its
// writers' lock.
void remove_leftovers(const split_path& target) {
  char stem[PATH_MAX];
  temp_stem(target.base, stem);
  const std::size_t stem_size = std::strlen(stem);
  DIR* dir = opendir(target.dir[0] == '\0' ? "." : target.dir);
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() == stem_size + temp_random &&
        name.starts_with(std::string_view(stem, stem_size))) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// A new file beside the settings file. Unnamed where the file system can
// (it leaves nothing when the run is killed); named otherwise. *named tells
// which. -1: errno tells why not.
int make_temp(const split_path& target, bool* named) {
  *named = false;
  const int fd = open(target.dir[0] == '\0' ? "." : target.dir,
                      O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
                  errno != ENOENT)) {
    return fd;
  }
  *named = true;
  for (int tries = 0; tries < 100; ++tries) {
    if (!name_temp(target)) return -1;
    held_signals held;
    const int made =
        open(temp_path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    temp_exists = made >= 0 ? 1 : 0;
    if (made >= 0 || errno != EEXIST) return made;
  }
  return -1;
}

// Gives the unnamed file fd a temporary name in temp_path.
int link_temp(int fd, const split_path& target) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  for (int tries = 0; tries < 100; ++tries) {
    if (!name_temp(target)) return 1;
    if (linkat(AT_FDCWD, proc, AT_FDCWD, temp_path, AT_SYMLINK_FOLLOW) == 0 ||
        linkat(fd, "", AT_FDCWD, temp_path, AT_EMPTY_PATH) == 0) {
      temp_exists = 1;
      return 0;
    }
    if (errno != EEXIST) return 1;
  }
  return 1;
}

// ------------------------------------------------------------ attributes

// The names of fd's extended attributes, each ending in '\0', into list:
// their total size, 0 where the file system keeps none, -1 when they do not
// fit or cannot be read.
ssize_t list_xattrs(int fd, char (&list)[xattr_room]) {
  const ssize_t size = flistxattr(fd, list, sizeof list);
  if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) return 0;
  return size;
}

bool is_listed(const char* list, ssize_t size, const char* name) {
  for (const char* at = list; at < list + size; at += std::strlen(at) + 1) {
    if (std::strcmp(at, name) == 0) return true;
  }
  return false;
}

// Gives fd the extended attributes of old_fd, and only those, but tamro's
// own (the writers' lock); an ACL is one of them. false when one cannot be
// read, set or removed.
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
    if (std::string_view(name).starts_with(own_attributes)) continue;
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
    if (!is_listed(old_names, old_size, name) &&
        !std::string_view(name).starts_with(own_attributes) &&
        fremovexattr(fd, name) != 0) {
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

// ------------------------------------------------------------ writing

int pwrite_all(int fd, const char* text, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, text, size, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    text += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return 0;
}

// Makes sure that size bytes can be written into fd from its start before
// any is: a file size limit or a full disk then fails the update before it
// begins. 0: room made; 1: errno tells why not.
int make_room(int fd, std::size_t size) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    errno = EFBIG;
    return 1;
  }
  // Reserve the blocks without changing the size, so that a reader never
  // sees zeros the file does not hold.
  if (size > 0 &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return 1;
  }
  return 0;
}

// Writes text over the start of fd and cuts the file after it.
int overwrite(int fd, std::string_view text) {
  if (pwrite_all(fd, text.data(), text.size(), 0) != 0 || fdatasync(fd) != 0) {
    return 1;
  }
  return ftruncate(fd, static_cast<off_t>(text.size())) == 0 ? 0 : 1;
}

// Rewrites the file in place, which holds old_size bytes, so that a kill at
// any instant leaves a version that readers and the next update take
// whole: the redo record first, synced, then the new text, then the cut
// that takes the record away.
int rewrite_in_place(int fd, std::size_t old_size, std::string_view text) {
  const std::size_t at = settings_internal::redo_offset(old_size, text.size());
  if (make_room(fd, at + redo_header_size + text.size()) != 0) return 1;
  char header[redo_header_size];
  settings_internal::make_redo_header(old_size, text, header);
  iovec parts[] = {{header, sizeof header},
                   {const_cast<char*>(text.data()), text.size()}};
  const ssize_t n = pwritev(fd, parts, 2, static_cast<off_t>(at));
  if (n != static_cast<ssize_t>(sizeof header + text.size()) ||
      fdatasync(fd) != 0) {
    const int error =
        n >= 0 && n < static_cast<ssize_t>(sizeof header + text.size()) ? ENOSPC
                                                                        : errno;
    // Take away what was written of the record: the old text is whole.
    if (ftruncate(fd, static_cast<off_t>(old_size)) != 0) {
      // The record stays cut short: readers and the next update take the
      // old text before it.
    }
    errno = error;
    return 1;
  }
  return overwrite(fd, text);
}

// Whether the file at fd is also seen through a bind mount of that file
// alone, here or at another name: replacing the name would leave it behind.
// Field index (from 0) of a line of mountinfo, whose fields stand apart by
// single blanks; empty where the line has fewer.
std::string_view mount_field(const char* line, int index) {
  const char* start = line;
  for (int i = 0; i < index; ++i) {
    start = std::strchr(start, ' ');
    if (start == nullptr) return {};
    ++start;
  }
  const char* end = std::strchr(start, ' ');
  return {start, end != nullptr ? static_cast<std::size_t>(end - start)
                                : std::strlen(start)};
}

bool is_bound_file(const struct stat& file, const split_path& target) {
  struct stat dir;
  if (stat(target.dir[0] == '\0' ? "." : target.dir, &dir) == 0 &&
      dir.st_dev != file.st_dev) {
    return true;
  }
  static char mounts[65536];
  std::size_t size = 0;
  const int mountinfo = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (mountinfo < 0) return false;
  const bool read = settings_internal::read_whole(
                        mountinfo, mounts, sizeof mounts - 1, &size) == 0;
  close(mountinfo);
  if (!read) return false;
  mounts[size] = '\0';
  // Each line: id, parent, device, root, mount point, ... A mount of one
  // file has a root other than "/".
  for (char* line = mounts; *line != '\0';) {
    char* end = std::strchr(line, '\n');
    if (end != nullptr) *end = '\0';
    const std::string_view root = mount_field(line, 3);
    const std::string_view point = mount_field(line, 4);
    if (!root.empty() && !point.empty() && root != "/") {
      // Blanks and the like stand as \ooo.
      char decoded[PATH_MAX];
      std::size_t n = 0;
      const char* const point_end = point.data() + point.size();
      for (const char* c = point.data();
           c < point_end && n + 1 < sizeof decoded; ++c) {
        if (c[0] == '\\' && point_end - c >= 4 && c[1] >= '0' &&
            c[1] <= '3') {
          decoded[n++] = static_cast<char>((c[1] - '0') * 64 +
                                           (c[2] - '0') * 8 + (c[3] - '0'));
          c += 3;
        } else {
          decoded[n++] = *c;
        }
      }
      decoded[n] = '\0';
      struct stat bound;
      if (stat(decoded, &bound) == 0 && bound.st_dev == file.st_dev &&
          bound.st_ino == file.st_ino) {
        return true;
      }
    }
    if (end == nullptr) break;
    line = end + 1;
  }
  return false;
}

// Whether rename failed because the name cannot be replaced at all: a
// mount point, a sticky folder, a file system without rename.
bool is_unreplaceable_name(int error) {
  return error == EBUSY || error == EXDEV || error == EPERM ||
         error == EACCES || error == EROFS || error == ENOSYS ||
         error == ENOTSUP;
}

bool is_lack_of_room(int error) { return error == ENOSPC || error == EDQUOT; }

// Whether a new file can take the place of the one at fd: it would keep
// its owner, and no other name or mount would keep the old one.
bool can_replace(const struct stat& old, const split_path& target) {
  return old.st_nlink == 1 && (old.st_uid == geteuid() || geteuid() == 0) &&
         !is_bound_file(old, target);
}

// Writes the new file fd whole: attributes, text, sync. 0 or an errno.
int fill_temp(int old_fd, const struct stat& old, int fd, std::string_view text,
              bool* kept) {
  *kept = keep_attributes(old_fd, old, fd);
  if (!*kept) return 0;
  if (pwrite_all(fd, text.data(), text.size(), 0) != 0) return errno;
  return fdatasync(fd) != 0 ? errno : 0;
}

// Replaces the file at target, which old_fd holds open, by a new one
// holding text: made beside it, given the old one's attributes, synced, and
// only then named and renamed over it. -1: no new file can take the old
// one's place there, nothing changed; 0: done; 1: failed, errno tells why,
// nothing changed.
int replace_file(int old_fd, const char* target_path, std::string_view text) {
  struct stat old;
  if (fstat(old_fd, &old) != 0) return 1;
  const split_path target = split(target_path);
  if (!can_replace(old, target)) return -1;
  bool named = false;
  const int fd = make_temp(target, &named);
  // A folder that refuses new files, or a full disk, sends us back to
  // rewriting in place.
  if (fd < 0) {
    return errno == EACCES || errno == EPERM || errno == EROFS ||
                   is_lack_of_room(errno)
               ? -1
               : 1;
  }
  bool kept = false;
  int error = fill_temp(old_fd, old, fd, text, &kept);
  int rename_error = 0;
  {
    held_signals held;
    if (kept && error == 0 && !named && link_temp(fd, target) != 0) {
      error = errno;
    }
    if (kept && error == 0 && std::rename(temp_path, target_path) != 0) {
      rename_error = errno;
    }
    if (temp_exists != 0 && (!kept || error != 0 || rename_error != 0)) {
      ::unlink(temp_path);
    }
    temp_exists = 0;
  }
  ::close(fd);
  if (!kept || is_unreplaceable_name(rename_error) || is_lack_of_room(error)) {
    return -1;
  }
  if (error == 0) error = rename_error;
  errno = error;
  return error == 0 ? 0 : 1;
}

// ------------------------------------------------------------ one update

// A settings file open for an update under the writers' lock, with the
// version it holds.
struct open_update {
  int fd = -1;
  lock_kind lock = lock_kind::none;
  char target[PATH_MAX] = {};  // the file a link leads to
  bool readable = false;       // text holds the whole file
  std::string_view text;
};

void report_still_locked(const char* name) {
  std::fprintf(stderr, msg_still_locked, name, settings_wait_seconds);
}

bool leads_to(const char* name, int fd) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) != 0 || stat(name, &named) != 0 ||
         (held.st_dev == named.st_dev && held.st_ino == named.st_ino);
}

void end_update(open_update* update) {
  unlock_writers(update->fd, update->lock);
  ::close(update->fd);
  update->fd = -1;
}

// Opens the named file for update and takes its writers' lock. Another run
// may have renamed a new file into the name meanwhile: the name must lead
// to the locked file, or it is opened again. 0: open and locked; 1:
// reported.
int open_and_lock(const char* name, const settings_deadline& deadline,
                  open_update* update) {
  for (;;) {
    update->fd = open(name, O_RDWR | O_CLOEXEC);
    if (update->fd < 0) {
      report_file_error(name);
      return 1;
    }
    const lock_result locked =
        lock_writers(update->fd, deadline, &update->lock);
    if (locked == lock_result::held && leads_to(name, update->fd)) return 0;
    const int error = errno;
    if (locked == lock_result::held) end_update(update);
    if (locked != lock_result::held) ::close(update->fd);
    if (locked == lock_result::failed) {
      report_file_error(name, error);
      return 1;
    }
    if (locked == lock_result::not_in_time || deadline.is_past()) {
      report_still_locked(name);
      return 1;
    }
  }
}

// Completes or removes a redo record that an update killed in mid course
// left, so that the file holds its version alone. 0: done; 1: errno.
int finish_ended_rewrite(open_update* update, std::string_view file) {
  const settings_internal::redo_record redo =
      settings_internal::find_redo(file);
  update->text = settings_internal::version_of(file);
  if (!redo.present) return 0;
  if (redo.complete) return overwrite(update->fd, redo.new_text);
  return ftruncate(update->fd, static_cast<off_t>(redo.old_size)) == 0 ? 0 : 1;
}

// open_and_lock, then the version the file holds read, and what ended
// updates left cleared away. 0: ready; 1: reported.
int begin_update(const char* name, const settings_deadline& deadline,
                 open_update* update) {
  if (open_and_lock(name, deadline, update) != 0) return 1;
  if (realpath(name, update->target) == nullptr) {
    (void)copy_text(update->target, name);
  }
  static char file[file_room];
  std::size_t size = 0;
  update->readable =
      settings_internal::read_whole(update->fd, file, sizeof file, &size) == 0;
  if (!update->readable) return 0;  // the update fails without a word
  if (finish_ended_rewrite(update, std::string_view(file, size)) != 0) {
    report_file_error(name);
    end_update(update);
    return 1;
  }
  remove_leftovers(split(update->target));
  return 0;
}

// Puts text into the file of the update: by rename where a new file can
// take the old one's place, otherwise in place. 0: done. 1: not done,
// errno tells why, the file keeps its version.
int put_new_text(open_update* update, std::string_view text) {
  struct stat held;
  if (fstat(update->fd, &held) == 0 && held.st_nlink == 0) {
    // A new file took its place in this update already.
    errno = ESTALE;
    return 1;
  }
  catch_update_signals();
  int result = replace_file(update->fd, update->target, text);
  const int error = errno;
  release_update_signals();
  errno = error;
  if (result < 0) {
    held_signals held_back;
    result = rewrite_in_place(update->fd, update->text.size(), text);
  }
  if (result == 0) update->text = text;
  return result;
}

// Sets key to shown in the named file, as write_int_key says.
int write_key(const char* name, const char* key, std::string_view shown,
              const settings_deadline& deadline) {
  open_update update;
  if (begin_update(name, deadline, &update) != 0) return 1;
  static char text[new_text_size];
  std::size_t size = 0;
  bool changed = false;
  int result = update.readable ? build_from_text(update.text, key, shown, text,
                                                 &size, &changed)
                               : 1;
  if (result == 0 && changed &&
      put_new_text(&update, std::string_view(text, size)) != 0) {
    report_file_error(name);
    result = 1;
  }
  end_update(&update);
  return result;
}

// The texts that DAY, TOTAL and REC stored one after the other leave.
struct state_texts {
  char text[3][new_text_size] = {};
  std::size_t size[3] = {};
  bool changed[3] = {};
  int built = 0;  // how many could be built; a key after them fails
  int last_changed = -1;
  std::string_view of(int i) const { return {text[i], size[i]}; }
  // Empty again; the texts themselves are written over as they are built.
  void clear() {
    for (int i = 0; i < 3; ++i) {
      size[i] = 0;
      changed[i] = false;
    }
    built = 0;
    last_changed = -1;
  }
};

void build_state_texts(std::string_view old, const std::int32_t (&values)[3],
                       state_texts* texts) {
  static constexpr const char* keys[] = {key_day, key_total, key_rec};
  for (int i = 0; i < 3; ++i) {
    const std::string_view from = i == 0 ? old : texts->of(i - 1);
    if (build_from_text(from, keys[i], int_text(values[i]).view(),
                        texts->text[i], &texts->size[i],
                        &texts->changed[i]) != 0) {
      return;
    }
    texts->built = i + 1;
    if (texts->changed[i]) texts->last_changed = i;
  }
}

// Stores the texts: the last in one update, or, where that fails for the
// whole update (a file size limit, a full disk), the keys before the one
// that changed last one by one, as separate updates would, up to the first
// that fails. 0: all stored; 1: reported.
int store_state_texts(open_update* update, const char* name,
                      const state_texts& texts) {
  const int last = texts.built - 1;
  if (texts.last_changed < 0 || put_new_text(update, texts.of(last)) == 0) {
    return 0;
  }
  int error = errno;
  for (int i = 0; i < texts.last_changed; ++i) {
    if (texts.changed[i] && put_new_text(update, texts.of(i)) != 0) {
      error = errno;
      break;
    }
  }
  report_file_error(name, error);
  return 1;
}

}  // namespace

int build_new_text(std::FILE* in, const char* key, std::string_view name,
                   char (&text)[new_text_size], std::size_t* size,
                   bool* changed) {
  *size = 0;
  *changed = false;
  text[0] = '\0';
  char line[line_size];
  std::size_t line_length = 0;
  while (read_settings_piece(in, line, &line_length) == 0) {
    if (add_piece(std::string_view(line, line_length), key, name, text, size,
                  changed) != 0) {
      return 1;
    }
  }
  return std::ferror(in) ? 1 : 0;
}

int build_new_text(std::FILE* in, const char* key, std::int32_t value,
                   char (&text)[new_text_size], std::size_t* size,
                   bool* changed) {
  return build_new_text(in, key, int_text(value).view(), text, size, changed);
}

int write_int_key(const char* name, const char* key, std::int32_t value,
                  const settings_deadline& deadline) {
  return write_key(name, key, int_text(value).view(), deadline);
}

int write_name_key(const char* name, const char* key, const char* value,
                   const settings_deadline& deadline) {
  return write_key(name, key, value, deadline);
}

namespace {

bool is_value(const stored_int& stored, std::int32_t value) {
  return stored.found && stored.has_value && stored.value == value;
}

// A run that stores the state it read (a -d run on the same day) changes
// nothing when the file holds that state in the very lines an update would
// write: then it needs no writers' lock. The file is still opened for
// update, as by every write-back, so that a file the user may not write
// fails the run here as always. true: settled, *result is the update's
// result (1: reported); false: the whole update must run.
bool settles_without_update(const char* name, const stored_state& seen,
                            const std::int32_t (&values)[3], int* result) {
  if (!is_value(seen.day, values[0]) || !is_value(seen.total, values[1]) ||
      !is_value(seen.rec, values[2])) {
    return false;
  }
  const int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    report_file_error(name);
    *result = 1;
    return true;
  }
  static char file[file_room];
  struct stat before;
  struct stat after;
  std::size_t size = 0;
  const bool whole = fstat(fd, &before) == 0 &&
                     settings_internal::read_whole(fd, file, sizeof file,
                                                   &size) == 0 &&
                     fstat(fd, &after) == 0 &&
                     before.st_size == after.st_size &&
                     before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
                     before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
  ::close(fd);
  const std::string_view text(file, size);
  static constexpr const char* keys[] = {key_day, key_total, key_rec};
  if (!whole || size > new_text_limit ||
      settings_internal::find_redo(text).present || !holds_state(text, seen)) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!holds_as_written(text, keys[i], int_text(values[i]).view())) {
      return false;
    }
  }
  *result = 0;
  return true;
}

}  // namespace

int update_state(const char* name, const stored_state& seen, std::int32_t day,
                 std::int32_t total, std::int32_t rec,
                 const settings_deadline& deadline) {
  int settled = 0;
  if (settles_without_update(name, seen, {day, total, rec}, &settled)) {
    return settled;
  }
  open_update update;
  if (begin_update(name, deadline, &update) != 0) return 1;
  int result = 0;
  if (!update.readable) {
    result = 1;
  } else if (holds_state(update.text, seen)) {
    // Otherwise another run stored its state after this one read it: that
    // state stands, and this run's would move it back.
    static state_texts texts;
    texts.clear();
    build_state_texts(update.text, {day, total, rec}, &texts);
    result = store_state_texts(&update, name, texts);
    if (texts.built < 3) result = 1;  // the keys before it are stored
  }
  end_update(&update);
  return result;
}
