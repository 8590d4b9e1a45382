/*
 * Runs a program or a function of the test in a child process and gathers its exit status and
 * output. Starting a run opens its streams in the parent, forks, and lets the child arrange its
 * descriptors, limits, mounts and user before the exec or the body. The parent then closes its
 * copies of the child's ends and keeps a started_run with the pid, reading ends, file paths and
 * deadline. Finishing a run drains terminal and pipes, reaps or kills the child, reads the capture
 * files and removes them. A start that fails leaves pid at -1 and a text in problem, which
 * finishing passes on.
 */
#include "support/run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "support/files.h"

namespace support {
namespace {

// The descriptors a child takes its places from; the test's stderr moves to
// report, the program to program_fd, the gate to gate_fd.
constexpr int report_fd = 3;
constexpr int program_fd = 4;
constexpr int gate_fd = 5;
// Lies above the three fixed places, so a source moved up to 10 or higher is never overwritten by
// a dup3 onto 3, 4 or 5, nor equal to its target, which dup3 refuses.
constexpr int first_free_fd = 10;

// What a child needs, made before fork so that the child only makes system
// calls.
struct child_plan {
  // Owns the characters that argv and envp point into, so it must neither grow nor change once
  // those are filled.
  std::vector<std::string> texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int program = -1;  // opened for fexecve: works even where the path is
                     // closed to the user the run drops to
  int in = -1, out = -1, err = -1;
  const run_request* request = nullptr;
};

// Writes why the child could not go on to the test's standard error and
// ends it.
[[noreturn]] void fail_child(int report, const char* what) {
  // A fixed buffer on the stack: after fork, another thread of the test may have held the heap's
  // lock.
  char text[256];
  const int n = std::snprintf(text, sizeof text, "test child: %s: %s\n", what,
                              std::strerror(errno));
  if (n > 0 && report >= 0) (void)!::write(report, text, std::size_t(n));
  ::_exit(126);
}

int moved_up(int fd) {
  // A missing descriptor stays -1. The copy closes on exec, so it does not leak into the program.
  return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, first_free_fd);
}

// In the child: everything up to the program or the body. Returns the
// descriptor to report failures to.
int set_up_child(const child_plan& plan, bool program) {
  const run_request& request = *plan.request;
  const bool terminal = request.stdout_to == stdout_target::terminal;
  // Above every standard descriptor first, so that no dup2 below closes
  // one that a later one needs.
  int report = moved_up(2);
  const int in = moved_up(plan.in), out = moved_up(plan.out),
            err = moved_up(plan.err), binary = moved_up(plan.program),
            gate = moved_up(request.start_fd);
  // Under a terminal, forkpty has already put the terminal on 0, 1 and 2; this replaces only 0, so
  // standard input comes from the request there too.
  if (::dup2(in, 0) < 0) fail_child(report, "stdin");
  if (!terminal) {
    if (request.stdout_to == stdout_target::closed) {
      ::close(1);
    } else if (::dup2(out, 1) < 0) {
      fail_child(report, "stdout");
    }
    if (request.stderr_closed) {
      ::close(2);
    } else if (::dup2(err, 2) < 0) {
      fail_child(report, "stderr");
    }
  }
  if (program) {
    // Only what the run is given stays open in it.
    if ((report >= 0 && ::dup3(report, report_fd, O_CLOEXEC) < 0) ||
        ::dup3(binary, program_fd, O_CLOEXEC) < 0 ||
        (gate >= 0 && ::dup3(gate, gate_fd, O_CLOEXEC) < 0)) {
      fail_child(report, "dup3");
    }
    // The copy at 3 closes on exec: a program that starts never sees it, while a failed exec can
    // still be reported through it.
    if (report >= 0) report = report_fd;
    ::closefrom(gate_fd + 1);
    if (gate >= 0) {
      // No byte is expected: read returns 0 once the last writing end is closed. The closefrom
      // above has to come first, since fork may have given this child a copy of that end, and it
      // would then wait for itself.
      char c;
      while (::read(gate_fd, &c, 1) < 0 && errno == EINTR) {
      }
      ::close(gate_fd);
    }
  }
  // Done before the user changes, so the folder need not be open to that user. The program was
  // opened before the fork, so its relative path counts from the test's folder, not this one.
  if (!request.folder.empty() && ::chdir(request.folder.c_str()) != 0) {
    fail_child(report, "chdir");
  }
  if (request.umask >= 0) ::umask(static_cast<mode_t>(request.umask));
  // An ignored signal stays ignored across exec, so what the test process ignores would otherwise
  // carry over into the run.
  for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
  const bool ignored =
      request.file_size_limit >= 0 && request.ignore_file_size_signal;
  ::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
  if (request.file_size_limit >= 0) {
    // Soft and hard limit are the same, so a run without privileges cannot raise its limit again.
    const rlimit limit{static_cast<rlim_t>(request.file_size_limit),
                       static_cast<rlim_t>(request.file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail_child(report, "setrlimit");
  }
  // Needs privileges, so it comes before the change of user. Making the whole tree private first
  // keeps the bind mount from spreading to the machine's own namespace. The separate exit status
  // lets a test tell this failure from the 126 of fail_child.
  if (!request.bind_source.empty() &&
      (::unshare(CLONE_NEWNS) != 0 ||
       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
       ::mount(request.bind_source.c_str(), request.bind_target.c_str(),
               nullptr, MS_BIND, nullptr) != 0)) {
    ::_exit(cannot_bind);
  }
  // When the tests do not run as root, the requested user is passed over and the run keeps the
  // test's own.
  if (request.user && ::geteuid() == 0) {
    const run_user& user = *request.user;
    // Groups first, then the group id, the user id last: after setuid the process no longer has
    // the right to change the other two.
    if (::setgroups(user.groups.size(), user.groups.data()) != 0) {
      fail_child(report, "setgroups");
    }
    if (::setgid(user.gid) != 0) fail_child(report, "setgid");
    if (::setuid(user.uid) != 0) fail_child(report, "setuid");
  }
  return report;
}

// A file in the test folder for one stream of a run, open for reading and
// writing; "" in *path when it could not be made.
int make_stream_file(std::string* path, std::string* problem) {
  std::string name = testing::TempDir();
  if (name.empty() || name.back() != '/') name += '/';
  name += "tamro-stream-XXXXXX";
  // Replaces the X's in name with a unique ending, so runs at the same time get files of their
  // own.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *problem = name + ": " + std::strerror(errno);
    return -1;
  }
  *path = name;
  return fd;
}

// A pipe for one stream of a run: the writing end is returned, the reading
// end goes to *reader.
int make_stream_pipe(int* reader, std::string* problem) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    *problem = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  *reader = ends[0];
  return ends[1];
}

int open_or_report(const std::string& path, int flags, std::string* problem) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) *problem = path + ": " + std::strerror(errno);
  return fd;
}

