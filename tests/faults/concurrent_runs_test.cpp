// Many runs started together on one settings file: every run ends with
// status 0 and the file afterwards is one whole version; the update of
// every -n run lands, REC rising by one for each, also where the runs
// belong to two users who cannot see each other's processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

constexpr int runs_at_once = 40;
constexpr int rounds = 5;

const std::string other_lines =
    "other text = kept\n" + std::string(150, 'y') + "\nno line end at the end";

// The runs of a round, by turns; each is one mode of selection.
struct concurrent_run {
  std::vector<std::string> args;
  std::string err;  // the whole standard error of a run that ends with 0
};
const concurrent_run mixed_runs[] = {
    {{"-fi", "tamro.ini", "-n", "-v"}, banner},
    {{"-fi", "tamro.ini", "-r", "-v"}, banner},
    {{"-fi", "tamro.ini", "-d", "-v"}, banner},
    {{"-fi", "tamro.ini", "-init"}, banner + initialized},
};

bool is_verse_output(const std::string& out) {
  for (int rec = 1; rec <= record_count; ++rec) {
    if (out == verse_output(rec)) return true;
  }
  return false;
}

bool is_whole_version(const std::string& text, int day) {
  for (int rec = 1; rec <= record_count; ++rec) {
    if (text == settings_text(day, rec, other_lines)) return true;
  }
  return false;
}

TEST(ManyRunsAtOnce, EachEndsCleanlyAndTheFileIsOneWholeVersion) {
  temp_folder folder;
  const int day = support::today_in(run_tz);
  write_collection(folder, day, 1, other_lines);
  int failed = 0;
  for (int round = 0; round < rounds; ++round) {
    support::start_gate start;
    std::vector<support::started_run> runs;
    for (int i = 0; i < runs_at_once; ++i) {
      support::run_request request =
          tamro_run(mixed_runs[i % std::size(mixed_runs)].args, folder.path());
      request.start_fd = start.read_end();
      runs.push_back(support::start_run(request));
    }
    start.open();  // every run starts now
    for (int i = 0; i < runs_at_once; ++i) {
      const concurrent_run& row = mixed_runs[i % std::size(mixed_runs)];
      const support::run_result result = support::finish_run(runs[i]);
      if (result.status == 0) {
        EXPECT_EQ(row.err, result.err) << "round " << round << ", run " << i;
        if (row.args.size() == 4) {
          EXPECT_TRUE(is_verse_output(result.out)) << result.out;
        }
      } else {
        // No run beside others fails: they take turns for the lock.
        ++failed;
        EXPECT_EQ(1, result.status) << "round " << round << ", run " << i
                                    << ", signal " << result.signal << "\n"
                                    << result.err;
        EXPECT_EQ(0u, result.err.rfind(banner, 0)) << result.err;
        EXPECT_NE(std::string::npos,
                  result.err.find("\nNot able to write file: tamro.ini"))
            << result.err;
      }
    }
    const std::string after =
        support::read_file(folder.file("tamro.ini")).value_or("<missing>");
    // The day may have turned during the round.
    EXPECT_TRUE(is_whole_version(after, day) ||
                is_whole_version(after, support::today_in(run_tz)))
        << "round " << round << " left:\n"
        << after;
    EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
              support::folder_names(folder.path()));
  }
  EXPECT_EQ(0, failed);
  std::printf("%d rounds of %d runs at once: %d failed\n", rounds, runs_at_once,
              failed);
}

// A collection of many records, so that REC never wraps to 1 in a test.
constexpr int many_records = 400;

std::string many_verse(int rec) {
  return "verse " + std::to_string(rec) + " (" + std::to_string(rec) + ")||\n";
}

std::string many_settings(int day, int rec) {
  return "DAY=" + std::to_string(day) +
         "\nTOTAL=" + std::to_string(many_records) +
         "\nREC=" + std::to_string(rec) +
         "\nVERSE_FILE=verses.txt\nTRANS_FILE=NOT_AVAILABLE\n"
         "WORD_FILE=NOT_AVAILABLE\n" +
         other_lines;
}

