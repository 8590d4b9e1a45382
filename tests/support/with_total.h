// with_total.h: the program's record count, set for one test. For suites
// that link the core library.
#pragma once
#include <cstdint>

#include "common.h"

namespace support {

// Sets total_records while it lives and puts the old value back after.
class with_total {
 public:
  explicit with_total(std::int32_t total) : saved_(total_records) {
    total_records = total;
  }
  ~with_total() { total_records = saved_; }
  with_total(const with_total&) = delete;
  with_total& operator=(const with_total&) = delete;

 private:
  std::int32_t saved_;
};

}  // namespace support
