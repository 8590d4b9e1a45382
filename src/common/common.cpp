#include "common.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void report_file_error(const char* name, int error) {
  if (name[0] == '\0') {
    std::fprintf(stderr, "%s\n", std::strerror(error));
  } else {
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
  }
}

void report_file_error(const char* name) { report_file_error(name, errno); }

void prompt_enter() {
  std::fputs("\nPress Enter to continue", stderr);
  (void)std::getchar();
}