// Rounds of -n runs started together, each run made by make_run from the
// plain one. Every update must land: every run ends with status 0, and each
// stores one step from the state it finds under the lock, so REC rises by
// exactly the number of runs that ended with status 0. Each run shows a
// record after the REC before the round, up to the REC after it (runs that
// read the same state show the same record); the file is whole after every
// round.
void expect_updates_land(
    const temp_folder& folder, int rounds_of_runs, int runs,
    const std::function<support::run_request(support::run_request, int)>&
        make_run,
    const char* what) {
  const std::string settings = folder.file("tamro.ini");
  int rec = 1;
  int successes = 0;
  int failures = 0;
  int rose = 0;
  int distinct = 0;
  for (int round = 0; round < rounds_of_runs; ++round) {
    support::start_gate start;
    std::vector<support::started_run> started;
    for (int i = 0; i < runs; ++i) {
      support::run_request request = make_run(
          tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path()), i);
      request.start_fd = start.read_end();
      started.push_back(support::start_run(request));
    }
    const int day = support::today_in(run_tz);
    start.open();
    int stored = 0;
    std::vector<std::string> outputs;
    for (int i = 0; i < runs; ++i) {
      const support::run_result result = support::finish_run(started[i]);
      EXPECT_EQ(0, result.status)
          << what << ", round " << round << ", run " << i << ":\n"
          << result.err;
      EXPECT_EQ(banner, result.err) << what << ", round " << round;
      if (result.status != 0) {
        ++failures;
        continue;
      }
      ++stored;
      outputs.push_back(result.out);
    }
    const int now = rec + stored;
    std::set<int> shown;
    for (const std::string& out : outputs) {
      int found = 0;
      for (int r = rec + 1; r <= now && found == 0; ++r) {
        if (out == "\nSloka:\n------\n" + many_verse(r) + "\n") found = r;
      }
      EXPECT_NE(0, found) << what << ", round " << round
                          << ": a run showed no record after " << rec
                          << " up to " << now << ":\n"
                          << out;
      shown.insert(found);
    }
    const std::string after = support::read_file(settings).value_or("");
    ASSERT_TRUE(after == many_settings(day, now) ||
                after == many_settings(support::today_in(run_tz), now))
        << what << ", round " << round << ": " << stored
        << " runs ended with status 0 after REC " << rec
        << ", and the file holds:\n"
        << after;
    EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
              support::folder_names(folder.path()));
    successes += stored;
    distinct += static_cast<int>(shown.size());
    rose += now - rec;
    rec = now;
  }
  std::printf(
      "%s: %d rounds of %d -n runs at once: %d ended with status 0, %d "
      "failed; REC rose by %d, once for each run that stored; %d distinct "
      "records shown; the file whole after every round\n",
      what, rounds_of_runs, runs, successes, failures, rose, distinct);
}

void write_many(const temp_folder& folder) {
  std::string verses;
  for (int rec = 1; rec <= many_records; ++rec) verses += many_verse(rec);
  support::put_file(folder.file("verses.txt"), verses, 0644, support::nobody);
  support::put_file(folder.file("tamro.ini"),
                    many_settings(support::today_in(run_tz), 1), 0644,
                    support::nobody);
}

TEST(ManyRunsAtOnce, StoreOneStepEach) {
  temp_folder folder;
  write_many(folder);
  expect_updates_land(
      folder, 12, 16, [](support::run_request request, int) { return request; },
      "one user");
}

// Two users who share the collection run by turns, each run unable to see
// the others' processes: /proc mounted with hidepid=2, or each run in a pid
// namespace of its own. The lock needs nothing of /proc.
TEST(ManyRunsAtOnce, StoreOneStepEachWhereTheyCannotSeeEachOther) {
  if (!can_run_as_test_users()) {
    GTEST_SKIP() << "needs root, and setuid to test users, for two users";
  }
  if (access("/usr/bin/unshare", X_OK) != 0 ||
      access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs unshare and setpriv";
  }
  const std::map<std::string, std::vector<std::string>> isolations = {
      {"hidepid=2",
       {"-m", "--propagation", "private", "sh", "-c",
        "mount -t proc -o hidepid=2 proc /proc && exec \"$0\" \"$@\""}},
      {"pid namespace", {"-pf", "--mount-proc"}}};
  for (const auto& [what, isolation] : isolations) {
    temp_folder folder;
    write_many(folder);
    for (const char* name : {"", "/tamro.ini", "/verses.txt"}) {
      const std::string path = folder.path() + name;
      ASSERT_EQ(0, chown(path.c_str(), file_owner.uid, shared_group)) << path;
    }
    ASSERT_EQ(0, chmod(folder.path().c_str(), 0775));
    ASSERT_EQ(0, chmod(folder.file("tamro.ini").c_str(), 0664));
    // A trial run: the machine may not make namespaces.
    support::run_request trial = tamro_run({"-fi", "tamro.ini"}, "/");
    trial.program = "/usr/bin/unshare";
    trial.args = isolation;
    trial.args.insert(trial.args.end(), {"/bin/true"});
    if (support::run_program(trial).status != 0) {
      std::printf("%s skipped: unshare failed here\n", what.c_str());
      continue;
    }
    expect_updates_land(
        folder, 12, 16,
        [&, isolation = isolation](support::run_request request, int i) {
          const support::run_user& user =
              i % 2 == 0 ? file_owner : group_member;
          std::vector<std::string> args = isolation;
          args.insert(args.end(), {"/usr/bin/setpriv",
                                   "--reuid=" + std::to_string(user.uid),
                                   "--regid=" + std::to_string(user.gid),
                                   "--groups=" + std::to_string(user.gid) +
                                       "," + std::to_string(shared_group),
                                   "--", TAMRO_BINARY});
          args.insert(args.end(), request.args.begin(), request.args.end());
          request.program = "/usr/bin/unshare";
          request.args = args;
          return request;
        },
        what.c_str());
  }
}

}  // namespace
}  // namespace faults
