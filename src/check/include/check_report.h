// check_report.h: how tamro-check reports a problem, beneath every check
// that finds one; it calls nothing of the checks.
#pragma once
#include <cstdint>
#include <cstdio>

// Where problems go, and how many there were.
struct problem_log {
  std::FILE* err = nullptr;
  std::int64_t count = 0;
};

// Writes "file:line: message\n" (line 0: "file: message\n") and counts it.
void report_problem(problem_log* log, const char* file, std::int64_t line,
                    const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// one when n is 1, else more: "record" or "records".
const char* plural(std::int64_t n, const char* one, const char* more);
