#include "support/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

namespace support {

stream_capture::stream_capture(std::FILE* stream) : stream_(stream) {
  std::fflush(stream_);
  file_ = std::tmpfile();
  if (file_ == nullptr) return;
  saved_ = ::dup(fileno(stream_));
  ::dup2(fileno(file_), fileno(stream_));
}

stream_capture::~stream_capture() {
  restore();
  if (file_ != nullptr) std::fclose(file_);
}

std::string stream_capture::text() {
  restore();
  std::string out;
  if (file_ == nullptr) return "<stream not captured: no tmpfile>";
  std::rewind(file_);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
    out.append(buffer, n);
  }
  return out;
}

void stream_capture::restore() {
  if (saved_ < 0) return;
  std::fflush(stream_);
  ::dup2(saved_, fileno(stream_));
  ::close(saved_);
  saved_ = -1;
}

stdin_text::stdin_text(std::string_view text) {
  // Without a file for the text, the input is empty: a test that reads it
  // must not wait at a terminal.
  std::FILE* file = std::tmpfile();
  const int fd = file != nullptr ? fileno(file) : ::open("/dev/null", O_RDONLY);
  if (fd < 0) return;
  if (file != nullptr) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    ::lseek(fd, 0, SEEK_SET);
  }
  saved_ = ::dup(STDIN_FILENO);
  ::dup2(fd, STDIN_FILENO);
  if (file != nullptr) {
    std::fclose(file);  // descriptor 0 keeps the file open
  } else {
    ::close(fd);
  }
  std::clearerr(stdin);
}

stdin_text::~stdin_text() {
  if (saved_ < 0) return;
  std::fflush(stdin);  // drops what the stream read ahead of the file
  ::dup2(saved_, STDIN_FILENO);
  ::close(saved_);
  std::clearerr(stdin);
}

}  // namespace support
