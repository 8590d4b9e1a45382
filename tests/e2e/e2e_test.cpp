// The end-to-end driver: runs each row of the tables against the built tamro
// in a fresh folder and compares status, streams and files byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_case.h"

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Run);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Scenario);

namespace e2e {

std::string case_name(const testing::TestParamInfo<run_case>& row) {
  return row.param.name;
}

std::string scenario_name(const testing::TestParamInfo<run_scenario>& row) {
  return row.param.name;
}

void PrintTo(const run_case& row, std::ostream* os) { *os << row.name; }

void PrintTo(const run_scenario& row, std::ostream* os) { *os << row.name; }

namespace {

constexpr uid_t nobody_id = 65534;
constexpr int run_timeout_seconds = 30;
constexpr std::size_t shown_bytes = 1500;

// ---- Text helpers ---------------------------------------------------------

// Bytes as a C string literal would spell them.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        }
    }
  }
  return out;
}

// A long text is shown around its first difference only.
std::string shown(const std::string& bytes, std::size_t at) {
  if (bytes.size() <= shown_bytes) return "\"" + escaped(bytes) + "\"";
  const std::size_t from = at > shown_bytes / 2 ? at - shown_bytes / 2 : 0;
  const std::size_t n = std::min(shown_bytes, bytes.size() - from);
  return "(" + std::to_string(bytes.size()) + " bytes; from byte " +
         std::to_string(from) + ") ..." + "\"" +
         escaped(bytes.substr(from, n)) + "\"...";
}

void expect_bytes(const std::string& what, const std::string& expected,
                  const std::string& actual) {
  if (expected == actual) return;
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() &&
         expected[at] == actual[at]) {
    ++at;
  }
  ADD_FAILURE() << what << " differs at byte " << at << " (expected "
                << expected.size() << " bytes, got " << actual.size()
                << ")\n  expected: " << shown(expected, at)
                << "\n  actual:   " << shown(actual, at);
}

