// tamro-check's command line, and one settings file with its record files.
#include "check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "settings.h"

namespace {

inline constexpr char program_name[] = "tamro-check";
inline constexpr char usage_line[] =
    "Usage: tamro-check [-q] SETTINGS_FILE...\n";
inline constexpr char help_text[] =
    "Checks a tamro collection: each settings file and every record file it\n"
    "names, read with tamro's own readers. Record-file names are opened as\n"
    "tamro opens them: as written, from the current folder.\n"
    "\n"
    "Each problem goes to standard error as FILE:LINE: message, and a\n"
    "summary line for each settings file to standard output.\n"
    "\n"
    "  -q          print no summary lines\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 no problem, 1 a problem found, 2 a usage error.\n";
inline constexpr char msg_version[] = "%s %s\n";
inline constexpr char msg_unknown_option[] = "%s: unknown option: %s\n";
inline constexpr char msg_no_operand[] = "%s: no settings file named\n";
inline constexpr char msg_cannot_open[] = "cannot open %s: %s";
inline constexpr char msg_cannot_open_here[] =
    "cannot open %s: %s (names are relative to the folder tamro runs in, here "
    "%s)";
inline constexpr char msg_not_regular[] = "is %s, not a regular file; not read";
inline constexpr char msg_record_not_regular[] =
    "%s is %s, not a regular file; not read";
inline constexpr char msg_output_failed[] = "%s: standard output: %s\n";

// After the message of a usage error: how to call the program.
int usage_error(std::FILE* err) {
  std::fputs(usage_line, err);
  std::fprintf(err, msg_try_help, program_name);
  return 2;
}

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
    // close may change errno, which the caller reads to say why the file could not be opened, so
    // it is kept across the call.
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
  // O_NONBLOCK was needed only so that open would not wait. It is taken off again before the
  // stream is read; a failure to do so is not treated as an error.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // From here the stream owns fd, and the caller's fclose closes both. Only when fdopen fails is
  // fd closed here.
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
  // error arrives as a parameter because getcwd may overwrite errno. An absolute name, or a folder
  // that cannot be found out, gets the shorter message.
  if (fact.text[0] != '/' && getcwd(folder, sizeof folder) != nullptr) {
    report_problem(log, settings_name, fact.line, msg_cannot_open_here,
                   fact.text, std::strerror(error), folder);
  } else {
    report_problem(log, settings_name, fact.line, msg_cannot_open, fact.text,
                   std::strerror(error));
  }
}

}  // namespace

// Only 1 takes the singular, so 0 gives "0 records".
const char* plural(std::int64_t n, const char* one, const char* more) {
  return n == 1 ? one : more;
}

// Each call writes one whole line and adds one to log->count, from which both the summaries and
// the exit status are worked out. A line of 0 means the problem belongs to the file as a whole and
// leaves the number out. The format must not end in a line end, since one is added here.
void report_problem(problem_log* log, const char* file, std::int64_t line,
                    const char* format, ...) {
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
  ++log->count;
}

void check_collection(const char* settings_name, problem_log* log,
                      check_summary* summary) {
  *summary = check_summary{};
  // The log is shared by all settings files of a run, so this file's problems are the growth of
  // its count: 3 before and 5 after give 2. Each way out of the function has to work out this
  // difference.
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
  // Static, so one object serves every call; the function must not be entered again while a call
  // is still using it.
  static settings_facts facts;
  const int read = check_settings(in, settings_name, &facts, log);
  // Needs the descriptor, so it comes before fclose. It also runs when check_settings failed, so
  // that a file with bad contents still gets its access problem reported.
  check_settings_access(settings_name, fileno(in), log);
  std::fclose(in);
  // Without usable settings no record file is opened, and the summary keeps its initial counts.
  if (read != 0) {
    summary->problems = log->count - before;
    return;
  }
  // One slot for each of the three keys below, each of which adds at most one source; a further
  // key needs a larger array.
  record_source sources[3];
  int count = 0;
  for (const setting key :
       {setting::verse_file, setting::trans_file, setting::word_file}) {
    const setting_fact& fact = facts[key];
    // A setting without a value, or one that is_not_available accepts, names no file to open and
    // is not reported here.
    if (!fact.has_value || is_not_available(fact.text)) {
      continue;
    }
    std::FILE* file = open_regular(fact.text, &kind);
    // open_regular resets kind on each call, so a non-null value belongs to this file. Either
    // failure is reported at the setting's line and the other record files are still checked.
    if (file == nullptr && kind != nullptr) {
      report_problem(log, settings_name, fact.line, msg_record_not_regular,
                     fact.text, kind);
      continue;
    }
    if (file == nullptr) {
      report_cannot_open(log, settings_name, fact, errno);
      continue;
    }
    // Opened files are packed from the front: if only the translation fails to open, the verse
    // file is sources[0], the word file sources[1], and count is 2.
    sources[count++] = record_source{fact.text, file};
  }
  const setting_fact& total = facts[setting::total];
  // The settings name and line go along with the number; without a value the number is passed as
  // 0.
  const total_setting total_of{settings_name, total.line,
                               total.has_value ? total.number : 0};
  check_record_files(sources, count, total_of, log, &summary->records);
  // The streams stay open until check_record_files has returned, and are closed here.
  for (int i = 0; i < count; ++i) std::fclose(sources[i].in);
  summary->files = count;
  summary->problems = log->count - before;
}

// Writes one line, such as "NAME: 3 records in 1 file, no problems".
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

// Goes through the words twice. The first pass settles the options, so that -q counts even after a
// file name and an unknown option ends the run before any file is checked; the second checks the
// files.
int check_main(int argc, const char* const* argv, std::FILE* out,
               std::FILE* err) {
  // 1. Options, wherever they stand before "--"; 2. the settings files.
  bool quiet = false;
  int operands = 0;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    // A lone "-" and an empty word count as file names. The test of word[0] comes first, so
    // word[1] is not read for an empty word.
    if (options_done || word[0] != '-' || word[1] == '\0') {
      ++operands;
    } else if (std::strcmp(word, "--") == 0) {
      options_done = true;
    } else if (std::strcmp(word, "-q") == 0) {
      quiet = true;
    } else if (std::strcmp(word, "-h") == 0 ||
               std::strcmp(word, "--help") == 0) {
      // Help and version end the run at once, so words after them are not looked at, while an
      // unknown option before them is still refused.
      std::fputs(usage_line, out);
      std::fputs(help_text, out);
      return 0;
    } else if (std::strcmp(word, "--version") == 0) {
      std::fprintf(out, msg_version, program_name, version_text);
      return 0;
    } else {
      std::fprintf(err, msg_unknown_option, program_name, word);
      return usage_error(err);
    }
  }
  if (operands == 0) {
    std::fprintf(err, msg_no_operand, program_name);
    return usage_error(err);
  }

  problem_log log;
  log.err = err;
  // The second pass must split the words just as the first did, so it starts again from the same
  // state. In "-q a -- -b" it skips -q and "--" and checks a and -b.
  options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (!options_done && word[0] == '-' && word[1] != '\0') {
      options_done = std::strcmp(word, "--") == 0;
      continue;
    }
    check_summary summary;
    check_collection(word, &log, &summary);
    if (!quiet) write_summary(out, word, summary);
  }
  // Lost output outranks the findings: the status is 2 even if problems were reported, since the
  // summary lines may be incomplete.
  if (const int error = finish_output(out); error != 0) {
    std::fprintf(err, msg_output_failed, program_name, std::strerror(error));
    return 2;
  }
  // One problem in any of the files is enough for status 1.
  return log.count == 0 ? 0 : 1;
}
