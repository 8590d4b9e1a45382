#include "run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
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
// Each names the values that its key takes.
inline constexpr char msg_unknown_order[] =
    "\nERROR: Unknown ORDER value in %s: %s; using sequential; ORDER takes "
    "sequential, shuffled or shuffled:NUMBER";
inline constexpr char msg_unknown_script[] =
    "\nERROR: Unknown %s value in %s: %s; sections shown as stored; %s takes "
    "itrans, iast or devanagari";
inline constexpr char msg_unknown_daily[] =
    "\nERROR: Unknown %s value in %s: %s; using the stored record; %s takes "
    "%s";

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

// The signal's default action is not taken: it is ignored.
void ignore_signal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Makes the standard streams safe for the run and the terminal's output
// orderly.
void prepare_streams() {
  fill_standard_descriptors();
  // Unbuffered on a terminal, so stdout and stderr appear in the order
  // written. Elsewhere fully buffered, as the C library would make it, but
  // in a buffer of the run's own: nothing allocated, and no look at the
  // descriptor to size it.
  if (isatty(fileno(stdout))) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  } else {
    static char stdout_buffer[4096];
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
  }
  // A write that meets a file size limit then fails and is reported, and
  // the run ends with status 1 instead of being killed halfway through
  // writing its markup file or the settings file's redo record.
  ignore_signal(SIGXFSZ);
  // A pipe that nobody reads fails the write instead of killing the run,
  // so it ends with status 1 and its report like any output that fails.
  ignore_signal(SIGPIPE);
}

// The run's form: -itxm before -itxpc/-itxweb, else the console.
run_form form_of(const run_options& options) {
  if (options.itxm) return run_form::itxm;
  if (options.itxpc) return run_form::itxpc;
  return run_form::console;
}

// A state key's number as the run uses it: 0 when the file gives none.
std::int32_t value_of(const stored_int& stored) {
  return stored.has_value ? stored.value : 0;
}

// What the run's write-back needs to take this run's step again, from the
// state that the file holds when the update has its lock.
struct run_step {
  run_mode mode;
  record_order order;
  day_rule rule;
  run_moment moment;
};

// The state that the run stores over found: this run's step from found's
// DAY and REC among found's TOTAL, at the run's moment and with its draw.
// Without another run between, found is the state read, and the step the
// one whose record the run showed.
state_values step_from(const void* context, const stored_state& found) {
  const run_step& step = *static_cast<const run_step*>(context);
  state_values values{value_of(found.day), value_of(found.total),
                      value_of(found.rec)};
  // A random pick among no records (TOTAL made 0 since the run read it)
  // keeps the REC found.
  if (settle_record(step.mode, values.total, step.order, step.rule,
                    step.moment, &values.day, &values.rec) != 0) {
    values.day = step.moment.today;
  }
  return values;
}

// The order that the state's read gave: the book's when no line holds
// ORDER or its line gives no value. 0: known. 1: an unknown value,
// reported; *order is the book's.
int order_of(const char* settings, const stored_names& names,
             record_order* order) {
  *order = record_order{};
  const stored_name* value = find_name(names, key_order);
  if (value == nullptr || !value->found || parse_order(value->value, order)) {
    return 0;
  }
  std::fprintf(stderr, msg_unknown_order, settings, value->value);
  return 1;
}

// How -d runs find their record: by the stored state when no line holds
// DAILY or its line gives no value. 0: known. 1: an unknown value,
// reported; *rule is the stored state's.
int day_rule_of(const char* settings, const stored_names& names,
                day_rule* rule) {
  *rule = day_rule::stored;
  const stored_name* value = find_name(names, key_daily);
  if (value == nullptr || !value->found || value->value[0] == '\0') return 0;
  if (std::strcmp(value->value, daily_calendar) == 0) {
    *rule = day_rule::calendar;
    return 0;
  }
  std::fprintf(stderr, msg_unknown_daily, key_daily, settings, value->value,
               key_daily, daily_calendar);
  return 1;
}

// Each section, in the order a run shows them, whether it was asked for,
// and the settings key that names its record file.
struct asked_section {
  bool wanted;
  section s;
  const char* key;
};
std::array<asked_section, 3> asked_sections(const run_options& options) {
  return {{{options.verse, section::verse, key_verse_file},
           {options.translation, section::translation, key_trans_file},
           {options.word, section::word, key_word_file}}};
}

