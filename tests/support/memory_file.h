// memory_file.h: streams in memory for code that reads or writes a FILE*.
#pragma once
#include <cstdio>
#include <string>

namespace support {

// An open read-only FILE* over a copy of text (any bytes; empty too);
// get() is nullptr when fmemopen failed.
class memory_file {
 public:
  explicit memory_file(std::string text);
  ~memory_file();
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::string text_;
  std::FILE* file_ = nullptr;
};

// A FILE* that collects what is written to it.
class memory_stream {
 public:
  memory_stream();
  ~memory_stream();
  memory_stream(const memory_stream&) = delete;
  memory_stream& operator=(const memory_stream&) = delete;
  std::FILE* file() const { return file_; }
  // What was written so far.
  std::string text();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// What write(FILE*) writes to a stream of its own.
template <typename F>
std::string written_by(F write) {
  memory_stream out;
  write(out.file());
  return out.text();
}

}  // namespace support
