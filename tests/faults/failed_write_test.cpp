// Writes that fail: a file size limit below the size of the file being
// written (SIGXFSZ ignored, so the write reports EFBIG), and standard output
// on /dev/full, closed, or a pipe that nobody reads. Each run reports the
// failure, ends with status 1 and leaves the settings file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "fault_support.h"

namespace faults {
namespace {

// Enough other lines to make the settings file larger than the size limit.
const std::string filler = [] {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "% a line of other text\n";
  return text;
}();
constexpr long size_limit = 400;
// A verse longer than the size limit, for the markup file.
const std::string long_verse =
    std::string(300, 'a') + "\n" + std::string(300, 'b') + " (1.01)||\n";

struct failed_write_case {
  std::string name = "";
  std::vector<std::string> args = {};
  int rec = 1;  // REC before the run
  long file_size_limit = -1;
  support::stdout_target stdout_to = support::stdout_target::captured;
  bool folder_read_only = false;  // no new file can be made beside tamro.ini
  std::string out = "";
  std::string err = "";
  std::string markup = "<missing>";  // out.itx afterwards
};

void PrintTo(const failed_write_case& row, std::ostream* out) {
  *out << row.name;
}

// The -itxm file of a run that shows long_verse.
const std::string long_markup =
    "\nbegin-document\nfontsize big\n##\n" + std::string(300, 'a') + " \\\\\n" +
    std::string(300, 'b') + " (1.01)|| \\\\\n\n##\\\\\n\nend-document";

const std::string verse_two = "\nSloka:\n------\ntwo (1.02)||\n\n";

const std::string too_large =
    "tamro.ini: File too large\n\nNot able to write file: tamro.ini";

// -n from REC=1 shows record 2, short enough for the captured standard
// output; -init from REC=10 makes the settings file shorter; -n from REC=3
// shows record 1, long_verse, for the markup file.
const failed_write_case failed_write_cases[] = {
    {.name = "SettingsFileOverSizeLimit",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .file_size_limit = size_limit,
     .out = verse_two,
     .err = banner + too_large},
    {.name = "InitOverSizeLimit",
     .args = {"-fi", "tamro.ini", "-init"},
     .rec = 10,
     .file_size_limit = size_limit,
     .err = banner + too_large},
    {.name = "SettingsFileOverSizeLimitInReadOnlyFolder",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .file_size_limit = size_limit,
     .folder_read_only = true,
     .out = verse_two,
     .err = banner + too_large},
    {.name = "InitOverSizeLimitInReadOnlyFolder",
     .args = {"-fi", "tamro.ini", "-init"},
     .rec = 10,
     .file_size_limit = size_limit,
     .folder_read_only = true,
     .err = banner + too_large},
    {.name = "MarkupFileOverSizeLimit",
     .args = {"-fi", "tamro.ini", "-n", "-v", "-itxm", "out.itx"},
     .rec = 3,
     .file_size_limit = size_limit,
     .out = "\nSloka:",
     .err = banner + "out.itx: File too large\n",
     .markup = long_markup.substr(0, size_limit)},
    {.name = "StdoutFull",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .stdout_to = support::stdout_target::full,
     .err = banner + "standard output: No space left on device\n"},
    {.name = "StdoutClosed",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .stdout_to = support::stdout_target::closed,
     .err = banner + "standard output: Bad file descriptor\n"},
    {.name = "StdoutBrokenPipe",
     .args = {"-fi", "tamro.ini", "-n", "-v"},
     .stdout_to = support::stdout_target::broken_pipe,
     .err = banner + "standard output: Broken pipe\n"},
    {.name = "StdoutFullWithMarkupFile",
     .args = {"-fi", "tamro.ini", "-n", "-v", "-itxm", "out.itx"},
     .rec = 3,
     .stdout_to = support::stdout_target::full,
     .err = banner + "\nCompleted output in out.itx\n" +
            "standard output: No space left on device\n",
     .markup = long_markup},
};

class FailedWrite : public testing::TestWithParam<failed_write_case> {};

TEST_P(FailedWrite, ReportsAndKeepsTheSettingsFile) {
  const failed_write_case& row = GetParam();
  temp_folder folder;
  support::put_file(folder.file("verses.txt"),
                    long_verse + "two (1.02)||\n" + "three (1.03)||\n", 0644,
                    support::nobody);
  const std::string settings =
      settings_text(support::today_in(run_tz), row.rec, filler);
  support::put_file(folder.file("tamro.ini"), settings, 0644, support::nobody);
  ASSERT_GT(static_cast<long>(settings.size()), size_limit);
  if (row.folder_read_only) {
    ASSERT_EQ(0, chmod(folder.path().c_str(), 0555));
  }

  support::run_request request = tamro_run(row.args, folder.path());
  request.file_size_limit = row.file_size_limit;
  request.stdout_to = row.stdout_to;
  request.user = support::nobody;
  const support::run_result result = support::run_program(request);

  EXPECT_EQ(1, result.status);
  EXPECT_EQ(row.out, result.out);
  EXPECT_EQ(row.err, result.err);
  EXPECT_EQ(settings,
            support::read_file(folder.file("tamro.ini")).value_or("<missing>"));
  EXPECT_EQ(row.markup,
            support::read_file(folder.file("out.itx")).value_or("<missing>"));
  std::set<std::string> files = {"tamro.ini", "verses.txt"};
  if (row.markup != "<missing>") {
    files.insert("out.itx");
  }
  EXPECT_EQ(files, support::folder_names(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedWrite, testing::ValuesIn(failed_write_cases),
    [](const testing::TestParamInfo<failed_write_case>& row) {
      return row.param.name;
    });

}  // namespace
}  // namespace faults