bool is_tz(const std::string& text) { return text.rfind("TZ=", 0) == 0; }

void add_texts(const run_request& request, child_plan* plan) {
  plan->texts.push_back(request.argv0.empty() ? request.program
                                              : request.argv0);
  for (const std::string& a : request.args) plan->texts.push_back(a);
  // Texts before this index are arguments, those from it on are environment. With program "a", one
  // argument "b" and the environment "X=1", argc is 2: "a" and "b" go to argv, "X=1" to envp.
  const std::size_t argc = plan->texts.size();
  if (request.environment) {
    for (const std::string& e : *request.environment) {
      // An inherited TZ is left out when the request sets one, so that the environment does not
      // hold two.
      if (request.tz.empty() || !is_tz(e)) plan->texts.push_back(e);
    }
  } else {
    for (char** e = environ; *e != nullptr; ++e) {
      if (request.tz.empty() || !is_tz(*e)) plan->texts.push_back(*e);
    }
  }
  if (!request.tz.empty()) plan->texts.push_back("TZ=" + request.tz);
  // Pointers are taken only after the last push_back, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (std::size_t i = 0; i < plan->texts.size(); ++i) {
    (i < argc ? plan->argv : plan->envp).push_back(plan->texts[i].data());
  }
  // exec finds the end of both arrays by a null pointer.
  plan->argv.push_back(nullptr);
  plan->envp.push_back(nullptr);
}

