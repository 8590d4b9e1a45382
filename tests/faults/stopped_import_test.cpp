// tamro-import --force over a collection, stopped or failing at each of its
// system calls: SIGTERM, SIGINT or SIGHUP at every one, and a failed open,
// write, sync or rename at each where the collection is written. The folder
// holds the old set or the new one, whole, and no temporary file; after a
// SIGKILL at any of them, it does so once the next import has run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

// The collection in a folder: each name and its bytes.
using collection_files = std::map<std::string, std::string>;

collection_files files_in(const std::string& folder) {
  collection_files files;
  for (const std::string& name :
       support::folder_names(folder).value_or(std::set<std::string>{})) {
    files[name] = support::read_file(folder + "/" + name).value_or("<unread>");
  }
  return files;
}

// strace where it is installed: the one tool that stops a run at a chosen
// system call.
std::optional<std::string> find_strace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return std::nullopt;
}

class StoppedImport : public testing::Test {
 protected:
  void SetUp() override {
    const auto strace = find_strace();
    if (!strace) GTEST_SKIP() << "needs strace";
    strace_ = *strace;
    put("v1.txt", "a || 1 ||\ni || 2 ||\n");
    put("t1.txt", "one\n\ntwo\n");
    put("w1.txt", "a = b\n\ni = j\n");
    put("v2.txt", "ka || 1 ||\nkha || 2 ||\nga || 3 ||\n");
    put("t2.txt", "first\n\nsecond\n\nthird\n");
    put("w2.txt", "ka = x\n\nkha = y\n\nga = z\n");
    ASSERT_EQ(0, import(old_args).status);
    old_ = files_in(folder_.file("c"));
    ASSERT_EQ(0, import(new_args).status);
    new_ = files_in(folder_.file("c"));
    ASSERT_EQ(4u, old_.size());
    ASSERT_EQ(4u, new_.size());
  }

  void put(const char* name, const std::string& text) {
    support::put_file(folder_.file(name), text);
  }

  support::run_result import(const std::vector<std::string>& args,
                             const std::vector<std::string>& strace_args = {}) {
    support::run_request request;
    if (strace_args.empty()) {
      request.program = TAMRO_IMPORT_BINARY;
      request.args = args;
    } else {
      request.program = strace_;
      request.args = {"-f", "-qq"};
      request.args.insert(request.args.end(), strace_args.begin(),
                          strace_args.end());
      if (strace_args[0] != "-o") {
        request.args.insert(request.args.end(), {"-o", "/dev/null"});
      }
      request.args.push_back(TAMRO_IMPORT_BINARY);
      request.args.insert(request.args.end(), args.begin(), args.end());
    }
    request.folder = folder_.path();
    request.hang_limit = 30;
    request.environment = traced_environment();
    return support::run_program(request);
  }

  // The system calls of a whole run of the new import: each name and how
  // many times it is called. strace counts each name's calls apart, so a
  // call is named by its name and its number among them.
  std::map<std::string, int> count_calls() {
    const std::string trace = folder_.file("trace");
    const support::run_result r = import(new_args, {"-o", trace});
    EXPECT_EQ(0, r.signal) << r.err;
    EXPECT_EQ(0, r.status) << r.err;
    const std::string text = support::read_file(trace).value_or("");
    std::remove(trace.c_str());
    std::map<std::string, int> calls;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      // "PID name(arguments) = result", blanks after the PID to pad it
      const std::size_t name = line.find_first_not_of(' ', line.find(' '));
      const std::size_t open = line.find('(', name);
      if (name == std::string::npos || open == std::string::npos) continue;
      const std::string call = line.substr(name, open - name);
      if (call.find_first_of(" <+-") == std::string::npos) ++calls[call];
    }
    return calls;
  }

  // Puts the old set back.
  void restore() { ASSERT_EQ(0, import(old_args).status); }

  // What a killed run may leave besides the collection's names: its private
  // folders, and nothing else.
  void expect_only_private_folders(const std::string& inject) {
    for (const std::string& name : support::folder_names(folder_.file("c"))
                                       .value_or(std::set<std::string>{})) {
      if (old_.count(name) != 0) continue;
      struct stat st {};
      EXPECT_EQ(0, lstat(folder_.file("c/" + name).c_str(), &st));
      EXPECT_TRUE(name.starts_with(".tamro-import-") && S_ISDIR(st.st_mode))
          << inject << ": left " << name;
    }
  }

  // Runs the new import under strace with inject; checks the folder.
  // Counts which set it holds.
  support::run_result check_run(const std::string& inject) {
    restore();
    const support::run_result r = import(new_args, {"-e", inject});
    EXPECT_FALSE(r.timed_out) << inject;
    const collection_files after = files_in(folder_.file("c"));
    if (after == old_) {
      ++kept_old;
    } else if (after == new_) {
      ++got_new;
    } else {
      ADD_FAILURE() << inject << ": the folder holds neither set whole:\n"
                    << after.size() << " names, status " << r.status
                    << ", signal " << r.signal << "\n"
                    << r.err;
    }
    if (r.status == 0 && r.signal == 0) {
      EXPECT_EQ(new_, after) << inject << ": a run that succeeded";
    }
    return r;
  }

  const std::vector<std::string> old_args = {
      "--force", "-o",      "c",      "--translations",
      "t1.txt",  "--words", "w1.txt", "v1.txt"};
  const std::vector<std::string> new_args = {
      "--force", "-o",      "c",      "--translations",
      "t2.txt",  "--words", "w2.txt", "v2.txt"};
  temp_folder folder_;
  std::string strace_;
  collection_files old_, new_;
  int kept_old = 0, got_new = 0;
};

