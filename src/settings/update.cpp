// The update of the settings file: the new text built in memory, then
// written into the file in place behind a redo record, under an flock.
//
// The protocol, which every update follows and every reader relies on:
//
// 1. Open the file for reading and writing (never created, a link followed)
//    and take an exclusive flock on it, trying again until the run's
//    deadline. The kernel gives the lock up when its run ends, however it
//    ends. Readers take no lock; anyone who may open the file can hold an
//    flock on it, and so hold updates up until the deadline.
// 2. Read the whole file. A redo record that a killed update left is
//    completed (a whole one) or cut away (one cut short) before anything
//    else, so that the file holds its version alone.
// 3. Build the new text (at most 4000 characters). A run's state is worked
//    out here, from the state that the file holds now, by the step that
//    run control gives. Nothing to change: done, nothing written.
// 4. Reserve the room of the redo record (fallocate, and the file size
//    limit checked): where there is none, fail with the file unchanged.
// 5. Write the redo record past the old text (settings_internal.h) and sync
//    it. From here the new text is the file's version: a reader that finds
//    a whole record reads the new text from it.
// 6. Write the new text over the old one, sync, and cut the file at its end,
//    which takes the record away.
//
// A kill at any instant leaves one whole version: before step 5's sync a
// reader finds no record or one cut short and reads the old text; after it
// a whole record or the new text alone. A failure before the sync takes the
// record away again and the update fails (status 1); a failure after it
// leaves the whole record, which the next update completes, and the update
// has stored its text (status 0). The file is never replaced, so it keeps
// its inode, owner, group, mode, ACL, extended attributes, attribute flags,
// hard links and bind mounts.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "settings.h"
#include "settings_internal.h"

namespace settings_internal {
namespace {

update_calls system_calls = {::flock,   ::fallocate, ::pwrite,
                             ::pwritev, ::fdatasync, ::ftruncate};

}  // namespace

update_calls& calls() { return system_calls; }

}  // namespace settings_internal

