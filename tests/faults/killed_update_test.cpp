// Runs killed with SIGKILL at random instants while they rewrite the
// settings file: the file is one whole version afterwards, old or new, and
// the next run goes on from it. Runs ended by SIGTERM, SIGINT or SIGHUP
// while the new file is being made leave no temporary file either.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

constexpr int kill_count = 250;

// Lines around the keys that every rewrite must keep byte for byte: a long
// line read in two pieces, and a last line without a line end.
const std::string other_lines =
    "other text = kept\n" + std::string(150, 'x') + "\nno line end at the end";

int next_of(int rec) { return rec % record_count + 1; }

// The REC of the whole version that the settings file holds after a run
// from rec that began on day_before: rec, or the next when the run stored
// its own; 0 when it holds neither. The day may turn while the test runs;
// either day makes a whole version.
int whole_version_rec(const std::string& after, int day_before, int rec) {
  int rec_after = 0;
  for (const int day : {day_before, support::today_in(run_tz)}) {
    for (const int r : {rec, next_of(rec)}) {
      if (after == settings_text(day, r, other_lines)) rec_after = r;
    }
  }
  return rec_after;
}

TEST(KilledDuringUpdate, LeavesOneWholeVersionAndTheNextRunWorks) {
  temp_folder folder;
  const std::string settings = folder.file("tamro.ini");
  int rec = 1;
  write_collection(folder, support::today_in(run_tz), rec, other_lines);
  const support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());

  // How long a whole run takes here, so that the kills spread over it:
  // the median, which a busy machine's outliers do not stretch.
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    const support::run_result result = support::run_program(request);
    times.push_back(std::chrono::duration<double, std::micro>(
                        std::chrono::steady_clock::now() - begin)
                        .count());
    ASSERT_EQ(0, result.status) << result.err;
    rec = next_of(rec);
  }
  std::sort(times.begin(), times.end());
  const double run_time = times[times.size() / 2];

  std::mt19937 random(6);
  std::uniform_real_distribution<double> instant(0.0, run_time);
  int kept_old = 0;
  int became_new = 0;
  int ended_first = 0;
  int leftovers = 0;
  for (int i = 0; i < kill_count; ++i) {
    const std::string old_text =
        support::read_file(settings).value_or("<missing>");
    const int day_before = support::today_in(run_tz);
    const support::started_run run = support::start_run(request);
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::micro>(instant(random)));
    kill(run.pid, SIGKILL);
    const support::run_result killed = support::finish_run(run);
    ASSERT_TRUE(killed.signal == SIGKILL || killed.status == 0)
        << "kill " << i << ": status " << killed.status << ", signal "
        << killed.signal << "\n"
        << killed.err;
    if (killed.status == 0) ++ended_first;

    const std::string after =
        support::read_file(settings).value_or("<missing>");
    int rec_after = whole_version_rec(after, day_before, rec);
    ASSERT_TRUE(after == old_text || rec_after != 0)
        << "kill " << i << " left this settings file:\n"
        << after;
    if (rec_after == 0) rec_after = rec;
    (rec_after == rec ? kept_old : became_new) += 1;
    leftovers += remove_update_leftovers(folder.path());

    const support::run_result next = support::run_program(request);
    ASSERT_EQ(0, next.status) << "after kill " << i << ":\n" << next.err;
    rec = next_of(rec_after);
    ASSERT_EQ(verse_output(rec), next.out) << "after kill " << i;
    ASSERT_EQ(settings_text(support::today_in(run_tz), rec, other_lines),
              support::read_file(settings).value_or("<missing>"))
        << "after kill " << i;
  }
  std::printf(
      "%d kills within %.0f us of the start: %d runs had ended, %d were "
      "killed after the new file took the old one's place, %d while writing "
      "it (a temporary file left), %d before; the settings file was whole "
      "every time\n",
      kill_count, run_time, ended_first, became_new - ended_first, leftovers,
      kept_old - leftovers);
}

// Waits for a file named .tamro-* to be made in the watched folder.
bool wait_for_temporary_file(int watch) {
  alignas(inotify_event) char events[4096];
  pollfd ready{watch, POLLIN, 0};
  while (poll(&ready, 1, 10000) == 1) {
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::string(event->name).rfind(".tamro-", 0) == 0) {
        return true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

TEST(SignalledDuringUpdate, LeavesNoTemporaryFile) {
  constexpr int trials = 10;
  temp_folder folder;
  const std::string settings = folder.file("tamro.ini");
  int rec = 1;
  write_collection(folder, support::today_in(run_tz), rec, other_lines);
  const support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 ||
      inotify_add_watch(watch, folder.path().c_str(), IN_CREATE) < 0) {
    GTEST_SKIP() << "cannot watch the test folder with inotify here";
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int ended_by_signal = 0;
    for (int i = 0; i < trials; ++i) {
      const int day_before = support::today_in(run_tz);
      const support::started_run run = support::start_run(request);
      // The signal comes as soon as the new file is there, while it is
      // written and synced.
      ASSERT_TRUE(wait_for_temporary_file(watch)) << "signal " << signal;
      kill(run.pid, signal);
      const support::run_result result = support::finish_run(run);
      ASSERT_TRUE(result.signal == signal || result.status == 0)
          << "signal " << signal << ": status " << result.status << ", signal "
          << result.signal << "\n"
          << result.err;
      if (result.signal == signal) ++ended_by_signal;
      EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
                support::folder_names(folder.path()))
          << "signal " << signal << ", trial " << i;
      remove_update_leftovers(folder.path());
      const std::string after =
          support::read_file(settings).value_or("<missing>");
      const int rec_after = whole_version_rec(after, day_before, rec);
      ASSERT_NE(0, rec_after) << "signal " << signal << " left:\n" << after;
      rec = rec_after;
    }
    std::printf(
        "signal %d during %d updates: %d runs ended by it, the "
        "others had renamed the new file first\n",
        signal, trials, ended_by_signal);
  }
  close(watch);
}

}  // namespace
}  // namespace faults
