// A file of its own, so that a program that needs only this from the base
// module links only this.
#include <cerrno>
#include <cstdio>

#include "common.h"

int finish_output(std::FILE* out) {
  errno = 0;
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  // stdio keeps the error flag of a write that failed earlier, but not
  // always its reason.
  return errno != 0 ? errno : EIO;
}