std::string replaced_all(std::string text, const std::string& from,
                         const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// ---- Today in a time zone ---------------------------------------------------

// The day of the month now, in time zone tz.
int day_in_zone(const std::string& tz) {
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  setenv("TZ", tz.c_str(), 1);
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  return local.tm_mday;
}

struct day_words {
  std::string today;
  std::string other_day;
};

day_words days_for(int today) {
  return {std::to_string(today), std::to_string(today % 28 + 1)};
}

std::string with_days(const std::string& text, const day_words& days) {
  return replaced_all(replaced_all(text, "{today}", days.today), "{other_day}",
                      days.other_day);
}

// ---- Files ----------------------------------------------------------------

bool is_folder_name(const std::string& name) {
  return !name.empty() && name.back() == '/';
}

// What the driver compares of one entry of the folder.
struct entry {
  char kind = 'f';      // 'f' file, 'd' folder, 'l' link
  std::string content;  // bytes of a file, target of a link
  unsigned mode = 0;    // permission bits of a file or folder
};

std::string describe(const entry& e) {
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", e.mode);
  switch (e.kind) {
    case 'd':
      return std::string("folder, mode ") + mode;
    case 'l':
      return "link to \"" + escaped(e.content) + "\"";
    default:
      return std::string("file, mode ") + mode + ", " +
             std::to_string(e.content.size()) + " bytes";
  }
}

// The entries a list of file specs stands for, days filled in, implied
// folders added. The row folder's own mode, "./", only when listed.
std::map<std::string, entry> expected_entries(
    const std::vector<file_spec>& files, const day_words& days) {
  std::map<std::string, entry> out;
  for (const file_spec& f : files) {
    entry e;
    if (!f.link.empty()) {
      e.kind = 'l';
      e.content = f.link;
    } else if (is_folder_name(f.name)) {
      e.kind = 'd';
      e.mode = f.mode == 0644 ? 0755 : f.mode;
    } else {
      e.content = with_days(f.content, days);
      e.mode = f.mode;
    }
    out[f.name] = e;
  }
  for (const file_spec& f : files) {
    for (std::size_t slash = f.name.find('/');
         slash != std::string::npos && slash + 1 < f.name.size();
         slash = f.name.find('/', slash + 1)) {
      const std::string folder = f.name.substr(0, slash + 1);
      if (folder == "./") continue;
      if (out.count(folder) == 0) out[folder] = entry{'d', "", 0755};
    }
  }
  return out;
}

bool write_whole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole content of a file, read as root or with a short-lived u+r.
bool read_whole(const std::string& path, unsigned mode, std::string* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  bool opened_by_chmod = false;
  if (fd < 0 && errno == EACCES) {
    ::chmod(path.c_str(), mode | 0400);
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    opened_by_chmod = true;
  }
  if (opened_by_chmod) ::chmod(path.c_str(), mode);
  if (fd < 0) return false;
  out->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// The names in a folder but "." and "..". false: it cannot be listed.
bool folder_names(const std::string& path, std::vector<std::string>* names) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(dir);
  return true;
}

// Lists every entry under root/prefix into out.
void list_folder(const std::string& root, const std::string& prefix,
                 std::map<std::string, entry>* out) {
  const std::string path = root + "/" + prefix;
  struct stat self;
  if (::stat(path.c_str(), &self) != 0) {
    ADD_FAILURE() << "cannot stat " << path << ": " << std::strerror(errno);
    return;
  }
  const unsigned self_mode = self.st_mode & 07777;
  // A folder the driver may not read is opened up for the listing only.
  const bool opened_up = ::access(path.c_str(), R_OK | X_OK) != 0;
  if (opened_up) ::chmod(path.c_str(), self_mode | 0700);
  std::vector<std::string> names;
  if (!folder_names(path, &names)) {
    ADD_FAILURE() << "cannot list " << path << ": " << std::strerror(errno);
  }
  for (const std::string& name : names) {
    const std::string full = path + name;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) {
      ADD_FAILURE() << "cannot stat " << full << ": " << std::strerror(errno);
      continue;
    }
    entry e;
    e.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
      e.mode = 0;
      char target[4096];
      const ssize_t n = ::readlink(full.c_str(), target, sizeof target);
      if (n >= 0) e.content.assign(target, static_cast<std::size_t>(n));
      (*out)[prefix + name] = e;
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
      (*out)[prefix + name + "/"] = e;
      list_folder(root, prefix + name + "/", out);
    } else if (S_ISREG(st.st_mode)) {
      if (!read_whole(full, e.mode, &e.content)) {
        ADD_FAILURE() << "cannot read " << full << ": " << std::strerror(errno);
      }
      (*out)[prefix + name] = e;
    } else {
      e.kind = '?';
      (*out)[prefix + name] = e;
    }
  }
  if (opened_up) ::chmod(path.c_str(), self_mode);
}

std::map<std::string, entry> actual_entries(const std::string& root,
                                            bool with_root_mode) {
  std::map<std::string, entry> out;
  list_folder(root, "", &out);
  if (with_root_mode) {
    struct stat st;
    if (::stat(root.c_str(), &st) == 0) {
      out["./"] = entry{'d', "", static_cast<unsigned>(st.st_mode & 07777)};
    }
  }
  return out;
}

void expect_folder(const std::string& what,
                   const std::map<std::string, entry>& expected,
                   const std::map<std::string, entry>& actual) {
  for (const auto& [name, want] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << what << ": \"" << escaped(name)
                    << "\" is missing (expected " << describe(want) << ")";
      continue;
    }
    const entry& got = found->second;
    if (got.kind != want.kind || got.mode != want.mode) {
      ADD_FAILURE() << what << ": \"" << escaped(name) << "\" is "
                    << describe(got) << ", expected " << describe(want);
    }
    if (got.kind == want.kind && got.kind != 'd') {
      expect_bytes(what + ": \"" + escaped(name) + "\"", want.content,
                   got.content);
    }
  }
  for (const auto& [name, got] : actual) {
    if (expected.count(name) == 0) {
      ADD_FAILURE() << what << ": unexpected \"" << escaped(name) << "\" ("
                    << describe(got) << "): \"" << escaped(got.content) << "\"";
    }
  }
}