// Creating the markup file empties it, so it must not be the settings file
// nor a record file that this run reads (a section marked NOT_AVAILABLE
// reads none). A key that the state's read did not find is passed over
// without a word: its section reports it in due course.
int check_markup_target(const run_options& options, const stored_names& names,
                        const char* markup) {
  if (is_same_file(markup, options.settings_name)) {
    std::fprintf(stderr, msg_same_file, markup, options.settings_name);
    return 1;
  }
  for (const asked_section& item : asked_sections(options)) {
    if (!item.wanted) continue;
    const stored_name* name = find_name(names, item.key);
    if (name == nullptr || !name->found) continue;
    if (!is_not_available(name->value) && is_same_file(markup, name->value)) {
      std::fprintf(stderr, msg_same_file, markup, name->value);
      return 1;
    }
  }
  return 0;
}

// The -init run: REC set to 1, nothing else.
int initialize(const char* settings, std::int32_t rec,
               const settings_deadline& deadline) {
  if (write_int_key(settings, key_rec, rec, deadline) != 0) {
    std::fprintf(stderr, msg_cannot_write, settings);
    return 1;
  }
  std::fputs(msg_initialized, stderr);
  return 0;
}

// The checks before anything is shown. 0: the run may show its sections.
// 1: reported; the run ends with status 1.
int check_run(const run_options& options, std::int32_t rec,
              std::int32_t total) {
  if (!options.verse && !options.translation && !options.word) {
    std::fputs(msg_no_section, stderr);
    show_usage();
    return 1;
  }
  if (rec > total) {
    std::fprintf(stderr, msg_current_record, rec);
    std::fprintf(stderr, msg_total_records, total);
    std::fputs(msg_exceeds, stderr);
    return 1;
  }
  return 0;
}

// One section: its heading, then its record-file name as the state's read
// gave it (a key that could not be read is reported here, after the
// heading, with the Enter prompt), then its record.
section_status show_asked_section(const asked_section& item,
                                  const stored_names& names,
                                  run_context* context) {
  write_section_heading(item.s);
  const char* name = nullptr;
  if (state_name(context->settings_name, names, item.key, &name) != 0) {
    prompt_enter();
    return section_status::failed;
  }
  return show_section(item.s, {item.key, name, !is_not_available(name)},
                      context);
}

// A search by -str: the files of the asked sections that name a record
// file, searched in this order for the one record that every section shows.
// A key that the state's read did not find is left to its section.
void settle_search_record(const run_options& options, const stored_names& names,
                          run_context* context) {
  searched_file files[3];
  std::size_t count = 0;
  for (const asked_section& item : asked_sections(options)) {
    const stored_name* name = find_name(names, item.key);
    if (!item.wanted || name == nullptr || !name->found ||
        name->value[0] == '\0' || is_not_available(name->value)) {
      continue;
    }
    files[count++] = {item.s, {item.key, name->value, true}};
  }
  settle_search(std::span<const searched_file>(files, count), context);
}

// The sections, in this order whatever the command line's. A fatal error
// in one (reported where it was found) ends the run at once: no later
// section, the markup file keeps what it holds without its closing, the
// state stays as it was read. A search that finds nothing skips its
// section and the run goes on, but the run has failed: a script that asks
// "tamro -str word -t || ..." must hear that the word is in no record.
section_status show_sections(const run_options& options,
                             const stored_names& names, run_context* context) {
  if (options.search && options.one_record) {
    settle_search_record(options, names, context);
  }
  section_status result = section_status::done;
  for (const asked_section& item : asked_sections(options)) {
    if (!item.wanted) continue;
    const section_status status = show_asked_section(item, names, context);
    if (status == section_status::failed) return status;
    if (status == section_status::not_found) result = status;
  }
  return result;
}

// What the run shows the sections with.
void fill_context(const run_options& options, std::int32_t rec,
                  std::int32_t total, run_context* context) {
  context->settings_name = options.settings_name;
  context->rec = rec;
  context->total = total;
  context->search = options.search;
  context->search_text = options.search_text;
  context->one_record = options.one_record;
  context->form = form_of(options);
}

