/*
 * Builds a token for a process from /proc and stores it as an extended attribute on the settings
 * file, where other processes can see it.
 */
#include "support/writers_lock.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace support {
namespace {

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string lock_token_of(pid_t pid) {
  const std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat");
  // The command name in field 2 may itself hold spaces and parentheses, so counting starts after
  // the last ')' and its space, at field 3.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  // Fields 3 to 21 come before the start time.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return first_line("/proc/sys/kernel/random/boot_id") + " " +
         std::to_string(pid) + " " + field;
}

std::string hold_writers_lock(const std::string& path) {
  const std::string token = lock_token_of(getpid());
  // XATTR_CREATE makes check and set one step: if the attribute exists, the call fails with EEXIST
  // and the holder's token stays.
  if (setxattr(path.c_str(), writers_lock_attribute, token.data(), token.size(),
               XATTR_CREATE) == 0) {
    return "";
  }
  return std::string("cannot set ") + writers_lock_attribute + " on " + path +
         ": " + std::strerror(errno);
}

void release_writers_lock(const std::string& path) {
  removexattr(path.c_str(), writers_lock_attribute);
}

}  // namespace support
