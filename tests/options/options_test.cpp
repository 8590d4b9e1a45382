// The reader hands back the words in the order written, takes an option
// only when it is written whole and alone, and writes nothing itself.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/stderr_capture.h"

namespace {

// The ids start at 1 and stand in the specs table only; the tests compare the word as written, not
// its id.
enum { quiet_id = 1, out_id, from_id, html_id };
// Each entry gives an id, a short letter, a long name and whether a value follows. '\0' and
// nullptr mark a form the option lacks, so "-o" has no long spelling and "--from" no short one.
constexpr option_spec specs[] = {help_option,
                                 version_option,
                                 {quiet_id, 'q', nullptr, false},
                                 {out_id, 'o', nullptr, true},
                                 {from_id, '\0', "from", true},
                                 {html_id, '\0', "html", false}};

// Every word the reader hands back, as "kind:word[=value]", space-separated.
std::string read_all(std::vector<const char*> words) {
  // The words are taken by value, so putting the program's name in front leaves the caller's table
  // alone. Even the empty case is read as a line of one word.
  words.insert(words.begin(), "prog");
  option_reader reader;
  // The 6 is the number of entries in specs and has to change with the table.
  start_reading(&reader, static_cast<int>(words.size()), words.data(), specs,
                6);
  std::string seen;
  for (command_word word = next_word(&reader); word.kind != word_kind::end;
       word = next_word(&reader)) {
    if (!seen.empty()) seen += ' ';
    switch (word.kind) {
      case word_kind::option:
        seen += "opt";
        break;
      case word_kind::operand:
        seen += "arg";
        break;
      case word_kind::unknown_option:
        seen += "unknown";
        break;
      case word_kind::missing_value:
        seen += "missing";
        break;
      // The loop condition already stops at this kind; the case is here so that the switch names
      // every kind it may be given.
      case word_kind::end:
        break;
    }
    seen += ':';
    seen += word.word;
    // A null value means that none was given, while an empty one still shows its "=": "-o"
    // followed by "" gives "opt:-o=".
    if (word.value != nullptr) seen += '=' + std::string(word.value);
    // Reading stops at the first fault, after it is recorded. In "a -x -q" the "-q" is not asked
    // for, and the result is "arg:a unknown:-x".
    if (word.kind != word_kind::option && word.kind != word_kind::operand) {
      break;
    }
  }
  return seen;
}

struct reading_case {
  const char* what;
  std::vector<const char*> words;
  const char* seen;
};

const reading_case reading_cases[] = {
    {"nothing", {}, ""},
    {"options and names in order",
     {"a", "-q", "b", "--html", "-h", "--version"},
     "arg:a opt:-q arg:b opt:--html opt:-h opt:--version"},
    {"values, whatever they look like",
     {"-o", "--", "--from", "-q", "-o", ""},
     "opt:-o=-- opt:--from=-q opt:-o="},
    {"\"-\" and \"\" are names", {"-", ""}, "arg:- arg:"},
    {"after \"--\" every word is a name",
     {"-q", "--", "-q", "--", "--bogus", "-"},
     "opt:-q arg:-q arg:-- arg:--bogus arg:-"},
    {"a repeated option each time", {"-q", "-q"}, "opt:-q opt:-q"},
    {"short options are not bundled", {"-qh"}, "unknown:-qh"},
    {"nor joined to their value", {"-ofile"}, "unknown:-ofile"},
    {"long options are not shortened", {"--hel"}, "unknown:--hel"},
    {"even when only one would fit", {"--fr", "x"}, "unknown:--fr"},
    {"nor joined to their value", {"--from=iast"}, "unknown:--from=iast"},
    {"nor given a value they do not take", {"--html=1"}, "unknown:--html=1"},
    {"an unknown option stops the reading",
     {"a", "-x", "-q"},
     "arg:a unknown:-x"},
    {"unknown long option", {"--bogus"}, "unknown:--bogus"},
    {"characters getopt_long itself reads", {"-:"}, "unknown:-:"},
    {"a single dash is no long option", {"-from", "x"}, "unknown:-from"},
    {"a value missing at the end", {"-q", "-o"}, "opt:-q missing:-o"},
    {"a long one too", {"--from"}, "missing:--from"},
    {"a shortened one is unknown", {"--fro"}, "unknown:--fro"},
};

TEST(Reader, HandsBackEachWordAsWritten) {
  for (const reading_case& c : reading_cases) {
    EXPECT_EQ(read_all(c.words), c.seen) << c.what;
  }
}

// The first reading breaks off at "-x", before the end of the line. A position kept outside the
// reader would make the second reading start in the wrong place.
TEST(Reader, ReadsALineAgainFromItsStart) {
  EXPECT_EQ(read_all({"-q", "a", "-x"}), "opt:-q arg:a unknown:-x");
  EXPECT_EQ(read_all({"-q", "a", "-x"}), "opt:-q arg:a unknown:-x");
  EXPECT_EQ(read_all({"b", "-q"}), "arg:b opt:-q");
}

TEST(Reader, KeepsTheOrderWhateverTheEnvironment) {
  // With this variable set, getopt_long stops at the first operand, and "-q" after "a" would come
  // back as a name.
  setenv("POSIXLY_CORRECT", "1", 1);
  const std::string seen = read_all({"a", "-q", "b"});
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(seen, "arg:a opt:-q arg:b");
}

TEST(Reader, WritesNothingOfItsOwn) {
  // The capture has to stand before the readings. They cover an unknown short option, an unknown
  // long one, a value not wanted and a value missing.
  support::stderr_capture err;
  (void)read_all({"-x"});
  (void)read_all({"--bogus"});
  (void)read_all({"--html=1"});
  (void)read_all({"-o"});
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(opterr, 1);  // left as the program had it
}

TEST(Conventions, UsageErrorAndVersion) {
  char text[256] = {};
  std::FILE* out = fmemopen(text, sizeof text, "w");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(unknown_option(out, "Usage: prog [-q]\n", "prog", "-x"), 2);
  write_version(out, "prog");
  // The stream is buffered, so the text is complete in the array only once the stream is closed.
  std::fclose(out);
  EXPECT_EQ(std::string(text), std::string("prog: unknown option: -x\n"
                                           "Usage: prog [-q]\n"
                                           "Try 'prog --help' for more "
                                           "information.\n"
                                           "prog ") +
                                   version_text + "\n");
}

}  // namespace
