// Who can hold up a run on the settings file: a user who may read it can
// hold its updates up with an flock, until the run's deadline, but never
// change it; a user who may not read it can do nothing. A read that cannot
// be done in time ends the run at once with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <sstream>
#include <string>

#include "fault_support.h"

namespace faults {
namespace {

const support::run_user reader = {acl_user, acl_user, {acl_user}};
const std::string cannot_write = "\nNot able to write file: tamro.ini";

// The owner's collection in a folder of the owner and the shared group,
// where the reader may read everything and write nothing.
void share_collection(const temp_folder& folder) {
  write_collection(folder, support::today_in(run_tz), 1);
  for (const char* name : {"", "/tamro.ini", "/verses.txt"}) {
    const std::string path = folder.path() + name;
    ASSERT_EQ(0, chown(path.c_str(), file_owner.uid, shared_group)) << path;
  }
  ASSERT_EQ(0, chmod(folder.path().c_str(), 0775));
  ASSERT_EQ(0, chmod(folder.file("tamro.ini").c_str(), 0664));
}

// The reader takes every lock it can on the settings file and keeps them.
// Where it may read the file, its flock holds the owner's update up until
// the deadline: the run ends with status 1 and the file as it was. Where
// the file is for the owner and the group alone, the reader cannot even
// open it, and holds nobody up. Either way it cannot write it.
TEST(ReadOnlyUser, HoldsUpdatesUpOnlyWhereItMayReadTheFile) {
  if (!can_run_as_test_users()) {
    GTEST_SKIP() << "needs root, and setuid to test users";
  }
  const std::string still_locked =
      "tamro.ini: Still locked by another process after 5 seconds\n";
  for (const mode_t mode : {0664, 0660}) {
    const bool readable = (mode & 04) != 0;
    temp_folder folder;
    share_collection(folder);
    const std::string settings = folder.file("tamro.ini");
    ASSERT_EQ(0, chmod(settings.c_str(), mode));
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const support::started_run attacker =
        support::start_function({.user = reader}, [&] {
          close(ready[0]);
          const int fd = open(settings.c_str(), O_RDONLY);
          int taken = 0;
          if (fd >= 0 && flock(fd, LOCK_EX) == 0) taken |= 1;
          struct flock lock {};
          lock.l_type = F_RDLCK;
          lock.l_whence = SEEK_SET;
          if (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) taken |= 2;
          if (open(settings.c_str(), O_RDWR) >= 0) taken |= 4;
          const char done = static_cast<char>(taken);
          if (write(ready[1], &done, 1) != 1) return 1;
          pause();
          return 0;
        });
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(1, read(ready[0], &taken, 1));
    close(ready[0]);
    EXPECT_EQ(readable ? 3 : 0, taken) << "what the reader took, as bits";

    support::run_request request =
        tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
    request.user = file_owner;
    const support::run_result held = support::run_program(request);
    EXPECT_EQ(readable ? 1 : 0, held.status) << std::oct << mode;
    EXPECT_EQ(banner + (readable ? still_locked + cannot_write : ""), held.err)
        << std::oct << mode;
    EXPECT_EQ(verse_output(2), held.out) << std::oct << mode;
    EXPECT_EQ(settings_text(support::today_in(run_tz), readable ? 1 : 2),
              support::read_file(settings).value_or("<missing>"))
        << std::oct << mode;

    // Once the reader has ended, the kernel has given its lock up.
    kill(attacker.pid, SIGKILL);
    (void)support::finish_run(attacker);
    const support::run_result after = support::run_program(request);
    EXPECT_EQ(0, after.status) << after.err;
    EXPECT_EQ(verse_output(readable ? 2 : 3), after.out) << std::oct << mode;
    EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
              support::folder_names(folder.path()));
  }
}

// Every look at the file after a read is made to fail, so that no read can
// tell that it saw one whole version: the run ends when the deadline comes,
// with the reason, nothing shown and nothing written.
TEST(ReadNotDoneInTime, EndsTheRunWithTheReason) {
  constexpr char strace_binary[] = "/usr/bin/strace";
  if (access(strace_binary, X_OK) != 0) GTEST_SKIP() << "no strace here";
  temp_folder folder;
  temp_folder traces;
  write_collection(folder, support::today_in(run_tz), 1);
  const std::string before =
      support::read_file(folder.file("tamro.ini")).value_or("");
  support::run_request request =
      tamro_run({"-f", "-qq", "-o", traces.file("trace"), TAMRO_BINARY, "-fi",
                 "tamro.ini", "-n", "-v"},
                folder.path());
  request.program = strace_binary;
  request.environment = traced_environment();
  ASSERT_EQ(0, support::run_program(request).status);
  // The look at the open file after its first read: the second newfstatat
  // of the settings file's descriptor after it is opened for reading.
  std::istringstream lines(
      support::read_file(traces.file("trace")).value_or(""));
  int stats = 0;
  int after_read = 0;
  int looks = 0;
  bool opened = false;
  for (std::string line; std::getline(lines, line) && after_read == 0;) {
    if (line.find(" newfstatat(") == std::string::npos) {  // PID, blanks
      opened =
          opened || line.find("\"tamro.ini\", O_RDONLY") != std::string::npos;
      continue;
    }
    ++stats;
    if (opened && line.find("newfstatat(3, \"\"") != std::string::npos &&
        ++looks == 2) {
      after_read = stats;
    }
  }
  ASSERT_NE(0, after_read);
  support::put_file(folder.file("tamro.ini"), before, 0644, support::nobody);
  request.args = {
      "-f",
      "-qq",
      "-o",
      "/dev/null",
      "-e",
      "inject=newfstatat:error=EIO:when=" + std::to_string(after_read) + "+2",
      TAMRO_BINARY,
      "-fi",
      "tamro.ini",
      "-n",
      "-v"};
  const support::run_result result = support::run_program(request);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(banner +
                "tamro.ini: Still being rewritten by another process after 5 "
                "seconds\n",
            result.err);
  EXPECT_EQ(before, support::read_file(folder.file("tamro.ini")).value_or(""));
  EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
            support::folder_names(folder.path()));
}

}  // namespace
}  // namespace faults
