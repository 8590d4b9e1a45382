// A file of its own, so that only the programs that write output files by
// name link it.
//
// An output name is walked a component at a time, each opened O_PATH |
// O_NOFOLLOW in the folder reached so far, so that a link is seen wherever
// it stands in the name, not only at its end. A link is followed only when
// it belongs to the running user or to root: its target is read through the
// very descriptor whose owner was checked, and the walk goes on with the
// target in the place of the link. Another user's link, in a sticky folder
// or a team's, therefore never leads a run into a folder or to a file the
// run's user can reach and that user cannot.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common.h"

namespace {

// As many links as the kernel follows in one name; the same bound serves
// the retries when the name changes under us.
constexpr int max_links = 40;
constexpr int max_retries = 40;
// No name has more components than this, so no walk makes more folders,
// however often another user removes them under it.
constexpr int max_makes = PATH_MAX / 2;

// The walk of one name: what is left of it, and the folder reached.
struct walk {
  char rest[PATH_MAX] = {};
  int at = AT_FDCWD;  // or an O_PATH descriptor of a folder, ours to close
  int links = 0;
  int retries = 0;
  int makes = 0;
  made_folders* made = nullptr;  // where folders are made; nullptr: none
};

void close_folder(int folder) {
  if (folder != AT_FDCWD) close(folder);
}

// Closes what w holds, keeping errno.
void end_walk(walk* w) {
  const int error = errno;
  close_folder(w->at);
  w->at = AT_FDCWD;
  errno = error;
}

const char* refusal_of(mode_t mode) {
  if (S_ISFIFO(mode)) return why_fifo;
  if (S_ISSOCK(mode)) return why_socket;
  return why_device;
}

bool may_follow(const struct stat& link) {
  return link.st_uid == geteuid() || link.st_uid == 0;
}

// What one step found at the name.
enum class step { done, failed, follow, again, missing, made };

// What the caller opens: a file to write, or a folder to work in.
enum class wanted { file, folder };

// Puts the target of the link held before what is left of the name, if the
// link's owner may be followed. A relative target goes on from the folder
// the link stands in, which w->at still is.
step read_link(int held, const struct stat& st, std::string_view left, walk* w,
               const char** refusal) {
  if (!may_follow(st)) {
    *refusal = why_foreign_link;
    return step::failed;
  }
  if (++w->links > max_links) {
    errno = ELOOP;
    return step::failed;
  }
  char target[PATH_MAX];
  const ssize_t n = readlinkat(held, "", target, sizeof target);
  if (n < 0) return step::failed;
  const auto size = static_cast<std::size_t>(n);
  // The target, a '/' when anything is left, and what is left.
  const std::size_t whole = size + (left.empty() ? 0 : 1 + left.size());
  if (size >= sizeof target || whole >= sizeof w->rest) {
    errno = ENAMETOOLONG;
    return step::failed;
  }
  if (!left.empty()) {
    std::memmove(w->rest + size + 1, left.data(), left.size());
    w->rest[size] = '/';
  }
  std::memcpy(w->rest, target, size);
  w->rest[whole] = '\0';
  return step::follow;
}

// Notes the folder just made under name in w->at, when it goes on the
// chain of those made before (each made in the one before).
void note_made(walk* w, const char* name) {
  made_folders* made = w->made;
  struct stat st;
  if (made->broken || fstatat(w->at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    made->broken = true;
    return;
  }
  if (made->at == -1) {
    made->at = w->at == AT_FDCWD ? open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                 : fcntl(w->at, F_DUPFD_CLOEXEC, 0);
    if (made->at == -1) {
      made->broken = true;
      return;
    }
  } else {
    // Only a folder made inside the last one made continues the chain.
    struct stat here;
    if (fstat(w->at, &here) != 0 || here.st_dev != made->last_device ||
        here.st_ino != made->last_inode) {
      made->broken = true;
      return;
    }
  }
  const std::size_t size = std::strlen(made->names);
  const std::size_t name_length = std::strlen(name);
  const std::size_t extra = (size == 0 ? 0 : 1) + name_length;
  if (size + extra >= sizeof made->names) {
    made->broken = true;
    return;
  }
  if (size != 0) made->names[size] = '/';
  std::memcpy(made->names + size + extra - name_length, name, name_length);
  made->names[size + extra] = '\0';
  made->last_device = st.st_dev;
  made->last_inode = st.st_ino;
}

// Makes the missing folder name in w->at (mode 0777 less the umask).
// made: made; again: another made it meanwhile; failed: errno tells.
step make_folder(walk* w, const char* name) {
  if (++w->makes > max_makes) {
    errno = ELOOP;
    return step::failed;
  }
  if (mkdirat(w->at, name, 0777) == 0) {
    note_made(w, name);
    return step::made;
  }
  return errno == EEXIST ? step::again : step::failed;
}

// Steps from w->at into the folder name, held as held (O_PATH), which
// fstat found as st; left is what follows it in the name. done: w->at is
// held now, the walk's to close.
step enter(int held, const struct stat& st, std::string_view left, walk* w,
           const char** refusal) {
  if (S_ISLNK(st.st_mode)) return read_link(held, st, left, w, refusal);
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return step::failed;
  }
  close_folder(w->at);
  w->at = held;
  const std::size_t size = left.size();
  std::memmove(w->rest, left.data(), size);
  w->rest[size] = '\0';
  return step::done;
}

// Opens the folder base in folder, which fstat found as st.
step open_folder_in(int folder, const char* base, const struct stat& st,
                    int* fd) {
  *fd = S_ISDIR(st.st_mode)
            ? openat(folder, base,
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
            : -1;
  if (*fd != -1) return step::done;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
  } else if (errno == ELOOP || errno == ENOTDIR) {
    return step::again;  // something else took its place
  }
  return step::failed;
}

// Opens or creates the last name, base, in w->at; a link there is read into
// w->rest to follow.
step open_last(wanted what, const char* base, walk* w, int* fd,
               const char** refusal) {
  const int folder = w->at;
  const int held = openat(folder, base, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held == -1) {
    if (errno != ENOENT) return step::failed;
    if (what == wanted::folder) return step::missing;
    *fd = openat(
        folder, base,
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
        0666);
    if (*fd != -1) return step::done;
    return errno == EEXIST ? step::again : step::failed;
  }
  // The link read is the link checked: both go through the one descriptor.
  struct stat st;
  step found = step::failed;
  if (fstat(held, &st) != 0) {
    found = step::failed;
  } else if (S_ISLNK(st.st_mode)) {
    found = read_link(held, st, std::string_view(), w, refusal);
  } else if (what == wanted::folder) {
    found = open_folder_in(folder, base, st, fd);
  } else if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    *refusal = refusal_of(st.st_mode);
  } else {
    // O_NONBLOCK: what stands here now may be a FIFO put in since. O_CREAT,
    // as the "w" of fopen has it, so that the kernel's rule for another
    // user's file in a sticky folder (protected_regular) holds as before.
    *fd =
        openat(folder, base,
               O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (*fd != -1) {
      found = step::done;
    } else if (errno == ELOOP || errno == ENXIO) {
      found = step::again;  // a link or a FIFO took its place
    }
  }
  const int error = errno;
  close(held);
  errno = error;
  return found;
}

// The file is open: it must be a regular one, then it is emptied.
[[nodiscard]] int settle(int fd, const char** refusal) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    *refusal = refusal_of(st.st_mode);
    return 1;
  }
  if (ftruncate(fd, 0) != 0) return 1;
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return 1;
  return 0;
}

