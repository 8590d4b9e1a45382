#include "support/stderr_capture.h"

#include <unistd.h>

namespace support {

stderr_capture::stderr_capture() {
  std::fflush(stderr);
  file_ = std::tmpfile();
  if (file_ == nullptr) return;
  saved_ = ::dup(fileno(stderr));
  ::dup2(fileno(file_), fileno(stderr));
}

stderr_capture::~stderr_capture() {
  restore();
  if (file_ != nullptr) std::fclose(file_);
}

std::string stderr_capture::text() {
  restore();
  std::string out;
  if (file_ == nullptr) return "<standard error not captured: no tmpfile>";
  std::rewind(file_);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
    out.append(buffer, n);
  }
  return out;
}

void stderr_capture::restore() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, fileno(stderr));
  ::close(saved_);
  saved_ = -1;
}

}  // namespace support
