// Runs of the built tamro checked by their properties instead of fixed
// bytes: the random mode, whose record varies from run to run, and a file
// size limit met with the signal's default action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "e2e_case.h"
#include "state_files.h"
#include "support/files.h"
#include "support/run.h"
#include "support/temp_folder.h"
#include "support/today.h"

namespace {

using e2e::state::settings;
using e2e::state::shown;
using e2e::state::verses;

struct outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// A folder of its own for each test, with tamro run in it.
class StateRuns : public testing::Test {
 protected:
  void put(const std::string& name, const std::string& content) const {
    ASSERT_TRUE(support::write_file(folder_.file(name), content)) << name;
  }
  std::string get(const std::string& name) const {
    return support::read_file(folder_.file(name)).value_or("");
  }
  std::set<std::string> names() const {
    return support::folder_names(folder_.path())
        .value_or(std::set<std::string>{});
  }

  // Runs tamro in the folder with TZ=UTC0, standard input from /dev/null
  // and every signal at its default action; file_size_limit >= 0 sets
  // RLIMIT_FSIZE.
  outcome run(const std::vector<std::string>& args,
              long file_size_limit = -1) const {
    support::run_request request{.program = TAMRO_BINARY,
                                 .args = args,
                                 .argv0 = "tamro",
                                 .folder = folder_.path(),
                                 .environment = support::plain_environment(),
                                 .tz = "UTC0"};
    request.file_size_limit = file_size_limit;
    request.ignore_file_size_signal = false;
    const support::run_result result = support::run_program(request);
    outcome out;
    out.status = result.signal != 0 ? 128 + result.signal : result.status;
    out.out = result.out;
    out.err = result.err;
    return out;
  }

  // The REC that the settings file holds; 0 when its line is not there.
  std::int32_t stored_rec() const {
    const std::string text = get("tamro.ini");
    const std::size_t at = text.find("\nREC=");
    if (at == std::string::npos) return 0;
    return static_cast<std::int32_t>(std::atol(text.c_str() + at + 5));
  }

  // Runs -r -v count times from rec and checks every run: a complete run,
  // the record shown is the one stored, from 1 to total, never the one the
  // run started from, and the settings file changed in REC and DAY alone.
  // The records picked go into *picked.
  void run_random(int total, int rec, int count, std::set<int>* picked) {
    put("verses.txt", verses(total));
    put("tamro.ini", settings("0", std::to_string(total), std::to_string(rec)));
    int current = rec;
    for (int i = 0; i < count; ++i) {
      const int day_before = support::today_in("UTC0");
      const outcome result = run({"-fi", "tamro.ini", "-r", "-v"});
      const int day_after = support::today_in("UTC0");
      ASSERT_EQ(0, result.status) << "run " << i << ": " << result.err;
      ASSERT_EQ(e2e::banner, result.err) << "run " << i;
      const int pick = stored_rec();
      ASSERT_GE(pick, 1) << "run " << i;
      ASSERT_LE(pick, total) << "run " << i;
      if (total > 1) {
        ASSERT_NE(current, pick) << "run " << i;
      }
      ASSERT_EQ(shown(pick), result.out) << "run " << i;
      const std::string text = get("tamro.ini");
      const std::string total_text = std::to_string(total);
      const std::string pick_text = std::to_string(pick);
      ASSERT_TRUE(
          text == settings(std::to_string(day_before), total_text, pick_text) ||
          text == settings(std::to_string(day_after), total_text, pick_text))
          << "run " << i << ": " << text;
      picked->insert(pick);
      current = pick;
    }
    EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}), names());
  }

  support::temp_folder folder_{"tamro_runs_"};
};

TEST_F(StateRuns, RandomRunsReachManyRecords) {
  std::set<int> picked;
  run_random(700, 41, 100, &picked);
  // A generator that started alike in every run would alternate between
  // two records; 100 fair picks from 700 reach about 93.
  EXPECT_GT(picked.size(), 50u);
}

TEST_F(StateRuns, RandomRunsReachEveryRecordOfAFew) {
  std::set<int> picked;
  run_random(3, 1, 30, &picked);
  EXPECT_EQ((std::set<int>{1, 2, 3}), picked);
}

TEST_F(StateRuns, RandomRunFromAboveTotalComesBackInRange) {
  std::set<int> picked;
  run_random(5, 900, 1, &picked);
  EXPECT_EQ(1u, picked.size());
}

TEST_F(StateRuns, FileSizeLimitFailsTheRunWithStatusOne) {
  // The limit leaves room for the streams but not for the settings file.
  const std::string before =
      settings("0", "3", "1") + "\n% " + std::string(200, '-') + "\n";
  put("verses.txt", verses(3));
  put("tamro.ini", before);
  const outcome result = run({"-fi", "tamro.ini", "-n", "-v"}, 150);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(shown(2), result.out);
  EXPECT_EQ(e2e::banner + "tamro.ini: File too large\n" +
                "\nNot able to write file: tamro.ini",
            result.err);
  EXPECT_EQ(before, get("tamro.ini"));
  EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}), names());
}

}  // namespace