// A leading '/' starts the walk again at the root folder.
[[nodiscard]] int start_at_root(walk* w) {
  close_folder(w->at);
  w->at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (w->at == -1) {
    w->at = AT_FDCWD;
    return 1;
  }
  std::size_t skip = 0;
  while (w->rest[skip] == '/') ++skip;
  std::memmove(w->rest, w->rest + skip, std::strlen(w->rest + skip) + 1);
  return 0;
}

// One folder on the way, the first component of w->rest, which more
// follow: entered, made (when the caller makes folders) or followed.
step pass_folder(std::size_t size, std::size_t next, walk* w,
                 const char** refusal) {
  char name[NAME_MAX + 1];
  if (size > NAME_MAX) {
    errno = ENAMETOOLONG;
    return step::failed;
  }
  std::memcpy(name, w->rest, size);
  name[size] = '\0';
  const std::string_view left(w->rest + next, std::strlen(w->rest + next));
  if (std::strcmp(name, ".") == 0) {
    std::memmove(w->rest, left.data(), left.size() + 1);
    return step::done;
  }
  const int held = openat(w->at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held == -1) {
    if (errno != ENOENT || w->made == nullptr) return step::failed;
    return make_folder(w, name);
  }
  struct stat st;
  const step found =
      fstat(held, &st) == 0 ? enter(held, st, left, w, refusal) : step::failed;
  if (found != step::done) {
    const int error = errno;
    close(held);
    errno = error;
  }
  return found;
}