TEST_F(StoppedImport, LeavesOneWholeSetAtEverySignal) {
  const std::map<std::string, int> calls = count_calls();
  ASSERT_GT(calls.size(), 10u);
  int injected = 0;
  const struct {
    const char* name;
    int number;
  } signals[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
  for (const auto& signal : signals) {
    for (const auto& [call, count] : calls) {
      for (int n = 1; n <= count; ++n) {
        const std::string inject = "inject=" + call + ":signal=" + signal.name +
                                   ":when=" + std::to_string(n);
        const support::run_result r = check_run(inject);
        // Held back or not, the signal ends the run; but at its exec it
        // finds no program yet, and at its exit none any more.
        if (call != "execve" && call != "exit_group") {
          EXPECT_EQ(signal.number, r.signal) << inject << "\n" << r.err;
        }
        ++injected;
      }
    }
  }
  // Each way must really happen: a signal before the writing ends keeps
  // the old set; one that comes after the last check, the new.
  EXPECT_GT(kept_old, 0);
  EXPECT_GT(got_new, 0);
  std::printf(
      "%d runs, a signal at each system call: %d kept the old set, "
      "%d the new\n",
      injected, kept_old, got_new);
}

// A stop signal that the run was started to ignore (nohup's SIGHUP) is no
// stop: it comes while the files are put in place, and the run goes on to
// the new set and ends as usual.
TEST_F(StoppedImport, GoesOnPastASignalItIgnores) {
  const char* nohup = "/usr/bin/nohup";
  if (access(nohup, X_OK) != 0) GTEST_SKIP() << "needs nohup";
  for (const char* signal : {"HUP", "TERM"}) {
    restore();
    support::run_request request;
    request.program = strace_;
    request.args = {
        "-f", "-qq",
        "-o", "/dev/null",
        "-e", "inject=renameat2:signal=" + std::string(signal) + ":when=1"};
    request.args.push_back(nohup);
    request.args.push_back(TAMRO_IMPORT_BINARY);
    request.args.insert(request.args.end(), new_args.begin(), new_args.end());
    request.folder = folder_.path();
    request.hang_limit = 30;
    request.environment = traced_environment();
    const support::run_result r = support::run_program(request);
    const collection_files after = files_in(folder_.file("c"));
    if (std::string(signal) == "HUP") {
      EXPECT_EQ(0, r.signal) << r.err;
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(new_, after);
    } else {
      EXPECT_EQ(SIGTERM, r.signal) << r.err;  // nohup leaves it as it was
      EXPECT_EQ(old_, after);
    }
  }
}

// SIGKILL cannot wait: a kill while the files are written leaves their
// names, and one between two renames a set half new. The next import puts
// the old set back, or keeps the new one whole, and removes the names,
// before it looks at the folder: here one without --force, which then
// refuses to replace the files.
TEST_F(StoppedImport, NextImportFinishesAKilledOne) {
  const std::map<std::string, int> calls = count_calls();
  const std::vector<std::string> next_args = {
      "-o", "c", "--translations", "t1.txt", "--words", "w1.txt", "v1.txt"};
  int killed = 0, left = 0;
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      restore();
      const std::string inject =
          "inject=" + call + ":signal=KILL:when=" + std::to_string(n);
      (void)import(new_args, {"-e", inject});
      ++killed;
      expect_only_private_folders(inject);
      const collection_files after_kill = files_in(folder_.file("c"));
      if (after_kill != old_ && after_kill != new_) ++left;
      EXPECT_EQ(1, import(next_args).status) << inject;
      const collection_files after = files_in(folder_.file("c"));
      if (after == old_) {
        ++kept_old;
      } else if (after == new_) {
        ++got_new;
      } else {
        ADD_FAILURE() << inject << ": after the next import the folder holds "
                      << after.size() << " names, neither set whole";
      }
    }
  }
  EXPECT_GT(left, 0);  // the kills did leave something to finish
  std::printf(
      "%d runs, a SIGKILL at each system call: %d left names or a "
      "set half new; then %d held the old set, %d the new\n",
      killed, left, kept_old, got_new);
}

TEST_F(StoppedImport, LeavesOneWholeSetAtEveryFailedStep) {
  // Where the collection is written, each call in turn fails; EINVAL at a
  // rename is what a file system without its exchange says.
  const std::map<std::string, int> calls = count_calls();
  const struct {
    const char* call;
    const char* error;
  } steps[] = {{"openat", "EACCES"},    {"write", "ENOSPC"},
               {"fsync", "EIO"},        {"renameat2", "EIO"},
               {"renameat2", "EINVAL"}, {"mkdirat", "EACCES"}};
  for (const auto& step : steps) {
    const auto found = calls.find(step.call);
    ASSERT_NE(calls.end(), found) << step.call;
    // One more than the run makes: the EINVAL path links and renames more.
    for (int n = 1; n <= found->second + 1; ++n) {
      check_run("inject=" + std::string(step.call) + ":error=" + step.error +
                ":when=" + std::to_string(n));
    }
  }
  EXPECT_GT(kept_old, 0);
  EXPECT_GT(got_new, 0);
  std::printf("%d runs with a failed step: %d kept the old set, %d the new\n",
              kept_old + got_new, kept_old, got_new);
}

}  // namespace
}  // namespace faults