// Makes the folder's before files. Modes come last, folders deepest first,
// so that a read-only folder can still be filled.
void make_files(const std::string& root, const std::vector<file_spec>& files,
                const day_words& days) {
  const auto wanted = expected_entries(files, days);
  for (const auto& [name, e] : wanted) {  // a map lists "a/" before "a/b"
    if (name == "./") continue;
    const std::string path = root + "/" + name;
    if (e.kind == 'd') {
      ASSERT_EQ(0, ::mkdir(path.c_str(), 0700))
          << path << ": " << std::strerror(errno);
    } else if (e.kind == 'l') {
      ASSERT_EQ(0, ::symlink(e.content.c_str(), path.c_str()))
          << path << ": " << std::strerror(errno);
    } else {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
      const bool written = write_whole(fd, e.content);
      ::close(fd);
      ASSERT_TRUE(written) << path << ": " << std::strerror(errno);
    }
  }
  std::vector<std::string> names;
  for (const auto& [name, e] : wanted) names.push_back(name);
  if (::geteuid() == 0) {
    for (const std::string& name : names) {
      const std::string path = root + "/" + name;
      ASSERT_EQ(0, ::lchown(path.c_str(), nobody_id, nobody_id))
          << path << ": " << std::strerror(errno);
    }
    ASSERT_EQ(0, ::chown(root.c_str(), nobody_id, nobody_id))
        << root << ": " << std::strerror(errno);
  }
  // Deepest names first: a folder's mode after everything inside it.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) {
              return a.size() > b.size();
            });
  for (const std::string& name : names) {
    const entry& e = wanted.at(name);
    if (e.kind == 'l') continue;
    const std::string path = root + "/" + name;
    ASSERT_EQ(0, ::chmod(path.c_str(), e.mode))
        << path << ": " << std::strerror(errno);
  }
}

void open_up(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  ::chmod(path.c_str(), 0700);
  std::vector<std::string> names;
  (void)folder_names(path, &names);
  for (const std::string& name : names) open_up(path + "/" + name);
}

void remove_tree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  std::vector<std::string> names;
  (void)folder_names(path, &names);
  for (const std::string& name : names) remove_tree(path + "/" + name);
  ::rmdir(path.c_str());
}

// The row's folder: made fresh, removed with everything in it at the end.
class row_folder {
 public:
  row_folder() {
    std::string base = testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + "tamro-e2e-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~row_folder() {
    if (path_.empty()) return;
    open_up(path_);
    remove_tree(path_);
  }
  row_folder(const row_folder&) = delete;
  row_folder& operator=(const row_folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// ---- Running tamro ----------------------------------------------------------

struct run_request {
  std::vector<std::string> args;
  std::string stdin_text;
  std::string tz;
  long file_size_limit = -1;
  bool stdout_full = false;
  bool terminal = false;
};

struct run_result {
  bool ran = false;     // tamro was started and ended by itself
  std::string problem;  // why not
  int status = -1;
  std::string out;  // with a terminal: both streams
  std::string err;
};

// What the child needs, made before fork so that the child only makes
// system calls.
struct child_plan {
  std::vector<std::string> texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int binary = -1;  // tamro opened for fexecve: works even when the path
                    // is closed to the user it runs as
  int in = -1, out = -1, err = -1;
  std::string folder;
  long file_size_limit = -1;
  bool drop = false;
};

// In the child: set up and start tamro; writes why not to fd 2 (or the
// saved error fd) and ends with 127 when it cannot.
[[noreturn]] void start_child(const child_plan& plan, bool terminal) {
  const int report = ::fcntl(2, F_DUPFD_CLOEXEC, 10);
  auto fail = [&](const char* what) {
    char text[256];
    const int n = std::snprintf(text, sizeof text, "e2e child: %s: %s\n", what,
                                std::strerror(errno));
    if (n > 0 && report >= 0)
      (void)!::write(report, text, static_cast<size_t>(n));
    ::_exit(127);
  };
  if (::dup2(plan.in, 0) < 0) fail("stdin");
  if (!terminal) {
    if (::dup2(plan.out, 1) < 0) fail("stdout");
    if (::dup2(plan.err, 2) < 0) fail("stderr");
  }
  if (::chdir(plan.folder.c_str()) != 0) fail("chdir");
  ::umask(022);
  ::signal(SIGPIPE, SIG_DFL);
  if (plan.file_size_limit >= 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(plan.file_size_limit);
    limit.rlim_max = static_cast<rlim_t>(plan.file_size_limit);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail("setrlimit");
  }
  if (plan.drop) {
    if (::setgroups(0, nullptr) != 0) fail("setgroups");
    if (::setgid(nobody_id) != 0) fail("setgid");
    if (::setuid(nobody_id) != 0) fail("setuid");
  }
  ::fexecve(plan.binary, plan.argv.data(), plan.envp.data());
  fail("exec " TAMRO_BINARY);
  ::_exit(127);
}

int open_or_fail(const std::string& path, int flags, run_result* result) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) result->problem = path + ": " + std::strerror(errno);
  return fd;
}

