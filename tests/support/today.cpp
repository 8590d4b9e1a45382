/*
 * Switches the process's TZ to tz just while localtime_r splits the current time, then restores or
 * unsets it.
 */
#include "support/today.h"

#include <time.h>

#include <cstdlib>
#include <ctime>

namespace support {

int today_in(const std::string& tz) {
  const char* old = std::getenv("TZ");
  // A copy, since setenv may invalidate the string that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  setenv("TZ", tz.c_str(), 1);
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  return local.tm_mday;
}

}  // namespace support