// Opens the streams of request into plan and their files into run. false:
// run->problem says why not.
bool open_streams(const run_request& request, child_plan* plan,
                  started_run* run) {
  if (request.stdin_fd >= 0) {
    // A copy, so that close_plan can close plan->in and leave the caller's descriptor open.
    plan->in = ::fcntl(request.stdin_fd, F_DUPFD_CLOEXEC, 0);
    if (plan->in < 0) {
      run->problem = std::string("stdin_fd: ") + std::strerror(errno);
      return false;
    }
  } else if (request.stdin_text) {
    plan->in = make_stream_file(&run->in_path, &run->problem);
    if (plan->in < 0) return false;
    if (!write_file(run->in_path, *request.stdin_text, 0600) ||
        ::lseek(plan->in, 0, SEEK_SET) != 0) {
      run->problem = run->in_path + ": " + std::strerror(errno);
      return false;
    }
  } else {
    plan->in = open_or_report(request.stdin_file, O_RDONLY, &run->problem);
    if (plan->in < 0) return false;
  }
  switch (request.stdout_to) {
    case stdout_target::captured:
      plan->out = request.capture_through_pipes
                      ? make_stream_pipe(&run->out_pipe, &run->problem)
                      : make_stream_file(&run->out_path, &run->problem);
      // Tells finish_run to read out_path; output through a pipe or terminal is collected by
      // read_streams instead.
      run->captured_out = !request.capture_through_pipes;
      break;
    case stdout_target::full:
      plan->out = open_or_report("/dev/full", O_WRONLY, &run->problem);
      break;
    case stdout_target::broken_pipe: {
      int reader = -1;
      plan->out = make_stream_pipe(&reader, &run->problem);
      // Closed before the fork, so no process holds the reading end and the run's first write
      // meets a broken pipe.
      if (reader >= 0) ::close(reader);
      break;
    }
    case stdout_target::closed:
    case stdout_target::terminal:
      break;
  }
  // Tests problem rather than plan->out, because closed and terminal rightly leave plan->out at
  // -1.
  if (!run->problem.empty()) return false;
  if (request.stdout_to != stdout_target::terminal && !request.stderr_closed) {
    plan->err = request.capture_through_pipes
                    ? make_stream_pipe(&run->err_pipe, &run->problem)
                    : make_stream_file(&run->err_path, &run->problem);
    if (plan->err < 0) return false;
  }
  return true;
}

// The parent calls this after the fork. A writing end left open here would keep read_streams from
// seeing the end of a pipe before the deadline.
void close_plan(const child_plan& plan) {
  for (const int fd : {plan.program, plan.in, plan.out, plan.err}) {
    if (fd >= 0) ::close(fd);
  }
}

// Forks (under a pseudo-terminal when the request asks for one) and runs
// child in the new process.
template <typename F>
void fork_child(const run_request& request, started_run* run, F child) {
  // Empties the stdio buffers before they are copied; otherwise text pending in the test could be
  // written twice, once by each process.
  std::fflush(nullptr);
  run->hang_limit = request.hang_limit;
  run->deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::duration<double>(request.hang_limit));
  if (request.stdout_to == stdout_target::terminal) {
    termios settings{};
    ::cfmakeraw(&settings);  // no echo, no line editing, no output processing
    // A read on the terminal waits for at least one byte; the 0 from the cleared settings would
    // let it return at once with nothing.
    settings.c_cc[VMIN] = 1;
    winsize size{24, 80, 0, 0};
    run->pid = ::forkpty(&run->terminal, nullptr, &settings, &size);
  } else {
    run->pid = ::fork();
  }
  // child must not return, or a second copy of the test would carry on from here. Both callers end
  // it with exec, fail_child or _exit.
  if (run->pid == 0) child();
  if (run->pid < 0) {
    run->problem = std::string("fork: ") + std::strerror(errno);
  }
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Reads the terminal and the pipes of run until every writer has closed
// them (a terminal then gives EIO) or the deadline.
void read_streams(const started_run& run, run_result* result) {
  pollfd fds[3];
  std::string* texts[3];
  nfds_t count = 0;
  // The terminal and the output pipe share result->out, as a run has at most one of them. With
  // captures in files no descriptor is set, count stays 0 and the loop below is skipped.
  for (const auto& [fd, text] : {std::pair{run.terminal, &result->out},
                                 std::pair{run.out_pipe, &result->out},
                                 std::pair{run.err_pipe, &result->err}}) {
    if (fd < 0) continue;
    fds[count] = pollfd{fd, POLLIN, 0};
    texts[count++] = text;
  }
  char buffer[4096];
  for (nfds_t open = count; open > 0;) {
    // Waits at most 10 ms, so the deadline is checked even when a silent run writes nothing.
    const int ready = ::poll(fds, count, 10);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      // Any event leads to a read, a hang-up too: what is still buffered comes out first, then 0
      // or an error ends the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll passes over it from now on
        --open;
      }
    }
    // Only stops reading; wait_for sees the same deadline passed and kills a run that is still
    // going.
    if (std::chrono::steady_clock::now() > run.deadline) break;
  }
}

