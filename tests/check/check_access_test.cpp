// Whether the user who runs tamro can store its state: tamro-check says so
// exactly when a run of tamro by that user fails to write the settings
// file back. Each row sets owners and modes, runs tamro-check and then
// tamro as a test user, and holds the two to each other. Where no test
// user can be had, the rows of the owner alone run as whoever runs the
// tests, who then owns the folder and the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/run.h"
#include "support/temp_folder.h"

namespace {

// A user who owns files, and one who shares a group with that user.
inline constexpr gid_t shared_group = 61410;
const support::run_user owner = {61411, 61411, {61411, shared_group}};
const support::run_user member = {61412, 61412, {61412, shared_group}};
inline constexpr uid_t root = 0;

struct access_case {
  const char* name;
  uid_t folder_owner;
  mode_t folder_mode;
  uid_t file_owner;
  gid_t file_group;
  mode_t file_mode;
  const support::run_user* user;  // who runs
  std::string err;                // tamro-check's; empty: no problem
};

void PrintTo(const access_case& row, std::ostream* os) { *os << row.name; }

const char cannot_write[] =
    "s.ini: tamro cannot write this file (Permission denied): each run shows "
    "the same verse again and ends with \"Not able to write file\"; ";

const access_case cases[] = {
    // The file's own mode stops the update, whoever owns the folder.
    {"OwnFileReadOnly", owner.uid, 0755, owner.uid, owner.gid, 0444, &owner,
     std::string(cannot_write) +
         "give its owner write permission with: chmod u+w s.ini\n"},
    {"OthersFileInOwnFolder", owner.uid, 0755, root, root, 0644, &owner,
     std::string(cannot_write) +
         "ask its owner for write permission or a copy of the collection, or "
         "run tamro as that owner, user 0\n"},
    {"GroupReadOnly", root, 0755, owner.uid, shared_group, 0644, &member,
     std::string(cannot_write) +
         "ask its owner for write permission or a copy of the collection, or "
         "run tamro as that owner, user 61411\n"},
    // A file that opens for writing is updated, in place where the folder
    // allows no new file: the folder never stops it.
    {"OwnFileInFolderOfOthers", root, 0755, owner.uid, owner.gid, 0644, &owner,
     ""},
    {"GroupWritableInFolderOfOthers", root, 0755, owner.uid, shared_group, 0664,
     &member, ""},
    {"OthersFileInStickyFolder", root, 01777, owner.uid, owner.gid, 0666,
     &member, ""},
    {"OwnFileInOwnFolder", owner.uid, 0700, owner.uid, owner.gid, 0600, &owner,
     ""},
};

// A run of program with args in folder as user.
support::run_result run_as(const char* program, std::vector<std::string> args,
                           const std::string& folder,
                           const support::run_user& user) {
  support::run_request request;
  request.program = program;
  request.args = std::move(args);
  request.folder = folder;
  request.tz = "UTC0";
  request.user = user;
  request.hang_limit = 20;
  return support::run_program(request);
}

bool can_run_as_test_users() {
  if (!support::is_root()) return false;
  support::run_request request;
  request.user = member;
  return support::run_function(request, [] { return 0; }).status == 0;
}

// Whether row involves the owner alone: its folder, its file and its run.
bool owner_alone(const access_case& row) {
  return row.folder_owner == owner.uid && row.file_owner == owner.uid &&
         row.file_group == owner.gid && row.user == &owner;
}

// The running user, with its group and no other.
support::run_user running_user() { return {getuid(), getgid(), {}}; }

class CheckAccess : public testing::TestWithParam<access_case> {};

TEST_P(CheckAccess, SaysWhenTamroCannotWriteBack) {
  const access_case& row = GetParam();
  const bool as_test_users = can_run_as_test_users();
  if (!as_test_users && !owner_alone(row)) {
    GTEST_SKIP() << "needs root, and setuid to test users";
  }
  // Else the folder and the file that the tester makes are its own.
  const support::run_user user = as_test_users ? *row.user : running_user();
  const support::temp_folder temp("tamro-check-access-");
  const std::string folder = temp.path() + "/c";
  ASSERT_FALSE(temp.path().empty());
  ASSERT_EQ(0, chmod(temp.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  support::put_file(folder + "/v.txt", "a (1.01)||\nb (1.02)||\n");
  const std::string settings = folder + "/s.ini";
  const std::string before =
      "DAY=0\nTOTAL=2\nREC=0\nVERSE_FILE=v.txt\nTRANS_FILE=NOT_AVAILABLE\n"
      "WORD_FILE=NOT_AVAILABLE\n";
  support::put_file(settings, before, row.file_mode);
  if (as_test_users) {
    ASSERT_EQ(0, chown(settings.c_str(), row.file_owner, row.file_group));
  }
  ASSERT_EQ(0, chmod(settings.c_str(), row.file_mode));
  if (as_test_users) {
    ASSERT_EQ(0, chown(folder.c_str(), row.folder_owner, row.folder_owner));
  }
  ASSERT_EQ(0, chmod(folder.c_str(), row.folder_mode));

  const support::run_result check =
      run_as(TAMRO_CHECK_BINARY, {"s.ini"}, folder, user);
  EXPECT_EQ(row.err, check.err);
  EXPECT_EQ(row.err.empty() ? 0 : 1, check.status);

  const support::run_result run =
      run_as(TAMRO_BINARY, {"-fi", "s.ini", "-n", "-v"}, folder, user);
  const std::string after = support::read_file(settings).value_or("");
  if (row.err.empty()) {
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(before, after);
  } else {
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("Not able to write file"))
        << run.err;
    EXPECT_EQ(before, after);
  }
}

INSTANTIATE_TEST_SUITE_P(Users, CheckAccess, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<access_case>& row) {
                           return std::string(row.param.name);
                         });

// A file whose -d runs go by the calendar serves them read-only: root's
// file, read by another user, is no problem, and tamro -d shows its record
// without writing it. Where no test user can be had, whoever runs the
// tests reads a read-only file of its own instead.
TEST(CheckAccess, ReadOnlyCalendarFileIsNoProblem) {
  const support::run_user reader =
      can_run_as_test_users() ? member : running_user();
  const support::temp_folder temp("tamro-check-access-");
  ASSERT_FALSE(temp.path().empty());
  ASSERT_EQ(0, chmod(temp.path().c_str(), 0755));
  support::put_file(temp.file("v.txt"), "a (1.01)||\nb (1.02)||\n");
  const std::string before =
      "DAY=0\nTOTAL=2\nREC=0\nDAILY=calendar\nVERSE_FILE=v.txt\n"
      "TRANS_FILE=NOT_AVAILABLE\nWORD_FILE=NOT_AVAILABLE\n";
  support::put_file(temp.file("s.ini"), before, 0444);
  const support::run_result check =
      run_as(TAMRO_CHECK_BINARY, {"s.ini"}, temp.path(), reader);
  EXPECT_EQ("", check.err);
  EXPECT_EQ(0, check.status);
  const support::run_result run =
      run_as(TAMRO_BINARY, {"-fi", "s.ini", "-d", "-v"}, temp.path(), reader);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(before, support::read_file(temp.file("s.ini")).value_or(""));
  // Without DAILY the same file is a problem, and the run fails. (A new
  // file: the tester may not write the read-only one.)
  ASSERT_EQ(0, unlink(temp.file("s.ini").c_str()));
  support::put_file(temp.file("s.ini"),
                    "DAY=0\nTOTAL=2\nREC=0\nVERSE_FILE=v.txt\n"
                    "TRANS_FILE=NOT_AVAILABLE\nWORD_FILE=NOT_AVAILABLE\n",
                    0444);
  EXPECT_EQ(1,
            run_as(TAMRO_CHECK_BINARY, {"s.ini"}, temp.path(), reader).status);
  EXPECT_EQ(
      1, run_as(TAMRO_BINARY, {"-fi", "s.ini", "-d", "-v"}, temp.path(), reader)
             .status);
}

// Sets or clears the attribute flag of path. false: not here (the file
// system keeps no such flags, or the test may not set them).
bool set_attribute_flag(const std::string& path, int flag, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// Marks that even root cannot write through: tamro fails for everyone,
// and the check says which mark to take away.
TEST(CheckAccess, NamesTheMarkThatStopsTheUpdate) {
  const struct {
    int flag;
    std::string fix;
  } rows[] = {
      {FS_IMMUTABLE_FL,
       "it is marked immutable: take the mark away, as root, with: chattr -i "
       "s.ini\n"},
      {FS_APPEND_FL,
       "it is marked append-only, which allows no rewrite: take the mark "
       "away, as root, with: chattr -a s.ini\n"},
  };
  for (const auto& row : rows) {
    const support::temp_folder temp("tamro-check-access-");
    ASSERT_FALSE(temp.path().empty());
    support::put_file(temp.file("v.txt"), "a (1.01)||\nb (1.02)||\n");
    const std::string settings = temp.file("s.ini");
    const std::string before =
        "DAY=0\nTOTAL=2\nREC=0\nVERSE_FILE=v.txt\nTRANS_FILE=NOT_AVAILABLE\n"
        "WORD_FILE=NOT_AVAILABLE\n";
    support::put_file(settings, before);
    if (!set_attribute_flag(settings, row.flag, true)) {
      GTEST_SKIP() << "the file system or the user cannot set the mark";
    }
    support::run_request check;
    check.program = TAMRO_CHECK_BINARY;
    check.args = {"s.ini"};
    check.folder = temp.path();
    check.hang_limit = 20;
    const support::run_result checked = support::run_program(check);
    support::run_request run = check;
    run.program = TAMRO_BINARY;
    run.args = {"-fi", "s.ini", "-n", "-v"};
    run.tz = "UTC0";
    const support::run_result ran = support::run_program(run);
    const std::string after = support::read_file(settings).value_or("");
    EXPECT_TRUE(set_attribute_flag(settings, row.flag, false));
    EXPECT_EQ(
        "s.ini: tamro cannot write this file (Operation not permitted): each "
        "run shows the same verse again and ends with \"Not able to write "
        "file\"; " +
            row.fix,
        checked.err);
    EXPECT_EQ(1, checked.status);
    EXPECT_EQ(1, ran.status);
    EXPECT_NE(std::string::npos, ran.err.find("Not able to write file"))
        << ran.err;
    EXPECT_EQ(before, after);
  }
}

}  // namespace
