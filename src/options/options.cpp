// The companions' command line, read with getopt_long in the order it is
// written: an operand comes back where it stands, so that a program meets
// its words, and their faults, in the order the user wrote them.
#include "options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

namespace {

inline constexpr char msg_unknown_option[] = "%s: unknown option: %s\n";
inline constexpr char msg_version[] = "%s %s\n";

// getopt_long hands a long option back as this plus its index.
inline constexpr int long_option_base = 256;

// getopt_long's option string: "-" hands operands back in order (as option
// 1), ":" reports a missing value as ':' instead of '?'.
void make_short_names(option_reader* reader) {
  std::size_t at = 0;
  reader->short_names[at++] = '-';
  reader->short_names[at++] = ':';
  for (int i = 0; i < reader->count; ++i) {
    const option_spec& spec = reader->specs[i];
    if (spec.short_name == '\0') continue;
    reader->short_names[at++] = spec.short_name;
    if (spec.takes_value) reader->short_names[at++] = ':';
  }
  reader->short_names[at] = '\0';
}

void make_long_names(option_reader* reader) {
  int at = 0;
  for (int i = 0; i < reader->count; ++i) {
    const option_spec& spec = reader->specs[i];
    if (spec.long_name == nullptr) continue;
    reader->longs[at++] = option{
        spec.long_name, spec.takes_value ? required_argument : no_argument,
        nullptr, long_option_base + i};
  }
  reader->longs[at] = option{nullptr, 0, nullptr, 0};
}

// Whether word is spec written whole and alone: "-o" or "--from", and not
// "-qo", "-ofile", "--fr" or "--from=x", which getopt_long would take.
bool is_written_whole(const option_spec& spec, const char* word) {
  if (word[0] != '-') return false;
  if (spec.short_name != '\0' && word[1] == spec.short_name &&
      word[2] == '\0') {
    return true;
  }
  return spec.long_name != nullptr && word[1] == '-' &&
         std::strcmp(word + 2, spec.long_name) == 0;
}

// The option that word names whole, or nullptr.
const option_spec* find_whole(const option_reader& reader, const char* word) {
  for (int i = 0; i < reader.count; ++i) {
    if (is_written_whole(reader.specs[i], word)) return &reader.specs[i];
  }
  return nullptr;
}

command_word operand_after_end(option_reader* reader) {
  if (optind >= reader->argc) return command_word{};
  const char* word = reader->argv[optind++];
  return command_word{word_kind::operand, 0, word, nullptr};
}

}  // namespace

void start_reading(option_reader* reader, int argc, const char* const* argv,
                   const option_spec* specs, int count) {
  reader->argc = argc;
  // getopt_long takes char* const*; in the order kept by the leading "-"
  // it never moves a word, so the words stay as the caller gave them.
  reader->argv = const_cast<char* const*>(argv);
  reader->specs = specs;
  reader->count = count < max_option_specs ? count : max_option_specs;
  reader->options_done = false;
  make_short_names(reader);
  make_long_names(reader);
  optind = 0;  // 0, not 1: the C library starts the reading afresh
}

command_word next_word(option_reader* reader) {
  if (reader->options_done) return operand_after_end(reader);
  const int at = optind == 0 ? 1 : optind;
  if (at >= reader->argc) return command_word{};
  const int errors_shown = opterr;
  opterr = 0;  // the programs write their own messages
  const int found = getopt_long(reader->argc, reader->argv, reader->short_names,
                                reader->longs, nullptr);
  opterr = errors_shown;
  if (found == -1) {  // after "--"
    reader->options_done = true;
    return operand_after_end(reader);
  }
  const char* word = reader->argv[at];
  if (found == 1) return command_word{word_kind::operand, 0, optarg, nullptr};
  const option_spec* spec = find_whole(*reader, word);
  if (spec == nullptr || found == '?') {
    return command_word{word_kind::unknown_option, 0, word, nullptr};
  }
  if (found == ':') {
    return command_word{word_kind::missing_value, spec->id, word, nullptr};
  }
  return command_word{word_kind::option, spec->id, word,
                      spec->takes_value ? optarg : nullptr};
}

int usage_error(std::FILE* err, const char* usage_line, const char* program) {
  std::fputs(usage_line, err);
  std::fprintf(err, msg_try_help, program);
  return 2;
}

int unknown_option(std::FILE* err, const char* usage_line, const char* program,
                   const char* word) {
  std::fprintf(err, msg_unknown_option, program, word);
  return usage_error(err, usage_line, program);
}

void write_help(std::FILE* out, const char* usage_line, const char* help_text) {
  std::fputs(usage_line, out);
  std::fputs(help_text, out);
}

void write_version(std::FILE* out, const char* program) {
  std::fprintf(out, msg_version, program, version_text);
}
