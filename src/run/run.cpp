#include "run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "presentation.h"
#include "selection.h"
#include "settings.h"

namespace {

// The banner, "\ntamro ver : " and the version and a line end.
inline constexpr char banner_head[] = "\ntamro ver : ";
inline constexpr char msg_no_fi[] = "\nERROR: -fi option not specified";
inline constexpr char msg_cannot_write[] = "\nNot able to write file: %s";
inline constexpr char msg_initialized[] = "\nDatabase Intialized\n";
inline constexpr char msg_no_section[] =
    "\n\nERROR: One or more of [-v -t -w] should be specified";
inline constexpr char msg_current_record[] = "\ncurrent record number = %d";
inline constexpr char msg_total_records[] = "\nTotal records = %d";
inline constexpr char msg_exceeds[] =
    "\nCurrent record exceeds the total"
    "\nUse -init to initialize database";
inline constexpr char msg_same_file[] =
    "\nERROR: Output file %s is the same file as %s; nothing written";
inline constexpr char stdout_name[] = "standard output";

// Writes the banner in one piece, as one write to the unbuffered error
// stream, and without printf: this is the one formatted text of a run that
// goes well, and printf's code would take memory of its own to load.
void write_banner() {
  char text[sizeof banner_head + sizeof version_text];
  std::memcpy(text, banner_head, sizeof banner_head - 1);
  std::memcpy(text + sizeof banner_head - 1, version_text,
              sizeof version_text - 1);
  text[sizeof text - 2] = '\n';
  std::fwrite(text, 1, sizeof text - 1, stderr);
}

// Gives each of the standard descriptors that is closed a file of its
// own, so that no file the run opens takes its number and receives what is
// meant for that stream. Opened for reading only, a closed output stays a
// stream whose writes fail as they would on a closed descriptor.
void fill_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// Whether the files named a and b exist and are one file, however spelled.
bool is_same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return a[0] != '\0' && b[0] != '\0' && stat(a, &sa) == 0 &&
         stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Each section, in the order a run shows them, and whether it was asked for.
struct asked_section {
  bool wanted;
  section s;
};
std::array<asked_section, 3> asked_sections(const run_options& options) {
  return {{{options.verse, section::verse},
           {options.translation, section::translation},
           {options.word, section::word}}};
}

// Creating the markup file empties it, so it must not be the settings file
// nor a record file that this run reads (a section marked NOT_AVAILABLE
// reads none). The record-file names are looked up without a word: a missing
// key is reported by its section in due course.
int check_markup_target(const run_options& options, const char* markup) {
  if (is_same_file(markup, options.settings_name)) {
    std::fprintf(stderr, msg_same_file, markup, options.settings_name);
    return 1;
  }
  for (const asked_section& item : asked_sections(options)) {
    if (!item.wanted) continue;
    char name[name_size] = {};
    if (read_ini_quietly(options.settings_name, section_key(item.s), name) !=
        0) {
      continue;
    }
    if (!is_not_available(name) && is_same_file(markup, name)) {
      std::fprintf(stderr, msg_same_file, markup, name);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  fill_standard_descriptors();
  // Unbuffered on a terminal, so stdout and stderr appear in the order
  // written.
  if (isatty(fileno(stdout))) std::setvbuf(stdout, nullptr, _IONBF, 0);
  // A write that meets a file size limit then fails and is reported, and
  // the run ends with status 1 instead of being killed halfway through
  // writing a file (which would leave a stray temporary file behind).
  std::signal(SIGXFSZ, SIG_IGN);
  // A pipe that nobody reads fails the write instead of killing the run,
  // so it ends with status 1 and its report like any output that fails.
  std::signal(SIGPIPE, SIG_IGN);

  write_banner();
  if (argc < 2) show_usage();

  static run_options options;
  if (read_command_line(argc, argv, &options) != 0) return 1;
  const char* settings = options.settings_name;
  if (settings[0] == '\0') std::fputs(msg_no_fi, stderr);

  // The state as this run read it; the write-back stores this run's state
  // only over the same one.
  stored_state seen;
  (void)read_state(settings, &seen);
  std::int32_t day = seen.day.has_value ? seen.day.value : 0;
  std::int32_t rec = seen.rec.has_value ? seen.rec.value : 0;
  if (seen.total.has_value) total_records = seen.total.value;

  if (select_record(options.mode, &day, &rec) != 0) {
    if (options.mode == run_mode::none) show_usage();
    return 1;
  }

  if (options.mode == run_mode::init) {
    if (write_ini(settings, key_rec, type_int, &rec) != 0) {
      std::fprintf(stderr, msg_cannot_write, settings);
      return 1;
    }
    std::fputs(msg_initialized, stderr);
    return 0;
  }

  if (!options.verse && !options.translation && !options.word) {
    std::fputs(msg_no_section, stderr);
    show_usage();
  }
  if (rec > total_records) {
    std::fprintf(stderr, msg_current_record, rec);
    std::fprintf(stderr, msg_total_records, total_records);
    std::fputs(msg_exceeds, stderr);
    return 1;
  }

  static run_context context;
  context.options = &options;
  context.rec = rec;
  context.form = form_of(options);
  const char* markup_name = context.form == run_form::itxm ? options.itxm_name
                                                           : options.itxpc_name;
  if (context.form != run_form::console) {
    if (check_markup_target(options, markup_name) != 0) return 1;
    context.markup = open_markup_file(markup_name, context.form);
    if (context.markup == nullptr) return 1;  // reported
  }

  // The sections, in this order whatever the command line's. A fatal error
  // in one (reported where it was found) ends the run at once: no later
  // section, the markup file keeps what it holds without its closing, the
  // state stays as it was read. A search that finds nothing skips its
  // section and the run goes on, but the run has failed: a script that asks
  // "tamro -str word -t || ..." must hear that the word is in no record.
  int missed = 0;
  for (const asked_section& item : asked_sections(options)) {
    if (!item.wanted) continue;
    const section_status status = show_section(item.s, &context);
    if (status == section_status::failed) return 1;
    if (status == section_status::not_found) missed = 1;
  }

  if (context.markup != nullptr &&
      finish_markup_file(context.markup, markup_name, context.form) != 0) {
    return 1;
  }
  // Sections that never reached the console are a failed run, not a
  // complete one: the next run should offer the same record again.
  if (const int error = finish_output(stdout); error != 0) {
    report_file_error(stdout_name, error);
    return 1;
  }
  if (update_state(settings, seen, day, total_records, rec) != 0) {
    std::fprintf(stderr, msg_cannot_write, settings);
    return 1;
  }
  return missed;
}
