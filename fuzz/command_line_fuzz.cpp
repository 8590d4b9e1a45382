// The command line, on fuzzed argument vectors.
//
// Input: the arguments after the program's name, one a line (a NUL byte
// ends an argument as it ends a C string). read_command_line is checked
// against a model of the option rules: its result, every run option and
// every message it writes.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "fuzz_support.h"
#include "run.h"

namespace {

// Input past this many arguments is ignored.
constexpr std::size_t max_arguments = 256;

struct model_options {
  std::string settings_name;
  char mode = 0;
  bool search = false;
  std::string search_text;
  bool verse = false;
  bool translation = false;
  bool word = false;
  bool itxm = false;
  std::string itxm_name;
  bool itxpc = false;
  std::string itxpc_name;
};

// Takes the text from show_usage itself, so the model checks when usage is printed, not its
// wording. A captured_stderr puts the real stream back when it ends, so two must not be nested:
// call this outside any other capture.
std::string usage_text() {
  fuzz::captured_stderr err;
  show_usage();
  return err.text();
}

struct model_run {
  model_options options;
  std::string err;
  int result = 0;
};

// A second mode is reported but does not stop the parse or change the result, and the last one
// wins: "-d -n" gives the message once and leaves 'n'. Repeating the same mode is reported too.
void set_mode(model_run* run, char mode) {
  if (run->options.mode != 0) {
    run->err +=
        "\nERROR: Only One of [-d -r -n -s or -init] should be specified";
  }
  run->options.mode = mode;
}

// A value option: its missing-value word, its field's room and where the
// value goes.
struct value_option {
  const char* word;
  const char* what;  // as the messages name the value
  const char* missing;
  // The longest value accepted, in bytes without the closing NUL: for -fi, 259 pass and 260 are
  // refused.
  std::size_t room;
};
// The room of -s is three bytes below that of -str because apply_value appends ")||" to it: 96 + 3
// = 99.
const value_option value_options[] = {
    {"-fi", "Filename", "\nFilename missing for -fi option", 259},
    {"-s", "sloka #", "\nsloka # missing with -s option", 96},
    {"-str", "search string", "\nsearch string missing with -str option", 99},
    {"-itxm", "Filename", "\nFilename missing for -itxm option", 259},
    {"-itxpc", "Filename", "\nFilename missing for -itxpc option", 259},
    {"-itxweb", "Filename", "\nFilename missing for -itxweb option", 259},
};

std::string too_long_message(const value_option& option) {
  // Among the words of the table, this picks -s and -str.
  const bool search = option.word[1] == 's';
  return "\n" + std::string(option.what) + " too long " +
         (search ? "with " : "for ") + option.word + " option";
}

// The value of -s with each Devanagari digit, U+0966 to U+096F, as its
// ASCII digit: the records write verse numbers in ASCII.
std::string with_ascii_digits(const std::string& value) {
  static const char* const digits[] = {"\u0966", "\u0967", "\u0968",
                                       "\u0969", "\u096A", "\u096B",
                                       "\u096C", "\u096D", "\u096E",
                                       "\u096F"};
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    int digit = -1;
    for (int d = 0; d < 10 && digit < 0; ++d) {
      // Each of these digits is three bytes in UTF-8. Near the end of the value compare sees fewer
      // bytes, so a cut-off digit matches nothing and is copied byte by byte.
      if (value.compare(i, 3, digits[d]) == 0) digit = d;
    }
    if (digit < 0) {
      out += value[i++];
    } else {
      out += static_cast<char>('0' + digit);
      i += 3;
    }
  }
  return out;
}

void apply_value(const value_option& option, const std::string& value,
                 model_options* o) {
  const std::string_view word = option.word;
  if (word == "-fi") o->settings_name = value;
  if (word == "-s" || word == "-str") {
    o->search = true;
    // For -s the text is a reference closed by the record's end mark: "2.47" becomes "2.47)||". A
    // later -s or -str replaces the text of an earlier one.
    o->search_text = word == "-s" ? value + ")||" : value;
  }
  if (word == "-itxm") {
    o->itxm = true;
    o->itxm_name = value;
  }
  if (word == "-itxpc" || word == "-itxweb") {
    o->itxpc = true;
    o->itxpc_name = value;
  }
}

