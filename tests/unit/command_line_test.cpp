// The command line: one pass over the arguments filling run_options, with
// the messages of each refused argument.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "run.h"
#include "support/stderr_capture.h"
#include "support/tamro_texts.h"  // the usage text, as the e2e rows know it

namespace {

// Written once for each mode option after the first, so three modes give it twice. It has no line
// end of its own; whatever follows begins with one.
const std::string one_mode =
    "\nERROR: Only One of [-d -r -n -s or -init] should be specified";

// What one call of read_command_line left behind. The tests expect a result of 0 for a command
// line that is taken and 1 for one that is refused; the start of -1 matches neither.
struct parsed {
  int result = -1;
  run_options options;
  std::string err;
};

// read_command_line over "tamro" and args, with standard error captured.
parsed parse(const std::vector<std::string>& args) {
  // The entries point into the strings of args without copying them, so the array is valid only
  // while args lives.
  std::vector<const char*> argv = {"tamro"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The closing null pointer is there as in main's argv but is not counted, hence size() - 1
  // below: one argument gives three entries and a count of 2.
  argv.push_back(nullptr);
  parsed out;
  support::stderr_capture err;
  out.result = read_command_line(static_cast<int>(argv.size() - 1), argv.data(),
                                 &out.options);
  out.err = err.text();
  return out;
}

// What a row expects of the options; fields left alone keep their start.
struct expected {
  std::string settings;
  run_mode mode = run_mode::none;
  // Expected apart from mode, because a later mode option replaces run_mode::search but leaves
  // this flag and its text: "-s 3.02 -d" ends with mode day and search still true.
  bool search = false;
  // -s appends ")||" to its value, so 3.02 becomes "3.02)||", the way a record's reference ends.
  // -str hands its value on unchanged.
  std::string search_text;
  bool verse = false, translation = false, word = false;
  bool itxm = false;
  std::string itxm_name;
  // -itxpc and -itxweb share this flag and the name below; the later of the two supplies the name.
  bool itxpc = false;
  std::string itxpc_name;
};

// The EXPECT macros go on after a mismatch, so one bad row can report several fields; row is added
// to each message to tell whose they are.
void expect_options(const expected& want, const run_options& got,
                    const std::string& row) {
  EXPECT_EQ(want.settings, got.settings_name) << row;
  // The casts compare the modes as char, a type that gtest can print in a failure message.
  EXPECT_EQ(static_cast<char>(want.mode), static_cast<char>(got.mode)) << row;
  EXPECT_EQ(want.search, got.search) << row;
  EXPECT_EQ(want.search_text, got.search_text) << row;
  EXPECT_EQ(want.verse, got.verse) << row;
  EXPECT_EQ(want.translation, got.translation) << row;
  EXPECT_EQ(want.word, got.word) << row;
  EXPECT_EQ(want.itxm, got.itxm) << row;
  EXPECT_EQ(want.itxm_name, got.itxm_name) << row;
  EXPECT_EQ(want.itxpc, got.itxpc) << row;
  EXPECT_EQ(want.itxpc_name, got.itxpc_name) << row;
}

// Every row expects result 0, even those with the one-mode message: a second mode option is
// reported but does not refuse the command line.
TEST(ReadCommandLine, FillsTheRunOptions) {
  // Values of the greatest length that is taken. The limit of -s is three below that of -str
  // because ")||" is added to it: 96 + 3 = 99. The first lengths refused, 260 for a name, 97 for
  // -s and 100 for -str, are rows of RefusesWithItsMessage.
  const std::string name259(259, 'n'), s96(96, '7'), s99(99, '8');
  const struct {
    const char* name;
    std::vector<std::string> args;
    expected want;
    // A row that leaves this out gets an empty string, and so demands that nothing was written to
    // standard error.
    std::string err;
  } rows[] = {
      {"settings name", {"-fi", "s.ini"}, {.settings = "s.ini"}},
      {"later name wins", {"-fi", "a", "-fi", "b"}, {.settings = "b"}},
      {"empty name", {"-fi", "a", "-fi", ""}, {.settings = ""}},
      {"value with hyphen", {"-fi", "-v"}, {.settings = "-v"}},
      {"value that is an option word", {"-fi", "-init"}, {.settings = "-init"}},
      {"name of 259", {"-fi", name259}, {.settings = name259}},
      {"init", {"-init"}, {.mode = run_mode::init}},
      {"day", {"-d"}, {.mode = run_mode::day}},
      {"next", {"-n"}, {.mode = run_mode::next}},
      {"random", {"-r"}, {.mode = run_mode::random}},
      {"search",
       {"-s", "3.02"},
       {.mode = run_mode::search, .search = true, .search_text = "3.02)||"}},
      {"search string",
       {"-str", "3.02"},
       {.mode = run_mode::search, .search = true, .search_text = "3.02"}},
      {"empty search string",
       {"-str", ""},
       {.mode = run_mode::search, .search = true, .search_text = ""}},
      {"search of 96",
       {"-s", s96},
       {.mode = run_mode::search, .search = true, .search_text = s96 + ")||"}},
      {"search string of 99",
       {"-str", s99},
       {.mode = run_mode::search, .search = true, .search_text = s99}},
      {"group of sections",
       {"-vtw"},
       {.verse = true, .translation = true, .word = true}},
      {"separate sections",
       {"-w", "-v", "-t"},
       {.verse = true, .translation = true, .word = true}},
      {"mode and section", {"-dv"}, {.mode = run_mode::day, .verse = true}},
      {"section twice", {"-vv"}, {.verse = true}},
      {"hyphen alone", {"-", "-t", "-"}, {.translation = true}},
      {"itxm", {"-itxm", "m.txt"}, {.itxm = true, .itxm_name = "m.txt"}},
      {"itxpc", {"-itxpc", "p.txt"}, {.itxpc = true, .itxpc_name = "p.txt"}},
      {"itxweb fills the itxpc name",
       {"-itxweb", "w.txt"},
       {.itxpc = true, .itxpc_name = "w.txt"}},
      {"itxweb after itxpc",
       {"-itxpc", "a.txt", "-itxweb", "b.txt"},
       {.itxpc = true, .itxpc_name = "b.txt"}},
      {"itxpc after itxweb",
       {"-itxweb", "b.txt", "-itxpc", "a.txt"},
       {.itxpc = true, .itxpc_name = "a.txt"}},
      {"itxm and itxpc",
       {"-itxm", "m.txt", "-itxpc", "p.txt"},
       {.itxm = true,
        .itxm_name = "m.txt",
        .itxpc = true,
        .itxpc_name = "p.txt"}},
      // The one-mode rule: a message for every later mode, the last wins.
      {"two modes", {"-d", "-n"}, {.mode = run_mode::next}, one_mode},
      {"same mode twice", {"-dd"}, {.mode = run_mode::day}, one_mode},
      {"three modes",
       {"-d", "-n", "-r"},
       {.mode = run_mode::random},
       one_mode + one_mode},
      {"init twice", {"-init", "-init"}, {.mode = run_mode::init}, one_mode},
      {"mode after search keeps the text",
       {"-s", "3.02", "-d"},
       {.mode = run_mode::day, .search = true, .search_text = "3.02)||"},
       one_mode},
      {"later search replaces the text",
       {"-s", "1.01", "-str", "x"},
       {.mode = run_mode::search, .search = true, .search_text = "x"},
       one_mode},
      {"everything",
       {"-fi", "s.ini", "-n", "-vt", "-itxweb", "w.txt", "-w"},
       {.settings = "s.ini",
        .mode = run_mode::next,
        .verse = true,
        .translation = true,
        .word = true,
        .itxpc = true,
        .itxpc_name = "w.txt"}},
  };
  for (const auto& row : rows) {
    const parsed got = parse(row.args);
    EXPECT_EQ(0, got.result) << row.name;
    EXPECT_EQ(row.err, got.err) << row.name;
    expect_options(row.want, got.options, row.name);
  }
}

// Every row expects result 1 and its exact message. What the options hold after a refusal is not
// compared here but in the next test.
TEST(ReadCommandLine, RefusesWithItsMessage) {
  // The refused character and a line end follow it, then the usage text. A word that is not
  // exactly an option word is read letter by letter, so "-fix" is refused at f, and reading stops
  // at the first bad letter: "-xh" reports x and never comes to h.
  const std::string invalid = "\nInvalid option flag: -";
  const std::string usage = tamro_texts::usage;
  const struct {
    const char* name;
    std::vector<std::string> args;
    // The whole of standard error. It shows that a missing or overlong value gets its own message
    // without the usage text, and that messages written earlier stay in front, as the one-mode
    // message does for "-dnx".
    std::string err;
  } rows[] = {
      {"help", {"-h"}, usage},
      {"help ends the group", {"-vhx"}, usage},
      {"invalid letter", {"-x"}, invalid + "x\n" + usage},
      {"invalid before help", {"-xh"}, invalid + "x\n" + usage},
      {"option word with a tail", {"-fix"}, invalid + "f\n" + usage},
      {"s in a group", {"-vs"}, invalid + "s\n" + usage},
      {"upper case", {"-V"}, invalid + "V\n" + usage},
      {"double hyphen", {"--help"}, invalid + "-\n" + usage},
      {"word without hyphen", {"s.ini"}, usage},
      {"empty argument", {""}, usage},
      {"-fi without value", {"-fi"}, "\nFilename missing for -fi option"},
      {"-s without value", {"-s"}, "\nsloka # missing with -s option"},
      {"-str without value",
       {"-str"},
       "\nsearch string missing with -str option"},
      {"-itxm without value", {"-itxm"}, "\nFilename missing for -itxm option"},
      {"-itxpc without value",
       {"-itxpc"},
       "\nFilename missing for -itxpc option"},
      {"-itxweb without value",
       {"-itxweb"},
       "\nFilename missing for -itxweb option"},
      {"mode then -s without value",
       {"-d", "-s"},
       "\nsloka # missing with -s option"},
      {"-fi name of 260",
       {"-fi", std::string(260, 'n')},
       "\nFilename too long for -fi option"},
      {"-itxm name of 260",
       {"-itxm", std::string(260, 'n')},
       "\nFilename too long for -itxm option"},
      {"-itxpc name of 260",
       {"-itxpc", std::string(260, 'n')},
       "\nFilename too long for -itxpc option"},
      {"-itxweb name of 260",
       {"-itxweb", std::string(260, 'n')},
       "\nFilename too long for -itxweb option"},
      {"-s of 97",
       {"-s", std::string(97, '7')},
       "\nsloka # too long with -s option"},
      {"-str of 100",
       {"-str", std::string(100, '8')},
       "\nsearch string too long with -str option"},
      {"message then invalid letter",
       {"-dnx"},
       one_mode + invalid + "x\n" + usage},
  };
  for (const auto& row : rows) {
    const parsed got = parse(row.args);
    EXPECT_EQ(1, got.result) << row.name;
    EXPECT_EQ(row.err, got.err) << row.name;
  }
}

// Letters take effect one at a time. In "-vtx" v and t are applied before x refuses the command
// line, and since nothing after that is read, the "-w" leaves word false.
TEST(ReadCommandLine, AppliesLettersBeforeTheOneThatEndsTheGroup) {
  const parsed got = parse({"-fi", "s.ini", "-vtx", "-w"});
  EXPECT_EQ(1, got.result);
  EXPECT_TRUE(got.options.verse);
  EXPECT_TRUE(got.options.translation);
  EXPECT_FALSE(got.options.word);
}

// With just the program's name the call succeeds silently and fills in no default: mode stays
// run_mode::none.
TEST(ReadCommandLine, TakesNothingFromNoArguments) {
  const parsed got = parse({});
  EXPECT_EQ(0, got.result);
  EXPECT_EQ("", got.err);
  expect_options({}, got.options, "no arguments");
}

// The options that a text names: each "-" that begins a word, with the
// letters after it.
std::set<std::string> options_named(const std::string& text) {
  std::set<std::string> named;
  // Each search resumes one byte past the last hyphen, so a hyphen that is skipped still moves the
  // loop forward.
  for (std::size_t at = text.find('-'); at != std::string::npos;
       at = text.find('-', at + 1)) {
    // A hyphen after a letter or digit lies inside a word and begins no option. The test of at
    // keeps the index from going below 0 when the text begins with a hyphen.
    if (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]))) {
      continue;
    }
    std::size_t end = at + 1;
    // Stops at the first byte that is not a lower-case letter, so "[-init -fi .ini" gives "-init"
    // and then "-fi". The cast is needed because islower is undefined for a negative char.
    while (end < text.size() &&
           std::islower(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    // A hyphen with no letter after it names no option and is dropped.
    if (end > at + 1) named.insert(text.substr(at, end - at));
  }
  return named;
}

// The usage text (spelled once, in tamro_texts) tells a user which options
// there are: each that it names is taken, alone or with a value, and each
// letter that the command line takes alone is named in it.
TEST(WriteUsage, NamesEachOptionThatTheCommandLineTakes) {
  std::string err;
  {
    // The inner scope ends this capture before parse opens captures of its own below.
    support::stderr_capture capture;
    show_usage();
    err = capture.text();
  }
  // An ASSERT, since everything below takes its option names from this text.
  ASSERT_EQ(tamro_texts::usage, err);
  const std::set<std::string> named = options_named(err);
  EXPECT_EQ(
      (std::set<std::string>{"-d", "-fi", "-init", "-itxm", "-itxpc", "-itxweb",
                             "-n", "-r", "-s", "-t", "-v", "-w"}),
      named);
  // The usage text does not say in a form the test can read which options need a value, so both
  // ways are tried and one has to pass: "-d" passes alone and is refused with a stray "1.01" after
  // it, "-fi" the other way round.
  for (const std::string& option : named) {
    const parsed alone = parse({option});
    const parsed with_value = parse({option, "1.01"});
    EXPECT_TRUE((alone.result == 0 && alone.err.empty()) ||
                (with_value.result == 0 && with_value.err.empty()))
        << option;
  }
  // The other direction, over each byte but NUL, which would end the argument early. An option
  // that needs a value fails alone and is passed over, and so is "-h", whose result is 1; that is
  // why the usage text need not name it.
  for (int c = 1; c < 256; ++c) {
    const std::string option = std::string("-") + static_cast<char>(c);
    const parsed got = parse({option});
    if (got.result == 0 && got.err.empty() && c != '-') {
      EXPECT_EQ(1u, named.count(option)) << option << " is not in the usage";
    }
  }
}

}  // namespace
