// Hostile files where tamro expects its own: missing, empty, unreadable,
// unwritable, a folder, binary garbage, NUL bytes, a line of 100 MB, a
// million records, a settings file over the update's limit. Each run gives
// the right output or a clear message and status 1, ends in bounded time,
// and leaves the settings file as it was unless the run was complete.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "fault_support.h"

namespace faults {
namespace {

constexpr std::size_t large = 100u << 20;  // a line of 100 MB
constexpr int million = 1000000;

// The refusal when REC is above TOTAL. The rows whose state keys cannot be read expect exceeds(1,
// 0): record 1 of a total of 0.
std::string exceeds(int rec, int total) {
  return "\ncurrent record number = " + std::to_string(rec) +
         "\nTotal records = " + std::to_string(total) +
         "\nCurrent record exceeds the total\nUse -init to initialize database";
}

// Expected when tamro.ini opens but yields no state keys. The three messages follow one another
// without a newline, in this order; a file that cannot be opened gives three system error lines
// instead.
const std::string unknown_state_keys =
    "read_ini(): Unknown key: DAY"
    "read_ini(): Unknown key: TOTAL"
    "read_ini(): Unknown key: REC";

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Bytes of every value, the same on every machine.
std::string garbage(std::size_t size, unsigned seed) {
  // The standard fixes the sequence of mt19937 for a given seed, while the results of its
  // distributions may differ between libraries, so the low byte of each number is taken directly.
  std::mt19937 bits(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(bits() & 0xFF);
  return text;
}

// A settings file for a verse file of `total` records, at record rec.
std::string settings_for(int total, int rec) {
  // Unlike settings_text, which always writes TOTAL=3, this takes the total from the caller, and
  // it names no TRANS_FILE or WORD_FILE.
  return "DAY=" + std::to_string(support::today_in(run_tz)) +
         "\nTOTAL=" + std::to_string(total) + "\nREC=" + std::to_string(rec) +
         "\nVERSE_FILE=verses.txt\n";
}

std::string million_records() {
  std::string text;
  // The longest line, r1000000 (1000000)|| with its newline, has 21 characters, so 24 for each
  // record is enough and the string never grows while it is filled.
  text.reserve(24u * million);
  for (int i = 1; i <= million; ++i) {
    // Appended piece by piece: g++ 12 at -O3 reports a -Wrestrict that
    // cannot happen for "literal" + std::to_string(...).
    const std::string number = std::to_string(i);
    text += 'r';
    text += number;
    text += " (";
    text += number;
    text += ")||\n";
  }
  return text;
}

using setup = std::function<void(const temp_folder&)>;

void collection(const temp_folder& folder) {
  write_collection(folder, support::today_in(run_tz), 1);
}

// The collection, then one file replaced.
setup with_file(const std::string& name, std::string content,
                unsigned mode = 0644) {
  // The copies made by [=] let the setup outlive the arguments it was built from. Nothing is
  // written until the test calls it with its own folder. A name outside the collection, such as
  // out.itx, adds a file instead of replacing one.
  return [=](const temp_folder& folder) {
    write_collection(folder, support::today_in(run_tz), 1);
    support::put_file(folder.file(name), content, mode, support::nobody);
  };
}

// The collection, then one file whose content make gives; for contents too
// large to keep in the table.
setup with_made_file(const std::string& name, std::string (*make)()) {
  // Only the function pointer is kept, so the content exists just while this setup runs. The
  // lambdas in the table convert to that pointer because they capture nothing.
  return [=](const temp_folder& folder) {
    write_collection(folder, support::today_in(run_tz), 1);
    support::put_file(folder.file(name), make(), 0644, support::nobody);
  };
}

// The collection, then one file turned into a folder.
setup with_folder(const std::string& name) {
  return [=](const temp_folder& folder) {
    write_collection(folder, support::today_in(run_tz), 1);
    // mkdir fails on a name that exists, so the file goes first. For out.itx there is nothing to
    // remove, and the failed remove does no harm.
    std::remove(folder.file(name).c_str());
    // A fatal assertion needs a function that returns void, which this lambda is. It leaves only
    // the lambda, not the test that called it.
    ASSERT_EQ(0, mkdir(folder.file(name).c_str(), 0755));
  };
}

// One row of the table: prepare fills the folder, args go to the run, and the rest is what must
// come out. Rows fill the fields by position, so a new field belongs at the end with a default, or
// every row shifts.
struct hostile_case {
  std::string name;
  setup prepare;
  std::vector<std::string> args;
  int status = 1;
  std::string out;
  std::string err;
  // The settings file afterwards; nullopt: as it was before the run.
  std::optional<std::string> settings_after = std::nullopt;
  // The standard error when the file's bytes decide which message comes;
  // out and err are then not compared.
  std::optional<std::regex> err_pattern = std::nullopt;
};

// From REC=1 this shows record 2, so a complete run leaves REC=2 in the settings file.
const std::vector<std::string> next_verse = {"-fi", "tamro.ini", "-n", "-v"};
const std::vector<std::string> next_verse_itxm = {
    "-fi", "tamro.ini", "-n", "-v", "-itxm", "out.itx"};
const std::vector<std::string> init = {"-fi", "tamro.ini", "-init"};
// Stands alone when the settings file is too long to be updated, as with 10000 lines of 13
// characters. Where the system refuses the write, a line with its error comes before it.
const std::string write_failed = "\nNot able to write file: tamro.ini";
// A plain literal converted to std::string ends at its first NUL, which here is the first byte, so
// without _b nothing would be left.
const std::string nul_lines = "\0\0\0\nnote=\0 a NUL in other text\n"_b;
// The outer parentheses keep the banner in front of both alternatives; without them it would
// belong to the first one only. regex_match then needs the whole standard error to fit.
const std::string record_messages =
    "(\nERROR: Record length exceeds: 1000 at record number : [0-9]+|"
    "\nImmature EOF at record : 2(\nPress Enter to continue)?)";

// A row that stops after err expects the settings file unchanged. Rows with status 0 that move to
// another record give the new text as well, and the search gives none because it must not move
// REC.
const hostile_case hostile_cases[] = {
    {"SettingsFileMissing", [](const temp_folder&) {}, next_verse, 1, "",
     banner + repeat("tamro.ini: No such file or directory\n", 3) +
         exceeds(1, 0)},
    {"SettingsFileEmpty", with_file("tamro.ini", ""), next_verse, 1, "",
     banner + unknown_state_keys + exceeds(1, 0)},
    {"SettingsFileUnreadable", with_file("tamro.ini", settings_text(1, 1), 0),
     next_verse, 1, "",
     banner + repeat("tamro.ini: Permission denied\n", 3) + exceeds(1, 0)},
    {"SettingsFileReadOnly",
     with_file("tamro.ini", settings_text(support::today_in(run_tz), 1), 0444),
     next_verse, 1, verse_output(2),
     banner + "tamro.ini: Permission denied\n" + write_failed},
    {"InitOnReadOnlySettingsFile",
     with_file("tamro.ini", settings_text(support::today_in(run_tz), 2), 0444),
     init, 1, "", banner + "tamro.ini: Permission denied\n" + write_failed},
    {"SettingsFileInReadOnlyFolder",
     [](const temp_folder& folder) {
       // The collection has to be written before the folder loses its write permission, or a test
       // run without root could not create the files.
       write_collection(folder, support::today_in(run_tz), 1);
       // With mode 0555 no file can be created in the folder or renamed into it, so REC=2 can only
       // get into tamro.ini by writing to the existing file.
       ASSERT_EQ(0, chmod(folder.path().c_str(), 0555));
     },
     next_verse, 0, verse_output(2), banner,
     settings_text(support::today_in(run_tz), 2)},
    {"SettingsNameIsAFolder", with_folder("tamro.ini"), next_verse, 1, "",
     banner + unknown_state_keys + exceeds(1, 0)},
    {"InitOnSettingsNameThatIsAFolder", with_folder("tamro.ini"), init, 1, "",
     banner + unknown_state_keys + "tamro.ini: Is a directory\n" +
         write_failed},
    {"VerseFileMissing",
     [](const temp_folder& folder) {
       // Only the settings file is written, so the verses.txt it names does not exist. The heading
       // still comes out before the verse file is found missing.
       support::put_file(folder.file("tamro.ini"),
                         settings_text(support::today_in(run_tz), 1), 0644,
                         support::nobody);
     },
     next_verse, 1,
     "\nSloka:", banner + "verses.txt: No such file or directory\n"},
    {"VerseFileUnreadable", with_file("verses.txt", "ka (1.01)||\n", 0),
     next_verse, 1, "\nSloka:", banner + "verses.txt: Permission denied\n"},
    {"VerseFileIsAFolder", with_folder("verses.txt"), next_verse, 1,
     "\nSloka:", banner + "\nImmature EOF at record : 2"},
    {"MarkupFileReadOnly", with_file("out.itx", "old markup\n", 0444),
     next_verse_itxm, 1, "", banner + "out.itx: Permission denied\n"},
    {"MarkupNameIsAFolder", with_folder("out.itx"), next_verse_itxm, 1, "",
     banner + "out.itx: Is a directory\n"},
    {"MarkupFolderMissing",
     collection,
     {"-fi", "tamro.ini", "-n", "-v", "-itxm", "nowhere/out.itx"},
     1,
     "",
     banner + "nowhere/out.itx: No such file or directory\n"},
    {"SettingsFileOfBinaryGarbage",
     with_made_file("tamro.ini", [] { return garbage(64u << 10, 1); }),
     next_verse, 1, "", banner + unknown_state_keys + exceeds(1, 0)},
    {"VerseFileOfBinaryGarbage",
     with_made_file("verses.txt", [] { return garbage(1u << 20, 2); }),
     next_verse, 1, "", "", std::nullopt, std::regex(banner + record_messages)},
    {"SettingsFileWithNulBytes",
     with_file("tamro.ini",
               settings_text(support::today_in(run_tz), 1, nul_lines) +
                   "last\0line"_b),
     next_verse, 0, verse_output(2), banner,
     settings_text(support::today_in(run_tz), 2, nul_lines) + "last\0line"_b},
    {"StateLineWithNulByte",
     with_file("tamro.ini",
               "DAY=1\0 tail\nTOTAL=3\nREC=1\0 tail\n"
               "VERSE_FILE=verses.txt\n"_b),
     next_verse, 0, verse_output(2), banner,
     "DAY=" + std::to_string(support::today_in(run_tz)) +
         "\nTOTAL=3\nREC=2\nVERSE_FILE=verses.txt\n"},
    {"VerseFileWithNulBytes",
     with_file("verses.txt", "ka\0 (1.01)||\nkha\0kha (1.02)||\n"_b),
     next_verse, 0, "\nSloka:\n------\nkha\0kha (1.02)||\n\n"_b, banner,
     settings_text(support::today_in(run_tz), 2)},
    {"SettingsLineOf100MB",
     with_made_file("tamro.ini",
                    [] {
                      // The long line stands in front of the keys and pushes them past the first
                      // MiB, so all three count as unknown although the file holds them.
                      return std::string(large, 'x') + "\n" +
                             settings_text(support::today_in(run_tz), 1);
                    }),
     next_verse, 1, "", banner + unknown_state_keys + exceeds(1, 0)},
    // Longer than tamro reads: its keys are read from the first MiB, at
    // once, and the file is never written back.
    {"SettingsKeysThenZeros",
     with_file("tamro.ini", settings_text(support::today_in(run_tz), 1) +
                                std::string(3 << 20, '\0')),
     next_verse, 1, verse_output(2), banner + write_failed},
    {"VerseLineOf100MB",
     with_made_file("verses.txt",
                    [] { return std::string(large, 'x') + "\nka (1.01)||\n"; }),
     next_verse, 1, "\nSloka:",
     banner + "\nERROR: Record length exceeds: 1000 at record number : 1"},
    {"CommentBlockOf100MB",
     with_made_file("verses.txt",
                    [] {
                      // The comment closes on the line where record 1 begins. Its length must not
                      // count towards the limit of 1000 for a record, which the same number of
                      // plain characters exceeds in the row above.
                      return "/*" + std::string(large, 'x') +
                             "*/ka (1.01)||\nkha (1.02)||\n";
                    }),
     next_verse, 0, verse_output(2), banner,
     settings_text(support::today_in(run_tz), 2)},
    {"MillionRecords",
     [](const temp_folder& folder) {
       // REC=999999 makes the very last record the next one, so the run has to pass over all the
       // others and then store REC=1000000, equal to TOTAL.
       support::put_file(folder.file("tamro.ini"),
                         settings_for(million, million - 1), 0644,
                         support::nobody);
       support::put_file(folder.file("verses.txt"), million_records(), 0644,
                         support::nobody);
     },
     next_verse, 0, "\nSloka:\n------\nr1000000 (1000000)||\n\n", banner,
     settings_for(million, million)},
    {"SearchInMillionRecords",
     [](const temp_folder& folder) {
       // REC=7 is far from the record searched for, so a search that stored its hit would show as
       // a changed settings file. Among the numbers up to a million, only 999999 itself contains
       // the search text.
       support::put_file(folder.file("tamro.ini"), settings_for(million, 7),
                         0644, support::nobody);
       support::put_file(folder.file("verses.txt"), million_records(), 0644,
                         support::nobody);
     },
     {"-fi", "tamro.ini", "-s", "999999", "-v"},
     0,
     "\nSloka:\n------\nr999999 (999999)||\n\n",
     banner},
    {"RecordAfterMillionRecords",
     [](const temp_folder& folder) {
       // TOTAL claims one record more than the verse file holds. Record 1000001 therefore passes
       // the check against the total, and the run fails only at the end of the verse file.
       support::put_file(folder.file("tamro.ini"),
                         settings_for(million + 1, million), 0644,
                         support::nobody);
       support::put_file(folder.file("verses.txt"), million_records(), 0644,
                         support::nobody);
     },
     next_verse, 1, "\nSloka:", banner + "\nImmature EOF at record : 1000001"},
    {"SettingsFileOf10000Lines",
     with_file("tamro.ini", settings_text(support::today_in(run_tz), 1,
                                          repeat("% other text\n", 10000))),
     next_verse, 1, verse_output(2), banner + write_failed},
    {"InitOnSettingsFileOf10000Lines",
     with_file("tamro.ini", settings_text(support::today_in(run_tz), 2,
                                          repeat("% other text\n", 10000))),
     init, 1, "", banner + write_failed},
};

// Without this, googletest would print the raw bytes of the row in its messages. It is found
// through the namespace of hostile_case and must stay in it.
void PrintTo(const hostile_case& row, std::ostream* out) { *out << row.name; }

class HostileFile : public testing::TestWithParam<hostile_case> {};

// Prepares the folder, notes its state, runs tamro once and compares streams, settings file and
// folder names with the row.
TEST_P(HostileFile, GivesOutputOrAClearMessage) {
  const hostile_case& row = GetParam();
  temp_folder folder;
  row.prepare(folder);
  const std::string settings = folder.file("tamro.ini");
  // Read after prepare, so this is the hostile file itself. A missing file becomes a marker text,
  // and the comparison at the end then also proves that the run did not create one.
  const std::string before = support::read_file(settings).value_or("<missing>");
  const auto files = support::folder_names(folder.path());

  support::run_request request = tamro_run(row.args, folder.path());
  // Root passes over permission bits, so the unreadable and read-only rows would not fail as
  // expected if the run kept the root user of the tests.
  request.user = support::nobody;
  const support::run_result result = support::run_program(request);

  // Fatal, because the status and output of a run that was stopped for time say nothing about the
  // row.
  ASSERT_FALSE(result.timed_out);
  // A crash ends the program by a signal, and this tells it apart from an orderly end with status
  // 1.
  EXPECT_EQ(0, result.signal);
  EXPECT_EQ(row.status, result.status);
  if (row.err_pattern) {
    EXPECT_TRUE(std::regex_match(result.err, *row.err_pattern)) << result.err;
  } else {
    EXPECT_EQ(row.out, result.out);
    EXPECT_EQ(row.err, result.err);
  }
  const std::string after = support::read_file(settings).value_or("<missing>");
  // Compared by hand: a failure must not print 100 MB.
  EXPECT_TRUE(after == row.settings_after.value_or(before))
      << "settings file of " << after.size() << " bytes:\n"
      << after.substr(0, 400);
  // No row may add or lose a name: a temporary file left behind fails here, and so does a markup
  // file made by a run that was refused.
  EXPECT_EQ(files, support::folder_names(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileFile, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<hostile_case>& row) {
                           // googletest needs names that are unique in the suite and made of
                           // letters, digits and underscores, so row names cannot hold spaces or
                           // hyphens.
                           return row.param.name;
                         });

}  // namespace
}  // namespace faults
