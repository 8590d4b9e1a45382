// stderr_capture.h: what the test's own code writes to standard error or
// standard output, and what it reads from standard input.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace support {

// Everything written to stream (the stream and its descriptor) while it
// lives, until text(). Captures of one stream do not nest.
class stream_capture {
 public:
  explicit stream_capture(std::FILE* stream);
  ~stream_capture();
  stream_capture(const stream_capture&) = delete;
  stream_capture& operator=(const stream_capture&) = delete;

  // Ends the capture and gives what was written.
  std::string text();

 private:
  void restore();
  std::FILE* stream_;
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Everything written to standard error while it lives, until text().
class stderr_capture : public stream_capture {
 public:
  stderr_capture() : stream_capture(stderr) {}
};

// Everything written to standard output while it lives, until text().
class stdout_capture : public stream_capture {
 public:
  stdout_capture() : stream_capture(stdout) {}
};

// Standard input (the stream and descriptor 0) reads text while it lives,
// then the end of the input; afterwards it reads what it read before. The
// test must not have read standard input before.
class stdin_text {
 public:
  explicit stdin_text(std::string_view text);
  ~stdin_text();
  stdin_text(const stdin_text&) = delete;
  stdin_text& operator=(const stdin_text&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace support
