// fault_support.h: folders, files and runs of the built tamro for the fault
// tests.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace faults {

// A run that has not ended after this many seconds hangs: it is killed and
// the test fails. It is far above what any run here needs, also under the
// sanitizers.
inline constexpr double hang_limit = 120.0;

// The user that permission cases drop to when the tests run as root, who
// ignores permission bits.
inline constexpr uid_t nobody = 65534;

// A user that a run can drop to when the tests run as root: a user id,
// its group and its supplementary groups. The ids need no entry in the
// user database, so the tests change nothing on the machine.
struct test_user {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

// The users and groups of the tests where owners and groups matter: an
// owner and a member of a shared group, each with a group of its own, and a
// second user that an ACL names.
inline constexpr gid_t shared_group = 61400;
inline const test_user file_owner = {61401, 61401, {61401, shared_group}};
inline const test_user group_member = {61402, 61402, {61402, shared_group}};
inline constexpr uid_t acl_user = 61403;

// Whether runs can drop to the test users here: the tests run as root, and
// setgroups, setgid and setuid to their ids work.
bool can_run_as_test_users();

// A fresh folder for one test, removed with all it holds at the end. When
// the tests run as root it belongs to nobody, so runs as nobody can use it.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes content (any bytes) to path with the permission bits mode; the file
// belongs to nobody when the tests run as root.
void write_file(const std::string& path, const std::string& content,
                unsigned mode = 0644);

// The whole content of path; "<missing>" when it cannot be read.
std::string read_file(const std::string& path);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> list_folder(const std::string& path);

// Removes the names in folder that a killed update can leave behind.
int remove_update_leftovers(const std::string& folder);

// Where a run's standard output goes.
enum class stdout_target {
  captured,     // a file, read back into run_result::out
  full,         // /dev/full: every write fails with ENOSPC
  broken_pipe,  // a pipe whose reading end is closed
  closed        // no standard output at all
};

struct run_request {
  std::vector<std::string> args;  // after the program's name
  std::string dir;                // the run's working folder
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  stdout_target stdout_to = stdout_target::captured;
  bool as_nobody = false;  // as nobody when the tests run as root
  int start_fd = -1;       // the run starts when this pipe's writers are gone
  int stdin_fd = -1;       // standard input from this descriptor, not /dev/null
  bool stderr_closed = false;  // no standard error at all
  const test_user* as_user =
      nullptr;  // as this user when the tests run as root
  // A file bound over dir/tamro.ini in a mount namespace of the run's own;
  // a run that cannot make one ends with status cannot_bind.
  std::string bind_source = "";
};

// The status of a run whose bind mount could not be made.
inline constexpr int cannot_bind = 125;

struct run_result {
  int status = -1;         // exit status; -1 when a signal ended the run
  int signal = 0;          // the signal that ended it
  bool timed_out = false;  // killed after hang_limit
  std::string out;
  std::string err;
};

struct started_run {
  pid_t pid = -1;
  std::string out_path;
  std::string err_path;
};

// Starts tamro as request says, with standard input from /dev/null and the
// output streams captured, in the time zone UTC.
started_run start_run(const run_request& request);

// Waits for the run to end (killing it after timeout seconds) and collects
// what it wrote.
run_result finish_run(const started_run& run, double timeout = hang_limit);

// start_run and finish_run.
run_result run_tamro(const run_request& request);

// The test collection: a verse file of three records and a settings file
// that names it. The other two sections are not available.
inline const std::string verse_records[] = {"ka (1.01)||\n", "kha (1.02)||\n",
                                            "ga (1.03)||\n"};
inline constexpr int record_count = 3;

// The settings file with these DAY and REC; extra follows the keys.
std::string settings_text(int day, int rec, const std::string& extra = "");

// Writes verses.txt and tamro.ini, settings_text(day, rec, extra), into
// folder.
void write_collection(const temp_folder& folder, int day, int rec,
                      const std::string& extra = "");

// The standard output of a console run that shows verse record rec.
std::string verse_output(int rec);

// Today's day of the month in UTC, the time zone of every run.
int today();

// Whether the tests run as root.
bool is_root();

}  // namespace faults

// A text that may hold NUL bytes: "a\0b"_b is three bytes.
inline std::string operator""_b(const char* text, std::size_t size) {
  return std::string(text, size);
}
