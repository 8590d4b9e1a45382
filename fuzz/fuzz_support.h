// fuzz_support.h: what the harnesses share: checks that stop the fuzzer on
// a wrong result, the error stream caught in memory, and the header line
// that steers a harness.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The error stream as the process started with it; messages of tamro go
// elsewhere while a captured_stderr lives.
inline std::FILE* real_stderr() {
  static std::FILE* const original = stderr;
  return original;
}

// A wrong result: say what was expected and crash, so that libFuzzer keeps
// the input as a finding.
[[noreturn]] inline void fail(const char* what, std::string_view expected,
                              std::string_view got) {
  std::FILE* out = real_stderr();
  std::fprintf(out, "\n*** check failed: %s\n--- expected (%zu bytes):\n", what,
               expected.size());
  std::fwrite(expected.data(), 1, expected.size(), out);
  std::fprintf(out, "\n--- got (%zu bytes):\n", got.size());
  std::fwrite(got.data(), 1, got.size(), out);
  std::fputs("\n---\n", out);
  std::abort();
}

inline void require(bool ok, const char* what) {
  if (!ok) fail(what, "true", "false");
}

inline void require_equal(std::string_view expected, std::string_view got,
                          const char* what) {
  if (expected != got) fail(what, expected, got);
}

inline void require_equal(long long expected, long long got, const char* what) {
  if (expected != got) {
    fail(what, std::to_string(expected), std::to_string(got));
  }
}

// Everything tamro writes to the error stream while this lives.
class captured_stderr {
 public:
  captured_stderr() {
    (void)real_stderr();
    stream_ = open_memstream(&data_, &size_);
    require(stream_ != nullptr, "open_memstream");
    stderr = stream_;
  }
  ~captured_stderr() {
    stderr = real_stderr();
    std::fclose(stream_);
    std::free(data_);
  }
  captured_stderr(const captured_stderr&) = delete;
  captured_stderr& operator=(const captured_stderr&) = delete;

  std::string text() {
    std::fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  std::FILE* stream_ = nullptr;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// An input is a header line of fields apart by blanks, then the body: the
// bytes after the first line end. Fields past max_fields stay in the last.
struct input {
  std::vector<std::string> fields;
  std::string body;
};

inline input split_input(const unsigned char* data, std::size_t size,
                         std::size_t max_fields) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = all.find('\n');
  std::string_view header = all.substr(0, line_end);
  input result;
  if (line_end != std::string_view::npos)
    result.body = all.substr(line_end + 1);
  while (!header.empty() && result.fields.size() + 1 < max_fields) {
    const std::size_t blank = header.find(' ');
    if (blank == std::string_view::npos) break;
    result.fields.emplace_back(header.substr(0, blank));
    header.remove_prefix(blank + 1);
  }
  result.fields.emplace_back(header);
  return result;
}

// Field i, or fallback when the header has fewer.
inline std::string field(const input& in, std::size_t i,
                         const std::string& fallback) {
  return i < in.fields.size() ? in.fields[i] : fallback;
}

// A number field as tamro's options and settings would never see it
// checked: strtoll, clamped to 32 bits.
inline std::int32_t number_field(const input& in, std::size_t i) {
  const std::string text = field(in, i, "0");
  long long n = std::strtoll(text.c_str(), nullptr, 10);
  if (n > INT32_MAX) n = INT32_MAX;
  if (n < INT32_MIN) n = INT32_MIN;
  return static_cast<std::int32_t>(n);
}

}  // namespace fuzz
