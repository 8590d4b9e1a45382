/*
 * Moves whole files between disk and memory with raw POSIX calls, and lists folders. Failures come
 * back as nullopt or false, with put_file alone turning them into a test failure. It writes first
 * and changes the owner last, so ownership changes only once the content and mode are in place.
 */
#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace support {

bool is_root() { return ::geteuid() == 0; }

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the reason read failed is kept across it.
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool write_file(const std::string& path, std::string_view bytes, mode_t mode) {
  // 0600 applies only to a newly created file; the wanted mode waits until the bytes are in.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part: with 10 bytes and 4 taken, done is 4 and the next call offers the
    // last 6.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const int error = errno;
  // fchmod ignores the umask: under 022, open would cut 0666 to 0644.
  const bool written = done == bytes.size() && ::fchmod(fd, mode) == 0;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = error;
    return false;
  }
  return true;
}

void put_file(const std::string& path, std::string_view bytes, mode_t mode,
              std::optional<uid_t> owner) {
  if (!write_file(path, bytes, mode)) {
    ADD_FAILURE() << "write " << path << ": " << std::strerror(errno);
  } else if (owner && !give_to(path, *owner)) {
    ADD_FAILURE() << "chown " << path << ": " << std::strerror(errno);
  }
}

std::optional<std::set<std::string>> folder_names(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::set<std::string> names;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(dir);
  return names;
}

bool give_to(const std::string& path, uid_t user) {
  // Without root this is true and the owner stays as it was.
  return !is_root() || ::lchown(path.c_str(), user, user) == 0;
}

}  // namespace support
