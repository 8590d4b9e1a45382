// writers_lock.h: the writers' lock of a settings file as the tests hold
// it: the extended attribute "user.tamro.update" naming a live process (its
// boot, its id and its start time, as tamro names a run), or one that has
// ended.
#pragma once
#include <sys/types.h>

#include <string>

namespace support {

inline constexpr char writers_lock_attribute[] = "user.tamro.update";

// How tamro names the process pid in its writers' lock.
std::string lock_token_of(pid_t pid);

// Takes the writers' lock of the file at path for this process, as a run
// inside its update holds it. "" when taken, else why not (the file system
// keeps no such attributes, say).
std::string hold_writers_lock(const std::string& path);

// Gives it up again.
void release_writers_lock(const std::string& path);

}  // namespace support
