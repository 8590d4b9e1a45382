// Whether tamro can store its state in a settings file. Every run, even
// one that changes nothing, opens the file for reading and writing before
// it stores DAY, TOTAL and REC, and the update rewrites the open file in
// place. So the folder never stops an update that the file allows, and a
// file that cannot be opened for writing stops every update, whatever the
// folder allows.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "check.h"

namespace {

inline constexpr char msg_cannot_write[] =
    "tamro cannot write this file (%s): each run shows the same verse again "
    "and ends with \"Not able to write file\"; %s%s";
// The fixes, each followed by the file's name or its owner's id.
inline constexpr char fix_owner[] =
    "give its owner write permission with: chmod u+w ";
inline constexpr char fix_other[] =
    "ask its owner for write permission or a copy of the collection, or run "
    "tamro as that owner, user ";
inline constexpr char fix_read_only[] =
    "it is on a file system mounted read-only: copy the collection to a "
    "folder you can write, and name the copy";
inline constexpr char fix_immutable[] =
    "it is marked immutable: take the mark away, as root, with: chattr -i ";
inline constexpr char fix_append_only[] =
    "it is marked append-only, which allows no rewrite: take the mark away, "
    "as root, with: chattr -a ";

// The file's attribute flags (FS_IOC_GETFLAGS); 0 where the file system
// keeps none.
int attribute_flags(int fd) {
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
  return flags;
}

}  // namespace

void check_settings_access(const char* name, int fd, problem_log* log) {
  // As tamro opens it: through the name, with the effective ids.
  int error = 0;
  if (faccessat(AT_FDCWD, name, R_OK | W_OK, AT_EACCESS) != 0) {
    error = errno;
  }
  const int flags = fd >= 0 ? attribute_flags(fd) : 0;
  if (error == 0 && (flags & FS_APPEND_FL) != 0) error = EPERM;
  if (error != EACCES && error != EPERM && error != EROFS) return;
  struct stat st;
  const bool known = fd >= 0 && fstat(fd, &st) == 0;
  char owner[24];
  std::snprintf(owner, sizeof owner, "%lld",
                known ? static_cast<long long>(st.st_uid) : -1LL);
  const char* fix = fix_other;
  const char* tail = owner;
  if (error == EROFS) {
    fix = fix_read_only;
    tail = "";
  } else if ((flags & FS_IMMUTABLE_FL) != 0) {
    fix = fix_immutable;
    tail = name;
  } else if ((flags & FS_APPEND_FL) != 0) {
    fix = fix_append_only;
    tail = name;
  } else if (known && st.st_uid == geteuid()) {
    fix = fix_owner;
    tail = name;
  }
  report_problem(log, name, 0, msg_cannot_write, std::strerror(error), fix,
                 tail);
}
