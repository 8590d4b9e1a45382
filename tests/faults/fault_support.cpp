#include "fault_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace faults {
namespace {

void give_to_nobody(const std::string& path) {
  if (is_root()) {
    EXPECT_EQ(0, lchown(path.c_str(), nobody, nobody)) << path;
  }
}

// A capture file for one output stream of a run, open for writing.
int make_capture(std::string* path) {
  std::string name = testing::TempDir() + "tamro-capture-XXXXXX";
  const int fd = mkstemp(name.data());
  EXPECT_GE(fd, 0) << name;
  *path = name;
  return fd;
}

// In the child: everything up to the exec. Only calls that are safe after
// fork, but for setenv, which is safe in a process of one thread.
[[noreturn]] void exec_child(const run_request& request, int out_fd,
                             int err_fd) {
  const int in_fd =
      request.stdin_fd >= 0 ? request.stdin_fd : open("/dev/null", O_RDONLY);
  if (request.stdout_to == stdout_target::full) {
    out_fd = open("/dev/full", O_WRONLY);
  }
  if (request.stdout_to == stdout_target::broken_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    close(ends[0]);
    out_fd = ends[1];
  }
  if (in_fd < 0 || out_fd < 0 || chdir(request.dir.c_str()) != 0) _exit(126);
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  if (request.stdout_to == stdout_target::closed) close(1);
  dup2(err_fd, 2);
  if (request.stderr_closed) close(2);
  if (request.start_fd >= 0) {
    dup2(request.start_fd, 3);
    closefrom(4);
    char c;
    while (read(3, &c, 1) < 0 && errno == EINTR) {
    }
  }
  closefrom(3);
  if (request.file_size_limit >= 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(request.file_size_limit),
                       static_cast<rlim_t>(request.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  // Opened before giving up root, so that the binary runs even where its
  // path is closed to the user the run drops to (a clone in a 0700 folder).
  const int binary = open(TAMRO_BINARY, O_RDONLY | O_CLOEXEC);
  if (binary < 0) _exit(127);
  if (!request.bind_source.empty()) {
    const std::string target = request.dir + "/tamro.ini";
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(request.bind_source.c_str(), target.c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
      _exit(cannot_bind);
    }
  }
  // The signals that end an update, at their default action whatever the
  // test runner does with them.
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
  if (request.as_user != nullptr && geteuid() == 0) {
    const test_user& user = *request.as_user;
    if (setgroups(user.groups.size(), user.groups.data()) != 0 ||
        setgid(user.gid) != 0 || setuid(user.uid) != 0) {
      _exit(126);
    }
  }
  if (request.as_nobody && geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
        setuid(nobody) != 0) {
      _exit(126);
    }
  }
  setenv("TZ", "UTC0", 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(TAMRO_BINARY));
  for (const std::string& arg : request.args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  fexecve(binary, argv.data(), environ);
  _exit(127);
}

}  // namespace

bool is_root() { return geteuid() == 0; }

bool can_run_as_test_users() {
  if (!is_root()) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    const test_user& user = group_member;
    _exit(setgroups(user.groups.size(), user.groups.data()) == 0 &&
                  setgid(user.gid) == 0 && setuid(user.uid) == 0
              ? 0
              : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

temp_folder::temp_folder() {
  std::string name = testing::TempDir() + "tamro-faults-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << name;
  }
  path_ = name;
  give_to_nobody(path_);
}

temp_folder::~temp_folder() {
  // Give the folder back its bits first, so that a test that took them away
  // does not leave it behind.
  std::error_code error;
  chmod(path_.c_str(), 0700);
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(path_, error)) {
    if (entry.is_directory(error)) chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, error);
}

void write_file(const std::string& path, const std::string& content,
                unsigned mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << path;
  }
  ASSERT_EQ(0, chmod(path.c_str(), mode)) << path;
  give_to_nobody(path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int remove_update_leftovers(const std::string& folder) {
  int removed = 0;
  for (const std::string& name : list_folder(folder)) {
    if (name.rfind(".tamro-", 0) == 0) {
      std::filesystem::remove(folder + "/" + name);
      ++removed;
    }
  }
  return removed;
}

started_run start_run(const run_request& request) {
  started_run run;
  const int out_fd = make_capture(&run.out_path);
  const int err_fd = make_capture(&run.err_path);
  run.pid = fork();
  if (run.pid == 0) exec_child(request, out_fd, err_fd);
  EXPECT_GT(run.pid, 0) << "fork";
  close(out_fd);
  close(err_fd);
  return run;
}

run_result finish_run(const started_run& run, double timeout) {
  run_result result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid) break;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid";
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = read_file(run.out_path);
  result.err = read_file(run.err_path);
  unlink(run.out_path.c_str());
  unlink(run.err_path.c_str());
  return result;
}

run_result run_tamro(const run_request& request) {
  return finish_run(start_run(request));
}

std::string settings_text(int day, int rec, const std::string& extra) {
  return "% settings of the fault tests\nDAY=" + std::to_string(day) +
         "\nTOTAL=" + std::to_string(record_count) +
         "\nREC=" + std::to_string(rec) +
         "\nVERSE_FILE=verses.txt\nTRANS_FILE=NOT_AVAILABLE\n"
         "WORD_FILE=NOT_AVAILABLE\n" +
         extra;
}

void write_collection(const temp_folder& folder, int day, int rec,
                      const std::string& extra) {
  std::string verses = "% the verses of the fault tests\n";
  for (const std::string& record : verse_records) verses += record;
  write_file(folder.file("verses.txt"), verses);
  write_file(folder.file("tamro.ini"), settings_text(day, rec, extra));
}

std::string verse_output(int rec) {
  return "\nSloka:\n------\n" + verse_records[rec - 1] + "\n";
}

int today() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return utc.tm_mday;
}

}  // namespace faults
