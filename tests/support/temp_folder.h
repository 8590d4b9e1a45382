// temp_folder.h: a fresh folder for one test, removed with all it holds.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace support {

// A folder made with mkdtemp under testing::TempDir(), its name beginning
// with prefix; mode 0700. When the tests run as root and owner is given, the
// folder belongs to owner (and the group of that number), so that runs that
// drop to owner can use it. On failure path() is empty and the test has
// failed. The destructor first gives every folder inside u+rwx again, so that
// a test that took the bits away leaves nothing behind.
class temp_folder {
 public:
  explicit temp_folder(std::string_view prefix = "tamro-",
                       std::optional<uid_t> owner = std::nullopt);
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  const std::string& path() const { return path_; }
  // The path of name inside the folder.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Removes path and everything in it, links not followed, opening up every
// folder on the way.
void remove_tree(const std::string& path);

}  // namespace support
