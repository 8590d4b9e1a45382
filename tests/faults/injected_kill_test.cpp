// SIGKILL injected at each system call of the update, with strace, as the
// owner and as a member of the file's group, for a shorter new text (-init
// from a long REC) and a longer one (-n). After every kill a reader that
// may not write sees one whole version, old or new; the next run goes on
// from that version, leaves the file exactly as it should be and nothing
// beside it. Where no test user can be had, the owner's rows run as whoever
// runs the tests, and the settings module's reader stands for the reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

constexpr char strace_binary[] = "/usr/bin/strace";
constexpr int total = 1000;

const support::run_user reader = {acl_user, acl_user, {acl_user}};

std::string verse_of(int rec) {
  return "verse " + std::to_string(rec) + "||\n";
}
std::string shown(int rec) {
  return "\nSloka:\n------\n" + verse_of(rec) + "\n";
}
int next_of(int rec) { return rec % total + 1; }

std::string state_text(int day, int rec) {
  return "% settings\nDAY=" + std::to_string(day) +
         "\nTOTAL=" + std::to_string(total) + "\nREC=" + std::to_string(rec) +
         "\nVERSE_FILE=verses.txt\nTRANS_FILE=NOT_AVAILABLE\n"
         "WORD_FILE=NOT_AVAILABLE\nother text = kept\n" +
         std::string(150, 'x') + "\nno line end at the end";
}

// One system call of a run: its name and which call of that name it is.
using call = std::pair<std::string, int>;

// The calls of a run that strace wrote to trace, from the opening of the
// settings file for its update on.
std::vector<call> update_calls(const std::string& trace) {
  std::vector<call> calls;
  std::map<std::string, int> seen;
  bool in_update = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // "PID name(args) = result", the PID padded with blanks.
    const std::size_t begin = line.find_first_not_of(' ', line.find(' '));
    const std::size_t paren = line.find('(');
    if (begin == std::string::npos || paren == std::string::npos ||
        paren < begin)
      continue;
    const std::string name = line.substr(begin, paren - begin);
    if (name.empty() || name.find_first_of(" <+-") != std::string::npos)
      continue;
    const int nth = ++seen[name];
    if (line.find("\"tamro.ini\", O_RDWR") != std::string::npos)
      in_update = true;
    if (in_update && name != "exit_group") calls.emplace_back(name, nth);
  }
  return calls;
}

struct kill_row {
  const char* name;
  const support::run_user* runner;
  std::vector<std::string> args;
  int rec_before;
  int rec_after;
  bool day_changes;
};

void PrintTo(const kill_row& row, std::ostream* out) { *out << row.name; }

const std::vector<std::string> init = {"-fi", "tamro.ini", "-init"};
const std::vector<std::string> next = {"-fi", "tamro.ini", "-n", "-v"};

const kill_row kill_rows[] = {
    {"OwnerInitShorter", &file_owner, init, 1000, 1, false},
    {"OwnerNextLonger", &file_owner, next, 999, 1000, true},
    {"MemberInitShorter", &group_member, init, 1000, 1, false},
    {"MemberNextLonger", &group_member, next, 999, 1000, true},
};

class InjectedKill : public testing::TestWithParam<kill_row> {};

