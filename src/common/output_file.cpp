// A file of its own, so that only the programs that write output files by
// name link it.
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
constexpr int max_steps = 40;

// The path to open and the folder that a relative one starts from.
struct walk {
  char path[PATH_MAX] = {};
  int at = AT_FDCWD;
};

void close_folder(int folder) {
  if (folder != AT_FDCWD) close(folder);
}

// Opens the folder of w->path and points *base at its last name. 0: done;
// 1: errno tells.
[[nodiscard]] int open_folder(const walk& w, int* folder, const char** base) {
  const char* slash = std::strrchr(w.path, '/');
  if (slash == nullptr) {
    *base = w.path;
    *folder = w.at == AT_FDCWD ? AT_FDCWD : fcntl(w.at, F_DUPFD_CLOEXEC, 0);
    return *folder == -1 ? 1 : 0;
  }
  *base = slash + 1;
  if (**base == '\0') {  // "name/" names a folder
    errno = EISDIR;
    return 1;
  }
  char parent[PATH_MAX];
  const std::size_t size = slash == w.path ? 1 : slash - w.path;
  std::memcpy(parent, w.path, size);
  parent[size] = '\0';
  *folder = openat(w.at, parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *folder == -1 ? 1 : 0;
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
enum class step { done, failed, follow, again };

// What the caller opens: a file to write, or a folder to work in.
enum class wanted { file, folder };

// Reads the link held into *w, if its owner may be followed.
step read_link(int held, const struct stat& st, walk* w,
               const char** refusal) {
  if (!may_follow(st)) {
    *refusal = why_foreign_link;
    return step::failed;
  }
  const ssize_t n = readlinkat(held, "", w->path, sizeof w->path);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof w->path) {
    w->path[n] = '\0';
    return step::follow;
  }
  if (n >= 0) errno = ENAMETOOLONG;
  return step::failed;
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

// Opens or creates base in folder; a link there is read into *w to follow.
step open_in(wanted what, int folder, const char* base, walk* w, int* fd,
             const char** refusal) {
  const int held = openat(folder, base, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held == -1) {
    if (errno != ENOENT || what == wanted::folder) return step::failed;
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
    found = read_link(held, st, w, refusal);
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

// The walk of open_output_file and open_output_folder.
[[nodiscard]] int open_followed(wanted what, const char* name, int* fd,
                                const char** refusal) {
  *fd = -1;
  *refusal = nullptr;
  walk w;
  if (copy_text(w.path, std::string_view(name)) != 0) {
    errno = ENAMETOOLONG;
    return 1;
  }
  int i = 0;
  for (; i < max_steps; ++i) {
    if (what == wanted::folder) {
      // "dir/" names the folder dir, as a link's target may; "/" is the
      // root folder itself.
      std::size_t size = std::strlen(w.path);
      while (size > 1 && w.path[size - 1] == '/') w.path[--size] = '\0';
      if (std::strcmp(w.path, "/") == 0) {
        *fd = open(w.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        close_folder(w.at);
        errno = error;
        return *fd == -1 ? 1 : 0;
      }
    }
    int folder = AT_FDCWD;
    const char* base = nullptr;
    if (open_folder(w, &folder, &base) != 0) break;
    // open_in reads a link's target over w.path, which base points into.
    char last[PATH_MAX];
    (void)copy_text(last, std::string_view(base));
    const step found = open_in(what, folder, last, &w, fd, refusal);
    if (found == step::follow) {
      // A relative target starts from the link's folder.
      close_folder(w.at);
      w.at = folder;
      continue;
    }
    const int error = errno;
    close_folder(folder);
    errno = error;
    if (found == step::again) continue;
    if (found == step::failed) break;
    if (what == wanted::folder || settle(*fd, refusal) == 0) {
      close_folder(w.at);
      return 0;
    }
    const int settle_error = errno;
    close(*fd);
    *fd = -1;
    errno = settle_error;
    break;
  }
  // Every step followed a link, or found the name changed under it.
  const int error = i == max_steps ? ELOOP : errno;
  close_folder(w.at);
  errno = error;
  return 1;
}

}  // namespace

int open_output_file(const char* name, int* fd, const char** refusal) {
  return open_followed(wanted::file, name, fd, refusal);
}

int open_output_folder(const char* name, int* fd, const char** refusal) {
  return open_followed(wanted::folder, name, fd, refusal);
}
