// run.h: the one process runner of the tests: a program (or a function of
// the test, in a forked copy of it) run with given arguments, folder,
// environment and standard input, its standard output and error captured,
// killed when it hangs. A run starts with SIGPIPE, SIGINT, SIGTERM and
// SIGHUP at their default action; a program, with no descriptor open but
// its three streams.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Where a run's standard output goes.
enum class stdout_target {
  captured,     // a file, read back into run_result::out
  full,         // /dev/full: every write fails with ENOSPC
  broken_pipe,  // a pipe whose reading end is closed
  closed,       // no standard output at all
  terminal      // standard output and error on one pseudo-terminal, raw
                // (no echo, no output processing: "\n" stays "\n"); out
                // holds the merged bytes and err stays empty
};

// A user that a run drops to when the tests run as root: a user id, its
// group and its supplementary groups. The ids need no entry in the user
// database, so the tests change nothing on the machine.
struct run_user {
  // The user, the group of the same number and no other. Not explicit, so
  // that a run drops to nobody with .user = support::nobody.
  run_user(uid_t user) : uid(user), gid(user) {}
  run_user(uid_t user, gid_t group, std::vector<gid_t> others)
      : uid(user), gid(group), groups(std::move(others)) {}
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

// The status of a run whose bind mount could not be made.
inline constexpr int cannot_bind = 125;

struct run_request {
  std::string program;            // the binary's path
  std::vector<std::string> args;  // after argv[0]
  std::string argv0;              // empty: program
  std::string folder;             // the working folder; empty: the test's
  // "NAME=value" texts; nullopt: the test's own environment.
  std::optional<std::vector<std::string>> environment;
  std::string tz;                         // non-empty: TZ=tz replaces any TZ
  std::optional<std::string> stdin_text;  // set: standard input holds this
  std::string stdin_file = "/dev/null";   // otherwise: read from this file
  // >= 0: standard input is a copy of this descriptor (a pipe's reading
  // end, say), and stdin_text and stdin_file are unused.
  int stdin_fd = -1;
  stdout_target stdout_to = stdout_target::captured;
  bool stderr_closed = false;  // no standard error at all; err stays empty
  // Captured streams go to files, which a file size limit counts as it
  // counts any other; true: through pipes, which it does not.
  bool capture_through_pipes = false;
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1: none
  // With a limit, SIGXFSZ is ignored, so that a write past it fails with
  // EFBIG; false: the signal keeps its default action.
  bool ignore_file_size_signal = true;
  int umask = -1;                // >= 0: the run's umask; otherwise the test's
  std::optional<run_user> user;  // when the tests run as root: run as this
                                 // user
  // Set: bind_source is bound over bind_target in a mount namespace of the
  // run's own (before it drops to user); a run that cannot make one ends
  // with status cannot_bind.
  std::string bind_source;
  std::string bind_target;
  double hang_limit = 120.0;  // seconds from the start; then it is killed
  // >= 0: the run waits to start until no one holds the writing end of
  // this pipe (see start_gate).
  int start_fd = -1;
};

struct run_result {
  int status = -1;         // exit status; -1 when the run did not exit
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // killed after the hang limit
  std::string problem;     // why it could not run or did not exit; empty
                           // when it exited by itself
  std::string out;
  std::string err;
};

// A run started and not yet waited for.
struct started_run {
  pid_t pid = -1;
  std::string name;  // argv[0], for messages
  std::string out_path, err_path, in_path;
  int terminal = -1;                 // the pseudo-terminal's master side, or -1
  int out_pipe = -1, err_pipe = -1;  // reading ends, or -1
  bool captured_out = false;
  std::chrono::steady_clock::time_point deadline;
  double hang_limit = 0;
  std::string problem;  // set when the run could not start
};

// Starts request's program; finish_run waits for it. Several runs started
// before one is finished run at once.
started_run start_run(const run_request& request);

// Waits for the run to end, killing it after its hang limit, and collects
// what it wrote; once for each run started.
run_result finish_run(const started_run& run);

// start_run and finish_run.
run_result run_program(const run_request& request);

// Starts body in a forked copy of the test process set up as request says
// (folder, standard input and output, umask, file size limit, user, bind
// mount, hang limit; program, arguments, environment and start_fd unused);
// finish_run waits for it. The status is what body returns. The copy keeps
// every descriptor of the test.
started_run start_function(const run_request& request,
                           const std::function<int()>& body);

// start_function and finish_run.
run_result run_function(const run_request& request,
                        const std::function<int()>& body);

// A pipe that holds runs back until it opens: give read_end() as the
// requests' start_fd, start them, then open() starts them all at once.
class start_gate {
 public:
  start_gate();
  ~start_gate();
  start_gate(const start_gate&) = delete;
  start_gate& operator=(const start_gate&) = delete;
  int read_end() const { return ends_[0]; }
  void open();

 private:
  int ends_[2] = {-1, -1};
};

// PATH and the sanitizers' *SAN_OPTIONS from the test's environment, for a
// run that should see nothing else of it.
std::vector<std::string> plain_environment();

}  // namespace support
