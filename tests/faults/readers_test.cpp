// Who can hold up a run on the settings file: a user who may only read it
// cannot stop, delay or redirect its owner's run, whatever lock it takes;
// what ended updates leave is removed by the next one, but never what a
// live run holds; and a read that cannot be done in time ends the run at
// once with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <sstream>
#include <string>

#include "fault_support.h"
#include "support/writers_lock.h"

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

TEST(ReadOnlyUser, CannotHoldUpTheOwnersRuns) {
  if (!can_run_as_test_users()) {
    GTEST_SKIP() << "needs root, and setuid to test users";
  }
  temp_folder folder;
  share_collection(folder);
  const std::string settings = folder.file("tamro.ini");
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  // The reader takes every lock it can and keeps them, and cannot take the
  // writers' lock; it tells which of these held.
  const support::started_run attacker =
      support::start_function({.user = reader}, [&] {
        close(ready[0]);
        const int fd = open(settings.c_str(), O_RDONLY);
        int failed = fd < 0 ? 1 : 0;
        if (flock(fd, LOCK_EX) != 0) failed |= 2;
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &lock) != 0) failed |= 4;
        if (support::hold_writers_lock(settings).empty()) failed |= 8;
        if (open(settings.c_str(), O_RDWR) >= 0) failed |= 16;
        const char done = static_cast<char>(failed);
        if (write(ready[1], &done, 1) != 1) return 1;
        pause();
        return 0;
      });
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(1, read(ready[0], &held, 1));
  close(ready[0]);
  EXPECT_EQ(0, held) << "what the reader could (not) do, as bits";

  int rec = 1;
  for (const support::run_user* user :
       {&file_owner, &group_member, &file_owner}) {
    rec = rec % record_count + 1;
    support::run_request request =
        tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
    request.user = *user;
    const support::run_result result = support::run_program(request);
    EXPECT_EQ(0, result.status) << "run as " << user->uid;
    EXPECT_EQ(banner, result.err) << "run as " << user->uid;
    EXPECT_EQ(verse_output(rec), result.out) << "run as " << user->uid;
    EXPECT_EQ(settings_text(support::today_in(run_tz), rec),
              support::read_file(settings).value_or("<missing>"));
  }
  // The reader's own run reads the state and cannot store it.
  support::run_request look =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
  look.user = reader;
  const support::run_result seen = support::run_program(look);
  EXPECT_EQ(1, seen.status);
  EXPECT_EQ(verse_output(rec % record_count + 1), seen.out);
  EXPECT_EQ(banner + "tamro.ini: Permission denied\n" + cannot_write, seen.err);
  kill(attacker.pid, SIGKILL);
  (void)support::finish_run(attacker);
  EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
            support::folder_names(folder.path()));
}

TEST(LeftoversOfEndedUpdates, AreRemovedButNeverThoseOfALiveRun) {
  temp_folder folder;
  write_collection(folder, support::today_in(run_tz), 1);
  const std::string settings = folder.file("tamro.ini");
  // What killed updates of this file left, and a file of another settings
  // file's update, which may be in progress.
  const std::set<std::string> ours = {".tamro-tamro.ini-Ab3dEf",
                                      ".tamro-tamro.ini-zzzzzz"};
  const std::string theirs = ".tamro-other.ini-Ab3dEf";
  for (const std::string& name : ours) {
    support::put_file(folder.file(name), "half", 0600, support::nobody);
  }
  support::put_file(folder.file(theirs), "half", 0600, support::nobody);
  const std::string why_not = support::hold_writers_lock(settings);
  if (!why_not.empty()) GTEST_SKIP() << why_not;

  // While a live run holds the writers' lock, its files stay.
  const support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
  const support::run_result held = support::run_program(request);
  EXPECT_EQ(1, held.status);
  EXPECT_EQ(banner +
                "tamro.ini: Still locked by another process after 5 seconds\n" +
                cannot_write,
            held.err);
  std::set<std::string> all = ours;
  all.insert({theirs, "tamro.ini", "verses.txt"});
  EXPECT_EQ(all, support::folder_names(folder.path()));

  support::release_writers_lock(settings);
  const support::run_result after = support::run_program(request);
  EXPECT_EQ(0, after.status) << after.err;
  EXPECT_EQ(verse_output(2), after.out);
  EXPECT_EQ((std::set<std::string>{theirs, "tamro.ini", "verses.txt"}),
            support::folder_names(folder.path()));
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
