#include "support/memory_file.h"

#include <cstdlib>
#include <utility>

namespace support {

memory_file::memory_file(std::string text) : text_(std::move(text)) {
  // fmemopen wants room for at least one byte even for an empty file.
  text_.reserve(text_.size() + 1);
  file_ = fmemopen(text_.data(), text_.size(), "r");
}

memory_file::~memory_file() {
  if (file_ != nullptr) std::fclose(file_);
}

memory_stream::memory_stream() : file_(open_memstream(&data_, &size_)) {}

memory_stream::~memory_stream() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(data_);
}

std::string memory_stream::text() {
  if (file_ == nullptr) return "<no memory stream: open_memstream failed>";
  std::fflush(file_);
  return std::string(data_, size_);
}

}  // namespace support
