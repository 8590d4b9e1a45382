// stderr_capture.h: what the test's own code writes to standard error.
#pragma once
#include <cstdio>
#include <string>

namespace support {

// Everything written to standard error (the stream and descriptor 2) while
// it lives, until text(). Captures do not nest.
class stderr_capture {
 public:
  stderr_capture();
  ~stderr_capture();
  stderr_capture(const stderr_capture&) = delete;
  stderr_capture& operator=(const stderr_capture&) = delete;

  // Ends the capture and gives what was written.
  std::string text();

 private:
  void restore();
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace support