// Waits for run, killing it after its deadline; fills status or problem.
void wait_for(const started_run& run, run_result* result) {
  int status = 0;
  for (;;) {
    // Does not block, so that the loop can watch the deadline between tries.
    const pid_t done = ::waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid) break;
    if (done < 0 && errno != EINTR) {
      result->problem = std::string("waitpid: ") + std::strerror(errno);
      return;
    }
    if (std::chrono::steady_clock::now() > run.deadline) {
      ::kill(run.pid, SIGKILL);
      ::waitpid(run.pid, &status, 0);
      // status stays -1 here; the blocking waitpid above has reaped the child, so no zombie
      // remains.
      result->timed_out = true;
      result->signal = SIGKILL;
      result->problem = run.name + " did not end within " +
                        seconds_text(run.hang_limit) + " s; killed";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (WIFEXITED(status)) {
    result->status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result->signal = WTERMSIG(status);
    result->problem = run.name + " was killed by signal " +
                      std::to_string(result->signal) + " (" +
                      strsignal(result->signal) + ")";
  } else {
    result->problem =
        run.name + " ended oddly: wait status " + std::to_string(status);
  }
}

}  // namespace

started_run start_run(const run_request& request) {
  started_run run;
  child_plan plan;
  plan.request = &request;
  add_texts(request, &plan);
  run.name = plan.texts.front();
  plan.program = open_or_report(request.program, O_RDONLY, &run.problem);
  // Built before the fork, so that the child need not allocate memory to report a failed exec.
  const std::string exec_what = "exec " + request.program;
  if (plan.program >= 0 && open_streams(request, &plan, &run)) {
    fork_child(request, &run, [&] {
      const int report = set_up_child(plan, true);
      ::fexecve(program_fd, plan.argv.data(), plan.envp.data());
      fail_child(report, exec_what.c_str());
    });
  }
  close_plan(plan);
  return run;
}

run_result finish_run(const started_run& run) {
  run_result result;
  if (run.pid > 0) {
    // Must come before the wait: a child that fills a pipe nobody reads would block and never
    // exit.
    read_streams(run, &result);
    wait_for(run, &result);
  } else {
    result.problem = run.problem;
  }
  for (const int fd : {run.terminal, run.out_pipe, run.err_pipe}) {
    if (fd >= 0) ::close(fd);
  }
  // Read only after the run has ended, so the file holds all that it wrote; a file that cannot be
  // read counts as empty output.
  if (run.captured_out) result.out = read_file(run.out_path).value_or("");
  if (!run.err_path.empty()) result.err = read_file(run.err_path).value_or("");
  // Also reached when the start failed, so stream files made before the failure are removed too.
  for (const std::string* path : {&run.in_path, &run.out_path, &run.err_path}) {
    if (!path->empty()) ::unlink(path->c_str());
  }
  return result;
}

run_result run_program(const run_request& request) {
  return finish_run(start_run(request));
}

started_run start_function(const run_request& request,
                           const std::function<int()>& body) {
  started_run run;
  child_plan plan;
  plan.request = &request;
  run.name = "the test's child";
  if (open_streams(request, &plan, &run)) {
    fork_child(request, &run, [&] {
      (void)set_up_child(plan, false);
      const int status = body();
      // _exit does not flush stdio, so without this, text that body printed to a file or pipe
      // could be lost.
      std::fflush(nullptr);
      ::_exit(status);
    });
  }
  close_plan(plan);
  return run;
}

run_result run_function(const run_request& request,
                        const std::function<int()>& body) {
  return finish_run(start_function(request, body));
}

start_gate::start_gate() {
  if (::pipe2(ends_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
  }
}

start_gate::~start_gate() { open(); }

void start_gate::open() {
  // Closing the writing end ends the waiting reads. The -1 makes a second call, such as the
  // destructor's after open(), do nothing; it also means read_end() no longer holds runs back, so
  // they must be started before.
  for (int& fd : ends_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

std::vector<std::string> plain_environment() {
  std::vector<std::string> out;
  for (const char* name :
       {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // A variable that is not set is left out; one set to nothing is kept as "NAME=".
    if (const char* value = std::getenv(name)) {
      out.push_back(std::string(name) + "=" + value);
    }
  }
  return out;
}

}  // namespace support
