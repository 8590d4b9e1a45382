// One settings file with its record files, opened as tamro opens them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "check.h"
#include "settings.h"

namespace {

inline constexpr char msg_cannot_open[] = "cannot open %s: %s";
inline constexpr char msg_cannot_open_here[] =
    "cannot open %s: %s (names are relative to the folder tamro runs in, here "
    "%s)";
// A redo record that a killed update left, which tamro reads past.
inline constexpr char msg_cut_short[] =
    "%s: note: an update was cut short; the next run of tamro completes it\n";
// A file longer than tamro reads.
inline constexpr char msg_read_in_part[] =
    "%s: note: tamro reads only the first %zu bytes of this file, as if it "
    "ended there, and never writes it back\n";
inline constexpr char msg_not_in_time[] =
    "still being rewritten by another process after %d seconds; not read";
inline constexpr char msg_not_regular[] = "is %s, not a regular file; not read";
inline constexpr char msg_record_not_regular[] =
    "%s is %s, not a regular file; not read";

// What a file that is not a regular file is, in words.
const char* kind_of_file(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// Opens a regular file for reading. A FIFO is opened without waiting for a
// writer, and nothing but a regular file is read: a FIFO or a terminal
// would keep the check waiting, /dev/zero would never end. nullptr: *kind
// says what the file is instead, or is nullptr and errno says why it could
// not be opened.
std::FILE* open_regular(const char* name, const char** kind) {
  *kind = nullptr;
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    *kind = kind_of_file(st.st_mode);
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

// A record file that cannot be opened, at its settings line; a relative
// name says the folder it was looked up in.
void report_cannot_open(problem_log* log, const char* settings_name,
                        const setting_fact& fact, int error) {
  static char folder[4096];
  if (fact.text[0] != '/' && getcwd(folder, sizeof folder) != nullptr) {
    report_problem(log, settings_name, fact.line, msg_cannot_open_here,
                   fact.text, std::strerror(error), folder);
  } else {
    report_problem(log, settings_name, fact.line, msg_cannot_open, fact.text,
                   std::strerror(error));
  }
}

}  // namespace

void check_collection(const char* settings_name, problem_log* log,
                      check_summary* summary) {
  *summary = check_summary{};
  const std::int64_t before = log->count;
  const char* kind = nullptr;
  std::FILE* in = open_regular(settings_name, &kind);
  if (in == nullptr) {
    if (kind != nullptr) {
      report_problem(log, settings_name, 0, msg_not_regular, kind);
    } else {
      report_problem(log, settings_name, 0, "%s", std::strerror(errno));
    }
    summary->problems = log->count - before;
    return;
  }
  // The version that tamro reads, from the same reader.
  settings_version version;
  const int got =
      read_version(fileno(in), settings_deadline::from_now(), &version);
  if (got != 0) {
    if (got == read_not_in_time) {
      report_problem(log, settings_name, 0, msg_not_in_time,
                     settings_wait_seconds);
    } else {
      report_problem(log, settings_name, 0, "%s", std::strerror(errno));
    }
    check_settings_access(settings_name, fileno(in), log);
    std::fclose(in);
    summary->problems = log->count - before;
    return;
  }
  if (version.update_cut_short) {
    std::fprintf(log->err, msg_cut_short, settings_name);
  }
  if (version.read_in_part) {
    std::fprintf(log->err, msg_read_in_part, settings_name, read_room);
  }
  static settings_facts facts;
  const int read = check_settings(version.in, settings_name, &facts, log);
  std::fclose(version.in);
  // A file whose -d runs go by the calendar serves them read-only.
  if (!is_daily_calendar(facts)) {
    check_settings_access(settings_name, fileno(in), log);
  }
  std::fclose(in);
  if (read != 0) {
    summary->problems = log->count - before;
    return;
  }
  record_source sources[3];
  int count = 0;
  const struct {
    setting key;
    shown_stretches stretches;
  } files[] = {{setting::verse_file, shown_stretches::whole_record},
               {setting::trans_file, shown_stretches::none},
               {setting::word_file, shown_stretches::words}};
  for (const auto& [key, stretches] : files) {
    const setting_fact& fact = facts[key];
    if (!fact.has_value || is_not_available(fact.text)) {
      continue;
    }
    std::FILE* file = open_regular(fact.text, &kind);
    if (file == nullptr && kind != nullptr) {
      report_problem(log, settings_name, fact.line, msg_record_not_regular,
                     fact.text, kind);
      continue;
    }
    if (file == nullptr) {
      report_cannot_open(log, settings_name, fact, errno);
      continue;
    }
    sources[count++] = record_source{fact.text, file, stretches};
  }
  const setting_fact& total = facts[setting::total];
  const total_setting total_of{settings_name, total.line,
                               total.has_value ? total.number : 0};
  check_record_files(sources, count, total_of, script_of(facts), log,
                     &summary->records);
  for (int i = 0; i < count; ++i) std::fclose(sources[i].in);
  summary->files = count;
  summary->problems = log->count - before;
}

void write_summary(std::FILE* out, const char* settings_name,
                   const check_summary& summary) {
  std::fprintf(out, "%s: %lld %s in %d %s, ", settings_name,
               static_cast<long long>(summary.records),
               plural(summary.records, "record", "records"), summary.files,
               plural(summary.files, "file", "files"));
  if (summary.problems == 0) {
    std::fputs("no problems\n", out);
  } else {
    std::fprintf(out, "%lld %s\n", static_cast<long long>(summary.problems),
                 plural(summary.problems, "problem", "problems"));
  }
}