// The last component of w->rest, which is all that is left: the file or
// folder itself. done: *fd is open.
step open_end(wanted what, walk* w, int* fd, const char** refusal) {
  if (w->rest[0] == '\0') {
    // Nothing after the root folder, or after a link to it.
    if (what == wanted::file) {
      errno = EISDIR;
      return step::failed;
    }
    *fd = w->at == AT_FDCWD
              ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
              : openat(w->at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return *fd == -1 ? step::failed : step::done;
  }
  char base[NAME_MAX + 1];
  if (copy_text(base, std::string_view(w->rest)) != 0) {
    errno = ENAMETOOLONG;
    return step::failed;
  }
  const step found = open_last(what, base, w, fd, refusal);
  if (found != step::missing) return found;
  if (w->made == nullptr) {
    errno = ENOENT;
    return step::failed;
  }
  return make_folder(w, base);
}

// The walk of open_output_file and open_output_folder.
[[nodiscard]] int open_followed(wanted what, const char* name, int* fd,
                                const char** refusal, made_folders* made) {
  *fd = -1;
  *refusal = nullptr;
  walk w;
  w.made = made;
  if (copy_text(w.rest, std::string_view(name)) != 0) {
    errno = ENAMETOOLONG;
    return 1;
  }
  if (w.rest[0] == '\0') {
    errno = ENOENT;
    return 1;
  }
  // "dir/" names the folder dir, as a link's target may; a file's name
  // ending in '/' names a folder too.
  for (;;) {
    if (w.rest[0] == '/' && start_at_root(&w) != 0) break;
    std::size_t size = 0;
    while (w.rest[size] != '\0' && w.rest[size] != '/') ++size;
    std::size_t next = size;
    while (w.rest[next] == '/') ++next;
    step found;
    if (w.rest[next] != '\0') {
      found = pass_folder(size, next, &w, refusal);
    } else if (next != size && what == wanted::file) {
      errno = EISDIR;
      found = step::failed;
    } else {
      w.rest[size] = '\0';
      found = open_end(what, &w, fd, refusal);
    }
    if (found == step::failed) break;
    if (found == step::again && ++w.retries > max_retries) {
      errno = ELOOP;
      break;
    }
    if (found != step::done || *fd == -1) continue;
    if (what == wanted::folder || settle(*fd, refusal) == 0) {
      end_walk(&w);
      return 0;
    }
    const int settle_error = errno;
    close(*fd);
    *fd = -1;
    errno = settle_error;
    break;
  }
  end_walk(&w);
  return 1;
}

// The folder below at that names[0..end) leads to, opened O_PATH without
// following a link; -1 when it is not there.
int open_made(int at, const char* names, std::size_t end) {
  int folder = fcntl(at, F_DUPFD_CLOEXEC, 0);
  std::size_t begin = 0;
  while (folder != -1 && begin < end) {
    std::size_t stop = begin;
    while (stop < end && names[stop] != '/') ++stop;
    char name[NAME_MAX + 1];
    if (stop - begin > NAME_MAX) {
      close(folder);
      return -1;
    }
    std::memcpy(name, names + begin, stop - begin);
    name[stop - begin] = '\0';
    const int inner =
        openat(folder, name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = inner;
    begin = stop + 1;
  }
  return folder;
}

}  // namespace

int open_output_file(const char* name, int* fd, const char** refusal) {
  return open_followed(wanted::file, name, fd, refusal, nullptr);
}

int open_output_folder(const char* name, int* fd, const char** refusal,
                       made_folders* made) {
  return open_followed(wanted::folder, name, fd, refusal, made);
}

void remove_made_folders(made_folders* made) {
  if (made->at == -1) return;
  // The last one first: each is removed from the one it was made in, and
  // only while it is empty, so whatever has come into it since stays.
  std::size_t end = std::strlen(made->names);
  while (end > 0) {
    std::size_t start = end;
    while (start > 0 && made->names[start - 1] != '/') --start;
    const int parent =
        open_made(made->at, made->names, start == 0 ? 0 : start - 1);
    if (parent == -1) break;
    char name[NAME_MAX + 1];
    const std::size_t size = end - start;
    if (size > NAME_MAX) {
      close(parent);
      break;
    }
    std::memcpy(name, made->names + start, size);
    name[size] = '\0';
    const int removed = unlinkat(parent, name, AT_REMOVEDIR);
    close(parent);
    if (removed != 0) break;
    end = start == 0 ? 0 : start - 1;
  }
  forget_made_folders(made);
}

void forget_made_folders(made_folders* made) {
  if (made->at != -1) close(made->at);
  *made = made_folders{};
}
