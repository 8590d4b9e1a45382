// Many runs started together on one settings file: every run ends with
// status 0 or 1 and a clear message, and the file afterwards is one whole
// version.
#include <gtest/gtest.h>
#include <unistd.h>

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
        // The only failure that a run beside others may meet is the rewrite
        // of the settings file; it is reported as such.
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
  std::printf("%d rounds of %d runs at once: %d failed\n", rounds, runs_at_once,
              failed);
}

}  // namespace
}  // namespace faults
