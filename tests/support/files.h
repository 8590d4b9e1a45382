// files.h: whole files and folders for the tests: read, write, list, give
// away.
#pragma once
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace support {

// The user that tests drop to when they run as root, who ignores permission
// bits; its group has the same number.
inline constexpr uid_t nobody = 65534;

// Whether the tests run as root.
bool is_root();

// The whole content of path, any bytes; nullopt when it cannot be opened or
// read. A symbolic link is followed.
std::optional<std::string> read_file(const std::string& path);

// Makes path hold exactly bytes, with the permission bits mode whatever the
// umask. false: it could not (errno tells why).
[[nodiscard]] bool write_file(const std::string& path, std::string_view bytes,
                              mode_t mode = 0644);

// write_file, then give_to owner when one is given; a failure fails the
// test (and names path and why), and the test goes on.
void put_file(const std::string& path, std::string_view bytes,
              mode_t mode = 0644, std::optional<uid_t> owner = std::nullopt);

// The names in folder but "." and ".."; nullopt when it cannot be listed.
std::optional<std::set<std::string>> folder_names(const std::string& folder);

// When the tests run as root, gives path (not a link's target) to user and
// the group of the same number. false: chown failed.
[[nodiscard]] bool give_to(const std::string& path, uid_t user);

}  // namespace support
