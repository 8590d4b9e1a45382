#include <cstdio>
#include <cstring>
#include <string_view>

#include "common.h"
#include "run.h"

namespace {

inline constexpr char msg_one_mode[] =
    "\nERROR: Only One of [-d -r -n -s or -init] should be specified";
inline constexpr char msg_invalid_flag[] = "\nInvalid option flag: -%c\n";

// clang-format off
inline constexpr const char* usage_pieces[] = {
    "\n\nUSAGE:",
    "\nMode \t\t:-d (one per day), -n (next), -r (random)",
    "\nDisplay \t:-v (verse), -t (translation), -w (word)",
    "\nSearch \t\t:-s (search a sloka specified by chapter#.xx)",
    "\nConfig \t\t:[-init -fi .ini file]",
    "\n\nNOTE: For Devanagari font use the below options and refer readme.txt:",
    "\nEmail Utility\t:[-itxm   out_file_name]",
    "\nGlyphsetter\t:[-itxpc  out_file_name]",
    "\nWeb Utility\t:[-itxweb out_file_name]",
    "\n\nSee the readme.txt for more info\n",
};
// clang-format on

// The option words, in the order they are tried, with what a missing or a
// too long value says.
enum class word_option { init, fi, s, str, itxm, itxpc, itxweb };
struct option_word {
  const char* text;
  word_option option;
  const char* missing;
  const char* too_long;
};
inline constexpr option_word option_words[] = {
    {"-init", word_option::init, nullptr, nullptr},
    {"-fi", word_option::fi, "\nFilename missing for -fi option",
     "\nFilename too long for -fi option"},
    {"-s", word_option::s, "\nsloka # missing with -s option",
     "\nsloka # too long with -s option"},
    {"-str", word_option::str, "\nsearch string missing with -str option",
     "\nsearch string too long with -str option"},
    {"-itxm", word_option::itxm, "\nFilename missing for -itxm option",
     "\nFilename too long for -itxm option"},
    {"-itxpc", word_option::itxpc, "\nFilename missing for -itxpc option",
     "\nFilename too long for -itxpc option"},
    {"-itxweb", word_option::itxweb, "\nFilename missing for -itxweb option",
     "\nFilename too long for -itxweb option"},
};

// A later mode option replaces the earlier one, after a message.
void set_mode(run_options* options, run_mode mode) {
  if (options->mode != run_mode::none) std::fputs(msg_one_mode, stderr);
  options->mode = mode;
}

// The search text of -s is its value and ")||"; of -str, the value alone.
int set_search(run_options* options, std::string_view value,
               std::string_view suffix) {
  if (value.size() + suffix.size() >= search_size) return 1;
  std::memcpy(options->search_text, value.data(), value.size());
  std::memcpy(options->search_text + value.size(), suffix.data(),
              suffix.size());
  options->search_text[value.size() + suffix.size()] = '\0';
  options->search = true;
  options->one_record = suffix.empty();
  set_mode(options, run_mode::search);
  return 0;
}

// A verse number with the Devanagari digits U+0966 to U+096F (E0 A5 A6 to
// E0 A5 AF) in ASCII digits, as the records store it; other bytes as they
// are. The result is never longer.
std::string_view ascii_digits(std::string_view value, char (&room)[search_size],
                              bool* fits) {
  std::size_t size = 0;
  *fits = true;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (size == search_size) {
      *fits = false;
      break;
    }
    const auto byte = [&](std::size_t k) {
      return static_cast<unsigned char>(value[k]);
    };
    if (byte(i) == 0xE0 && i + 2 < value.size() && byte(i + 1) == 0xA5 &&
        byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xAF) {
      room[size++] = static_cast<char>('0' + (byte(i + 2) - 0xA6));
      i += 2;
      continue;
    }
    room[size++] = value[i];
  }
  return std::string_view(room, size);
}

// Applies an option word's value. 0: taken. 1: it does not fit its field.
int apply_value(const option_word& word, std::string_view value,
                run_options* options) {
  switch (word.option) {
    case word_option::fi:
      return copy_text(options->settings_name, value);
    case word_option::s: {
      char room[search_size];
      bool fits = true;
      const std::string_view number = ascii_digits(value, room, &fits);
      return fits ? set_search(options, number, ")||") : 1;
    }
    case word_option::str:
      return set_search(options, value, "");
    case word_option::itxm:
      options->itxm = true;
      return copy_text(options->itxm_name, value);
    case word_option::itxpc:
    case word_option::itxweb:
      options->itxpc = true;
      return copy_text(options->itxpc_name, value);
    case word_option::init:
      break;
  }
  return 0;
}

// Applies one letter of a group. 0: applied. 1: h or an unknown letter; the
// usage text (after a message for an unknown letter) has been written.
int apply_letter(char letter, run_options* options) {
  switch (letter) {
    case 'v': options->verse = true; return 0;
    case 't': options->translation = true; return 0;
    case 'w': options->word = true; return 0;
    case 'd': set_mode(options, run_mode::day); return 0;
    case 'n': set_mode(options, run_mode::next); return 0;
    case 'r': set_mode(options, run_mode::random); return 0;
    case 'h': break;
    default: std::fprintf(stderr, msg_invalid_flag, letter); break;
  }
  show_usage();
  return 1;
}

const option_word* find_option_word(const char* arg) {
  for (const option_word& word : option_words) {
    if (std::strcmp(arg, word.text) == 0) return &word;
  }
  return nullptr;
}

}  // namespace

void show_usage() {
  for (const char* piece : usage_pieces) std::fputs(piece, stderr);
}

int read_command_line(int argc, const char* const* argv, run_options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // 1. An option word, matched whole.
    if (const option_word* word = find_option_word(arg)) {
      if (word->option == word_option::init) {
        set_mode(options, run_mode::init);
        continue;
      }
      // 2. Its value is the next argument, whatever it holds.
      if (i + 1 >= argc) {
        std::fputs(word->missing, stderr);
        return 1;
      }
      ++i;
      if (apply_value(*word, argv[i], options) != 0) {
        std::fputs(word->too_long, stderr);
        return 1;
      }
      continue;
    }
    // 3. A group of letters; a hyphen alone is skipped.
    if (arg[0] == '-') {
      for (const char* letter = arg + 1; *letter != '\0'; ++letter) {
        if (apply_letter(*letter, options) != 0) return 1;
      }
      continue;
    }
    // 4. Anything else.
    show_usage();
    return 1;
  }
  return 0;
}
