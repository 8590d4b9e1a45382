// The command line of tamro-render, reading the markup file and writing the
// output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common.h"
#include "options.h"
#include "render.h"

namespace {

// A markup file that tamro writes holds three records of at most 999
// characters and the marks around their pieces: a few kilobytes.
constexpr std::size_t max_file_size = 65536;

constexpr char program_name[] = "tamro-render";
constexpr char usage_line[] =
    "Usage: tamro-render [--html | --json] [--partial] [--script NAME] "
    "[-o OUT] MARKUP_FILE\n";
constexpr char msg_help[] =
    "Shows a markup file written by tamro -itxm or -itxpc in Devanagari or\n"
    "IAST.\n"
    "\n"
    "  MARKUP_FILE    the markup file; - reads standard input\n"
    "  --html         write one HTML page instead of UTF-8 text\n"
    "  --json         write the record as one JSON object instead: its\n"
    "                 reference, script, verse, translation and words\n"
    "  --partial      render a file that a run cut short, as far as it goes\n"
    "  --script NAME  the script of the verse and the words: devanagari\n"
    "                 (the default) or iast\n"
    "  -o OUT         write to OUT instead of standard output\n"
    "  -h, --help     show this text and end\n"
    "  --version      show the version and end\n"
    "\n"
    "Exit status: 0 rendered, 1 a file that cannot be read, rendered or\n"
    "written, 2 a usage error.\n";
constexpr char msg_usage_error[] = "tamro-render: %s\n";
constexpr char msg_file_error[] = "tamro-render: %s: %s\n";
// Takes the file's name, the line and the reason in that order, as render_main passes them; the
// line is a std::size_t, hence %zu.
constexpr char msg_markup_error[] = "tamro-render: %s:%zu: %s\n";
// The last %s of each "incomplete" message takes incomplete_shown or incomplete_refused, so one
// format serves runs with and without --partial.
constexpr char msg_incomplete_end[] =
    "tamro-render: %s:%zu: incomplete: the file stops here without its "
    "\"end-document\" line, as a tamro run that ended early leaves it; %s\n";
constexpr char msg_incomplete_mark[] =
    "tamro-render: %s:%zu: incomplete: the file stops here inside the \"##\" "
    "opened at line %zu, as a tamro run that ended early leaves it; %s\n";
constexpr char msg_incomplete_empty[] =
    "tamro-render: %s: incomplete: the file is empty, as a tamro run that "
    "showed no section leaves it; %s\n";
constexpr char incomplete_refused[] = "--partial renders what there is";
constexpr char incomplete_shown[] = "rendered what there is";
constexpr char msg_too_long[] =
    "tamro-render: %s: longer than %zu bytes: not a tamro markup file\n";

constexpr char why_no_file[] = "no markup file named";
constexpr char why_two_files[] = "more than one markup file named";
constexpr char why_no_out[] = "option -o needs a file name";
constexpr char why_no_script[] = "option --script needs a script name";
constexpr char why_html_and_json[] =
    "options --html and --json exclude each other";
constexpr char msg_unknown_script[] =
    "tamro-render: unknown script: %s (devanagari or iast)\n";
// Stands in for "-" in messages about the input, which has no file name of its own.
constexpr char stdin_name[] = "standard input";
constexpr char stdout_name[] = "standard output";

// What the command line asked for. With html and json both false the output is plain text;
// read_render_line refuses both together unless help or version is asked for.
struct render_options {
  bool html = false;
  bool json = false;
  bool partial = false;
  text_script script = text_script::devanagari;
  bool help = false;
  bool version = false;
  // Stays null until a file is named, which is how a second name is noticed. After a successful
  // read it can still be null when help or version is set, so those two must be handled before it
  // is used.
  const char* input = nullptr;
  const char* output = nullptr;  // nullptr: standard output
};

// Hands back the status of usage_error, so that a caller can report and return in one statement.
[[nodiscard]] int refuse(const char* why) {
  std::fprintf(stderr, msg_usage_error, why);
  return usage_error(stderr, usage_line, program_name);
}

// Reads the script that --script names: devanagari or iast. 0: read; 2: a
// usage error, reported.
[[nodiscard]] int read_script(const char* name, render_options* options) {
  text_script script = text_script::devanagari;
  // The itrans script is a valid text_script value but not an output choice here, so it is refused
  // like an unknown name. The option is stored only after both tests pass.
  if (!read_script_name(name, &script) || script == text_script::itrans) {
    std::fprintf(stderr, msg_unknown_script, name);
    return usage_error(stderr, usage_line, program_name);
  }
  options->script = script;
  return 0;
}

enum render_option_id {
  html_option_id = 1,
  json_option_id,
  partial_option_id,
  out_option_id,
  script_option_id
};
// Each row gives the id, the one-letter form, the long form and whether a value follows. '\0' or
// nullptr means that form does not exist: --html has no letter, -o no long name.
constexpr option_spec render_specs[] = {
    help_option,
    version_option,
    {html_option_id, '\0', "html", false},
    {json_option_id, '\0', "json", false},
    {partial_option_id, '\0', "partial", false},
    {out_option_id, 'o', nullptr, true},
    {script_option_id, '\0', "script", true}};
// Must equal the number of rows above, since it is passed to the reader separately: a row added
// without raising it would lie beyond the count.
constexpr int render_spec_count = 7;

// Each word in turn: an option sets its field, the first name is the markup
// file ("-" too), a second name or any other option is refused at once.
// 0: read; 2: a usage error, reported.
[[nodiscard]] int read_render_line(int argc, char** argv,
                                   render_options* options) {
  option_reader reader;
  start_reading(&reader, argc, argv, render_specs, render_spec_count);
  for (command_word word = next_word(&reader); word.kind != word_kind::end;
       word = next_word(&reader)) {
    // The word's kind is tested before its id, because the id branches below are meant only for
    // options that were read whole.
    if (word.kind == word_kind::unknown_option) {
      return unknown_option(stderr, usage_line, program_name, word.word);
    } else if (word.kind == word_kind::missing_value) {
      // Only --script and -o take a value, so an id other than script_option_id means -o here.
      // Another option with a value would need its own message.
      return refuse(word.id == script_option_id ? why_no_script : why_no_out);
    } else if (word.kind == word_kind::operand) {
      if (options->input != nullptr) return refuse(why_two_files);
      options->input = word.word;
    } else if (word.id == help_option_id) {
      options->help = true;
    } else if (word.id == version_option_id) {
      options->version = true;
    } else if (word.id == html_option_id) {
      options->html = true;
    } else if (word.id == json_option_id) {
      options->json = true;
    } else if (word.id == partial_option_id) {
      options->partial = true;
    } else if (word.id == script_option_id) {
      // The message is already out, so only the status is passed on. When --script is repeated,
      // the last valid name stands.
      if (read_script(word.value, options) != 0) return 2;
    } else {
      // Reached by -o alone, as every other id in the table has a branch above. A new option
      // without its own branch would end up here and overwrite the output name.
      options->output = word.value;
    }
  }
  // Comes before the checks on the whole line, so --help needs no markup file and even --html
  // --json --help succeeds. An unknown option is still refused, since the loop returns at once.
  if (options->help || options->version) return 0;
  if (options->html && options->json) return refuse(why_html_and_json);
  return options->input == nullptr ? refuse(why_no_file) : 0;
}

// Reads the whole stream into buffer. 0: *size bytes read. 1: reported.
template <std::size_t N>
[[nodiscard]] int read_whole(std::FILE* in, const char* name, char (&buffer)[N],
                             std::size_t* size) {
  *size = std::fread(buffer, 1, N, in);
  // A short count from fread means either the end of the file or an error; only ferror tells them
  // apart. A folder, which fopen can open for reading on Linux, is reported here.
  if (std::ferror(in)) {
    std::fprintf(stderr, msg_file_error, name, std::strerror(errno));
    return 1;
  }
  // The buffer has one byte more than the limit, so a full buffer proves the file too long. With N
  // = 65537, a file of 65536 bytes passes, one of 65537 or more is refused, and the message names
  // N - 1 = 65536.
  if (*size == N) {
    std::fprintf(stderr, msg_too_long, name, N - 1);
    return 1;
  }
  return 0;
}

[[nodiscard]] int read_input(const char* name,
                             char (&buffer)[max_file_size + 1],
                             std::size_t* size) {
  const bool is_stdin = std::strcmp(name, "-") == 0;
  std::FILE* in = is_stdin ? stdin : std::fopen(name, "r");
  if (in == nullptr) {
    std::fprintf(stderr, msg_file_error, name, std::strerror(errno));
    return 1;
  }
  const int status = read_whole(in, is_stdin ? stdin_name : name, buffer, size);
  // Only a stream opened here is closed; stdin belongs to the process.
  if (!is_stdin) std::fclose(in);
  return status;
}

// Writes the page or the text into the output. 0: every byte reached it.
[[nodiscard]] int write_output(std::string_view file,
                               const render_options& options) {
  const char* name = options.output != nullptr ? options.output : stdout_name;
  std::FILE* out = stdout;
  if (options.output != nullptr) {
    int fd = -1;
    // On failure either this is set to a text that explains the refusal, or it stays null and
    // errno gives the reason.
    const char* refusal = nullptr;
    if (open_output_file(options.output, &fd, &refusal) != 0) {
      std::fprintf(stderr, msg_file_error, name,
                   refusal != nullptr ? refusal : std::strerror(errno));
      return 1;
    }
    out = fdopen(fd, "w");
    if (out == nullptr) {
      std::fprintf(stderr, msg_file_error, name, std::strerror(errno));
      // A failed fdopen does not take over the descriptor, so it is closed here, after the message
      // has used errno.
      close(fd);
      return 1;
    }
  }
  // The writers return nothing, so a failed write shows up only in finish_output or fclose below.
  if (options.html) {
    write_html(file, out, options.script);
  } else if (options.json) {
    write_json(file, out, options.script);
  } else {
    write_text(file, out, options.script);
  }
  int error = finish_output(out);
  // Closing can reveal a late write error, so its result counts too. The order of the tests
  // matters: fclose runs even when an error is already known, but the earlier error is the one
  // kept.
  if (out != stdout && std::fclose(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    std::fprintf(stderr, msg_file_error, name, std::strerror(error));
    return 1;
  }
  return 0;
}

// The whole file; static, so that the program's own logic allocates nothing.
char file_text[max_file_size + 1];

}  // namespace

// Reads the options, loads the file into file_text, checks the markup and only then calls
// write_output. A refused file therefore leaves an existing OUT untouched.
int render_main(int argc, char** argv) {
  render_options options;
  if (read_render_line(argc, argv, &options) != 0) return 2;
  if (options.help) {
    write_help(stdout, usage_line, msg_help);
    // Output to stdout is buffered, so a full disk or closed pipe may show only at the flush; it
    // then gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) {
    write_version(stdout, program_name);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::size_t size = 0;
  if (read_input(options.input, file_text, &size) != 0) return 1;
  // The view carries the length and points into the static buffer, which is not ended with a null
  // character.
  const std::string_view file(file_text, size);
  markup_error error;
  const bool is_stdin = std::strcmp(options.input, "-") == 0;
  const char* name = is_stdin ? stdin_name : options.input;
  // The empty handler has a null on_part, so this pass only checks and nothing is written yet.
  if (read_markup(file, {}, &error) != 0) {
    // Malformed markup ends the run even with --partial, which covers only files cut short.
    if (!error.incomplete) {
      std::fprintf(stderr, msg_markup_error, name, error.line, error.reason);
      return 1;
    }
    const char* then = options.partial ? incomplete_shown : incomplete_refused;
    // An empty file is told apart first, as its message has no line number to show. After that, a
    // nonzero opened means that a "##" was left open.
    if (error.empty) {
      std::fprintf(stderr, msg_incomplete_empty, name, then);
    } else if (error.opened != 0) {
      std::fprintf(stderr, msg_incomplete_mark, name, error.line, error.opened,
                   then);
    } else {
      std::fprintf(stderr, msg_incomplete_end, name, error.line, then);
    }
    // With --partial the note stays on stderr, the rendering goes ahead, and the status is 0 if
    // the output is written.
    if (!options.partial) return 1;
  }
  return write_output(file, options);
}
