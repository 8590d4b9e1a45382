// Runs started with standard error closed, as some service managers start
// them. A file that the run opens could take descriptor 2 and receive its
// messages; instead the run leaves every file exactly as a run with
// standard error open leaves it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

struct closed_stderr_row {
  std::string name;
  std::function<void(const temp_folder&)> prepare;
  std::vector<std::string> args;
  const support::run_user* user = nullptr;  // run as this user; needs root
  // A text that the run writes to standard error while one of its files
  // is open; "" for none.
  std::string message = "";
};

void PrintTo(const closed_stderr_row& row, std::ostream* out) {
  *out << row.name;
}

// No TRANS_FILE line: the translation section reports it and prompts
// while the markup file is open.
void collection_without_translation(const temp_folder& folder) {
  write_collection(folder, support::today_in(run_tz), 1);
  support::put_file(folder.file("tamro.ini"),
                    "DAY=" + std::to_string(support::today_in(run_tz)) +
                        "\nTOTAL=3\nREC=1\nVERSE_FILE=verses.txt\n",
                    0644, support::nobody);
}

// A sticky folder of the owner's, where a group member updates the owner's
// settings file.
void sticky_shared_folder(const temp_folder& folder) {
  write_collection(folder, support::today_in(run_tz), 1);
  ASSERT_EQ(0, chown(folder.path().c_str(), file_owner.uid, shared_group));
  ASSERT_EQ(0, chmod(folder.path().c_str(), 01777));
  ASSERT_EQ(
      0, chown(folder.file("tamro.ini").c_str(), file_owner.uid, shared_group));
  ASSERT_EQ(0, chmod(folder.file("tamro.ini").c_str(), 0664));
}

const closed_stderr_row closed_stderr_rows[] = {
    {"MessagesStayOutOfTheMarkupFile",
     collection_without_translation,
     {"-fi", "tamro.ini", "-n", "-vt", "-itxm", "out.itx"},
     nullptr,
     press_enter},
    {"MessagesStayOutOfTheSettingsFile",
     sticky_shared_folder,
     {"-fi", "tamro.ini", "-n", "-v"},
     &group_member},
};

class ClosedStderr : public testing::TestWithParam<closed_stderr_row> {};

TEST_P(ClosedStderr, LeavesTheFilesAsWithStderrOpen) {
  const closed_stderr_row& row = GetParam();
  if (row.user != nullptr && !can_run_as_test_users()) {
    GTEST_SKIP() << "needs root, and setuid to test users, to run as a "
                    "member of a shared group";
  }
  temp_folder open_err;
  temp_folder closed_err;
  row.prepare(open_err);
  row.prepare(closed_err);
  support::run_request request = tamro_run(row.args, open_err.path());
  if (row.user != nullptr) request.user = *row.user;
  const support::run_result expected = support::run_program(request);
  request.folder = closed_err.path();
  request.stderr_closed = true;
  const support::run_result result = support::run_program(request);

  EXPECT_NE(std::string::npos, expected.err.find(row.message)) << expected.err;
  EXPECT_EQ(expected.status, result.status);
  EXPECT_EQ(expected.out, result.out);
  EXPECT_EQ("", result.err);
  const std::set<std::string> names =
      support::folder_names(open_err.path()).value_or(std::set<std::string>{});
  EXPECT_EQ(names, support::folder_names(closed_err.path()));
  for (const std::string& name : names) {
    EXPECT_EQ(support::read_file(open_err.file(name)).value_or("<missing>"),
              support::read_file(closed_err.file(name)).value_or("<missing>"))
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ClosedStderr, testing::ValuesIn(closed_stderr_rows),
    [](const testing::TestParamInfo<closed_stderr_row>& row) {
      return row.param.name;
    });

}  // namespace
}  // namespace faults