// The script that SCRIPT names for the console's transliterated stretches
// and for a search outside ASCII: as stored when the key is left out or
// gives no name. 0: known. 1: an unknown name, reported; the sections are
// shown as stored, and the run goes on to end with status 1.
int read_script(const stored_names& names, const char* settings,
                text_script* script) {
  *script = text_script::itrans;
  const stored_name* name = find_name(names, key_script);
  if (name == nullptr || !name->found || name->value[0] == '\0') return 0;
  if (read_script_name(name->value, script)) return 0;
  std::fprintf(stderr, msg_unknown_script, key_script, settings, name->value,
               key_script);
  return 1;
}

// In a markup form, checks the markup file's name and creates the file.
// 0: open, or the console form. 1: reported.
int open_markup(const run_options& options, const stored_names& names,
                const char* markup_name, run_context* context) {
  if (context->form == run_form::console) return 0;
  if (check_markup_target(options, names, markup_name) != 0) return 1;
  context->markup = open_markup_file(markup_name, context->form);
  return context->markup == nullptr ? 1 : 0;
}

// Finishes the markup file and the console output. 0: every byte reached
// its file. 1: reported.
int finish_outputs(const run_context& context, const char* markup_name) {
  if (context.markup != nullptr &&
      finish_markup_file(context.markup, markup_name, context.form) != 0) {
    return 1;
  }
  if (const int error = finish_output(stdout); error != 0) {
    report_file_error(stdout_name, error);
    return 1;
  }
  return 0;
}

// The write-back of a complete run: this run's step over the state that
// the file holds then. A -d run by the calendar has nothing to store, and
// does not open the file for update: a file that only root may write
// serves every user. 0: stored or nothing to store. 1: reported.
int store_step(const char* settings, const stored_state& seen,
               const run_step& step, const settings_deadline& deadline) {
  if (step.mode == run_mode::day && step.rule == day_rule::calendar) return 0;
  if (update_state(settings, seen, {step_from, &step}, deadline) == 0) {
    return 0;
  }
  std::fprintf(stderr, msg_cannot_write, settings);
  return 1;
}

}  // namespace

int run(int argc, char** argv) {
  prepare_streams();
  write_banner();
  // 1. The command line; none at all is answered with the usage text.
  static run_options options;
  if (argc < 2) show_usage();
  if (argc < 2 || read_command_line(argc, argv, &options) != 0) return 1;
  const char* settings = options.settings_name;
  if (settings[0] == '\0') std::fputs(msg_no_fi, stderr);

  // 2. The stored state and the record-file names, in one read. All the
  // waiting of the run on the settings file shares one deadline.
  const settings_deadline deadline = settings_deadline::from_now();
  stored_state seen;
  static stored_names names;
  if (read_state(settings, &seen, &names, deadline) == read_not_in_time) {
    return 1;
  }
  std::int32_t day = value_of(seen.day);
  std::int32_t rec = value_of(seen.rec);
  const std::int32_t total = value_of(seen.total);
  // An unknown ORDER, DAILY or SCRIPT is the settings file's fault, not the
  // run's: the run goes on and tells it by its status at the end.
  record_order order;
  day_rule rule = day_rule::stored;
  int settings_fault = order_of(settings, names, &order);
  settings_fault |= day_rule_of(settings, names, &rule);

  // 3. The record of this run.
  run_step step{options.mode, order, rule, {}};
  if (select_record(options.mode, total, order, rule, &day, &rec,
                    &step.moment) != 0) {
    if (options.mode == run_mode::none) show_usage();
    return 1;
  }
  if (options.mode == run_mode::init) {
    const int stored = initialize(settings, rec, deadline);
    return stored != 0 || settings_fault != 0 ? 1 : 0;
  }

  // 4. The checks, and the markup file.
  if (check_run(options, rec, total) != 0) return 1;
  static run_context context;
  fill_context(options, rec, total, &context);
  settings_fault |= read_script(names, settings, &context.script);
  const char* markup_name =
      context.form == run_form::itxm ? options.itxm_name : options.itxpc_name;
  if (open_markup(options, names, markup_name, &context) != 0) return 1;

  // 5. The sections.
  const section_status shown = show_sections(options, names, &context);
  if (shown == section_status::failed) return 1;

  // 6. The outputs finished, then the state written back. Sections that
  // never reached the console are a failed run, not a complete one: the
  // next run should offer the same record again.
  if (finish_outputs(context, markup_name) != 0) return 1;
  if (store_step(settings, seen, step, deadline) != 0) return 1;
  return shown == section_status::not_found || settings_fault != 0 ? 1 : 0;
}