TEST_P(InjectedKill, LeavesOneWholeVersionAtEachSystemCall) {
  const kill_row& row = GetParam();
  const bool as_tester = !can_run_as_test_users();
  if (as_tester && row.runner != &file_owner) {
    GTEST_SKIP() << "needs root, and setuid to test users";
  }
  if (access(strace_binary, X_OK) != 0) GTEST_SKIP() << "no strace here";
  temp_folder folder;
  temp_folder traces;
  ASSERT_EQ(0, chmod(traces.path().c_str(), 01777));
  // strace, run as the test user, opens tamro by its name: a copy where
  // that user can reach it, as the build folder may be private.
  const std::string binary = traces.file("tamro");
  support::put_file(binary, support::read_file(TAMRO_BINARY).value_or(""),
                    0755);
  std::string verses = "% the verses\n";
  for (int rec = 1; rec <= total; ++rec) verses += verse_of(rec);
  support::put_file(folder.file("verses.txt"), verses, 0644, support::nobody);
  if (!as_tester) {
    ASSERT_EQ(0, chown(folder.path().c_str(), file_owner.uid, shared_group));
  }
  ASSERT_EQ(0, chmod(folder.path().c_str(), 0775));
  const std::string settings = folder.file("tamro.ini");
  // The day stored is another day, so that -n changes DAY as well.
  const int today = support::today_in(run_tz);
  const int day_before = row.day_changes ? (today < 10 ? 25 : 3) : today;
  const std::string old_text = state_text(day_before, row.rec_before);
  const std::string new_text =
      state_text(row.day_changes ? today : day_before, row.rec_after);
  const auto reset = [&] {
    support::put_file(settings, old_text, 0664, file_owner.uid);
    if (!as_tester) {
      ASSERT_EQ(0, chown(settings.c_str(), file_owner.uid, shared_group));
    }
    ASSERT_EQ(0, chmod(settings.c_str(), 0664));
  };
  const auto traced = [&](const std::vector<std::string>& strace_args) {
    support::run_request request = tamro_run(strace_args, folder.path());
    request.program = strace_binary;
    request.environment = traced_environment();
    request.args.push_back(binary);
    for (const std::string& arg : row.args) request.args.push_back(arg);
    if (!as_tester) request.user = *row.runner;
    return support::run_program(request);
  };

  reset();
  const std::string trace_file = traces.file("trace");
  const support::run_result whole = traced({"-f", "-qq", "-o", trace_file});
  ASSERT_EQ(0, whole.status) << whole.err;
  ASSERT_EQ(new_text, support::read_file(settings).value_or("<missing>"));
  const std::vector<call> calls =
      update_calls(support::read_file(trace_file).value_or(""));
  ASSERT_GT(calls.size(), 10u) << support::read_file(trace_file).value_or("");

  int killed = 0;
  int kept_old = 0;
  int became_new = 0;
  int redo_pending = 0;
  for (const auto& [name, nth] : calls) {
    const std::string at = name + " #" + std::to_string(nth);
    reset();
    const support::run_result run =
        traced({"-f", "-qq", "-o", "/dev/null", "-e",
                "inject=" + name + ":signal=KILL:when=" + std::to_string(nth)});
    ASSERT_TRUE(run.signal == SIGKILL || run.status == 0)
        << at << ": status " << run.status << ", signal " << run.signal << "\n"
        << run.err;
    if (run.signal == SIGKILL) ++killed;
    const std::string after = support::read_file(settings).value_or("");
    if (after == old_text) {
      ++kept_old;
    } else if (after == new_text) {
      ++became_new;
    } else {
      ++redo_pending;
    }

    // A reader that may not write: it shows the record after the version
    // it reads, then cannot store its state.
    bool saw_new = false;
    if (as_tester) {
      const std::string version = settings_version(settings).value_or("");
      ASSERT_TRUE(version == old_text || version == new_text)
          << at << ": the reader read\n"
          << version << "\nin\n"
          << after;
      saw_new = version == new_text;
    } else {
      support::run_request look = tamro_run(next, folder.path());
      look.user = reader;
      const support::run_result seen = support::run_program(look);
      const bool saw_old = seen.out == shown(next_of(row.rec_before));
      saw_new = seen.out == shown(next_of(row.rec_after));
      ASSERT_TRUE(saw_old || saw_new) << at << ": the reader saw\n"
                                      << seen.out << seen.err << "\nin\n"
                                      << after;
      EXPECT_EQ(1, seen.status) << at;
      EXPECT_EQ(banner +
                    "tamro.ini: Permission denied\n"
                    "\nNot able to write file: tamro.ini",
                seen.err)
          << at;
    }
    const int rec_seen = saw_new ? row.rec_after : row.rec_before;

    // The next run goes on from the version the reader saw.
    support::run_request go_on = tamro_run(next, folder.path());
    if (!as_tester) go_on.user = *row.runner;
    const support::run_result result = support::run_program(go_on);
    ASSERT_EQ(0, result.status) << at << ":\n" << result.err;
    EXPECT_EQ(banner, result.err) << at;
    EXPECT_EQ(shown(next_of(rec_seen)), result.out) << at;
    EXPECT_EQ(state_text(support::today_in(run_tz), next_of(rec_seen)),
              support::read_file(settings).value_or("<missing>"))
        << at;
    EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
              support::folder_names(folder.path()))
        << at;
  }
  std::printf(
      "%s: %zu system calls of the update, each killed in turn (%d runs "
      "killed): %d left the old version, %d the new, %d a redo record that "
      "readers and the next run took whole; nothing lost\n",
      row.name, calls.size(), killed, kept_old, became_new, redo_pending);
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedKill, testing::ValuesIn(kill_rows),
                         [](const testing::TestParamInfo<kill_row>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace faults