// Walks the arguments from left to right and stops at the first error with result 1; messages
// gathered before it stay in err.
model_run model_command_line(const std::vector<std::string>& args) {
  model_run run;
  model_options& o = run.options;
  const std::string usage = usage_text();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-init") {
      set_mode(&run, 'i');
      continue;
    }
    // Only a whole word matches. "-sx" falls through to the flag letters, where 's' is invalid.
    const value_option* option = nullptr;
    for (const value_option& candidate : value_options) {
      if (arg == candidate.word) option = &candidate;
    }
    if (option != nullptr) {
      if (i + 1 == args.size()) {
        run.err += option->missing;
        run.result = 1;
        return run;
      }
      // The next argument is the value whatever it looks like: "-s -d" searches for "-d)||" and
      // sets no display mode.
      const std::string value =
          arg == "-s" ? with_ascii_digits(args[++i]) : args[++i];
      // Measured after the digits are converted, so 96 Devanagari digits, 288 bytes as typed,
      // still fit -s.
      if (value.size() > option->room) {
        run.err += too_long_message(*option);
        run.result = 1;
        return run;
      }
      apply_value(*option, value, &o);
      // Set after the value is accepted, so with "-d -s" and a missing or too long value the mode
      // message does not appear.
      if (arg == "-s" || arg == "-str") set_mode(&run, 's');
      continue;
    }
    if (arg.empty() || arg[0] != '-') {
      run.err += usage;
      run.result = 1;
      return run;
    }
    // Letters combine: "-dvt" sets mode 'd', verse and translation. A lone "-" has no letters and
    // changes nothing.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char c = arg[k];
      if (c == 'v' || c == 't' || c == 'w') {
        (c == 'v' ? o.verse : c == 't' ? o.translation : o.word) = true;
      } else if (c == 'd' || c == 'n' || c == 'r') {
        set_mode(&run, c);
      } else {
        // -h also ends the parse with result 1, but without the invalid-flag message.
        if (c != 'h')
          run.err += "\nInvalid option flag: -" + std::string(1, c) + "\n";
        run.err += usage;
        run.result = 1;
        return run;
      }
    }
  }
  return run;
}

template <std::size_t N>
std::string field_text(const char (&field)[N], const char* what) {
  // Checked before the field is turned into a string, since that conversion reads on until it
  // finds a NUL.
  fuzz::require(std::memchr(field, '\0', N) != nullptr, what);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // An empty line gives an empty argument, but a line end that closes the input adds none: "-d\n"
  // is one argument.
  while (!rest.empty() && args.size() < max_arguments) {
    const std::size_t line_end = rest.find('\n');
    const std::string_view arg = rest.substr(0, line_end);
    args.emplace_back(std::string(arg).c_str());
    rest.remove_prefix(line_end == std::string_view::npos ? rest.size()
                                                          : line_end + 1);
  }
  std::vector<const char*> argv = {"tamro"};
  // The pointers are taken once args is complete, because growing the vector could move the
  // strings they point into.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  const model_run model = model_command_line(args);
  static run_options options;
  // The options are static, so values from the input before must be cleared.
  options = run_options{};
  int result;
  std::string err;
  {
    fuzz::captured_stderr captured;
    // The count leaves out the closing null pointer, as argc does.
    result = read_command_line(static_cast<int>(argv.size() - 1), argv.data(),
                               &options);
    err = captured.text();
  }
  fuzz::require_equal(model.result, result, "read_command_line's result");
  fuzz::require_equal(model.err, err, "the messages");
  const std::string settings_name =
      field_text(options.settings_name, "settings name ends in its room");
  const std::string search_text =
      field_text(options.search_text, "search text ends in its room");
  const std::string itxm_name =
      field_text(options.itxm_name, "-itxm name ends in its room");
  const std::string itxpc_name =
      field_text(options.itxpc_name, "-itxpc name ends in its room");
  // After a refused command line the result, the messages and the closing NULs have been checked;
  // the option values are not compared.
  if (result != 0) return 0;

  const model_options& o = model.options;
  fuzz::require_equal(o.settings_name, settings_name, "settings name");
  fuzz::require_equal(o.mode, static_cast<char>(options.mode), "mode");
  fuzz::require_equal(o.search, options.search, "search flag");
  fuzz::require_equal(o.search_text, search_text, "search text");
  fuzz::require_equal(o.verse, options.verse, "verse flag");
  fuzz::require_equal(o.translation, options.translation, "translation flag");
  fuzz::require_equal(o.word, options.word, "word flag");
  fuzz::require_equal(o.itxm, options.itxm, "-itxm flag");
  fuzz::require_equal(o.itxm_name, itxm_name, "-itxm name");
  fuzz::require_equal(o.itxpc, options.itxpc, "-itxpc flag");
  fuzz::require_equal(o.itxpc_name, itxpc_name, "-itxpc name");
  return 0;
}