std::string read_path(const std::string& path) {
  std::string out;
  (void)read_whole(path, 0600, &out);
  return out;
}

// Waits for pid, killing it after the time-out. Fills status or problem.
void wait_child(pid_t pid, run_result* result,
                std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      result->problem = std::string("waitpid: ") + std::strerror(errno);
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result->problem = "tamro did not end within " +
                        std::to_string(run_timeout_seconds) + " s; killed";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(status)) {
    result->status = WEXITSTATUS(status);
    result->ran = true;
  } else if (WIFSIGNALED(status)) {
    result->problem = "tamro was killed by signal " +
                      std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")";
  } else {
    result->problem =
        "tamro ended oddly: wait status " + std::to_string(status);
  }
}

// Reads the terminal until tamro has closed it, then waits for it.
void read_terminal(int master, pid_t pid, run_result* result,
                   std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 10);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        result->out.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // EIO: every holder of the terminal has closed it
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  wait_child(pid, result, deadline);
}

run_result run_tamro(const std::string& folder, const run_request& request) {
  run_result result;
  child_plan plan;
  plan.folder = folder;
  plan.file_size_limit = request.file_size_limit;
  plan.drop = ::geteuid() == 0;

  plan.texts.push_back("tamro");
  for (const std::string& a : request.args) plan.texts.push_back(a);
  const std::size_t argc = plan.texts.size();
  plan.texts.push_back("TZ=" + request.tz);
  if (const char* path = std::getenv("PATH")) {
    plan.texts.push_back(std::string("PATH=") + path);
  }
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      plan.texts.push_back(std::string(name) + "=" + value);
    }
  }
  for (std::size_t i = 0; i < plan.texts.size(); ++i) {
    (i < argc ? plan.argv : plan.envp).push_back(plan.texts[i].data());
  }
  plan.argv.push_back(nullptr);
  plan.envp.push_back(nullptr);

  // The streams' files live beside the folder, not in it.
  const std::string stem = folder + ".";
  const std::string in_path = stem + "in", out_path = stem + "out",
                    err_path = stem + "err";
  struct cleanup {
    std::vector<int> fds;
    std::vector<std::string> paths;
    ~cleanup() {
      for (int fd : fds)
        if (fd >= 0) ::close(fd);
      for (const std::string& p : paths) ::unlink(p.c_str());
    }
  } files;
  files.paths = {in_path, out_path, err_path};

  plan.binary = ::open(TAMRO_BINARY, O_RDONLY | O_CLOEXEC);
  files.fds.push_back(plan.binary);
  if (plan.binary < 0) {
    result.problem = std::string(TAMRO_BINARY ": ") + std::strerror(errno);
    return result;
  }
  if (request.stdin_text.empty()) {
    plan.in = open_or_fail("/dev/null", O_RDONLY, &result);
  } else {
    const int fd = open_or_fail(in_path, O_WRONLY | O_CREAT | O_TRUNC, &result);
    files.fds.push_back(fd);
    if (fd < 0 || !write_whole(fd, request.stdin_text)) return result;
    plan.in = open_or_fail(in_path, O_RDONLY, &result);
  }
  files.fds.push_back(plan.in);
  if (plan.in < 0) return result;
  if (!request.terminal) {
    plan.out =
        request.stdout_full
            ? open_or_fail("/dev/full", O_WRONLY, &result)
            : open_or_fail(out_path, O_WRONLY | O_CREAT | O_TRUNC, &result);
    files.fds.push_back(plan.out);
    plan.err = open_or_fail(err_path, O_WRONLY | O_CREAT | O_TRUNC, &result);
    files.fds.push_back(plan.err);
    if (plan.out < 0 || plan.err < 0) return result;
  }

  std::fflush(nullptr);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(run_timeout_seconds);
  if (request.terminal) {
    termios settings{};
    cfmakeraw(&settings);  // no echo, no line editing, no output processing
    settings.c_cc[VMIN] = 1;
    winsize size{24, 80, 0, 0};
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &settings, &size);
    if (pid < 0) {
      result.problem = std::string("forkpty: ") + std::strerror(errno);
      return result;
    }
    if (pid == 0) start_child(plan, true);
    files.fds.push_back(master);
    read_terminal(master, pid, &result, deadline);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.problem = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (pid == 0) start_child(plan, false);
  wait_child(pid, &result, deadline);
  if (!request.stdout_full) result.out = read_path(out_path);
  result.err = read_path(err_path);
  return result;
}

