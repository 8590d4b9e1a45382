// The reporting that every check of tamro-check shares.
#include <cstdarg>
#include <cstdio>

#include "check_report.h"

const char* plural(std::int64_t n, const char* one, const char* more) {
  return n == 1 ? one : more;
}

void report_problem(problem_log* log, const char* file, std::int64_t line,
                    const char* format, ...) {
  // A line of 0 or less stands for the file as a whole, as when check_settings cannot read it, and
  // the prefix then carries no number.
  if (line > 0) {
    std::fprintf(log->err, "%s:%lld: ", file, static_cast<long long>(line));
  } else {
    std::fprintf(log->err, "%s: ", file);
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(log->err, format, args);
  va_end(args);
  std::fputc('\n', log->err);
  // Counts one per call, whatever the prints above return.
  ++log->count;
}