namespace {

using settings_internal::calls;
using settings_internal::next_piece;
using settings_internal::redo_header_size;
using settings_internal::state_key;
using settings_internal::state_key_count;
using settings_internal::state_keys;

inline constexpr char msg_still_locked[] =
    "%s: Still locked by another process after %d seconds\n";
inline constexpr std::size_t new_text_limit = new_text_size - 1;

// ---------------------------------------------------------------- new text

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

// The longest number that "%d" writes: "-2147483648".
inline constexpr std::size_t int_text_room = 11;

// A number as "%d" writes it.
struct int_text {
  explicit int_text(std::int32_t value) {
    size = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  }
  std::string_view view() const { return {digits, size}; }
  char digits[int_text_room];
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

// Whether text holds the state seen, as read_state would read it.
bool holds_state(std::string_view text, const stored_state& seen) {
  stored_state now;
  settings_internal::observe(text, &now, nullptr);
  for (const state_key& item : state_keys) {
    const stored_int& a = now.*item.stored;
    const stored_int& b = seen.*item.stored;
    if (a.found != b.found || a.has_value != b.has_value ||
        (a.has_value && a.value != b.value)) {
      return false;
    }
  }
  return true;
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

// ------------------------------------------------------------ writing

// Takes the update's lock on fd: an exclusive flock, tried again until the
// deadline. 0: held; 1: another process holds it still; -1: errno tells
// why no lock can be had.
int lock_until(int fd, const settings_deadline& deadline) {
  for (;;) {
    if (calls().flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (deadline.is_past()) return 1;
    const timespec pause{0, settings_internal::retry_pause_nanoseconds};
    nanosleep(&pause, nullptr);
  }
}

int pwrite_all(int fd, std::string_view text, off_t at) {
  while (!text.empty()) {
    const ssize_t n = calls().pwrite(fd, text.data(), text.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    text.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return 0;
}

// Makes sure that size bytes can be written into fd from its start before
// any is: a file size limit, a quota or a full disk then fails the update
// before it begins. 0: room made; 1: errno tells why not.
int make_room(int fd, std::size_t size) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    errno = EFBIG;
    return 1;
  }
  // The blocks are reserved without changing the size, so that a reader
  // never sees zeros that the file does not hold. Where the file system
  // reserves nothing, the record's own write finds out.
  if (calls().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) !=
          0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return 1;
  }
  return 0;
}

// Writes text over the start of fd, syncs it and cuts the file after it.
int overwrite(int fd, std::string_view text) {
  if (pwrite_all(fd, text, 0) != 0 || calls().fdatasync(fd) != 0) return 1;
  return calls().ftruncate(fd, static_cast<off_t>(text.size())) == 0 ? 0 : 1;
}

// Writes the redo record of text, for a file of old_size bytes, and syncs
// it. 0: the record is whole on the disk; 1: errno tells why not.
int write_record(int fd, std::size_t old_size, std::string_view text) {
  const std::size_t at = settings_internal::redo_offset(old_size, text.size());
  char header[redo_header_size];
  settings_internal::make_redo_header(old_size, text, header);
  const iovec parts[] = {{header, sizeof header},
                         {const_cast<char*>(text.data()), text.size()}};
  const std::size_t size = sizeof header + text.size();
  const ssize_t n = calls().pwritev(
      fd, parts, static_cast<int>(std::size(parts)), static_cast<off_t>(at));
  if (n >= 0 && static_cast<std::size_t>(n) < size) errno = ENOSPC;
  return n >= 0 && static_cast<std::size_t>(n) == size &&
                 calls().fdatasync(fd) == 0
             ? 0
             : 1;
}

// Rewrites fd, which holds old alone, to hold text, as the protocol above
// says. 0: text is the file's version (the file may still hold its
// record); 1: errno tells why not, and the version is old.
int rewrite_in_place(int fd, std::string_view old, std::string_view text) {
  const std::size_t at =
      settings_internal::redo_offset(old.size(), text.size());
  if (make_room(fd, at + redo_header_size + text.size()) != 0) return 1;
  if (write_record(fd, old.size(), text) != 0) {
    const int error = errno;
    // Take the record away again: the old text is whole before it. Where
    // that fails too, the status is what the file now reads.
    if (calls().ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
      settings_internal::stable_read now;
      if (settings_internal::read_stable(fd, &now) == 0 &&
          now.version == text) {
        return 0;
      }
    }
    errno = error;
    return 1;
  }
  // The record stands for the new text until the next update completes it.
  (void)overwrite(fd, text);
  return 0;
}

// ------------------------------------------------------------ one update

// A settings file open for an update under the lock, with the version it
// holds.
struct open_update {
  int fd = -1;
  bool readable = false;  // text holds the whole file
  std::string_view text;
};

// Whether name leads to the file that fd holds open (true when it cannot
// be told).
bool leads_to(const char* name, int fd) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) != 0 || stat(name, &named) != 0 ||
         (held.st_dev == named.st_dev && held.st_ino == named.st_ino);
}

void end_update(open_update* update) {
  ::close(update->fd);  // which gives the lock up
  update->fd = -1;
}

// Opens the named file for update, takes its lock, reads the version it
// holds, and completes or cuts away what an update killed in mid course
// left. 0: ready (readable false when the file cannot be read whole, which
// fails the update without a word); 1: reported.
int begin_update(const char* name, const settings_deadline& deadline,
                 open_update* update) {
  // An editor may have put a new file in the name while we waited for the
  // lock: the name must still lead to the locked file, or it is opened again.
  for (;;) {
    update->fd = open(name, O_RDWR | O_CLOEXEC);
    if (update->fd < 0) {
      report_file_error(name);
      return 1;
    }
    const int locked = lock_until(update->fd, deadline);
    if (locked == 0 && leads_to(name, update->fd)) break;
    if (locked == 0) {
      end_update(update);
      continue;
    }
    if (locked > 0) {
      std::fprintf(stderr, msg_still_locked, name, settings_wait_seconds);
    } else {
      report_file_error(name);
    }
    end_update(update);
    return 1;
  }
  static char file[read_room];
  std::size_t size = 0;
  if (settings_internal::read_whole(update->fd, file, sizeof file, &size) !=
      0) {
    return 0;
  }
  const std::string_view bytes(file, size);
  const settings_internal::redo_record redo =
      settings_internal::find_redo(bytes);
  int finished = 0;
  if (redo.complete) {
    finished = overwrite(update->fd, redo.new_text);
    update->text = redo.new_text;
  } else if (redo.present) {
    finished = calls().ftruncate(update->fd, static_cast<off_t>(redo.old_size));
    update->text = bytes.substr(0, redo.old_size);
  } else {
    update->text = bytes;
  }
  if (finished != 0) {
    report_file_error(name);
    end_update(update);
    return 1;
  }
  update->readable = update->text.size() < settings_internal::update_room;
  return 0;
}

// Puts text into the file of the update. 0: done. 1: not done, errno tells
// why, the file keeps its version.
int put_new_text(open_update* update, std::string_view text) {
  if (rewrite_in_place(update->fd, update->text, text) != 0) return 1;
  update->text = text;
  return 0;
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
  char text[state_key_count][new_text_size] = {};
  std::size_t size[state_key_count] = {};
  bool changed[state_key_count] = {};
  int built = 0;  // how many could be built; a key after them fails
  int last_changed = -1;
  std::string_view of(int i) const { return {text[i], size[i]}; }
  // Empty again; the texts themselves are written over as they are built.
  void clear() {
    for (std::size_t i = 0; i < state_key_count; ++i) {
      size[i] = 0;
      changed[i] = false;
    }
    built = 0;
    last_changed = -1;
  }
};

void build_state_texts(std::string_view old,
                       const std::int32_t (&values)[state_key_count],
                       state_texts* texts) {
  for (int i = 0; i < static_cast<int>(state_key_count); ++i) {
    const std::string_view from = i == 0 ? old : texts->of(i - 1);
    if (build_from_text(from, state_keys[i].key, int_text(values[i]).view(),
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

namespace settings_internal {

int write_name_key(const char* name, const char* key, const char* value,
                   const settings_deadline& deadline) {
  return write_key(name, key, value, deadline);
}

}  // namespace settings_internal

namespace {

// A run that stores the state it read (a -d run on the same day) changes
// nothing when the file holds that state in the very lines an update would
// write: then it takes no lock and writes nothing. The file is still opened
// for update, as by every write-back, so that a file the user may not write
// fails the run here as always. true: settled, *result is the update's
// result (1: reported); false: the whole update must run.
bool settles_without_update(const char* name, const stored_state& seen,
                            const std::int32_t (&values)[state_key_count],
                            int* result) {
  for (std::size_t i = 0; i < state_key_count; ++i) {
    const stored_int& stored = seen.*state_keys[i].stored;
    if (!stored.found || !stored.has_value || stored.value != values[i]) {
      return false;
    }
  }
  const int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    report_file_error(name);
    *result = 1;
    return true;
  }
  settings_internal::stable_read read;
  const bool whole = settings_internal::read_stable(fd, &read) == 0;
  ::close(fd);
  if (!whole || read.longer || read.read_failed || read.redo.present ||
      read.file.size() > new_text_limit || !holds_state(read.file, seen)) {
    return false;
  }
  for (std::size_t i = 0; i < state_key_count; ++i) {
    if (!holds_as_written(read.file, state_keys[i].key,
                          int_text(values[i]).view())) {
      return false;
    }
  }
  *result = 0;
  return true;
}

// The step's values in the order of state_keys.
void values_of(const state_values& state,
               std::int32_t (&values)[state_key_count]) {
  for (std::size_t i = 0; i < state_key_count; ++i) {
    values[i] = state.*state_keys[i].value;
  }
}

}  // namespace

int update_state(const char* name, const stored_state& seen,
                 const state_step& step, const settings_deadline& deadline) {
  std::int32_t values[state_key_count];
  values_of(step.of(seen), values);
  int settled = 0;
  if (settles_without_update(name, seen, values, &settled)) return settled;
  open_update update;
  if (begin_update(name, deadline, &update) != 0) return 1;
  int result = 1;
  if (update.readable) {
    // The state as it stands now, under the lock: another run may have
    // stored its own since this one read the file, and this run's step
    // then follows that one.
    stored_state found;
    settings_internal::observe(update.text, &found, nullptr);
    values_of(step.of(found), values);
    static state_texts texts;
    texts.clear();
    build_state_texts(update.text, values, &texts);
    result = store_state_texts(&update, name, texts);
    // The keys before the one that could not be built are stored.
    if (texts.built < static_cast<int>(state_key_count)) result = 1;
  }
  end_update(&update);
  return result;
}