// Runs request in folder and checks status, streams and files; out, err or
// after of nullptr are not compared. files_day: the day the folder's files
// were written for, or 0. Returns false when the day changed meanwhile and
// the run must be made again; the checks are then not made.
bool run_and_check(const std::string& folder, const run_request& request,
                   int status, const std::string* out, const std::string* err,
                   const std::vector<file_spec>* after, bool root_mode_listed,
                   int files_day, bool last_try) {
  const int day_before = files_day != 0 ? files_day : day_in_zone(request.tz);
  const day_words days = days_for(day_before);
  const run_result result = run_tamro(folder, request);
  if (day_in_zone(request.tz) != day_before && !last_try) return false;
  if (!result.ran) {
    ADD_FAILURE() << result.problem << "\n  stdout: \"" << escaped(result.out)
                  << "\"\n  stderr: \"" << escaped(result.err) << "\"";
    return true;
  }
  EXPECT_EQ(status, result.status) << "exit status";
  if (out != nullptr) {
    expect_bytes(request.terminal ? "terminal" : "stdout",
                 with_days(*out, days), result.out);
  }
  if (err != nullptr) expect_bytes("stderr", with_days(*err, days), result.err);
  if (after != nullptr) {
    expect_folder("folder after the run", expected_entries(*after, days),
                  actual_entries(folder, root_mode_listed));
  }
  return true;
}

bool lists_root(const std::vector<file_spec>& files) {
  return std::any_of(files.begin(), files.end(),
                     [](const file_spec& f) { return f.name == "./"; });
}

}  // namespace

TEST_P(Run, MatchesByteForByte) {
  const run_case& row = GetParam();
  ASSERT_FALSE(row.terminal && row.stdout_full)
      << "a terminal row cannot send standard output to /dev/full";
  ASSERT_TRUE(row.err.empty() || !row.terminal)
      << "a terminal row compares out only";
  const std::vector<file_spec>& after = row.after ? *row.after : row.before;
  run_request request{row.args,        row.stdin_text,
                      row.tz,          row.file_size_limit,
                      row.stdout_full, row.terminal};
  for (int attempt = 0; attempt < 3; ++attempt) {
    row_folder folder;
    ASSERT_FALSE(folder.path().empty()) << "mkdtemp: " << std::strerror(errno);
    const int today = day_in_zone(row.tz);
    make_files(folder.path(), row.before, days_for(today));
    if (HasFatalFailure()) return;
    const bool root_mode = lists_root(after) || lists_root(row.before);
    if (run_and_check(folder.path(), request, row.status, &row.out,
                      row.terminal ? nullptr : &row.err, &after, root_mode,
                      today, attempt == 2)) {
      return;
    }
  }
}

TEST_P(Scenario, MatchesByteForByte) {
  const run_scenario& row = GetParam();
  for (int attempt = 0; attempt < 3; ++attempt) {
    row_folder folder;
    ASSERT_FALSE(folder.path().empty()) << "mkdtemp: " << std::strerror(errno);
    const int today = day_in_zone(row.steps.empty() ? std::string("UTC0")
                                                    : row.steps.front().tz);
    make_files(folder.path(), row.before, days_for(today));
    if (HasFatalFailure()) return;
    bool day_changed = false;
    for (std::size_t i = 0; i < row.steps.size() && !day_changed; ++i) {
      const run_step& step = row.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const run_request request{step.args, step.stdin_text, step.tz,
                                -1,        false,           false};
      const bool root_mode =
          step.after && (lists_root(*step.after) || lists_root(row.before));
      day_changed = !run_and_check(
          folder.path(), request, step.status, step.out ? &*step.out : nullptr,
          step.err ? &*step.err : nullptr, step.after ? &*step.after : nullptr,
          root_mode, i == 0 ? today : 0, attempt == 2);
    }
    if (!day_changed) return;
  }
}

}  // namespace e2e
