/*
 * Makes a uniquely named folder for one test and deletes it with its contents when the object
 * dies. The constructor sets path_ only once mkdtemp has succeeded, so an empty path_ tells the
 * destructor that there is nothing to remove.
 */
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/files.h"

namespace support {

temp_folder::temp_folder(std::string_view prefix, std::optional<uid_t> owner) {
  std::string pattern = testing::TempDir();
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern.append(prefix);
  pattern += "XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = pattern;
  // path_ is already set here, so a folder whose chown fails is still removed.
  if (owner && !give_to(path_, *owner)) {
    ADD_FAILURE() << "chown " << path_ << ": " << std::strerror(errno);
  }
}

temp_folder::~temp_folder() {
  if (!path_.empty()) remove_tree(path_);
}

std::string temp_folder::file(std::string_view name) const {
  std::string out = path_ + "/";
  out.append(name);
  return out;
}

void remove_tree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  // lstat does not follow links, so a link to a folder is unlinked and its target stays untouched.
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  ::chmod(path.c_str(), 0700);
  for (const std::string& name :
       folder_names(path).value_or(std::set<std::string>{})) {
    remove_tree(path + "/" + name);
  }
  ::rmdir(path.c_str());
}

}  // namespace support
